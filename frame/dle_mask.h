// Where the DLE bytes (0x10) of the capture stand, 64 bytes at a time: bit i
// of a mask is set when byte i is a DLE. Each mask reads exactly 64 bytes,
// which the caller must have. SSE2 where the target has it (every x86-64),
// a portable word-at-a-time path elsewhere; the build picks one with
// KELVRA_PORTABLE_SCAN, and the tests run both on the same bytes.
#ifndef KELVRA_FRAME_DLE_MASK_H_
#define KELVRA_FRAME_DLE_MASK_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvra::dle {

inline constexpr std::size_t kMaskBytes = 64;

// Eight bytes at once: the high bit of each byte that is a DLE, exactly
// (the low seven bits are added apart, so no carry crosses a byte).
inline std::uint64_t MaskPortable(const std::uint8_t* bytes) {
  constexpr std::uint64_t kDles = 0x1010101010101010u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < kMaskBytes; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + k, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t x = word ^ kDles;
    const std::uint64_t high = ~(((x & kLow7) + kLow7) | x) & ~kLow7;
    // The eight high bits gathered into one byte, byte 0 lowest.
    mask |= (((high >> 7) * 0x0102040810204080u) >> 56) << k;
  }
  return mask;
}

#if defined(__SSE2__)
inline std::uint64_t MaskSse2(const std::uint8_t* bytes) {
  const __m128i dle = _mm_set1_epi8(0x10);
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < kMaskBytes; k += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, dle)));
    mask |= static_cast<std::uint64_t>(bits) << k;
  }
  return mask;
}
#endif

#if defined(__SSE2__) && !defined(KELVRA_PORTABLE_SCAN)
inline std::uint64_t Mask(const std::uint8_t* bytes) { return MaskSse2(bytes); }
#else
inline std::uint64_t Mask(const std::uint8_t* bytes) { return MaskPortable(bytes); }
#endif

// The bits of the first `n` bytes (n at most 64).
inline std::uint64_t LowBits(std::size_t n) {
  return n >= kMaskBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// How many bytes of `bytes` come before its first DLE; all of them if none.
// Whole masks where 64 bytes remain, byte by byte for the rest.
inline std::size_t PlainLength(std::span<const std::uint8_t> bytes) {
  std::size_t k = 0;
  for (; k + kMaskBytes <= bytes.size(); k += kMaskBytes) {
    if (const std::uint64_t m = Mask(bytes.data() + k); m != 0) {
      return k + static_cast<std::size_t>(std::countr_zero(m));
    }
  }
  while (k < bytes.size() && bytes[k] != 0x10) ++k;
  return k;
}

// The DLEs of a block of bytes, one bit a byte, marked once so that any
// stretch of the block can be asked about without looking at its bytes
// again. Holds up to `kMasks` masks: 64 * kMasks bytes.
template <std::size_t kMasks>
class DleBits {
 public:
  // Marks the 64 * `masks` bytes at `bytes` (masks at most kMasks), all of
  // which the caller must have.
  void Mark(const std::uint8_t* bytes, std::size_t masks) {
    for (std::size_t k = 0; k < masks; ++k) words_[k] = Mask(bytes + k * kMaskBytes);
    words_[masks] = 0;  // read, and shifted out, by Near at the last mask
  }

  // How many of the `n` bytes from byte `at` of the block come before its
  // first DLE; all n if none. The n bytes must lie in the marked ones.
  std::size_t PlainRun(std::size_t at, std::size_t n) const {
    std::size_t k = 0;
    for (; n - k > kNear; k += kNear) {
      if (const std::uint64_t m = Near(at + k) & LowBits(kNear); m != 0) {
        return k + static_cast<std::size_t>(std::countr_zero(m));
      }
    }
    const std::uint64_t m = Near(at + k) & LowBits(n - k);
    return m != 0 ? k + static_cast<std::size_t>(std::countr_zero(m)) : n;
  }

 private:
  // Near(at) holds the bits of at least the kNear bytes from byte `at`,
  // bit 0 for byte `at`.
  static constexpr std::size_t kNear = 56;
  std::uint64_t Near(std::size_t at) const {
    if constexpr (std::endian::native == std::endian::little) {
      // The word at the byte that holds bit `at`: the masks' bits stand in
      // memory in byte order.
      std::uint64_t word;
      std::memcpy(&word, reinterpret_cast<const unsigned char*>(words_) + at / 8, 8);
      return word >> (at % 8);
    } else {
      const std::size_t k = at / kMaskBytes;
      const std::size_t shift = at % kMaskBytes;
      // Two shifts, so that a shift of 0 moves the next word out whole.
      return (words_[k] >> shift) | (words_[k + 1] << 1 << (kMaskBytes - 1 - shift));
    }
  }

  std::uint64_t words_[kMasks + 1];
};

}  // namespace kelvra::dle

#endif  // KELVRA_FRAME_DLE_MASK_H_
