#include "frame/dle_mask.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/xorshift.h"

namespace kelvra::dle {
namespace {

// The mask written out byte by byte.
std::uint64_t Reference(const std::uint8_t* bytes) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kMaskBytes; ++i) {
    if (bytes[i] == 0x10) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

// Bytes around the DLE, so that near misses (0x0F, 0x11, 0x90) and runs of
// DLEs, stuffed pairs and DLE ETX all occur.
std::vector<std::uint8_t> AwkwardBytes(std::size_t n, std::uint64_t seed) {
  const std::uint8_t kinds[] = {0x10, 0x10, 0x03, 0x0F, 0x11, 0x90, 0x00, 0xFF};
  std::vector<std::uint8_t> bytes(n);
  XorShift64 next(seed);
  for (std::uint8_t& b : bytes) {
    const std::uint64_t r = next();
    b = (r >> 32) % 3 == 0 ? static_cast<std::uint8_t>(r) : kinds[r % 8];
  }
  return bytes;
}

TEST(DleMaskTest, EveryPathFindsExactlyTheDles) {
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    const std::vector<std::uint8_t> bytes = AwkwardBytes(kMaskBytes, seed * 0x9E3779B97F4A7C15u);
    const std::uint64_t want = Reference(bytes.data());
    ASSERT_EQ(MaskPortable(bytes.data()), want) << "seed " << seed;
#if defined(__SSE2__)
    ASSERT_EQ(MaskSse2(bytes.data()), want) << "seed " << seed;
#endif
    ASSERT_EQ(Mask(bytes.data()), want) << "seed " << seed;
  }
  const std::vector<std::uint8_t> all(kMaskBytes, 0x10);
  EXPECT_EQ(MaskPortable(all.data()), ~std::uint64_t{0});
  const std::vector<std::uint8_t> none(kMaskBytes, 0x90);
  EXPECT_EQ(MaskPortable(none.data()), 0u);
}

TEST(DleMaskTest, PlainLengthStopsAtTheFirstDleOfAnyRun) {
  for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 200u}) {
    for (std::size_t at = 0; at <= size; ++at) {
      std::vector<std::uint8_t> bytes(size, 0x11);
      if (at < size) bytes[at] = 0x10;
      if (at + 1 < size) bytes[at + 1] = 0x10;
      ASSERT_EQ(PlainLength(bytes), at) << "size " << size << ", DLE at " << at;
    }
  }
}

// A block marked once answers for any stretch of it as a fresh look at
// its bytes does, across mask boundaries and up to the last marked byte.
TEST(DleMaskTest, MarkedBlockFindsTheFirstDleOfAnyStretch) {
  constexpr std::size_t kMasks = 5;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const std::vector<std::uint8_t> bytes =
        AwkwardBytes(kMasks * kMaskBytes, seed * 0x2545F4914F6CDD1Du);
    DleBits<kMasks> bits;
    bits.Mark(bytes.data(), kMasks);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      for (std::size_t n = 0; at + n <= bytes.size(); n += 1 + n / 8) {
        ASSERT_EQ(bits.PlainRun(at, n), PlainLength(std::span(bytes).subspan(at, n)))
            << "seed " << seed << ", " << n << " bytes from " << at;
      }
    }
  }
}

}  // namespace
}  // namespace kelvra::dle
