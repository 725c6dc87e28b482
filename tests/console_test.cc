/*
 * Checks how text is made fit to show on the console and how the program writes a line there.
 * Tables pair input with the exact text expected: bytes outside space to tilde become \xNN with
 * two upper-case hex digits, and text over a byte limit is cut and marked with "...". File
 * messages apply both rules to the name they carry. A stub error stream then shows the prefix and
 * newline added to a line, and that a refused write is reported to the caller.
 */
#include "io/console.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "text/printable.h"

namespace kelvra {
namespace {

TEST(ConsoleTest, BytesOutsidePrintableAsciiAreShownAsHex) {
  struct Row {
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"garbin.bin", "garbin.bin"},
      {"", ""},
      {" ~", " ~"},
      {"tab\there", "tab\\x09here"},
      {"caf\xC3\xA9.bin", "caf\\xC3\\xA9.bin"},
      {"\x1B[2J\x7F\xFF", "\\x1B[2J\\x7F\\xFF"},
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Row& row : rows) EXPECT_EQ(Printable(row.text), row.shown) << row.shown;
}

TEST(ConsoleTest, TextLongerThanTheLimitShowsItsStartAndTheCutMark) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t max_bytes;
    std::string shown;
  };
  // The limit counts input bytes, not shown characters: five control bytes under a limit of 4 give
  // 16 characters and then the mark.
  const Row rows[] = {
      {"shorter", "abc", 4, "abc"},
      {"exactly the limit", "abcd", 4, "abcd"},
      {"one byte over", "abcde", 4, "abcd..."},
      {"an escaped byte counts as one", "\x01\x02\x03\x04\x05", 4, "\\x01\\x02\\x03\\x04..."},
      {"cut before an escape", "abcd\x1B", 4, "abcd..."},
      {"a file name of PATH_MAX bytes", std::string(4096, 'n'), kMaxShownName,
       std::string(4096, 'n')},
      {"100 KB", std::string(100 * 1024, 'n'), kMaxShownName, std::string(4096, 'n') + "..."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Printable(row.text, row.max_bytes), row.shown) << row.name;
  }
  // With no limit given, the cut falls at 4096 bytes.
  EXPECT_EQ(Printable(std::string(4097, 'n')), std::string(4096, 'n') + "...");
}

TEST(ConsoleTest, FileMessageNamesTheFileAndTheReason) {
  EXPECT_EQ(FileMessage("cannot open", "garbin.bin", "No such file or directory"),
            "cannot open garbin.bin: No such file or directory");
  // An empty reason also drops the colon and space before it.
  EXPECT_EQ(FileMessage("cannot open", "a\nb", ""), "cannot open a\\x0Ab");
  EXPECT_EQ(FileMessage("cannot open", std::string(5000, 'n'), "File name too long"),
            "cannot open " + std::string(4096, 'n') + "...: File name too long");
}

// An error stream that takes the first line and loses the rest.
class OneLineConsole : public Console {
 public:
  bool Out(std::string_view) override { return false; }
  bool Err(std::string_view text) override {
    // A non-empty err means the one line has been taken.
    if (!err.empty()) return false;
    err = text;
    return true;
  }
  bool ReadLine(std::string&) override { return false; }
  std::string err;
};

TEST(ConsoleTest, SayWritesOneLineOfTheProgramAndTellsWhetherItArrived) {
  OneLineConsole console;
  EXPECT_TRUE(console.Say("no observations to write from garbin.bin"));
  EXPECT_EQ(console.err, "kelvra: no observations to write from garbin.bin\n");
  EXPECT_FALSE(console.Say("a second line"));
}

}  // namespace
}  // namespace kelvra
