// Test helpers for RINEX text: header lines built from content and label,
// and the split into lines, each of which must end in CR LF.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_
#define KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kelvra::testing {

// A header line: the content blank-filled to column 60, then the label.
inline std::string HeaderLine(std::string_view content, std::string_view label) {
  std::string line(content);
  line.resize(60, ' ');
  line.append(label);
  return line;
}

// The lines of RINEX text without their CR LF; text after the last CR LF is
// a test failure.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "text does not end in CR LF: \"" << text << "\"";
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_
