// Captures of known content for the tests of the quality report, built with
// the capture writer: measurement frames of chosen satellites, times and
// signal strengths, and one capture whose epochs, gaps, arcs and dropped
// records are all known in advance (its expected figures are listed below).
#ifndef KELVRA_TESTS_SUPPORT_QUALITY_CAPTURES_H_
#define KELVRA_TESTS_SUPPORT_QUALITY_CAPTURES_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "tests/support/capture_writer.h"

namespace kelvra::testing {

// Second 345600 of week 1316: 2005-03-31 00:00:00, a Thursday.
inline constexpr double kThursday = 345600.0;

// Raw signal strengths the receiver reports for each digit.
inline constexpr std::int16_t kDigit5 = 2000;
inline constexpr std::int16_t kDigit6 = 3000;
inline constexpr std::int16_t kDigit7 = 5000;
inline constexpr std::int16_t kDigit8 = 7000;
inline constexpr std::int16_t kDigit9 = 9500;

// KeptMeasurement with `strength`, no fraction of a cycle, and a
// pseudorange and whole cycles that differ from satellite to satellite.
MeasurementFields Kept(double receive_time, int prn, std::int16_t strength = kDigit7);

// One 0x38 frame per PRN, all at `receive_time` with the same strength.
std::string EpochFrames(double receive_time, std::initializer_list<int> prns,
                        std::int16_t strength = kDigit7);

// DLE ETX and epochs of PRNs 1 and 2 at kThursday and 5 s later.
std::string TwoEpochs();

// TwoEpochs, then thirteen satellites at 10 s: the run stops at the
// thirteenth, with the first epoch written.
std::string Overflowing();

// The first `bytes` bytes of the measurement frame of `m`, which must not
// split a stuffed pair (std::logic_error otherwise): a frame cut short.
std::string CutFrame(const MeasurementFields& m, std::size_t bytes);

// Converted at the default 5 s interval in week 1316, with times from
// kThursday on (seconds after it):
//   epochs at 0..20, 60..80 and 200, 205: 12 written of the 42 the interval
//   gives; two gaps: 120 s after 80 (23 epochs missing), 40 s after 20 (7);
//   PRN 3 (digit 9) and PRN 7 (digit 7) in every epoch: 3 arcs each;
//   PRN 12 at 0, 5, 15, 20 with digits 5, 6, 7, 8: it sets and rises, 2 arcs;
//   PRN 20 at 200 and 205, digit 9;
//   satellites per epoch 2 to 3, mean 2.5.
// And 45 frames with id 0x38: 30 written; one each not valid, satellite
// byte 32, time 0, pseudorange out of range, strength 0, repeated, too short
// (36 bytes); two each off the grid, not a number (pseudorange, time), out
// of time order (one back to an epoch written, one epoch that jumped ahead),
// cut short (by DLE ETX, and by the end of the capture); frames of other ids
// between them.
std::string GapsAndArcsCapture();

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_QUALITY_CAPTURES_H_
