// Decimal digits written fast, for the field writers: the two-digit table,
// digit counts, rounding of a scaled binary64, and the inline forms of the
// fields every epoch line and observation line holds (integers under 100,
// and three decimals) so that they take no call. The results are those of
// the general writers of text/fields.h, which fall back on them.
#ifndef KELVRA_TEXT_DIGITS_H_
#define KELVRA_TEXT_DIGITS_H_

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kelvra::digits {

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^0 .. 10^19, every power of ten that fits 64 bits.
inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  std::uint64_t v = 1;
  for (std::uint64_t& x : p) {
    x = v;
    v *= 10;
  }
  return p;
}();

// `count` columns of `c` at `field`, without a call for the few columns a
// field has before its digits.
inline void Fill(char* field, int count, char c) {
  for (int k = 0; k < count; ++k) field[k] = c;
}

// Decimal digits of `v`, none for zero: from its bit width, then one
// comparison (1233 / 4096 is just above log10 2).
inline int Count(std::uint64_t v) {
  const int estimate = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
  return estimate + (v >= kPowersOfTen[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// Writes the decimal digits of `v` (none for zero) right to left, two at a
// time, so that the last is just before `end`; returns where the first went.
template <typename U>
inline char* WriteBefore(char* end, U v) {
  for (; v >= 100; v /= 100) {
    end -= 2;
    std::memcpy(end, &kPairs[2 * (v % 100)], 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kPairs[2 * v], 2);
  } else if (v > 0) {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The eight digits of `v` (below 10^8), leading zeros too, just before
// `end`: four pairs from two divisions, with no loop.
inline char* WriteEight(char* end, std::uint32_t v) {
  const std::uint32_t high = v / 10000;
  const std::uint32_t low = v % 10000;
  std::memcpy(end - 2, &kPairs[2 * (low % 100)], 2);
  std::memcpy(end - 4, &kPairs[2 * (low / 100)], 2);
  std::memcpy(end - 6, &kPairs[2 * (high % 100)], 2);
  std::memcpy(end - 8, &kPairs[2 * (high / 100)], 2);
  return end - 8;
}

// `scaled` / 2^shift rounded to the nearest integer, ties to even; `shift`
// is at least 1 and below the bit width of U.
template <typename U>
inline U RoundShifted(U scaled, int shift) {
  U rounded = scaled >> shift;
  const U rest = scaled - (rounded << shift);
  const U half = U{1} << (shift - 1);
  if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
  return rounded;
}

// Iw.m of 0 to 99 for m of 2 at most, as every date, time, count, PRN and
// signal-strength digit; false for any other value, left to WriteInteger.
inline bool WriteSmall(char* field, std::int64_t value, int width, int min_digits) {
  if (value < 0 || value >= 100 || min_digits > 2) return false;
  const bool two = value >= 10 || min_digits == 2;
  if (width < (two ? 2 : 1)) return false;
  Fill(field, width - (two ? 2 : 1), ' ');
  if (two) {
    std::memcpy(field + width - 2, &kPairs[2 * value], 2);
  } else {
    field[width - 1] = static_cast<char>('0' + value);
  }
  return true;
}

// Fw.3, the observation field of RINEX, for a finite value below 2^52: the
// exact product of its mantissa and 1000 rounded in 64 bits, then the three
// decimals and the whole part split off by divisions by constants. False
// where WriteFixed must decide (a subnormal, 2^52 and more, not finite).
inline bool WriteThreeDecimals(char* field, double value, int width) {
  constexpr std::uint64_t kThousand = 1000;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::fabs(value));
  const int biased_exponent = static_cast<int>(bits >> 52);
  if (biased_exponent == 0 || biased_exponent >= 1075) return false;
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = 1075 - biased_exponent;
  // Below 2^-11 the value times 1000 is under a half: it rounds to zero.
  const std::uint64_t scaled = shift < 64 ? RoundShifted(mantissa * kThousand, shift) : 0;
  const std::uint64_t whole = scaled / kThousand;
  const auto fraction = static_cast<std::uint32_t>(scaled % kThousand);
  const bool negative = std::signbit(value) && scaled != 0;  // zero has no sign
  const int count = whole == 0 ? 0 : Count(whole);
  const int needed = count + 4 + (negative ? 1 : 0);
  if (needed > width) {
    Fill(field, width, '*');
    return true;
  }
  char* p = field + width - 2;
  std::memcpy(p, &kPairs[2 * (fraction % 100)], 2);
  *--p = static_cast<char>('0' + fraction / 100);
  *--p = '.';
  // The whole part of a pseudorange or a phase in at most ten columns; the
  // columns before its first digit are blanked below.
  constexpr std::uint64_t kHundredMillion = 100000000;
  if (count <= 10 && p - field >= 10) {
    WriteEight(p, static_cast<std::uint32_t>(whole % kHundredMillion));
    std::memcpy(p - 10, &kPairs[2 * (whole / kHundredMillion)], 2);
    p -= count;
  } else {
    p = WriteBefore(p, whole);
  }
  // Below one there are no integer digits: a lone zero where a column is left.
  if (count == 0 && needed < width) *--p = '0';
  if (negative) *--p = '-';
  Fill(field, static_cast<int>(p - field), ' ');
  return true;
}

}  // namespace kelvra::digits

#endif  // KELVRA_TEXT_DIGITS_H_
