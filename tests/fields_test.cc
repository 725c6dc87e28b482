/*
 * Checks the fixed-width text fields that the I, Z and F edit descriptors of Fortran describe:
 * integers, hexadecimal and fixed-point numbers, right-justified, with asterisks where the text
 * doesn't fit. Tables of literal results pin down the column rules. Loops over pseudo-random
 * values then compare the digits with std::to_chars, adding the point, sign and blank rules to its
 * output by hand. The generators start from fixed seeds, so a failing value comes back on the next
 * run.
 */
#include "text/fields.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/append_field.h"

namespace kelvra {
namespace {

// One field as Iw.m or Zw.m, where digits is m, the fewest digits shown: zeros fill up to it and
// blanks fill the rest of the width.
struct IntRow {
  char kind;  // 'I' or 'Z'
  int width;
  int digits;
  std::int64_t value;
  const char* expected;
};

TEST(FieldsTest, IntegersAndHexFillTheirColumns) {
  // The sign needs a column beyond the minimum digits: -5 with two digits fills I3.2 as -05 but
  // overflows I2.2. Zero shows a digit even where the minimum is 0. In hexadecimal a value that
  // fits 32 bits is shown as four bytes, so -1 is FFFFFFFF, while one below INT32_MIN takes eight
  // bytes and sixteen digits. INT64_MIN has no positive counterpart, so its digits can't come from
  // a plain negation.
  const IntRow rows[] = {
      {'I', 8, 1, 0, "       0"},
      {'I', 8, 1, -12, "     -12"},
      {'I', 8, 1, 123456789, "********"},
      {'I', 8, 1, 12345678, "12345678"},
      {'I', 2, 2, 5, "05"},
      {'I', 2, 2, -5, "**"},
      {'I', 3, 2, -5, "-05"},
      {'I', 3, 2, 0, " 00"},
      {'I', 6, 2, 2, "    02"},
      {'I', 6, 2, 2002, "  2002"},
      {'I', 3, 1, 2, "  2"},
      {'I', 11, 1, INT32_MIN, "-2147483648"},
      {'I', 20, 1, INT64_MIN, "-9223372036854775808"},
      {'I', 3, 0, 0, "  0"},
      {'I', 1, 1, 0, "0"},
      {'I', 1, 0, 0, "0"},
      {'I', 1, 1, 7, "7"},
      {'I', 1, 1, 10, "*"},
      {'I', 1, 2, 5, "*"},
      {'I', 1, 1, -1, "*"},
      {'I', 2, 1, 99, "99"},
      {'I', 2, 1, 100, "**"},
      {'I', 2, 0, 0, " 0"},
      {'I', 2, 2, 0, "00"},
      {'I', 4, 2, 7, "  07"},
      {'I', 4, 3, 7, " 007"},
      {'I', 4, 3, -7, "-007"},
      {'I', 5, 1, -99, "  -99"},
      {'Z', 3, 2, 56, " 38"},
      {'Z', 3, 2, 10, " 0A"},
      {'Z', 3, 2, 0, " 00"},
      {'Z', 3, 2, 255, " FF"},
      {'Z', 3, 2, 4096, "***"},
      {'Z', 3, 2, -1, "***"},
      {'Z', 8, 1, -1, "FFFFFFFF"},
      {'Z', 16, 1, INT64_MIN, "8000000000000000"},
      {'Z', 17, 1, INT32_MIN - std::int64_t{1}, " FFFFFFFF7FFFFFFF"},
      {'Z', 5, 4, 0xABC, " 0ABC"},
  };
  for (const IntRow& row : rows) {
    std::string out;
    if (row.kind == 'I') {
      AppendInteger(out, row.value, row.width, row.digits);
    } else {
      AppendHex(out, row.value, row.width, row.digits);
    }
    EXPECT_EQ(out, row.expected) << row.kind << row.width << "." << row.digits << " of "
                                 << row.value;
  }
}

// The digits of any integer are those of std::to_chars, in decimal or (of
// the value's own bytes) in upper-case hexadecimal.
TEST(FieldsTest, IntegerDigitsAgreeWithToChars) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200000; ++i) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t r = state * 0x2545F4914F6CDD1Du;
    // Every digit count about as often: the pattern shifted right by 1..63.
    const auto value = static_cast<std::int64_t>(r >> (1 + r % 63));
    const std::int64_t signed_value = (r & 1) != 0 ? value : -value;
    // Large enough for the longest text, the 20 characters of INT64_MIN in decimal; hexadecimal
    // needs 16.
    char reference[32];
    const auto [end, ec] = std::to_chars(reference, reference + sizeof reference, signed_value);
    ASSERT_EQ(ec, std::errc());
    std::string decimal;
    AppendInteger(decimal, signed_value, 24, 1);
    EXPECT_EQ(decimal.substr(decimal.find_first_not_of(' ')), std::string(reference, end))
        << "I24 of " << signed_value;

