#include "text/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kelvra {
namespace {

// 10^0 .. 10^22, each exact in binary64: a magnitude of 10^w or more has
// more integer digits than a field of w columns.
constexpr std::array<double, 23> kPowersOfTen = [] {
  std::array<double, 23> p{};
  double v = 1.0;
  for (double& x : p) {
    x = v;
    v *= 10.0;
  }
  return p;
}();

void AppendBlanks(std::string& out, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), ' ');
}

// Right-justifies [sign][zeros][digits] in `width` columns.
void AppendJustified(std::string& out, bool negative, std::string_view digits,
                     int width, int min_digits) {
  const int length = static_cast<int>(digits.size());
  const int zeros = min_digits > length ? min_digits - length : 0;
  const int needed = (negative ? 1 : 0) + zeros + length;
  if (needed > width) {
    AppendOverflow(out, width);
    return;
  }
  AppendBlanks(out, width - needed);
  if (negative) out.push_back('-');
  out.append(static_cast<std::size_t>(zeros), '0');
  out.append(digits);
}

// 10^0 .. 10^19, every power of ten that fits 64 bits.
constexpr std::array<std::uint64_t, 20> kIntegerPowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  std::uint64_t v = 1;
  for (std::uint64_t& x : p) {
    x = v;
    v *= 10;
  }
  return p;
}();

__extension__ typedef unsigned __int128 Uint128;

// Writes `magnitude` (finite, not negative) rounded to `decimals` places as
// std::to_chars does ("123.456", "0.500"), and returns the end; nothing
// where the scaled value needs more than 64 bits. The double is m * 2^e
// exactly, so magnitude * 10^d is the integer m * 10^d shifted right by -e,
// rounded here to nearest with ties to even: exact, and far cheaper than the
// general conversion for the fields of an observation line.
char* FixedDigits(char* out, double magnitude, int decimals) {
  if (decimals >= static_cast<int>(kIntegerPowersOfTen.size())) return nullptr;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased_exponent = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased_exponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased_exponent - 1075;
  }
  if (exponent >= 0) return nullptr;  // 2^52 and more: the general path
  const int shift = -exponent;
  // mantissa < 2^53 and 10^19 < 2^64, so the product fits 117 bits.
  const Uint128 scaled = Uint128{mantissa} * kIntegerPowersOfTen[static_cast<std::size_t>(decimals)];
  Uint128 rounded = 0;
  if (shift < 128) {
    rounded = scaled >> shift;
    const Uint128 rest = scaled - (rounded << shift);
    const Uint128 half = Uint128{1} << (shift - 1);
    if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
  }  // else scaled / 2^shift < 2^-11: rounds to zero
  if ((rounded >> 64) != 0) return nullptr;

  char integer[24];
  const auto [integer_end, ec] = std::to_chars(integer, integer + sizeof integer,
                                               static_cast<std::uint64_t>(rounded));
  (void)ec;
  const auto length = static_cast<std::size_t>(integer_end - integer);
  const auto fraction = static_cast<std::size_t>(decimals);
  if (length > fraction) {
    const std::size_t whole = length - fraction;
    std::memcpy(out, integer, whole);
    out += whole;
    if (fraction > 0) *out++ = '.';
    std::memcpy(out, integer + whole, fraction);
    return out + fraction;
  }
  *out++ = '0';
  if (fraction > 0) *out++ = '.';
  std::memset(out, '0', fraction - length);
  out += fraction - length;
  std::memcpy(out, integer, length);
  return out + length;
}

}  // namespace

void AppendOverflow(std::string& out, int width) {
  if (width > 0) out.append(static_cast<std::size_t>(width), '*');
}

void AppendInteger(std::string& out, std::int64_t value, int width, int min_digits) {
  // The magnitude in unsigned arithmetic, so the most negative value keeps it.
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  (void)ec;
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  // Iw.m with a zero value writes m zeros, not a zero and m-1 zeros.
  if (magnitude == 0) text = {};
  if (magnitude == 0 && min_digits < 1) min_digits = 1;
  AppendJustified(out, negative, text, width, min_digits);
}

void AppendHex(std::string& out, std::int64_t value, int width, int min_digits) {
  const bool fits32 = value >= INT32_MIN && value <= INT32_MAX;
  const std::uint64_t pattern =
      fits32 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value))
             : static_cast<std::uint64_t>(value);
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, pattern, 16);
  (void)ec;
  for (char* p = digits; p != end; ++p) {
    if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
  }
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  if (pattern == 0) text = {};
  if (pattern == 0 && min_digits < 1) min_digits = 1;
  AppendJustified(out, false, text, width, min_digits);
}

void AppendFixed(std::string& out, double value, int width, int decimals) {
  if (std::isnan(value) || std::isinf(value)) {
    const std::string_view text =
        std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    const int length = static_cast<int>(text.size());
    if (length + 1 > width) {
      AppendOverflow(out, width);
      return;
    }
    out.push_back(' ');
    out.append(text);
    AppendBlanks(out, width - 1 - length);
    return;
  }
  const double magnitude = std::fabs(value);
  // A magnitude of 10^width or more has more integer digits than the field
  // has columns; deciding it here keeps the digit buffer small.
  const bool too_wide = width < static_cast<int>(kPowersOfTen.size()) &&
                        magnitude >= kPowersOfTen[static_cast<std::size_t>(std::max(width, 0))];
  if (width <= 0 || decimals < 0 || decimals > 60 || too_wide) {
    AppendOverflow(out, width);
    return;
  }
  // Exact decimal rounding of the stored value, ties to even.
  char digits[400];  // 309 integer digits, the point and 60 decimals at most
  char* end = FixedDigits(digits, magnitude, decimals);
  if (end == nullptr) {
    const auto [general_end, ec] = std::to_chars(digits, digits + sizeof digits - 1, magnitude,
                                                 std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
      AppendOverflow(out, width);
      return;
    }
    end = general_end;
  }
  if (decimals == 0) *end++ = '.';  // Fw.0 still writes its point
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  const bool rounds_to_zero = text.find_first_not_of("0.") == std::string_view::npos;
  const bool negative = std::signbit(value) && !rounds_to_zero;
  // "0.xxx": the rounded magnitude is below one and has no integer digits.
  const bool below_one = text.size() >= 2 && text[0] == '0' && text[1] == '.';
  if (below_one) text.remove_prefix(1);
  const int length = static_cast<int>(text.size());
  const int needed = length + (negative ? 1 : 0);
  if (needed > width) {
    AppendOverflow(out, width);
    return;
  }
  // The lone zero before the point is written only where a column is left.
  const bool zero = below_one && needed < width;
  AppendBlanks(out, width - needed - (zero ? 1 : 0));
  if (negative) out.push_back('-');
  if (zero) out.push_back('0');
  out.append(text);
}

}  // namespace kelvra
