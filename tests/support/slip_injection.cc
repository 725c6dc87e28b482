/*
 * Builds test data with known cycle slips and gaps. EpochsOf converts a RINEX file or orbit epochs
 * into Epoch records, SlipSchedule picks where slips go without changing anything, and the Inject
 * overloads then alter the epochs in place. Slips and gaps name epochs by index, so they must be
 * applied to a sequence numbered like the one they were chosen from.
 */
#include "tests/support/slip_injection.h"

#include <algorithm>
#include <string>

#include "nav/gps_instant.h"
#include "rinex/gps_time.h"

namespace kelvra::testing {
namespace {

bool Has(const OrbitEpoch& epoch, std::int32_t prn) {
  return std::any_of(epoch.satellites.begin(), epoch.satellites.end(),
                     [prn](const OrbitObservation& o) { return o.prn == prn; });
}

bool Has(const Epoch& epoch, std::int32_t prn) {
  const std::span<const std::int32_t> prns = epoch.prns();
  return std::find(prns.begin(), prns.end(), prn) != prns.end();
}

std::vector<std::int32_t> PrnsOf(const OrbitEpoch& epoch) {
  std::vector<std::int32_t> prns;
  for (const OrbitObservation& o : epoch.satellites) prns.push_back(o.prn);
  return prns;
}

std::vector<std::int32_t> PrnsOf(const Epoch& epoch) {
  return {epoch.prns().begin(), epoch.prns().end()};
}

// One slip every `spacing` epochs, of the sizes in turn and each sign.
template <class Epochs>
std::vector<InjectedSlip> Schedule(const Epochs& epochs, std::span<const double> sizes,
                                   std::size_t first, std::size_t spacing) {
  std::vector<InjectedSlip> slips;
  std::size_t turn = 0;
  // Starts at 1 at the earliest because epoch k - 1 is read, and stops while k + spacing is still
  // a valid index. With 35 epochs, first 0 and spacing 10, the candidates are 1, 11 and 21. The
  // spacing must not be 0, or k would never advance.
  for (std::size_t k = std::max<std::size_t>(first, 1); k + spacing < epochs.size(); k += spacing) {
    const std::vector<std::int32_t> prns = PrnsOf(epochs[k]);
    for (std::size_t tries = 0; tries < prns.size(); ++tries) {
      const std::int32_t prn = prns[(turn + tries) % prns.size()];
      // The satellite must be seen just before the slip and again `spacing` epochs later; the
      // epochs between are not checked.
      if (!Has(epochs[k - 1], prn) || !Has(epochs[k + spacing], prn)) continue;
      // Each size serves two turns, first plus, then minus: sizes {1, 5} give +1, -1, +5, -5, then
      // +1 again. The list must not be empty.
      const double size = sizes[(turn / 2) % sizes.size()];
      slips.push_back({k, prn, turn % 2 == 0 ? size : -size});
      break;
    }
    // Advances even when no satellite qualified, so that turn's size and sign are passed over, not
    // postponed.
    ++turn;
  }
  return slips;
}

}  // namespace

void Inject(std::vector<OrbitEpoch>& epochs, std::span<const InjectedSlip> slips) {
  for (const InjectedSlip& slip : slips) {
    // A slip is a lasting step that later slips add to: +1 at epoch 10 and -1 at 20 on one
    // satellite leave epochs 10 to 19 shifted.
    for (std::size_t k = slip.epoch; k < epochs.size(); ++k) {
      for (OrbitObservation& o : epochs[k].satellites) {
        if (o.prn != slip.prn) continue;
        o.phase += slip.cycles;
        o.l1 += slip.cycles;
      }
    }
  }
}

void Inject(std::vector<OrbitEpoch>& epochs, std::span<const InjectedGap> gaps) {
  for (const InjectedGap& gap : gaps) {
    // Clipped to the data: epoch 10 with count 3 covers 10, 11 and 12, or fewer if the epochs run
    // out.
    const std::size_t end = std::min(epochs.size(), gap.epoch + gap.count);
    for (std::size_t k = gap.epoch; k < end; ++k) {
      std::erase_if(epochs[k].satellites,
                    [&gap](const OrbitObservation& o) { return o.prn == gap.prn; });
    }
  }
}

std::vector<InjectedSlip> SlipSchedule(const std::vector<OrbitEpoch>& epochs,
                                       std::span<const double> sizes, std::size_t first,
                                       std::size_t spacing) {
  return Schedule(epochs, sizes, first, spacing);
}

std::vector<InjectedSlip> SlipSchedule(const std::vector<Epoch>& epochs,
                                       std::span<const double> sizes, std::size_t first,
                                       std::size_t spacing) {
  return Schedule(epochs, sizes, first, spacing);
}

void Inject(std::vector<Epoch>& epochs, std::span<const InjectedSlip> slips) {
  for (const InjectedSlip& slip : slips) {
    for (std::size_t k = slip.epoch; k < epochs.size(); ++k) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(epochs[k].count); ++i) {
        if (epochs[k].prn[i] == slip.prn) epochs[k].phase[i] += slip.cycles;
      }
    }
  }
}

