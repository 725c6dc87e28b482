// make_capture's captures of the GPS models: from a RINEX observation file
// and from broadcast ephemerides (tests/support/rinex_capture.h and
// orbit_capture.h say what each holds).
//
//   make_capture from-rinex OUT OBS
//   make_capture orbit OUT NAV... --position X,Y,Z --start TIME
//                [--span SECONDS] [--interval SECONDS] [--mask DEGREES]
//                [--code-noise M] [--phase-noise M] [--seed N]
//                [--clock-offset S] [--clock-drift S_PER_S]
#ifndef KELVRA_TESTS_SUPPORT_MAKE_CAPTURE_GNSS_H_
#define KELVRA_TESTS_SUPPORT_MAKE_CAPTURE_GNSS_H_

#include <optional>
#include <string>
#include <vector>

namespace kelvra::testing {

// The usage lines of the modes below, for make_capture's usage message.
extern const char kGnssCaptureUsage[];

// Runs the mode `args[0]` names when it is one of these: the exit status
// (0, 1 for a file that cannot be read or written, 2 for usage); nothing
// when it names another mode.
std::optional<int> RunGnssCapture(const std::vector<std::string>& args);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_MAKE_CAPTURE_GNSS_H_
