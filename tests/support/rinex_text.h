// Test helpers for RINEX text: a sink that keeps what a writer wrote, and
// the split into lines, each of which must end in CR LF.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_
#define KELVRA_TESTS_SUPPORT_RINEX_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "output/sink.h"

namespace kelvra::testing {

// Keeps everything written, committed or not.
class StringSink : public OutputSink {
 public:
  bool Open() override { return true; }
  bool Write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  bool Commit(std::string_view) override { return true; }
  void Abort() override {}
  std::string error() const override { return {}; }
  std::string text;
};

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
