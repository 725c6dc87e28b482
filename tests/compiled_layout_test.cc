/*
 * Checks RenderCompiled in three ways: which value types a layout accepts, at compile time;
 * against fixed expected lines; and against Render on pseudo-random values near edges. For the
 * last, a lambda makes a row of values as a tuple, ExpectSameLines takes each leading part of it,
 * from no value to the whole row, and ExpectSameLine gives that part to both writers and compares
 * the strings. Render takes a flat list of Value and a group count, so AddValues brings the typed
 * arguments into that form. The fixed lines are needed too, since a mistake common to both writers
 * would pass the comparison.
 */
#include "text/compiled_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/xorshift.h"
#include "text/layout.h"
#include "text/record.h"

namespace kelvra {
namespace {

// The program's lines, their RINEX 3 forms, and a few that reach further.
constexpr Layout kObservationLine = Layout::Parse(R"(5(F14.3,A,I1))");
constexpr Layout kBlankFlagObservationLine = Layout::Parse(R"(5(F14.3," ",I1))");
constexpr Layout kEpochLine = Layout::Parse(R"(I3.2,4I3,F11.7,"  0",I3,n("G",I2))");
constexpr Layout kRinex3EpochLine = Layout::Parse(R"(">"," ",I4,4(" ",I2.2),F11.7,"  ",I1,I3)");
constexpr Layout kRinex3ObservationLine = Layout::Parse(R"("G",I2.2,5(F14.3,A,I1))");
constexpr Layout kFirstObsLine = Layout::Parse("5I6.2,F13.7,A,A");
constexpr Layout kXyzLine = Layout::Parse("3F14.4,A,A");
constexpr Layout kProgramLine = Layout::Parse("A,A,A,I4,2I2.2,I3.2,A,I2.2,A,I2.2,A,A");
constexpr Layout kIntervalLine = Layout::Parse("F11.4,A,A");
constexpr Layout kPlainLine = Layout::Parse("A,A");
constexpr Layout kSummaryLine = Layout::Parse("A,Z3.2,A,I8");
constexpr Layout kStopLine = Layout::Parse("I5");
constexpr Layout kPromptLine = Layout::Parse("A,$");
constexpr Layout kRowsLine = Layout::Parse(R"(n("[",I2,A,F8.3,"]"),";",Z9.4)");
constexpr Layout kLiteralGroupLine = Layout::Parse(R"("<",n("ab"),">",I1)");
// Fields at the limits of width and digits: one column wide, a minimum of 0 or 18 digits, none or
// 20 decimals. Most awkward values do not fit the narrow ones, so the overflow paths of both
// writers are compared here.
constexpr Layout kExtremeLine = Layout::Parse("Z16,Z20.18,I20,I1.0,I3.0,F1.0,F5.0,F30.20,F3.1");

// False only if the call itself is rejected by the constraints of RenderCompiled; an error inside
// its body would stop the build instead of giving false. The layout is a reference template
// argument, so it must name an object with static storage, as the constants above do.
template <const Layout& kLayout, typename... Values>
concept Renders = requires(std::string& out, const Values&... values) {
  RenderCompiled<kLayout>(kFileLineEnd, out, values...);
};

// What each field takes is settled when the call is compiled.
static_assert(Renders<kObservationLine, double, std::string_view, int>);
// The narrower and wider types of each kind are taken as well, and the values may stop inside the
// second of the five repeats.
static_assert(Renders<kObservationLine, float, const char*, std::int64_t, double, std::string>);
static_assert(!Renders<kObservationLine, int>, "an integer does not fill an F field");
static_assert(!Renders<kObservationLine, double, int>, "a number does not fill an A field");
static_assert(!Renders<kObservationLine, double, char>, "a char is no text");
// nullptr converts to const char*, which does fill an A field, so it has to be turned away as a
// type of its own.
static_assert(!Renders<kPlainLine, std::nullptr_t>, "a null pointer is no text");
static_assert(!Renders<kObservationLine, double, std::string_view, double>);
static_assert(!Renders<kObservationLine, double, std::string_view, bool>);
static_assert(!Renders<kStopLine, int, int>, "a value beyond the last field");
static_assert(!Renders<kPromptLine, std::string_view, std::string_view>);
static_assert(Renders<kSummaryLine, const char*, std::size_t, const char*, std::uint64_t>);
static_assert(Renders<kEpochLine, int, int, int, int, int, double, int, std::span<const int>>);
static_assert(Renders<kEpochLine, int, int, int, int, int, double, int, std::vector<int>>);
static_assert(!Renders<kEpochLine, int, int, int, int, int, double, int, int>,
              "a group takes a range of rows");
// The check reaches into the range: its elements have to fit the I2 inside the group, not just be
// rows of something.
static_assert(!Renders<kEpochLine, int, int, int, int, int, double, int, std::span<const double>>);
static_assert(Renders<kRowsLine, std::vector<std::tuple<int, std::string_view, double>>, int>);
static_assert(!Renders<kRowsLine, std::vector<std::tuple<int, std::string_view>>>,
              "a row short of a value");
static_assert(!Renders<kRowsLine, std::vector<std::tuple<int, std::string_view, double, int>>>,
              "a row with a value too many");
// The group holds literals only, so its rows carry no values and just their number counts.
static_assert(Renders<kLiteralGroupLine, std::vector<std::tuple<>>, int>);

// Ends the line with "|" so that trailing blanks, and a line end that is left out, can be seen in
// the expected text.
template <const Layout& kLayout, typename... Values>
std::string Line(const Values&... values) {
  std::string out;
  RenderCompiled<kLayout>("|", out, values...);
  return out;
}

TEST(CompiledLayoutTest, WritesTheProgramsLines) {
  const int prns[] = {5, 12, 30};
  struct Case {
    std::string line;
    std::string expected;
  };
  // Each field is padded on the left to its width: -1438495.59375 in F14.3 rounds to -1438495.594,
  // 12 characters, and gets two blanks. In I3.2 the 2 becomes " 02", two digits at least in three
  // columns. An empty span leaves the group out, literal "G" included, and the "$" of the prompt
  // layout suppresses the line end.
  const Case cases[] = {
      {Line<kObservationLine>(21000000.0, " ", 7, 100000.5, "1", 7),
       "  21000000.000 7    100000.50017|"},
      {Line<kBlankFlagObservationLine>(-1438495.59375, 5, 0.0, 9),
       "  -1438495.594 5         0.000 9|"},
      {Line<kEpochLine>(2, 4, 5, 0, 0, 5.0, 3, std::span(prns)),
       " 02  4  5  0  0  5.0000000  0  3G 5G12G30|"},
      {Line<kEpochLine>(2, 4, 5, 0, 0, 5.0, 0, std::span<const int>()),
       " 02  4  5  0  0  5.0000000  0  0|"},
      {Line<kSummaryLine>("id=", 0x38, "  count=", 1234), "id= 38  count=    1234|"},
      {Line<kPromptLine>(" GPS week = "), " GPS week = "},
      {Line<kRinex3EpochLine>(2005, 4, 2, 0, 0, 30.0, 0, 12),
       "> 2005 04 02 00 00 30.0000000  0 12|"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.expected;
}

TEST(CompiledLayoutTest, LineEndsAtTheFirstFieldWithoutAValue) {
  const int prns[] = {5};
  struct Case {
    std::string line;
    std::string expected;
  };
  // Literals ahead of the missing value are still written: with one value, the blank-flag layout
  // adds its " " and stops at I1. A group left without a range counts as one with no rows and, in
  // the literal group layout, does not end the line itself, so "<>" appears before the stop at I1.
  const Case cases[] = {
      {Line<kObservationLine>(21000000.0), "  21000000.000|"},
      {Line<kBlankFlagObservationLine>(21000000.0), "  21000000.000 |"},
      {Line<kRinex3ObservationLine>(), "G|"},
      {Line<kEpochLine>(2, 4, 5, 0, 0, 5.0, 1), " 02  4  5  0  0  5.0000000  0  1|"},
      {Line<kRowsLine>(std::vector<std::tuple<int, std::string_view, double>>{}), ";|"},
      {Line<kRowsLine>(std::vector<std::tuple<int, std::string_view, double>>{{1, "a", 0.5}}),
       "[ 1a   0.500];|"},
      {Line<kLiteralGroupLine>(), "<>|"},
      {Line<kLiteralGroupLine>(std::vector<std::tuple<>>(2), 3), "<abab>3|"},
      {Line<kEpochLine>(2, 4, 5, 0, 0, 5.0, 1, std::span(prns)),
       " 02  4  5  0  0  5.0000000  0  1G 5|"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.expected;
}

TEST(CompiledLayoutTest, AppendsToWhatIsThere) {
  std::string out = "before|";
  // Two calls on one buffer show that the writer appends and never clears it, and that the line
  // end belongs to the call, not to the layout: "\n" for the console and "\r\n" for a file.
  RenderCompiled<kStopLine>(kConsoleLineEnd, out, 23843);
  RenderCompiled<kPlainLine>(kFileLineEnd, out, std::string(60, ' '), "END OF HEADER");
  EXPECT_EQ(out, "before|23843\n" + std::string(60, ' ') + "END OF HEADER\r\n");
}

// ---- The compiled writer against Render, on values chosen to find edges ----

// A double at the edges of an F field with `decimals` decimals: exact ties at
// the rounding digit and their neighbours, values about 10^k that carry into
// another digit, magnitudes that round to zero, huge and tiny ones, negative
// zero, NaN and the infinities, and any bit pattern at all.
double AwkwardReal(XorShift64& r, int decimals) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // clang-format off
  const double specials[] = {
      0.0, -0.0, std::nan(""), -std::nan(""), kInfinity, -kInfinity,
      std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(), 1e-300, 1e300, 0.5, 59.999999999999986,
      999999999.9995};
  // clang-format on
  const double scale = std::pow(10.0, -decimals);
  double value = 0.0;
  // Nine equal choices, two of them for ties, where a wrong rounding rule shows most.
  switch (r.Below(9)) {
    case 0:
    case 1: {
      // An odd multiple of 2^-(d+1) is a tie at d decimals; the whole part
      // is kept small enough for the sum to stay exact.
      const int d = std::min(decimals, 20);
      // For d = 3 the tie is an odd multiple of 1/16, such as 0.0625, which is 62.5 thousandths.
      // The whole part stays below 2^48, so the sum needs at most 48 + 4 = 52 bits and fits the 53
      // of a double. The cap of d at 20 keeps the exponent 51 - d from going negative for fields
      // with many decimals.
      const double whole = static_cast<double>(r.Below(std::uint64_t{1} << r.Between(0, 51 - d)));
      const double tie =
          std::ldexp(static_cast<double>(2 * r.Below(std::uint64_t{1} << d) + 1), -(d + 1));
      value = whole + tie;
      // One step of the last bit off the tie settles which way to round, so a writer that looks at
      // too few digits gives the wrong last digit here.
      if (r.Below(2) == 0) value = std::nextafter(value, r.Below(2) == 0 ? kInfinity : -kInfinity);
      break;
    }
    case 2: {
      // About 10^k: just below, at, and half a last digit below it.
      const double power = std::pow(10.0, r.Between(0, 22));
      // With three decimals and k = 3, the second offset gives about 999.9995, on the border
      // between 999.999 and the wider 1000.000. For large k the offsets are lost in the sum, as
      // doubles near 10^22 lie about two million apart; the steps below still move the value
      // there.
      const double offsets[] = {0.0, -0.5 * scale, -scale, 0.5 * scale};
      value = power + offsets[r.Below(4)];
      for (int steps = r.Between(-2, 2); steps != 0; steps += steps < 0 ? 1 : -1) {
        value = std::nextafter(value, steps < 0 ? -kInfinity : kInfinity);
      }
      break;
    }
    // bit_cast compiles only if the generator's result is as wide as a double, 64 bits. The
    // patterns include subnormals and NaNs with various payloads.
    case 3: value = std::bit_cast<double>(r()); break;
    case 4: value = specials[r.Below(std::size(specials))]; break;
    // The shift leaves 53 bits, which a double holds exactly. Dividing by 2^53 up to 2^1130 then
    // gives values from just below 1 down through the subnormals; at the far end they are under
    // 2^-1077, less than half the smallest subnormal, and become zero.
    case 5: value = std::ldexp(static_cast<double>(r() >> 11), -r.Between(53, 1130)); break;
    case 6:  // below half a last digit: rounds to zero, with a sign a quarter of the time
      value = static_cast<double>(r.Below(1000)) / 1000.0 * 0.5 * scale;
      break;
    // From 20000000 to just under 21048576 in steps of 1/1024, finer than the third decimal, so
    // F14.3 has to round.
    case 7: value = 2.0e7 + static_cast<double>(r.Below(1u << 30)) / 1024.0; break;
    // Whole thousandths from -2000000 to 2000000. Most have no exact binary form, so the digits
    // printed depend on rounding the nearest double back.
    default: value = (static_cast<double>(r.Below(4000000001)) - 2e9) / 1000.0; break;
  }
  // Negation flips the sign bit, so it turns 0.0 into -0.0 and changes the sign of a NaN, which a
  // subtraction from zero would not do for 0.0.
  return r.Below(4) == 0 ? -value : value;
}

std::int64_t AwkwardInteger(XorShift64& r) {
  // clang-format off
  const std::int64_t specials[] = {
      0, 1, -1, 9, 10, -9, 99, 100, -99, 255, 256, 4095, 4096, INT32_MIN, INT32_MAX,
      std::int64_t{INT32_MAX} + 1, std::int64_t{INT32_MIN} - 1, UINT32_MAX, INT64_MIN, INT64_MAX,
      INT64_MIN + 1};
  // clang-format on
  switch (r.Below(5)) {
    case 0: return specials[r.Below(std::size(specials))];
    // The exponent ends at 18 because 10^19 is beyond int64. The neighbours of 10^18 and their
    // negatives all fit, so neither the product nor the negation can overflow.
    case 1: {
      // About 10^k, either sign.
      std::int64_t power = 1;
      for (int k = r.Between(0, 18); k > 0; --k) power *= 10;
      const std::int64_t value = power + r.Between(-1, 1);
      return r.Below(2) == 0 ? -value : value;
    }
    case 2: return static_cast<std::int64_t>(r());
    // From -5 to 14, across the sign and the step from one digit to two. The cast comes before the
    // subtraction so that it is done in signed arithmetic.
    case 3: return static_cast<std::int64_t>(r.Below(20)) - 5;
    default: return static_cast<std::int64_t>(r.Below(100));
  }
}

std::string AwkwardText(XorShift64& r) {
  switch (r.Below(4)) {
    case 0: return " ";
    case 1: return "1";
    case 2: return "";
    // Up to 69 characters from blank to "~", which is ' ' + 94. The length can be zero here as
    // well.
    default: {
      std::string text(r.Below(70), ' ');
      for (char& c : text) c = static_cast<char>(' ' + r.Below(95));
      return text;
    }
  }
}

std::vector<std::int64_t> AwkwardPrns(XorShift64& r) {
  std::vector<std::int64_t> prns(r.Below(16));
  // A quarter of the entries are awkward integers, many of them too wide for the group's I2; the
  // others fit. The list itself may be empty.
  for (std::int64_t& prn : prns) prn = r.Below(4) == 0 ? AwkwardInteger(r) : r.Between(1, 32);
  return prns;
}

// Render's view of the values of a compiled call: a group's rows in a row,
// its row count as the group count.
template <typename T>
void AddValues(std::vector<Value>& values, int& group_count, const T& v) {
  // Whatever a Value can be built from is one field's value; the rest is taken for the range of a
  // group. group_count is set only for a range, so a call that stops before its group leaves it at
  // the caller's 0, the same as no rows.
  if constexpr (std::is_constructible_v<Value, const T&>) {
    values.emplace_back(v);
  } else {
    group_count = static_cast<int>(std::size(v));
    for (const auto& row : v) {
      // tuple_size has no value for a plain number, so such a row is added as it is, while a tuple
      // is spread into its elements. An empty tuple adds nothing, and then group_count is all that
      // tells Render how many rows there were.
      if constexpr (requires { std::tuple_size<std::remove_cvref_t<decltype(row)>>::value; }) {
        std::apply([&](const auto&... x) { (values.emplace_back(x), ...); }, row);
      } else {
        values.emplace_back(row);
      }
    }
  }
}

std::string Describe(const std::vector<Value>& values, int group_count) {
  std::ostringstream s;
  // hexfloat writes finite doubles without loss, so a failing value can be put back into a test
  // exactly; decimal output at the default precision would hide the last bits that matter for
  // ties.
  s << std::hexfloat << "group count " << group_count << ", values:";
  for (const Value& v : values) {
    switch (v.type()) {
      case Value::Type::kText: s << " \"" << v.text() << '"'; break;
      case Value::Type::kInteger: s << ' ' << v.integer(); break;
      case Value::Type::kReal: s << ' ' << v.real(); break;
    }
  }
  return s.str();
}

// Both writers, for the first kCount values of `row`, after some text already
// in the buffer: the same bytes, or a message naming the layout and values.
template <const Layout& kLayout, std::size_t kCount, typename Row>
void ExpectSameLine(std::string_view name, std::size_t row_number, const Row& row) {
  // Both buffers start with the same text, so a writer that clears the buffer, or measures its
  // columns from the start of it, is noticed.
  std::string compiled = "x";
  // The lambda is called at once, just to get the indices 0 to kCount - 1 as a pack. The count has
  // to be a template argument because each number of values is a separate instantiation of
  // RenderCompiled.
  [&]<std::size_t... kI>(std::index_sequence<kI...>) {
    RenderCompiled<kLayout>(kFileLineEnd, compiled, std::get<kI>(row)...);
  }
  (std::make_index_sequence<kCount>());

  std::vector<Value> values;
  int group_count = 0;
  [&]<std::size_t... kI>(std::index_sequence<kI...>) {
    (AddValues(values, group_count, std::get<kI>(row)), ...);
  }
  (std::make_index_sequence<kCount>());
  std::string rendered = "x";
  Render(kLayout, values, kFileLineEnd, rendered, group_count);

  EXPECT_EQ(compiled, rendered) << name << ", row " << row_number << ", the first " << kCount
                                << " values, " << Describe(values, group_count);
}

// A row of 15 values is rendered with 16 different counts, so the widest layout alone makes 64000
// comparisons; raising this number costs accordingly.
constexpr std::size_t kRows = 4000;

// Rows of values from `make`, each rendered with every count of its leading
// values, so that each place the line can end is met.
template <const Layout& kLayout, typename Make>
void ExpectSameLines(std::string_view name, Make make) {
  // The fixed seed gives the same rows in every run, and a new generator for each call keeps one
  // layout's rows independent of the calls before it.
  XorShift64 random(0x9E3779B97F4A7C15u);
  // Stops after the first row with a mismatch instead of printing thousands. HasFailure covers the
  // whole running test, so later calls of ExpectSameLines in the same test then compare nothing.
  for (std::size_t n = 0; n < kRows && !::testing::Test::HasFailure(); ++n) {
    const auto row = make(random);
    // One more than this many counts are expanded below, 0 to kValues, so both the line without
    // values and the full line are included.
    constexpr std::size_t kValues = std::tuple_size_v<decltype(row)>;
    [&]<std::size_t... kCount>(std::index_sequence<kCount...>) {
      (ExpectSameLine<kLayout, kCount>(name, n, row), ...);
    }
    (std::make_index_sequence<kValues + 1>());
  }
}

// The second argument of AwkwardReal has to equal the decimals of the F field it fills, here 3 for
// F14.3; otherwise the ties miss the digit where the field rounds.
TEST(CompiledLayoutTest, ObservationLinesAreRendersBytes) {
  ExpectSameLines<kObservationLine>("5(F14.3,A,I1), six values", [](XorShift64& r) {
    // Braces evaluate their elements from left to right, while the arguments of a call such as
    // make_tuple have no fixed order. As every element draws from the same generator, the rows
    // would otherwise differ between compilers.
    return std::tuple{AwkwardReal(r, 3), AwkwardText(r), AwkwardInteger(r),
                      AwkwardReal(r, 3), AwkwardText(r), AwkwardInteger(r)};
  });
  ExpectSameLines<kObservationLine>("5(F14.3,A,I1), every field", [](XorShift64& r) {
    return std::tuple{AwkwardReal(r, 3), AwkwardText(r),    AwkwardInteger(r), AwkwardReal(r, 3),
                      AwkwardText(r),    AwkwardInteger(r), AwkwardReal(r, 3), AwkwardText(r),
                      AwkwardInteger(r), AwkwardReal(r, 3), AwkwardText(r),    AwkwardInteger(r),
                      AwkwardReal(r, 3), AwkwardText(r),    AwkwardInteger(r)};
  });
  ExpectSameLines<kBlankFlagObservationLine>("5(F14.3,\" \",I1)", [](XorShift64& r) {
    return std::tuple{AwkwardReal(r, 3), AwkwardInteger(r), AwkwardReal(r, 3), AwkwardInteger(r)};
  });
  ExpectSameLines<kRinex3ObservationLine>("\"G\",I2.2,5(F14.3,A,I1)", [](XorShift64& r) {
    return std::tuple{AwkwardInteger(r), AwkwardReal(r, 3), AwkwardText(r),   AwkwardInteger(r),
                      AwkwardReal(r, 3), AwkwardText(r),    AwkwardInteger(r)};
  });
}

TEST(CompiledLayoutTest, EpochLinesAreRendersBytes) {
  ExpectSameLines<kEpochLine>("I3.2,4I3,F11.7,\"  0\",I3,n(\"G\",I2)", [](XorShift64& r) {
    std::vector<std::int64_t> prns = AwkwardPrns(r);
    // Read before the list is moved into the tuple, which may leave it empty.
    const auto count = static_cast<std::int64_t>(prns.size());
    // The printed count is replaced by an awkward integer about a quarter of the time, so it may
    // disagree with the list: the number of rows must come from the range, not from the I3 field
    // ahead of it.
    return std::tuple{AwkwardInteger(r),
                      AwkwardInteger(r),
                      AwkwardInteger(r),
                      AwkwardInteger(r),
                      AwkwardInteger(r),
                      AwkwardReal(r, 7),
                      r.Below(4) == 0 ? AwkwardInteger(r) : count,
                      std::move(prns)};
  });
  ExpectSameLines<kRinex3EpochLine>("RINEX 3 epoch line", [](XorShift64& r) {
    return std::tuple{AwkwardInteger(r), AwkwardInteger(r), AwkwardInteger(r), AwkwardInteger(r),
                      AwkwardInteger(r), AwkwardReal(r, 7), AwkwardInteger(r), AwkwardInteger(r)};
  });
}

TEST(CompiledLayoutTest, HeaderAndConsoleLinesAreRendersBytes) {
  ExpectSameLines<kFirstObsLine>("5I6.2,F13.7,A,A", [](XorShift64& r) {
    return std::tuple{AwkwardInteger(r), AwkwardInteger(r), AwkwardInteger(r), AwkwardInteger(r),
                      AwkwardInteger(r), AwkwardReal(r, 7), AwkwardText(r),    AwkwardText(r)};
  });
  ExpectSameLines<kXyzLine>("3F14.4,A,A", [](XorShift64& r) {
    return std::tuple{AwkwardReal(r, 4), AwkwardReal(r, 4), AwkwardReal(r, 4), AwkwardText(r),
                      AwkwardText(r)};
  });
  ExpectSameLines<kProgramLine>("A,A,A,I4,2I2.2,I3.2,A,I2.2,A,I2.2,A,A", [](XorShift64& r) {
    return std::tuple{AwkwardText(r),    AwkwardText(r),    AwkwardText(r),    AwkwardInteger(r),
                      AwkwardInteger(r), AwkwardInteger(r), AwkwardInteger(r), AwkwardText(r),
                      AwkwardInteger(r), AwkwardText(r),    AwkwardInteger(r), AwkwardText(r),
                      AwkwardText(r)};
  });
  ExpectSameLines<kIntervalLine>("F11.4,A,A", [](XorShift64& r) {
    return std::tuple{AwkwardReal(r, 4), AwkwardText(r), AwkwardText(r)};
  });
  ExpectSameLines<kPlainLine>("A,A", [](XorShift64& r) {
    return std::tuple{AwkwardText(r), AwkwardText(r)};
  });
  ExpectSameLines<kSummaryLine>("A,Z3.2,A,I8", [](XorShift64& r) {
    return std::tuple{AwkwardText(r), AwkwardInteger(r), AwkwardText(r), AwkwardInteger(r)};
  });
  ExpectSameLines<kStopLine>("I5", [](XorShift64& r) { return std::tuple{AwkwardInteger(r)}; });
  ExpectSameLines<kPromptLine>("A,$", [](XorShift64& r) { return std::tuple{AwkwardText(r)}; });
}

TEST(CompiledLayoutTest, GroupsOfRowsAndExtremeFieldsAreRendersBytes) {
  ExpectSameLines<kRowsLine>("n(\"[\",I2,A,F8.3,\"]\"),\";\",Z9.4", [](XorShift64& r) {
    // Zero to four rows, so the group is also met empty with a literal and a Z field still to
    // follow.
    std::vector<std::tuple<std::int64_t, std::string, double>> rows(r.Below(5));
    for (auto& row : rows) row = {AwkwardInteger(r), AwkwardText(r), AwkwardReal(r, 3)};
    return std::tuple{std::move(rows), AwkwardInteger(r)};
  });
  ExpectSameLines<kLiteralGroupLine>("\"<\",n(\"ab\"),\">\",I1", [](XorShift64& r) {
    return std::tuple{std::vector<std::tuple<>>(r.Below(4)), AwkwardInteger(r)};
  });
  // The decimals passed to AwkwardReal follow the four F fields in order: 0, 0, 20 and 1.
  ExpectSameLines<kExtremeLine>(
      "Z16,Z20.18,I20,I1.0,I3.0,F1.0,F5.0,F30.20,F3.1", [](XorShift64& r) {
        return std::tuple{AwkwardInteger(r), AwkwardInteger(r),  AwkwardInteger(r),
                          AwkwardInteger(r), AwkwardInteger(r),  AwkwardReal(r, 0),
                          AwkwardReal(r, 0), AwkwardReal(r, 20), AwkwardReal(r, 1)};
      });
}

}  // namespace
}  // namespace kelvra
