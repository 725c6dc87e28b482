// A decoder of Compact RINEX 1.0 and 3.0 for the tests: the RINEX text back
// as crx2rnx 4.1.0 restores it, with LF line ends, every line trimmed, and
// values below 1 without their leading zero ("-.250"). Written for clarity,
// not speed, and strict: anything malformed is refused with the number of
// the compact line, never guessed at.
#ifndef KELVRA_TESTS_SUPPORT_CRINEX_DECODER_H_
#define KELVRA_TESTS_SUPPORT_CRINEX_DECODER_H_

#include <optional>
#include <string>
#include <string_view>

namespace kelvra::testing {

struct CrinexDecoding {
  std::optional<std::string> rinex;  // none when refused
  std::string error;                 // "line 17: ...", when refused
};

CrinexDecoding DecodeCrinex(std::string_view crinex);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_CRINEX_DECODER_H_
