#include "text/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "text/digits.h"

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

using digits::Fill;
using digits::RoundShifted;

// Lays out a right-justified number of `length` digits (none for zero) over
// the `width` columns at `field`: blanks, the sign, zeros up to `min_digits`
// (one at least, so Iw.m of zero is m zeros), leaving the last `length`
// columns for the caller's digits. False, with every column '*', where the
// number does not fit.
bool Justify(char* field, bool negative, int length, int width, int min_digits) {
  const int digits = std::max(length, std::max(min_digits, 1));
  const int needed = digits + (negative ? 1 : 0);
  if (needed > width) {
    Fill(field, width, '*');
    return false;
  }
  // Byte by byte: these fields are a few columns wide.
  char* p = field;
  while (p < field + (width - needed)) *p++ = ' ';
  if (negative) *p++ = '-';
  while (p < field + (width - length)) *p++ = '0';
  return true;
}

__extension__ typedef unsigned __int128 Uint128;

// `magnitude` (finite, not negative) times 10^decimals, rounded to the
// nearest integer with ties to even; nothing where that needs more than 64
// bits. The double is m * 2^e exactly, so the product is the integer
// m * 10^d shifted right by -e: exact, and far cheaper than the general
// decimal conversion for the fields of an observation line.
std::optional<std::uint64_t> ScaledRound(double magnitude, int decimals) {
  if (decimals >= static_cast<int>(digits::kPowersOfTen.size())) return std::nullopt;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased_exponent = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased_exponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased_exponent - 1075;
  }
  if (exponent >= 0) return std::nullopt;  // 2^52 and more: the general path
  const int shift = -exponent;
  const std::uint64_t power = digits::kPowersOfTen[static_cast<std::size_t>(decimals)];
  // Three decimals and fewer never need more than 64 bits of product.
  if (std::uint64_t narrow; shift < 64 && !__builtin_mul_overflow(mantissa, power, &narrow)) {
    return RoundShifted(narrow, shift);
  }
  // mantissa < 2^53 and 10^19 < 2^64, so the product fits 117 bits.
  const Uint128 scaled = Uint128{mantissa} * power;
  // Beyond 127 bits of shift, scaled / 2^shift < 2^-11: rounds to zero.
  const Uint128 rounded = shift < 128 ? RoundShifted(scaled, shift) : 0;
  if ((rounded >> 64) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(rounded);
}

// Writes Fw.d for the rounded value `scaled` / 10^decimals, right to left.
void WriteScaled(char* field, std::uint64_t scaled, bool sign, int width, int decimals) {
  const bool negative = sign && scaled != 0;  // a result of zero has no sign
  const int count = digits::Count(scaled);
  const int integer_digits = count > decimals ? count - decimals : 0;
  const int needed = integer_digits + 1 + decimals + (negative ? 1 : 0);
  if (needed > width) {
    Fill(field, width, '*');
    return;
  }
  char* p = field + width;
  for (int k = 0; k < decimals; ++k, scaled /= 10) *--p = static_cast<char>('0' + scaled % 10);
  *--p = '.';
  p = digits::WriteBefore(p, scaled);
  // Below one there are no integer digits: a lone zero where a column is left.
  if (integer_digits == 0 && needed < width) *--p = '0';
  if (negative) *--p = '-';
  while (p > field) *--p = ' ';
}

}  // namespace

void WriteInteger(char* field, std::int64_t value, int width, int min_digits) {
  if (digits::WriteSmall(field, value, width, min_digits)) return;
  // The magnitude in unsigned arithmetic, so the most negative value keeps it.
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (Justify(field, negative, digits::Count(magnitude), width, min_digits)) {
    digits::WriteBefore(field + width, magnitude);
  }
}

void WriteHex(char* field, std::int64_t value, int width, int min_digits) {
  const bool fits32 = value >= INT32_MIN && value <= INT32_MAX;
  std::uint64_t pattern = fits32 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value))
                                 : static_cast<std::uint64_t>(value);
  const int length = (static_cast<int>(std::bit_width(pattern)) + 3) / 4;  // none for zero
  if (!Justify(field, false, length, width, min_digits)) return;
  for (char* p = field + width; pattern != 0; pattern >>= 4) {
    *--p = "0123456789ABCDEF"[pattern & 15];
  }
}

void WriteFixed(char* field, double value, int width, int decimals) {
  if (std::isnan(value) || std::isinf(value)) {
    const std::string_view text =
        std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    const int length = static_cast<int>(text.size());
    if (length + 1 > width) {
      Fill(field, width, '*');
      return;
    }
    Fill(field, width, ' ');
    std::memcpy(field + 1, text.data(), text.size());
    return;
  }
  if (decimals == 3 && digits::WriteThreeDecimals(field, value, width)) return;
  const double magnitude = std::fabs(value);
  // A magnitude of 10^width or more has more integer digits than the field
  // has columns; deciding it here keeps the digit buffer small.
  const bool too_wide = width < static_cast<int>(kPowersOfTen.size()) &&
                        magnitude >= kPowersOfTen[static_cast<std::size_t>(std::max(width, 0))];
  if (decimals < 0 || decimals > 60 || too_wide) {
    Fill(field, width, '*');
    return;
  }
  // Exact decimal rounding of the stored value, ties to even.
  if (const std::optional<std::uint64_t> scaled = ScaledRound(magnitude, decimals)) {
    WriteScaled(field, *scaled, std::signbit(value), width, decimals);
    return;
  }
  char digits[400];  // 309 integer digits, the point and 60 decimals at most
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, magnitude,
                                 std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    Fill(field, width, '*');
    return;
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
    Fill(field, width, '*');
    return;
  }
  // The lone zero before the point is written only where a column is left.
  const bool zero = below_one && needed < width;
  Fill(field, width - needed - (zero ? 1 : 0), ' ');
  char* p = field + (width - length);
  std::memcpy(p, text.data(), text.size());
  if (zero) *--p = '0';
  if (negative) *--p = '-';
}

void WriteOverflow(char* field, int width) { Fill(field, width, '*'); }

bool FitsFixed(double value, int width, int decimals) {
  constexpr int kWidest = 64;
  if (!std::isfinite(value) || width < 1 || width > kWidest) return false;
  // Rendered by the one rule that writes the field, so the two never differ.
  char field[kWidest];
  WriteFixed(field, value, width, decimals);
  return field[0] != '*';
}

}  // namespace kelvra
