#include "text/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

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

// value * 10^decimals rounded to the nearest integer, ties to even, as the
// exact product (Dekker's: the rounded product and its error, both
// binary64, without a fused multiply-add) rounds; nothing when the
// product is too large for that.
std::optional<std::int64_t> ScaledRounded(double value, int decimals) {
  const double scale = kPowersOfTen[static_cast<std::size_t>(decimals)];
  const double hi = value * scale;
  if (!(std::fabs(hi) < kExactBelow)) return std::nullopt;
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double va = value * kSplit, sa = scale * kSplit;
  const double v_hi = va - (va - value), v_lo = value - v_hi;
  const double s_hi = sa - (sa - scale), s_lo = scale - s_hi;
  const double lo = ((v_hi * s_hi - hi) + v_hi * s_lo + v_lo * s_hi) + v_lo * s_lo;
  // Below 2^52 hi's ulp is at most 1/2, so hi less its nearest integer is
  // exact and, unless it is 1/2 itself, at least an ulp from 1/2; lo, at
  // most half an ulp, then decides only a tie of hi.
  double r = std::nearbyint(hi);  // ties to even in the default rounding
  const double f = hi - r;
  // A tie of hi went to the even r; the error moves the exact product off
  // the tie, away from r where it points away.
  if (f == 0.5 && lo > 0.0) r += 1.0;
  if (f == -0.5 && lo < 0.0) r -= 1.0;
  return static_cast<std::int64_t>(r);
}

}  // namespace

void AppendJsonFixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  const int places = std::clamp(decimals, 0, 17);
  if (const std::optional<std::int64_t> scaled = ScaledRounded(value, places)) {
    // Digits of |scaled| from the right, the point `places` from the end.
    char digits[40];
    char* end = digits + sizeof digits;
    char* p = end;
    std::uint64_t n =
        *scaled < 0 ? static_cast<std::uint64_t>(-*scaled) : static_cast<std::uint64_t>(*scaled);
    for (int k = 0; k < places; ++k) {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    if (places > 0) *--p = '.';
    do {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    if (*scaled < 0) *--p = '-';
    out.append(p, end);
    return;
  }
  // The largest double has 309 digits before the point.
  char digits[340];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, places);
  out.append(digits, written.ptr);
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
