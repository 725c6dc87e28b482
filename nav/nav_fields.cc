/*
 * Cuts fixed columns out of a line and turns them into numbers. Both number readers get their text
 * through TrimmedColumns, which builds on Columns, so a field past the line's end reaches them
 * empty: NumberAt reports kBlank, IntegerAt nothing. Only the space character counts as blank, so
 * a tab inside a field spoils it. No state is kept between calls.
 */
#include "nav/nav_fields.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace kelvra {
namespace {

// The longest field read: D19.12 and its blanks.
constexpr std::size_t kMaxNumberText = 32;
// Eighteen nines stay below the 64-bit maximum of about 9.22e18, so IntegerAt's sum cannot
// overflow.
constexpr std::size_t kMaxIntegerDigits = 18;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view Columns(std::string_view line, std::size_t first, std::size_t width) {
  // substr throws when its start lies beyond the text, so this test must come first.
  if (first >= line.size()) return {};
  return line.substr(first, width);
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view TrimmedColumns(std::string_view line, std::size_t first, std::size_t width) {
  std::string_view field = Columns(line, first, width);
  const std::size_t begin = field.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  field.remove_prefix(begin);
  return field.substr(0, field.find_last_not_of(' ') + 1);
}

char CharAt(std::string_view line, std::size_t column) {
  return column < line.size() ? line[column] : ' ';
}

NumberField NumberAt(std::string_view line, std::size_t first, std::size_t width) {
  std::string_view text = TrimmedColumns(line, first, width);
  if (text.empty()) return {};
  // Bounds the writes into `buffer` below.
  if (text.size() > kMaxNumberText) return {NumberField::kBad};
  // from_chars reads C's notation: Fortran's D exponent becomes an E, and
  // a leading plus, which it does not take, goes.
  std::array<char, kMaxNumberText> buffer{};
  std::size_t size = 0;
  if (text.front() == '+') text.remove_prefix(1);
  for (const char c : text) {
    const bool allowed = IsDigit(c) || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e' ||
                         c == 'D' || c == 'd';
    // from_chars would also accept words such as inf and nan; this filter stops them.
    if (!allowed) return {NumberField::kBad};
    buffer[size++] = (c == 'D' || c == 'd') ? 'E' : c;
  }
  double value = 0.0;
  const char* end = buffer.data() + size;
  const auto [stop, error] = std::from_chars(buffer.data(), end, value);
  // 1.2.3 parses as 1.2 and leaves `stop` short of `end`, so it is kBad.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return {NumberField::kBad};
  return {NumberField::kNumber, value};
}

std::optional<std::int64_t> IntegerAt(std::string_view line, std::size_t first, std::size_t width) {
  std::string_view text = TrimmedColumns(line, first, width);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // A lone minus is empty by now and gives nothing.
  if (text.empty() || text.size() > kMaxIntegerDigits) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace kelvra
