/*
 * Packs a computed range and phase into measurement fields, and turns a receive time's offset from
 * its whole second into metres and cycles. The two are independent: a caller who wants the offset
 * to cancel in conversion adds ReferralOf's amounts before calling ReceiverRecord.
 */
#include "tests/support/receiver_record.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "decode/measurement.h"
#include "nav/gps_constants.h"

namespace kelvra::testing {
namespace {

constexpr double kFractionsPerCycle = 2048.0;  // the phase word's 11 bits
constexpr double kMaxWholeCycles = 2147483647.0;
constexpr double kMinWholeCycles = -2147483648.0;

}  // namespace

std::int16_t StrengthOfDigit(int digit) {
  // GETQCODE: 9 from 9000, 8 from 6000, 7 from 4000, 6 from 2500.
  constexpr std::array<std::int16_t, 5> kStrengths = {2000, 3200, 5000, 7500, 9500};
  const int index = digit < 5 ? 0 : digit > 9 ? 4 : digit - 5;
  return kStrengths[static_cast<std::size_t>(index)];
}

std::optional<MeasurementFields> ReceiverRecord(double receive_time, int prn, double pseudorange,
                                                double phase, std::int16_t strength) {
  // Rounding comes before the split so that the fraction carries: 4.9999 cycles is 10239.8
  // fractions, which rounds to 10240 and gives 5 whole and 0 left, not 2048.
  const double fractions = std::round(phase * kFractionsPerCycle);
  // Floor keeps the fraction non-negative for negative phases: -0.25 cycles is -512, hence -1
  // whole and 1536.
  const double whole = std::floor(fractions / kFractionsPerCycle);
  // Negated so that a NaN, which fails both comparisons, is refused too.
  if (!(whole >= kMinWholeCycles && whole <= kMaxWholeCycles)) return std::nullopt;
  MeasurementFields m;
  m.whole_cycles = static_cast<std::int32_t>(whole);
  m.phase_word = static_cast<std::uint32_t>(fractions - whole * kFractionsPerCycle);
  m.valid = 1;
  m.pseudorange = pseudorange;
  m.strength = strength;
  m.receive_time = receive_time;
  m.satellite = static_cast<std::uint8_t>(prn - 1);
  return m;
}

Referral ReferralOf(double receive_time) {
  const std::optional<std::int32_t> whole = measurement_internal::RoundToWholeSecond(receive_time);
  const double dt = whole ? receive_time - static_cast<double>(*whole) : 0.0;
  return {dt, dt * kSpeedOfLight, dt * kL1Frequency};
}

}  // namespace kelvra::testing
