#include "tests/support/slip_injection.h"

#include <algorithm>

#include "nav/gps_instant.h"

namespace kelvra::testing {
namespace {

bool Has(const OrbitEpoch& epoch, std::int32_t prn) {
  return std::any_of(epoch.satellites.begin(), epoch.satellites.end(),
                     [prn](const OrbitObservation& o) { return o.prn == prn; });
}

}  // namespace

void Inject(std::vector<OrbitEpoch>& epochs, std::span<const InjectedSlip> slips) {
  for (const InjectedSlip& slip : slips) {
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
  std::vector<InjectedSlip> slips;
  std::size_t turn = 0;
  for (std::size_t k = std::max<std::size_t>(first, 1); k + spacing < epochs.size(); k += spacing) {
    const std::vector<OrbitObservation>& sats = epochs[k].satellites;
    for (std::size_t tries = 0; tries < sats.size(); ++tries) {
      const std::int32_t prn = sats[(turn + tries) % sats.size()].prn;
      if (!Has(epochs[k - 1], prn) || !Has(epochs[k + spacing], prn)) continue;
      const double size = sizes[(turn / 2) % sizes.size()];
      slips.push_back({k, prn, turn % 2 == 0 ? size : -size});
      break;
    }
    ++turn;
  }
  return slips;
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
    out.push_back(epoch);
  }
  return out;
}

}  // namespace kelvra::testing
