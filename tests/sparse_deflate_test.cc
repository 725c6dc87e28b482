// SparseDeflater: zlib inflates what it writes to exactly the text, for
// texts that test each part of deflate (long and overlapping matches, the
// dictionary and its bound, blocks full of symbols, codes that Huffman
// would make too long), and Compact RINEX comes out as small as zlib's
// level 6 makes it.
#include "output/sparse_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/inflate.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

using testing::InflateBlocks;

std::string RandomText(std::size_t bytes, int alphabet, std::uint64_t seed) {
  XorShift64 random(seed);
  std::string text(bytes, '\0');
  for (char& c : text) c = static_cast<char>(random.Below(static_cast<std::uint64_t>(alphabet)));
  return text;
}

// Compact RINEX as the encoder writes it at 1 s: differences with random
// digits, the same flags and epoch lines again and again.
std::string CompactLikeText(std::size_t bytes) {
  XorShift64 random(1316);
  std::string text = "> 4 12\n                 1             2 G01G05G08\n\n";
  while (text.size() < bytes) {
    text += "                 " + std::to_string(random.Below(10)) + "\n\n";
    for (int satellite = 0; satellite < 12; ++satellite) {
      const auto value = [&random] {
        return std::to_string(static_cast<std::int64_t>(random.Below(20000)) - 10000);
      };
      text += value() + " " + value() + " " + value();
      if (random.Below(8) == 0) text += "  5 5";
      text += '\n';
    }
  }
  return text;
}

// Symbol i, of 30, as often as the i-th Fibonacci number: Huffman's code
// for these counts is 29 bits deep, deflate allows 15.
std::string FibonacciText() {
  std::string text;
  std::uint64_t a = 1, b = 1;
  for (int symbol = 0; symbol < 30 && text.size() < 2000000; ++symbol) {
    text.append(static_cast<std::size_t>(a), static_cast<char>('A' + symbol));
    const std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  // Shuffled, so that few matches stand in for the symbols.
  XorShift64 random(7);
  for (std::size_t i = text.size(); i > 1; --i) std::swap(text[i - 1], text[random.Below(i)]);
  return text;
}

TEST(SparseDeflateTest, ZlibInflatesItToTheText) {
  struct Row {
    const char* name;
    std::string dictionary;
    std::string text;
  };
  const std::string random = RandomText(100000, 256, 5);
  const std::string far = RandomText(80000, 256, 3);
  const Row rows[] = {
      {"an empty text", "", ""},
      {"one byte", "", "x"},
      {"shorter than a hashed load", "", "abcdefg"},
      {"one byte a million times: overlapping matches", "", std::string(1000000, 'a')},
      {"random bytes: literals only, two blocks of symbols", "", RandomText(70000, 256, 1)},
      {"random digits", "", RandomText(300000, 10, 2)},
      {"a text that repeats its dictionary", random, random.substr(random.size() - 32768)},
      // Its last 32 KiB again, at a distance of exactly 32768; then bytes
      // from 32800 back, beyond what a match may reach.
      {"a dictionary longer than the window", far,
       far.substr(far.size() - 32768) + far.substr(far.size() - 32800, 1000)},
      {"Compact RINEX", "", CompactLikeText(1 << 20)},
      {"Compact RINEX after its start", CompactLikeText(40000), CompactLikeText(300000)},
      {"symbols whose Huffman codes are too long", "", FibonacciText()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SparseDeflater deflater;
    const std::string all = row.dictionary + row.text;
    const std::string deflated = deflater.Deflate(all, row.dictionary.size());
    ASSERT_GE(deflated.size(), 4u);
    EXPECT_EQ(deflated.substr(deflated.size() - 4), std::string("\0\0\xFF\xFF", 4))
        << "ends as a sync flush does";
    const std::optional<std::string> inflated = InflateBlocks(deflated, row.dictionary);
    ASSERT_TRUE(inflated.has_value()) << "zlib refuses the blocks";
    EXPECT_TRUE(*inflated == row.text) << "inflated text differs";
    // The same deflater again, its tables kept: the same bytes.
    EXPECT_TRUE(deflater.Deflate(all, row.dictionary.size()) == deflated);
  }
}

// The cases above must not pass because the matches went unused.
TEST(SparseDeflateTest, MatchesAndTheDictionaryShortenTheText) {
  SparseDeflater deflater;
  EXPECT_LT(deflater.Deflate(std::string(1000000, 'a'), 0).size(), 10000u);
  const std::string random = RandomText(30000, 256, 5);
  const std::string twice = random + random;
  EXPECT_LT(deflater.Deflate(twice, random.size()).size(), 1000u);
}

TEST(SparseDeflateTest, CompactRinexComesOutAsSmallAsZlibLevelSix) {
  const std::string text = CompactLikeText(4 << 20);
  SparseDeflater deflater;
  const std::size_t sparse = deflater.Deflate(text, 0).size();
  std::string zlib(compressBound(static_cast<uLong>(text.size())), '\0');
  uLongf size = static_cast<uLongf>(zlib.size());
  ASSERT_EQ(
      compress2(reinterpret_cast<Bytef*>(zlib.data()), &size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 6),
      Z_OK);
  EXPECT_LT(static_cast<double>(sparse), 1.02 * static_cast<double>(size))
      << "SparseDeflate " << sparse << " bytes, zlib level 6 " << size;
}

}  // namespace
}  // namespace kelvra
