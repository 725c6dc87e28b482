// What every observation file that kelvra leaves must look like, checked to
// the column: CR LF line ends, the whole header with its lines in their
// order and labels, then epochs in strictly increasing time, each followed
// by as many observation lines as satellites, with every value shown.
// The checker reads only the text; it returns one message per violation.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_INVARIANTS_H_
#define KELVRA_TESTS_SUPPORT_RINEX_INVARIANTS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::testing {

// Human-readable violations, each starting with the line number it concerns
// ("line 17: ..."); empty when the file is well formed. A file that stops
// before END OF HEADER is not. At most a few dozen messages are returned.
std::vector<std::string> CheckRinexInvariants(std::string_view rinex);

// The file's observation lines, counted as its only CR LF-ended lines of 32
// columns: how much of a run there is to check.
std::size_t ObservationLines(std::string_view rinex);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RINEX_INVARIANTS_H_
