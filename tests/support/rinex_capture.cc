/*
 * Turns parsed RINEX epochs into a byte string of measurement frames. The header gives the columns
 * of C1 and L1 once; then each satellite passes HasRecord, which screens it, and RecordOf, which
 * builds its fields, before its frame is appended. The tally is shared by these steps, and the
 * slip totals carry over from epoch to epoch, so epochs must be taken in file order.
 */
#include "tests/support/rinex_capture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/capture_writer.h"
#include "tests/support/receiver_record.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/rinex_solutions.h"

namespace kelvra::testing {
namespace {

constexpr int kChannels = 12;
constexpr int kMaxPrn = 32;
constexpr int kBlankDigit = 7;

// The index of `type` among the types of GPS satellites, if there.
std::optional<std::size_t> IndexOf(const RinexHeader& header, std::string_view type) {
  const std::vector<std::string>* types = header.TypesOf('G');
  if (types == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < types->size(); ++i) {
    if ((*types)[i] == type) return i;
  }
  return std::nullopt;
}

// Positions in each satellite's values; l1 is a mere 0 and must not be used unless has_l1 is set.
struct Columns {
  std::size_t c1, l1;
  bool has_l1;
};

// Whether a satellite can have a record at all; why not is counted.
bool HasRecord(const SatelliteObservations& s, const Columns& columns, RinexCaptureTally& tally) {
  if (s.system != 'G' || s.prn < 1 || s.prn > kMaxPrn) {
    ++tally.other_systems;
    return false;
  }
  if (!s.values[columns.c1].thousandths) {
    ++tally.without_c1;
    return false;
  }
  return true;
}

// The record of a satellite that can have one; nothing (counted) when its
// phase does not fit.
std::optional<MeasurementFields> RecordOf(const SatelliteObservations& s, double receive_time,
                                          const Columns& columns, double slipped,
                                          RinexCaptureTally& tally) {
  // HasRecord must have passed first: the C1 value is dereferenced below without another test.
  const ObservationValue& c1 = s.values[columns.c1];
  const ObservationValue* l1 = columns.has_l1 ? &s.values[columns.l1] : nullptr;
  if (l1 == nullptr || !l1->thousandths) ++tally.without_l1;
  const double pseudorange = static_cast<double>(*c1.thousandths) / 1000.0;
  const double phase =
      l1 != nullptr && l1->thousandths ? static_cast<double>(*l1->thousandths) / 1000.0 : 0.0;
  // The digit beside L1 is preferred, and the one beside C1 serves when L1 is absent or has none.
  const std::optional<int> digit =
      l1 != nullptr && l1->signal_strength ? l1->signal_strength : c1.signal_strength;
  const int shown = digit && *digit >= 5 ? *digit : kBlankDigit;
  // What the conversion takes off when it refers the record to its whole
  // second goes on here.
  const Referral referral = ReferralOf(receive_time);
  // For a receive time of 30.001 s the offset is 0.001 s, so 299,792.458 m and 1,575,420 cycles
  // are added here.
  std::optional<MeasurementFields> record =
      ReceiverRecord(receive_time, s.prn, pseudorange + referral.metres,
                     phase + slipped + referral.cycles, StrengthOfDigit(shown));
  if (!record) ++tally.phase_out_of_range;
  return record;
}

}  // namespace

RinexCapture CaptureFromRinex(std::string_view observations, std::span<const InjectedSlip> slips) {
  RinexCapture result;
  const RinexReading reading = ReadRinexObservations(observations, LineEnds::kLfOrCrLf);
  if (!reading.file) {
    result.error = reading.error;
    return result;
  }
  const RinexHeader& header = reading.file->header;
  const bool v2 = header.major_version == 2;
  // Version 2 files name the types with two characters, later ones with three. A missing C1 ends
  // the conversion, while a missing L1 only leaves the phases without a file value.
  const std::optional<std::size_t> c1 = IndexOf(header, v2 ? "C1" : "C1C");
  const std::optional<std::size_t> l1 = IndexOf(header, v2 ? "L1" : "L1C");
  if (!c1) {
    result.error = "no C1 among the observation types of GPS";
    return result;
  }
  const Columns columns{*c1, l1.value_or(0), l1.has_value()};
  std::string capture = "\x10\x03";
  // Indexed by PRN directly, so entry 0 stays unused.
  std::array<double, 33> slipped{};  // cycles added so far, by PRN
  std::size_t index = 0;
  for (const RinexEpoch& epoch : reading.file->epochs) {
    // Skipped before the index advances, so that event records do not shift the epoch numbers the
    // slips refer to.
    if (epoch.flag > 1 || !epoch.time) {
      ++result.tally.events;
      continue;
    }
    // Applied whether or not the satellite is in this epoch, so a slip during an absence shows
    // when it returns. Slips of one satellite add up: 5 cycles and later -2 leave 3.
    for (const InjectedSlip& slip : slips) {
      if (slip.epoch == index && slip.prn >= 1 && slip.prn <= 32) {
        slipped[static_cast<std::size_t>(slip.prn)] += slip.cycles;
      }
    }
    ++index;
    const double receive_time = GpsInstantOf(*epoch.time).seconds;
    int written = 0;
    for (const SatelliteObservations& s : epoch.satellites) {
      if (!HasRecord(s, columns, result.tally)) continue;
      // Tested after HasRecord, and written grows only once a frame is appended, so a satellite
      // that yields no record takes up no channel.
      if (written == kChannels) {
        ++result.tally.beyond_channels;
        continue;
      }
      const std::optional<MeasurementFields> record = RecordOf(
          s, receive_time, columns,
          s.prn >= 1 && s.prn <= 32 ? slipped[static_cast<std::size_t>(s.prn)] : 0.0, result.tally);
      if (!record) continue;
      capture += MeasurementFrame(*record);
      ++written;
    }
    result.tally.records += static_cast<std::uint64_t>(written);
    if (written > 0) ++result.tally.epochs;
  }
  // Set even when no epoch gave a record; the capture is then just its two opening bytes.
  result.capture = std::move(capture);
  return result;
}

}  // namespace kelvra::testing
