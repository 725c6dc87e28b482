// Decoding of the receiver's measurement record (message 0x38): one
// satellite's pseudorange, carrier phase and signal strength at one receive
// time. DO38 keeps a record only on a whole multiple of the decimation
// interval, refers it to that whole second and applies the plausibility
// limits; it keeps no state and reads exactly kMeasurementRecordSize bytes.
#ifndef KELVRA_DECODE_MEASUREMENT_H_
#define KELVRA_DECODE_MEASUREMENT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kelvra {

inline constexpr std::uint8_t kMeasurementId = 0x38;
// Bytes of the payload that DO38 reads; a longer payload's rest is ignored.
inline constexpr std::size_t kMeasurementRecordSize = 37;

// One satellite's observation at a whole second, ready for the epoch buffer.
struct Observation {
  double time;          // seconds of GPS week, whole multiple of the interval
  std::int32_t prn;     // 1..32
  double pseudorange;   // metres, in (1400000, 30000000]
  double phase;         // L1 cycles
  std::int32_t digit;   // signal-strength digit 5..9
};

// Maps a raw signal-strength count to the RINEX signal-strength digit 5..9.
std::int32_t GETQCODE(std::int16_t strength);

// Decodes one record; returns the observation to hand to the epoch buffer,
// or nothing when the record is dropped. `interval` is the decimation
// interval in whole seconds; a value below 1 keeps nothing.
std::optional<Observation> DO38(
    std::span<const std::uint8_t, kMeasurementRecordSize> payload,
    std::int32_t interval = 5);

}  // namespace kelvra

#endif  // KELVRA_DECODE_MEASUREMENT_H_
