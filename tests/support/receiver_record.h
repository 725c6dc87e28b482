// One satellite's measurement as the GARMIN 12XL reports it in a 0x38
// record, from the values the test captures compute: the receive time and
// pseudorange as binary64, the carrier phase split into whole cycles and
// 2048ths, the signal strength as its raw count. For captures made from
// ephemerides and from RINEX observations alike.
#ifndef KELVRA_TESTS_SUPPORT_RECEIVER_RECORD_H_
#define KELVRA_TESTS_SUPPORT_RECEIVER_RECORD_H_

#include <cstdint>
#include <optional>

#include "tests/support/capture_writer.h"

namespace kelvra::testing {

// The receiver's raw signal strength for a signal-strength digit 5 to 9,
// the middle of the counts that GETQCODE maps to it.
std::int16_t StrengthOfDigit(int digit);

// A valid record of `prn` at `receive_time` (seconds of week) with the
// pseudorange and phase given; the phase goes to the nearest 2048th of a
// cycle, which is what the record can hold. Nothing when the phase's whole
// cycles do not fit the record's 32 bits or are not a number.
std::optional<MeasurementFields> ReceiverRecord(double receive_time, int prn, double pseudorange,
                                                double phase, std::int16_t strength);

// What the program takes off a record of receive time `t` when it refers
// it to the whole second: the fraction dt = t - round(t) as DO38 computes
// it, and the light travel and the L1 cycles of dt.
struct Referral {
  double dt;
  double metres;  // dt * c
  double cycles;  // dt * f1
};
Referral ReferralOf(double receive_time);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RECEIVER_RECORD_H_
