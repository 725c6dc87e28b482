// Decoding of the receiver's measurement record (message 0x38): one
// satellite's pseudorange, carrier phase and signal strength at one receive
// time. DO38 keeps a record only on a whole multiple of the decimation
// interval, refers it to that whole second and applies the plausibility
// limits; it keeps no state and reads exactly kMeasurementRecordSize bytes.
#ifndef KELVRA_DECODE_MEASUREMENT_H_
#define KELVRA_DECODE_MEASUREMENT_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "decode/le_fields.h"

namespace kelvra {

inline constexpr std::uint8_t kMeasurementId = 0x38;
// Bytes of the payload that DO38 reads; a longer payload's rest is ignored.
inline constexpr std::size_t kMeasurementRecordSize = 37;

// One satellite's observation at a whole second, ready for the epoch buffer.
struct Observation {
  double time;         // seconds of GPS week, whole multiple of the interval
  std::int32_t prn;    // 1..32
  double pseudorange;  // metres, in (1400000, 30000000]
  double phase;        // L1 cycles
  std::int32_t digit;  // signal-strength digit 5..9
};

// Why DO38 dropped a record, in the order it tests.
enum class DropReason : std::uint8_t {
  kNone,            // kept
  kNotANumber,      // a receive time that names no whole second (NaN, too
                    // large for 32 bits), or a pseudorange that is NaN
  kOffGrid,         // not on the decimation grid
  kNotValid,        // the receiver marks it not valid
  kBadSatellite,    // satellite number outside 1 to 32
  kBadTime,         // at or before second 0 of the week, or beyond the limit
  kBadPseudorange,  // outside the limits a GPS satellite's range lies in
  kNoSignal,        // signal strength 0 or less
};

// The decoder's result: the observation when `drop` is kNone.
struct Decoded {
  DropReason drop;
  Observation observation;
  bool kept() const { return drop == DropReason::kNone; }
};

// Maps a raw signal-strength count to the RINEX signal-strength digit 5..9.
std::int32_t GETQCODE(std::int16_t strength);

// The decimation grid: whole seconds that are multiples of the interval
// (negative multiples too). Tested by one multiplication instead of a
// division, which would be the costliest step of decoding a record: for
// d >= 1 and M = ceil(2^64 / d), d divides a 32-bit n exactly when
// n * M mod 2^64 < M.
class Decimation {
 public:
  // An interval below one second keeps nothing.
  explicit constexpr Decimation(std::int32_t interval)
      : interval_(interval),
        multiplier_(interval >= 1 ? UINT64_MAX / static_cast<std::uint64_t>(interval) + 1 : 0) {}

  constexpr bool OnGrid(std::int32_t second) const {
    if (interval_ < 1) return false;
    const std::uint32_t magnitude =
        second < 0 ? 0u - static_cast<std::uint32_t>(second) : static_cast<std::uint32_t>(second);
    return magnitude * multiplier_ <= multiplier_ - 1;
  }

 private:
  std::int32_t interval_;
  std::uint64_t multiplier_;  // ceil(2^64 / interval); 0 for an interval of 1
};

namespace measurement_internal {

// Where the receive time stands in the record.
inline constexpr std::size_t kReceiveTimeOffset = 28;

// Whole seconds for which trunc(t +/- 0.5) fits a signed 32-bit integer:
// -2147483649.0 < rounded sum < 2147483648.0, both bounds exact in binary64.
inline constexpr double kBelowInt32Min = -2147483649.0;
inline constexpr double kAboveInt32Max = 2147483648.0;

// Receive time to the nearest whole second, halves away from zero; nothing
// for NaN, infinities and seconds beyond 32 bits, which cannot be converted.
inline std::optional<std::int32_t> RoundToWholeSecond(double t) {
  double biased = t;
  if (t > 0.0) {
    biased = t + 0.5;
  } else if (t < 0.0) {
    biased = t - 0.5;
  }
  if (!(biased > kBelowInt32Min && biased < kAboveInt32Max)) return std::nullopt;
  return static_cast<std::int32_t>(biased);
}

// The rest of DO38, for a record on the grid: receive time `t`, whole
// second `n`.
Decoded DecodeOnGrid(std::span<const std::uint8_t, kMeasurementRecordSize> payload, double t,
                     std::int32_t n);

}  // namespace measurement_internal

// The receive time of a record: a binary64 of seconds of the GPS week.
inline double ReceiveTime(std::span<const std::uint8_t, kMeasurementRecordSize> record) {
  return BA2DBL(record.subspan<measurement_internal::kReceiveTimeOffset, 8>());
}

// The receive time's 64 bits as the record holds them. The satellites of
// an epoch share them, so that a record with the bits of one DO38 found off
// the grid is off the grid too, and is dropped at one comparison.
inline std::uint64_t ReceiveTimeBits(std::span<const std::uint8_t, kMeasurementRecordSize> record) {
  return std::bit_cast<std::uint64_t>(ReceiveTime(record));
}

// Decodes one record: the observation to hand to the epoch buffer, or why
// the record is dropped. The receive time first, inline: most records are
// off the decimation grid, and nothing else of them is needed to drop them.
inline Decoded DO38(std::span<const std::uint8_t, kMeasurementRecordSize> payload,
                    const Decimation& grid) {
  namespace internal = measurement_internal;
  const double t = ReceiveTime(payload);
  // A time that names no whole second of a week is no epoch at all.
  const std::optional<std::int32_t> whole = internal::RoundToWholeSecond(t);
  if (!whole) return {DropReason::kNotANumber, {}};
  // Only epochs on the decimation grid go to the file.
  if (!grid.OnGrid(*whole)) return {DropReason::kOffGrid, {}};
  return internal::DecodeOnGrid(payload, t, *whole);
}

}  // namespace kelvra

#endif  // KELVRA_DECODE_MEASUREMENT_H_
