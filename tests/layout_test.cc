/*
 * Checks how a notation such as I2 or F14.3 is parsed into a Layout and rendered with a list of
 * values as one line. The tests parse a notation, pass it with its values through the Line helper
 * and compare the whole text, or check that Parse refuses the notation. The helper ends a line
 * with a bar instead of a newline, so that trailing blanks and a suppressed line end both show in
 * a comparison.
 */
#include "text/layout.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

std::string Line(const Layout& layout, std::vector<Value> values, int group_count = 0) {
  std::string out;
  Render(layout, values, "|", out, group_count);
  return out;
}

TEST(LayoutTest, ObservationLayoutEndsAtTheFieldWithoutAValue) {
  constexpr Layout kObservation = Layout::Parse(R"(5(F14.3," ",I1))");
  EXPECT_EQ(Line(kObservation, {21000000.0, 7, 100000.5, 7}), "  21000000.000 7    100000.500 7|");
}

TEST(LayoutTest, LiteralsBeforeTheFirstFieldWithoutAValueAreWritten) {
  constexpr Layout kSatellites = Layout::Parse(R"(3("G",I2))");
  // The third round of the group writes its G, then stops at I2 because both values are used up.
  EXPECT_EQ(Line(kSatellites, {5, 12}), "G 5G12G|");
  constexpr Layout kLiterals = Layout::Parse(R"("ab","cd")");
  EXPECT_EQ(Line(kLiterals, {}), "abcd|");
}

TEST(LayoutTest, VariableGroupTakesItsCountWhenRendered) {
  constexpr Layout kEpoch = Layout::Parse(R"(5I3.2,F11.7,"  0",I3,n("G",I2))");
  EXPECT_EQ(Line(kEpoch, {2, 4, 5, 0, 0, 5.0, 3, 5, 12, 30}, 3),
            " 02 04 05 00 00  5.0000000  0  3G 5G12G30|");
  EXPECT_EQ(Line(kEpoch, {2, 4, 5, 0, 0, 5.0, 0}, 0), " 02 04 05 00 00  5.0000000  0  0|");
}

TEST(LayoutTest, ValuesBeyondTheLastFieldAreNotWritten) {
  constexpr Layout kFlat = Layout::Parse("I2,I2");
  EXPECT_EQ(Line(kFlat, {1, 2, 3}), " 1 2|");
  constexpr Layout kNoFields = Layout::Parse(R"("x")");
  EXPECT_EQ(Line(kNoFields, {1}), "x|");
}

TEST(LayoutTest, GroupsAreWalkedAsWritten) {
  struct Case {
    Layout layout;
    std::vector<Value> values;
    int group_count;
    std::string line;
  };
  // In the third case the second round writes its bracket, 3 goes to the first I1 and the next I1
  // finds no value, so the closing bracket is not reached.
  const Case cases[] = {
      {Layout::Parse(R"(2(I1,2("-",I1)))"), {1, 2, 3, 4, 5, 6}, 0, "1-2-34-5-6|"},
      {Layout::Parse(R"(2("[",n(I1),"]"))"), {1, 2, 3, 4}, 2, "[12][34]|"},
      {Layout::Parse(R"(2("[",n(I1),"]"))"), {1, 2, 3}, 2, "[12][3|"},
      {Layout::Parse(R"(n("[",2(I1),"]"),".")"), {1, 2, 3, 4}, 2, "[12][34].|"},
      {Layout::Parse(R"(n("[",2(I1),"]"),".",I1)"), {1, 2}, 0, ".1|"},
      {Layout::Parse(R"(I1,0(I1),"x")"), {1}, 0, "1x|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.layout, c.values, c.group_count), c.line) << c.line;
  }
}

TEST(LayoutTest, ParseRejectsWhatItCannotRender) {
  const char* const rejected[] = {
      "n(I1,n(I2))", "n(2(n(I1)))", "(I1",   "I1)",      "F8",    "I0",
      "X3",          "nI2",         "A,$,A", R"("open)", "I1000",
  };
  // These notations are parsed at run time so that the exception can be caught; in a constexpr
  // initialiser they would stop the build.
  for (const char* notation : rejected) {
    EXPECT_THROW(Layout::Parse(notation), std::invalid_argument) << notation;
  }
}

TEST(LayoutTest, CountedFieldsAndTextsAndPrompt) {
  constexpr Layout kSummary = Layout::Parse(R"(A,Z3.2,A,I8)");
  EXPECT_EQ(Line(kSummary, {"id=", 0x38, "  count=", 1234}), "id= 38  count=    1234|");
  constexpr Layout kPrompt = Layout::Parse("A,$");
  EXPECT_FALSE(kPrompt.line_end());
  EXPECT_EQ(Line(kPrompt, {" GPS week = "}), " GPS week = ");
  constexpr Layout kDate = Layout::Parse("I4,2I2.2");
  EXPECT_EQ(Line(kDate, {2002, 4, 5}), "20020405|");
}

TEST(LayoutTest, ValueOfTheWrongTypeShowsAsterisks) {
  constexpr Layout kInteger = Layout::Parse("I3,F5.1");
  // An integer field given a double fills its three columns with asterisks, while F5.1 takes the
  // integer 3 and shows 3.0.
  EXPECT_EQ(Line(kInteger, {2.0, 3}), "***  3.0|");
}

}  // namespace
}  // namespace kelvra
