// What every observation file that kelvra writes must look like, checked to
// the column: CR LF line ends, the header lines in their order and labels,
// then epoch lines each followed by as many observation lines as satellites.
// The checker reads only the text; it returns one message per violation.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_INVARIANTS_H_
#define KELVRA_TESTS_SUPPORT_RINEX_INVARIANTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace kelvra::testing {

// How the writing of the file ended.
enum class RinexEnding {
  // The run wrote everything it meant to: the header stops after its 14th
  // line (no measurement kept) or is complete, and every epoch has all its
  // observation lines.
  kRunEnded,
  // Writing stopped part way (a full disk): the file may stop after any
  // line of the header or of an epoch, and bytes after the last CR LF are a
  // cut line that is not checked.
  kCutShort,
};

// Human-readable violations, each starting with the line number it concerns
// ("line 17: ..."); empty when the file is well formed. An empty file is
// well formed. At most a few dozen messages are returned.
std::vector<std::string> CheckRinexInvariants(std::string_view rinex,
                                              RinexEnding ending = RinexEnding::kRunEnded);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RINEX_INVARIANTS_H_
