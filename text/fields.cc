#include "text/fields.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kelvra {
namespace {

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
  if (width <= 0 || decimals < 0 || decimals > 60 || magnitude >= std::pow(10.0, width)) {
    AppendOverflow(out, width);
    return;
  }
  // Exact decimal rounding of the stored value, ties to even.
  char digits[160];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, magnitude,
                                 std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    AppendOverflow(out, width);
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
