/*
 * Checks the answer to the GPS week prompt at two levels: the parser alone, on single lines, and
 * whole in-memory runs fed the same kinds of line as input. The parser sorts a line into value,
 * rejected, blank or no value; the runs show which of these bring the prompt up again and what
 * happens when input ends first.
 */
#include "run/week_prompt.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"

namespace kelvra {
namespace {

using Kind = WeekAnswer::Kind;

// A blank, tab, comma, slash or CR ends the first item, which must be an integer as a whole:
// "1150,7" gives 1150, "11.5" is rejected. Range is checked only against 32 bits here, so 0 and -3
// parse as values and are turned down later, in the run.
TEST(WeekPromptTest, AnswerLinesAreReadByTheirFirstItem) {
  struct Row {
    const char* line;
    Kind kind;
    // Compared only for kValue; the 0 in other rows is a filler.
    std::int32_t value;
  } rows[] = {
      {"1150", Kind::kValue, 1150},
      {"   1150   ", Kind::kValue, 1150},
      {"\t1150\t", Kind::kValue, 1150},
      {"1150 7", Kind::kValue, 1150},
      {"1150,7", Kind::kValue, 1150},
      {"1150/", Kind::kValue, 1150},
      {"1150\r", Kind::kValue, 1150},
      {"+1150", Kind::kValue, 1150},
      {"0", Kind::kValue, 0},
      {"-3", Kind::kValue, -3},
      {"2147483647", Kind::kValue, 2147483647},
      {"-2147483648", Kind::kValue, INT32_MIN},
      {"abc", Kind::kRejected, 0},
      {"11.5", Kind::kRejected, 0},
      {"1150x", Kind::kRejected, 0},
      {"abc 1150", Kind::kRejected, 0},
      {"2147483648", Kind::kRejected, 0},
      {"2*1150", Kind::kRejected, 0},
      {"+", Kind::kRejected, 0},
      {"+-5", Kind::kRejected, 0},
      {"--5", Kind::kRejected, 0},
      {"", Kind::kBlank, 0},
      {"   \t ", Kind::kBlank, 0},
      {",", Kind::kNoValue, 0},
      {"/", Kind::kNoValue, 0},
      {" ,1150", Kind::kNoValue, 0},
  };
  for (const Row& row : rows) {
    const WeekAnswer answer = ParseWeekAnswer(row.line);
    EXPECT_EQ(answer.kind, row.kind) << "line \"" << row.line << "\"";
    if (row.kind == Kind::kValue) {
      EXPECT_EQ(answer.value, row.value) << "line \"" << row.line << "\"";
    }
  }
}

// The prompt, once per answer that did not give a week.
std::string Prompts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(kWeekPrompt);
  return s;
}

TEST(WeekPromptTest, PromptIsWrittenAgainUntilADatableWeekIsAnswered) {
  struct Row {
    const char* input;
    // One for the first question plus one for each nonblank answer refused.
    int prompts;
  } rows[] = {
      {"1150\n", 1},
      {"0\n-3\n1150\n", 3},
      {"abc 1150\n1150\n", 2},
      {"\n\n  \n1150\n", 1},  // blank lines read on without a new prompt
      {",\n/\n1150\n", 3},
      {"1150", 1},                 // a last line without its line end
      {"5217\n13160\n5216\n", 3},  // two-digit years end in 2079
  };
  // Week 5217 starts on 2079-12-31 and runs into 2080, so 5216 is the last one accepted.
  for (const Row& row : rows) {
    const testing::RunOutput run = testing::RunInMemory(testing::SmallCapture(), row.input);
    EXPECT_EQ(run.status, 0) << row.input;
    // Exact match: a refused answer adds nothing to the output but another prompt.
    EXPECT_EQ(run.out, Prompts(row.prompts) + "id= 38  count=       1\n") << row.input;
    EXPECT_TRUE(run.err.empty()) << row.input;
  }
}

TEST(WeekPromptTest, EndOfInputBeforeAWeekFailsWithoutWritingTheFile) {
  // No input at all, a rejected item, and an undatable week followed by a blank line.
  for (const char* input : {"", "abc\n", "0\n\n"}) {
    const testing::RunOutput run = testing::RunInMemory("", input);
    EXPECT_EQ(run.status, 1) << input;
    EXPECT_EQ(run.err, "kelvra: end of input while reading the GPS week\n") << input;
    EXPECT_FALSE(run.opened) << input;
  }
}

}  // namespace
}  // namespace kelvra
