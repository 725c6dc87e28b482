#include "text/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "text/digits.h"
#include "text/printable.h"

namespace kelvra {

void JsonWriter::NewLine() {
  if (!pretty_) return;
  out_ += '\n';
  out_.append(2 * filled_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (filled_.empty()) return;
  if (filled_.back()) out_ += ',';
  filled_.back() = true;
  NewLine();
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  filled_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  const bool filled = filled_.back();
  filled_.pop_back();
  if (filled) NewLine();
  out_ += bracket;
  if (filled_.empty() && pretty_) out_ += '\n';
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendQuoted(key);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::AppendQuoted(std::string_view text) {
  out_ += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::size_t bytes = Utf8CharacterBytes(text.substr(i)); bytes > 0) {
      out_.append(text.substr(i, bytes));
      i += bytes - 1;
      continue;
    }
    const char c = text[i];
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += c;
    } else if (IsPrintableAscii(c)) {
      out_ += c;
    } else {
      // As the console shows it: the backslash itself escaped for JSON.
      std::string hex;
      AppendHexEscape(hex, c);
      out_ += '\\';
      out_ += hex;
    }
  }
  out_ += '"';
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendQuoted(text);
}

void JsonWriter::Number(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  char digits[32];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, written.ptr);
}

void JsonWriter::Fixed(double value, int decimals) {
  BeforeValue();
  AppendJsonFixed(out_, value, decimals);
}

namespace {

constexpr std::array<double, 18> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                                 1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
// Below this a product's integer part and its fraction are both exact.
constexpr double kExactBelow = 4503599627370496.0;  // 2^52

// The error of the product a * b in binary64: a * b - fl(a * b), exactly
// (Dekker's product, without a fused multiply-add).
double ProductError(double a, double b, double product) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double as = a * kSplit, bs = b * kSplit;
  const double a_hi = as - (as - a), a_lo = a - a_hi;
  const double b_hi = bs - (bs - b), b_lo = b - b_hi;
  return ((a_hi * b_hi - product) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

// value * 10^decimals rounded to the nearest integer, ties to even, as the
// exact product rounds; nothing when the product is too large for that.
std::optional<std::int64_t> ScaledRounded(double value, int decimals) {
  const double scale = kPowersOfTen[static_cast<std::size_t>(decimals)];
  const double hi = value * scale;
  if (!(std::fabs(hi) < kExactBelow)) return std::nullopt;
  // Below 2^52 hi's ulp is at most 1/2, so hi less its nearest integer is
  // exact and, unless it is 1/2 itself, at least an ulp from 1/2: the
  // product's error, at most half an ulp, can decide only a tie of hi.
  // Adding 2^52 leaves no fraction: the sum rounds hi to an integer, to
  // nearest with ties to even, and taking 2^52 off again is exact.
  double r = hi >= 0.0 ? (hi + kExactBelow) - kExactBelow : (hi - kExactBelow) + kExactBelow;
  const double f = hi - r;
  if (f == 0.5 || f == -0.5) {
    // The tie went to the even r; the error moves the exact product off
    // it, away from r where it points away.
    const double lo = ProductError(value, scale, hi);
    if (f == 0.5 && lo > 0.0) r += 1.0;
    if (f == -0.5 && lo < 0.0) r -= 1.0;
  }
  return static_cast<std::int64_t>(r);
}

}  // namespace

char* WriteJsonFixed(char* out, double value, int decimals) {
  if (!std::isfinite(value)) {
    return std::copy_n("null", 4, out);
  }
  const int places = std::clamp(decimals, 0, 17);
  const std::optional<std::int64_t> scaled = ScaledRounded(value, places);
  if (!scaled) {
    return std::to_chars(out, out + kJsonFixedMost, value, std::chars_format::fixed, places).ptr;
  }
  // The whole part, at least its units, then the fraction's `places`
  // digits with their leading zeros.
  const std::uint64_t n =
      *scaled < 0 ? static_cast<std::uint64_t>(-*scaled) : static_cast<std::uint64_t>(*scaled);
  const std::uint64_t unit = digits::kPowersOfTen[static_cast<std::size_t>(places)];
  if (*scaled < 0) *out++ = '-';
  // Divisions by a constant are multiplications: the layouts' decimals
  // take no division instruction.
  std::uint64_t whole = 0;
  switch (places) {
    case 2: whole = n / 100; break;
    case 3: whole = n / 1000; break;
    case 4: whole = n / 10000; break;
    case 9: whole = n / 1000000000; break;
    default: whole = n / unit; break;
  }
  char* const point = out + std::max(digits::Count(whole), 1);
  if (whole == 0) *out = '0';
  digits::WriteBefore(point, whole);
  if (places == 0) return point;
  *point = '.';
  char* const end = point + 1 + places;
  for (char* p = digits::WriteBefore(end, n - whole * unit); p > point + 1;) *--p = '0';
  return end;
}

void AppendJsonFixed(std::string& out, double value, int decimals) {
  char digits[kJsonFixedMost];
  out.append(digits, WriteJsonFixed(digits, value, decimals));
}

void JsonWriter::Integer(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Unsigned(std::uint64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

}  // namespace kelvra