std::vector<Epoch> EpochsOf(const RinexObservationFile& file, std::int32_t week) {
  const std::vector<std::string>* types = file.header.TypesOf('G');
  std::size_t c1 = 0, l1 = 0;
  for (std::size_t t = 0; types != nullptr && t < types->size(); ++t) {
    if ((*types)[t].starts_with("C1")) c1 = t;
    if ((*types)[t].starts_with("L1")) l1 = t;
  }
  std::vector<Epoch> out;
  for (const RinexEpoch& e : file.epochs) {
    if (!e.time || e.flag > 1) continue;
    const RinexTime& t = *e.time;
    Epoch epoch;
    // Seconds from the start of `week`, not of the epoch's own week, so time keeps growing over a
    // week's end: ten seconds into the next week is 604810.
    epoch.time =
        static_cast<double>(GpsSecondsAtMidnight(ModifiedJulianDate(t.year, t.month, t.day)) -
                            std::int64_t{week} * 604800) +
        t.hour * 3600.0 + t.minute * 60.0 + static_cast<double>(t.seconds_e7) / 1e7;
    for (const SatelliteObservations& s : e.satellites) {
      if (s.system != 'G' || epoch.count == Epoch::kCapacity || s.values.size() <= std::max(c1, l1))
        continue;
      const auto i = static_cast<std::size_t>(epoch.count++);
      epoch.prn[i] = s.prn;
      // A blank field becomes 0, and the digit is a constant 7, not the file's signal-strength
      // column.
      epoch.pseudorange[i] = static_cast<double>(s.values[c1].thousandths.value_or(0)) / 1000.0;
      epoch.phase[i] = static_cast<double>(s.values[l1].thousandths.value_or(0)) / 1000.0;
      epoch.digit[i] = 7;
    }
    out.push_back(epoch);
  }
  return out;
}

std::vector<Epoch> EpochsOf(const std::vector<OrbitEpoch>& epochs, std::int32_t week) {
  std::vector<Epoch> out;
  for (const OrbitEpoch& e : epochs) {
    Epoch epoch;
    epoch.time = SecondsBetween(e.time, {week, 0.0});
    for (const OrbitObservation& o : e.satellites) {
      if (epoch.count == Epoch::kCapacity) break;
      const auto i = static_cast<std::size_t>(epoch.count++);
      epoch.prn[i] = o.prn;
      epoch.pseudorange[i] = o.c1;
      epoch.phase[i] = o.l1;
      epoch.digit[i] = 7;
    }
    // One output for each input epoch, even an empty one, so slip and gap indices mean the same
    // epoch in both lists.
    out.push_back(epoch);
  }
  return out;
}

}  // namespace kelvra::testing