    const bool fits32 = signed_value >= INT32_MIN && signed_value <= INT32_MAX;
    // The same choice of size as AppendHex: converting -1 straight to 64 bits would give sixteen F
    // digits instead of eight.
    const std::uint64_t bytes = fits32 ? static_cast<std::uint32_t>(signed_value)
                                       : static_cast<std::uint64_t>(signed_value);
    const auto [hex_end, hex_ec] =
        std::to_chars(reference, reference + sizeof reference, bytes, 16);
    ASSERT_EQ(hex_ec, std::errc());
    std::string expected(reference, hex_end);
    // std::to_chars writes hexadecimal in lower case. The cast keeps the argument in the range
    // toupper accepts.
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string hex;
    AppendHex(hex, signed_value, 20, 1);
    EXPECT_EQ(hex.substr(hex.find_first_not_of(' ')), expected) << "Z20 of " << signed_value;
    // Stops at the first value that fails, not after thousands of messages.
    if (HasFailure()) break;
  }
}

struct FixedRow {
  int width;
  int decimals;
  double value;
  const char* expected;
};

// Rounding goes by the exact binary value. 0.125 and 0.375 are true ties and go to the even digit,
// 0.12 and 0.38. 0.135 is stored slightly high and gives 0.14; 0.145 is stored slightly low and
// gives 0.14 too. The zero before the point is given up where the field is one column short, so
// 0.5 in F4.3 is .500, and a result that rounds to zero loses its minus sign.
TEST(FieldsTest, FixedPointRoundsTheStoredValueTiesToEven) {
  const FixedRow rows[] = {
      {14, 3, 21234567.8125, "  21234567.812"},
      {14, 3, 21234567.6875, "  21234567.688"},
      {14, 3, -105123456.789, "-105123456.789"},
      {14, 3, -1234567890.5, "**************"},
      {14, 3, 999999999.9995, "1000000000.000"},
      {11, 7, 0.0, "  0.0000000"},
      {11, 7, 30.0, " 30.0000000"},
      {11, 7, 59.999999999999986, " 60.0000000"},
      {13, 7, 15.0, "   15.0000000"},
      {6, 3, -0.0, " 0.000"},
      {5, 2, 0.125, " 0.12"},
      {5, 2, 0.375, " 0.38"},
      {5, 2, 0.135, " 0.14"},
      {5, 2, 0.145, " 0.14"},
      {5, 3, 0.5, "0.500"},
      {4, 3, 0.5, ".500"},
      {6, 3, -0.5, "-0.500"},
      {5, 3, -0.5, "-.500"},
      {4, 3, -0.5, "****"},
      {6, 3, -0.0004, " 0.000"},
      {6, 3, -0.0006, "-0.001"},
      {14, 3, 20707233.927734375, "  20707233.928"},
      {14, 3, -1438495.59375, "  -1438495.594"},
      {14, 3, -1e300, "**************"},
      {14, 4, 0.0, "        0.0000"},
      {4, 0, 2.5, "  2."},
      {4, 0, 0.4, "  0."},
  };
  for (const FixedRow& row : rows) {
    std::string out;
    AppendFixed(out, row.value, row.width, row.decimals);
    EXPECT_EQ(out, row.expected) << "F" << row.width << "." << row.decimals << " of " << row.value;
  }
}

// The first column stays blank, the word follows, and blanks fill the rest, unlike numbers, which
// stand at the right. NaN shows no sign, and a width of 3 has no room for the blank and the word.
TEST(FieldsTest, NonFiniteValuesStartInTheSecondColumn) {
  const double inf = std::numeric_limits<double>::infinity();
  const FixedRow rows[] = {
      {14, 3, std::nan(""), " NaN          "},
      {14, 3, -std::nan(""), " NaN          "},
      {14, 3, inf, " Infinity     "},
      {11, 7, -inf, " -Infinity "},
      {3, 1, std::nan(""), "***"},
  };
  for (const FixedRow& row : rows) {
    std::string out;
    AppendFixed(out, row.value, row.width, row.decimals);
    EXPECT_EQ(out, row.expected) << "F" << row.width << "." << row.decimals;
  }
}

