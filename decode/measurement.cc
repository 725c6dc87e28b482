#include "decode/measurement.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "decode/le_fields.h"

namespace kelvra {
namespace {

// Measurement record layout, offsets from the first unstuffed payload byte:
//   phase word   int32   @0   bits 0-10: fractional phase in 1/2048 cycle
//   valid        byte    @4   0 = not valid, anything else = valid
//   (unused)     5 bytes @5
//   cycles       int32   @10  whole carrier-phase cycles
//   pseudorange  float64 @14  metres
//   (unused)     4 bytes @22
//   strength     int16   @26  raw signal-strength count
//   receive time float64 @28  seconds of GPS week (kReceiveTimeOffset)
//   satellite    byte    @36  PRN - 1
constexpr std::size_t kPhaseWordOffset = 0;
constexpr std::size_t kValidOffset = 4;
constexpr std::size_t kCyclesOffset = 10;
constexpr std::size_t kPseudorangeOffset = 14;
constexpr std::size_t kStrengthOffset = 26;
constexpr std::size_t kSatelliteOffset = 36;
static_assert(kSatelliteOffset + 1 == kMeasurementRecordSize);

constexpr std::int32_t kPhaseFractionMask = 0x7FF;
constexpr double kPhaseFractionScale = 0.00048828125;  // 2^-11 cycle
constexpr double kSpeedOfLight = 299792458.0;          // m/s
constexpr double kL1Frequency = 1575420000.0;          // Hz

// The epoch time limits. The upper one is a million seconds more than a
// week of 604800 s, not one second more: it rejects only times no week can
// hold, so every time of week passes, and the largest epoch time kept (on
// the grid) is 1604800.
constexpr double kMinEpochTime = 1e-09;         // exclusive
constexpr double kMaxEpochTime = 1604801.0;     // inclusive
constexpr double kMinPseudorange = 1400000.0;   // m, exclusive
constexpr double kMaxPseudorange = 30000000.0;  // m, inclusive
constexpr std::int32_t kMaxPrn = 32;

template <std::size_t kOffset, std::size_t kWidth>
std::span<const std::uint8_t, kWidth> Field(
    std::span<const std::uint8_t, kMeasurementRecordSize> payload) {
  return payload.subspan<kOffset, kWidth>();
}

}  // namespace

std::int32_t GETQCODE(std::int16_t strength) {
  if (strength >= 9000) return 9;
  if (strength >= 6000) return 8;
  if (strength >= 4000) return 7;
  if (strength >= 2500) return 6;
  return 5;
}

namespace measurement_internal {

Decoded DecodeOnGrid(std::span<const std::uint8_t, kMeasurementRecordSize> payload, double t,
                     std::int32_t n) {
  const auto drop = [](DropReason why) { return Decoded{why, {}}; };
  const std::int32_t phase_word = BA2INT(Field<kPhaseWordOffset, 4>(payload));
  const std::uint8_t valid = payload[kValidOffset];
  const std::int32_t cycles = BA2INT(Field<kCyclesOffset, 4>(payload));
  const double pr = BA2DBL(Field<kPseudorangeOffset, 8>(payload));
  const std::int16_t strength = BA2IN2(Field<kStrengthOffset, 2>(payload));
  const std::uint8_t satellite = payload[kSatelliteOffset];

  const std::int32_t prn = MYBYTE(satellite) + 1;
  const double ph = static_cast<double>(phase_word & kPhaseFractionMask) * kPhaseFractionScale +
                    static_cast<double>(cycles);
  const std::int32_t digit = GETQCODE(strength);

  // Refer the measurement to the whole second: light travel and L1 cycles
  // during the receiver's offset dt are taken off.
  const double dt = t - static_cast<double>(n);
  const double epoch_time = t - dt;
  const double pseudorange = pr - dt * kSpeedOfLight;
  const double phase = ph - dt * kL1Frequency;

  // The receiver marks measurements it could not track as not valid.
  if (valid == 0) return drop(DropReason::kNotValid);
  // Satellite numbers beyond the GPS constellation are corrupt records.
  if (prn < 1 || prn > kMaxPrn) return drop(DropReason::kBadSatellite);
  // Second 0 of the week and before is never observed; beyond the limit the
  // time is corrupt.
  if (epoch_time <= kMinEpochTime || epoch_time > kMaxEpochTime) {
    return drop(DropReason::kBadTime);
  }
  // A GPS satellite's range lies in these limits; anything else, including
  // a pseudorange that is not a number, is implausible.
  if (!(pseudorange > kMinPseudorange && pseudorange <= kMaxPseudorange)) {
    return drop(std::isnan(pseudorange) ? DropReason::kNotANumber : DropReason::kBadPseudorange);
  }
  // No signal means no measurement.
  if (strength <= 0) return drop(DropReason::kNoSignal);

  return {DropReason::kNone, Observation{epoch_time, prn, pseudorange, phase, digit}};
}

}  // namespace measurement_internal
}  // namespace kelvra
