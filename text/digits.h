// Decimal digits written fast, for the field writers: the two-digit table,
// digit counts, rounding of a scaled binary64, and the inline forms of the
// fields every epoch line and observation line holds (integers under 100,
// and three decimals) so that they take no call. The results are those of
// the general writers of text/fields.h, which fall back on them. The
// writers of those fields are always inlined: with the width a constant,
// their blanks come down to a store or two.
#ifndef KELVRA_TEXT_DIGITS_H_
#define KELVRA_TEXT_DIGITS_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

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
// field has before its digits: up to 16 by two stores that may overlap (a
// plain loop is turned into a call of memset, which costs more than the
// columns at these counts).
[[gnu::always_inline]] inline void Fill(char* field, int count, char c) {
  const std::uint64_t eight = 0x0101010101010101u * static_cast<std::uint8_t>(c);
  if (count >= 8 && count <= 16) {
    std::memcpy(field, &eight, 8);
    std::memcpy(field + count - 8, &eight, 8);
  } else if (count >= 4 && count < 8) {
    std::memcpy(field, &eight, 4);
    std::memcpy(field + count - 4, &eight, 4);
  } else if (count >= 2 && count < 4) {
    std::memcpy(field, &eight, 2);
    std::memcpy(field + count - 2, &eight, 2);
  } else if (count == 1) {
    field[0] = c;
  } else {
    for (int k = 0; k < count; ++k) field[k] = c;
  }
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
[[gnu::always_inline]] inline bool WriteSmall(char* field, std::int64_t value, int width,
                                              int min_digits) {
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

// The eight decimal digits of `v` (below 10^8), leading zeros too, as the
// values 0 to 9 in the eight bytes of the result, the first digit in the
// lowest: both halves of four digits are split in one multiplication each
// into hundreds, then tens, no lane carrying into the next.
[[gnu::always_inline]] inline std::uint64_t EightDigitValues(std::uint32_t v) {
  const std::uint64_t halves = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  // x / 100 is (x * 10486) >> 20 for x below 10^4.
  const std::uint64_t hundreds_of = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;
  const std::uint64_t pairs = ((halves - 100 * hundreds_of) << 16) + hundreds_of;
  // x / 10 is (x * 103) >> 10 for x below 100.
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
  return tens + ((pairs - 10 * tens) << 8);
}

// The bytes of `word` in memory order: the first at the lowest address.
inline void StoreWord(char* at, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(at, &word, 8);
}

// Fw.3, the observation field of RINEX, for a finite value below 2^52: the
// exact product of its mantissa and 1000 rounded in 64 bits, then the three
// decimals and the whole part split off by divisions by constants. False
// where WriteFixed must decide (a subnormal, 2^52 and more, not finite, a
// field of fewer than four columns).
// The magnitude of a finite, normal `value` below 2^52 in thousandths:
// the exact product of its mantissa and 1000 rounded in 64 bits, to
// nearest with ties to even, as Fw.3 rounds the stored value. A
// `biased_exponent` of 1 to 1074 is the caller's to check.
[[gnu::always_inline]] inline std::uint64_t ThousandthsOfNormal(std::uint64_t bits,
                                                                int biased_exponent) {
  constexpr std::uint64_t kThousand = 1000;
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = 1075 - biased_exponent;
  // Below 2^-11 the value times 1000 is under a half: it rounds to zero.
  return shift < 64 ? RoundShifted(mantissa * kThousand, shift) : 0;
}

[[gnu::always_inline]] inline bool WriteThreeDecimals(char* field, double value, int width) {
  constexpr std::uint64_t kThousand = 1000;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::fabs(value));
  const int biased_exponent = static_cast<int>(bits >> 52);
  // A field narrower than the point and its decimals is WriteFixed's too:
  // those columns are written before the width is checked.
  if (biased_exponent == 0 || biased_exponent >= 1075 || width < 4) return false;
  const std::uint64_t scaled = ThousandthsOfNormal(bits, biased_exponent);
  const std::uint64_t whole = scaled / kThousand;
  const auto fraction = static_cast<std::uint32_t>(scaled % kThousand);
  const bool negative = std::signbit(value) && scaled != 0;  // zero has no sign
  char* p = field + width - 2;
  std::memcpy(p, &kPairs[std::size_t{2} * (fraction % 100)], 2);
  *--p = static_cast<char>('0' + fraction / 100);
  *--p = '.';
  constexpr std::uint64_t kHundredMillion = 100000000;
  if (width >= 14 && whole < kHundredMillion) {
    // The whole part of a pseudorange, and of most phases: eight digit
    // columns, their leading zeros blanked (all but the units, which below
    // one is the lone zero the field has room for), a sign before the first
    // digit, and the two columns before them blank. It always fits.
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    constexpr std::uint64_t kBlanks = 0x2020202020202020u;
    const std::uint64_t values = EightDigitValues(static_cast<std::uint32_t>(whole));
    // Zero digits lead as zero bytes: the first digit shown is the first
    // that is not, or the units.
    const int blank = std::min(std::countr_zero(values) / 8, 7);
    const std::uint64_t lead = (std::uint64_t{1} << (8 * blank)) - 1;
    std::uint64_t columns = ((values + kZeros) & ~lead) | (kBlanks & lead);
    if (negative && blank > 0) columns ^= std::uint64_t{'-' ^ ' '} << (8 * (blank - 1));
    StoreWord(p - 8, columns);
    p[-9] = negative && blank == 0 ? '-' : ' ';
    p[-10] = ' ';
    Fill(field, width - 14, ' ');
    return true;
  }
  if (width >= 14 && whole < 100 * kHundredMillion) {
    // Nine or ten digits: a phase of a hundred million cycles or more.
    const auto high = static_cast<std::uint32_t>(whole / kHundredMillion);
    const bool two = high >= 10;
    if (two && negative && width < 15) {
      Fill(field, width, '*');
      return true;
    }
    StoreWord(p - 8, EightDigitValues(static_cast<std::uint32_t>(whole % kHundredMillion)) +
                         0x3030303030303030u);
    std::memcpy(p - 10, &kPairs[std::size_t{2} * high], 2);
    p -= two ? 10 : 9;
    if (negative) *--p = '-';
    Fill(field, static_cast<int>(p - field), ' ');
    return true;
  }
  const int count = whole == 0 ? 0 : Count(whole);
  const int needed = count + 4 + (negative ? 1 : 0);
  if (needed > width) {
    Fill(field, width, '*');
    return true;
  }
  // Narrow fields and wide values, digit by digit.
  p = WriteBefore(p, whole);
  // Below one there are no integer digits: a lone zero where a column is left.
  if (count == 0 && needed < width) *--p = '0';
  if (negative) *--p = '-';
  Fill(field, static_cast<int>(p - field), ' ');
  return true;
}

// The value Fw.3 shows for `value`, as a whole number of thousandths
// with its sign: " -98130549.471" is -98130549471, and a value that
// rounds to zero is 0, as the field shows it without a sign. Nothing
// where the field shows no number: asterisks, NaN or an infinity.
inline std::optional<std::int64_t> ShownThousandths(double value, int width) {
  constexpr std::uint64_t kThousand = 1000;
  if (!std::isfinite(value)) return std::nullopt;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::fabs(value));
  const int biased_exponent = static_cast<int>(bits >> 52);
  if (biased_exponent >= 1075) return std::nullopt;  // 2^52 or more: wider than any field
  const std::uint64_t scaled =
      biased_exponent == 0 ? 0 : ThousandthsOfNormal(bits, biased_exponent);
  const bool negative = std::signbit(value) && scaled != 0;
  const int whole_digits = scaled < kThousand ? 0 : Count(scaled / kThousand);
  if (whole_digits + 4 + (negative ? 1 : 0) > width) return std::nullopt;
  const auto magnitude = static_cast<std::int64_t>(scaled);
  return negative ? -magnitude : magnitude;
}

}  // namespace kelvra::digits

#endif  // KELVRA_TEXT_DIGITS_H_
