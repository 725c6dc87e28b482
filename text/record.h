// How rendered lines end: RINEX file lines with CR LF on every platform,
// console lines with a plain line end. A console message is one blank, the
// text and a line end.
#ifndef KELVRA_TEXT_RECORD_H_
#define KELVRA_TEXT_RECORD_H_

#include <string>
#include <string_view>

namespace kelvra {

inline constexpr std::string_view kFileLineEnd = "\r\n";
inline constexpr std::string_view kConsoleLineEnd = "\n";

inline std::string MessageLine(std::string_view text) {
  std::string line(" ");
  line.append(text);
  line.append(kConsoleLineEnd);
  return line;
}

}  // namespace kelvra

#endif  // KELVRA_TEXT_RECORD_H_