// The digits of `value` in Fw.`decimals`, wide field or narrow, are those
// of the general exact conversion; only the column rules differ.
void ExpectDigitsOfTheExactConversion(double value, int decimals) {
  char reference[512];
  const auto [end, ec] = std::to_chars(reference, reference + sizeof reference, value,
                                       std::chars_format::fixed, decimals);
  ASSERT_EQ(ec, std::errc());
  std::string expected(reference, end);
  // An F field keeps its point even without decimals, while std::to_chars writes 2 for 2.5 at
  // precision 0; the field has 2. instead.
  if (decimals == 0) expected += '.';
  if (expected.find_first_not_of("-0.") == std::string::npos && expected[0] == '-') {
    expected.erase(0, 1);  // a result that rounds to zero has no sign
  }
  std::string out;
  AppendFixed(out, value, 60, decimals);
  EXPECT_EQ(out.substr(out.find_first_not_of(' ')), expected)
      << "F60." << decimals << " of " << std::hexfloat << value;
  // Narrow fields: the same text right-justified, the lone zero before the
  // point dropped where only it does not fit, else asterisks.
  const bool below_one = expected.rfind("0.", 0) == 0 || expected.rfind("-0.", 0) == 0;
  std::string shorter = expected;
  // The first zero in the text is the one before the point, with or without a minus sign: -0.500
  // becomes -.500.
  if (below_one) shorter.erase(shorter.find('0'), 1);
  for (int width = decimals + 1; width <= decimals + 12; ++width) {
    const auto w = static_cast<std::size_t>(width);
    // For -0.5 with three decimals, width 6 takes -0.500, width 5 takes -.500 and width 4 gives
    // asterisks. From 1 upwards no zero can be dropped, so the text fits whole or not at all.
    const std::string& fits = expected.size() <= w ? expected : shorter;
    const std::string want = (below_one || expected.size() <= w) && fits.size() <= w
                                 ? std::string(w - fits.size(), ' ') + fits
                                 : std::string(w, '*');
    std::string narrow;
    AppendFixed(narrow, value, width, decimals);
    EXPECT_EQ(narrow, want) << "F" << width << "." << decimals << " of " << std::hexfloat << value;
  }
}

// Advances the caller's state in place and returns it multiplied, not the state itself. A state of
// zero would stay zero for good, so seeds must be nonzero.
std::uint64_t NextPattern(std::uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Du;
}

TEST(FieldsTest, FixedPointDigitsAgreeWithTheGeneralExactConversion) {
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t r = NextPattern(state);
    double value;
    switch (r % 4) {
      case 0: value = std::bit_cast<double>(NextPattern(state)); break;  // any pattern
      case 1:  // halves, quarters and eighths: ties
        value =
            static_cast<double>(static_cast<std::int64_t>(NextPattern(state) % 2000000000)) / 8.0;
        break;
      case 2:
        value =
            std::ldexp(static_cast<double>(NextPattern(state) >> 11), -static_cast<int>(r % 80));
        break;
      default: value = (static_cast<double>(NextPattern(state) % 100000000) - 5e7) / 1000.0; break;
    }
    // Random bit patterns include NaN and infinity, which follow other rules. Below 1e30 a value
    // needs at most 31 whole digits, a sign, a point and 11 decimals, 44 characters, so it fits
    // the 60 columns of the comparison.
    if (!std::isfinite(value) || std::fabs(value) >= 1e30) continue;
    ExpectDigitsOfTheExactConversion(value, static_cast<int>((r >> 8) % 12));
    if (HasFailure()) break;
  }
}

// Three decimals, the observation field, at every digit count a whole part
// of a pseudorange or a phase can have, either sign, ties and values just
// off them.
TEST(FieldsTest, ThreeDecimalsAgreeWithTheExactConversionAtEveryDigitCount) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t r = NextPattern(state);
    const int digits = static_cast<int>(r % 13);  // of the whole part, 0 to 12
    // The top 53 bits make a fraction from 0 up to but not including 1; scaled by a power of ten
    // and floored, it gives a whole part of at most that many digits, and 0 for none.
    const double whole = std::floor(std::ldexp(static_cast<double>(NextPattern(state) >> 11), -53) *
                                    std::pow(10.0, digits));
    // Odd steps of 1/2000 lie half way between two thousandths, but few are exact in binary:
    // 125/2000 is 0.0625, a true tie, and most others are stored slightly off.
    double value = whole + static_cast<double>((r >> 8) % 2000) / 2000.0;  // ties at 1/2000
    // Moves the value to the next double up or down, so a tie falls just to one side.
    if ((r >> 20) % 3 == 0) value = std::nextafter(value, (r >> 24) % 2 ? 1e300 : -1e300);
    if ((r >> 30) % 2 != 0) value = -value;
    ExpectDigitsOfTheExactConversion(value, 3);
    if (HasFailure()) break;
  }
  // Fields too narrow for the point and three decimals: asterisks, and not
  // a byte before the field.
  for (int width = 1; width <= 3; ++width) {
    // The point and three decimals need four columns, so the value makes no difference here, and
    // FitsFixed has to give the same answer as the text.
    for (const double value : {0.0, 0.5, -1.25, 21000000.123}) {
      std::string narrow;
      AppendFixed(narrow, value, width, 3);
      EXPECT_EQ(narrow, std::string(static_cast<std::size_t>(width), '*')) << width;
      EXPECT_FALSE(FitsFixed(value, width, 3)) << width;
    }
  }
}

}  // namespace
}  // namespace kelvra
