// libFuzzer target of SparseDeflater alone: the text it deflates is the
// input's bytes as they are, or a text the input describes (pieces of
// Compact RINEX, copies of what came before at chosen distances, random
// digits, the text repeated), which grows to 160 KiB from a few bytes,
// so that blocks full of symbols, matches across the window's bound and
// both codings (the long-match coding and zlib's) all occur. The first
// bytes choose:
//   byte 0  even: the rest is the text; odd: the rest describes it
//   byte 1  where the text before the deflated part (the window) ends, in
//           256ths of the text
// Whatever the text, zlib must inflate each coding's blocks back to the
// text after the window (Compact RINEX's, plain RINEX's and the long-match
// coding's), the first two may be no larger than the last, and a deflater
// with its tables kept must write the bytes a new one writes. Anything
// else aborts with a description on stderr.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "output/sparse_deflate.h"
#include "tests/support/inflate.h"
#include "tests/support/xorshift.h"

namespace {

// Past the text from which zlib is tried only where it repeats itself,
// the window, and several blocks of symbols.
constexpr std::size_t kLongestText = std::size_t{160} * 1024;
// What a copy of all that came before repeats at most: beyond the window.
constexpr std::size_t kLongestRepeat = 40000;

// Pieces of Compact RINEX: digits, signs, the flags and epoch lines'
// fragments, the short lines of smooth ranges; and bytes that are none.
constexpr std::string_view kPieces[] = {"0",       "1",         "2",
                                        "3",       "4",         "5",
                                        "6",       "7",         "8",
                                        "9",       " ",         "\n",
                                        "-",       "&",         "0 0\n",
                                        "1 -1\n",  "-1 0\n",    "  5 5",
                                        "G",       "3&",        "                 ",
                                        "> 4 12",  "\r\n",      std::string_view("\0", 1),
                                        "\xff",    "G01G05G08", " 9 9",
                                        "12345678"};
constexpr std::size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

// The text the bytes describe, one step a byte (and the bytes it takes):
//   00..7F       a piece of kPieces
//   80..BF L D   L + 1 bytes copied from ((b & 3F) << 8 | D) + 1 back,
//                overlapping where the distance is shorter
//   C0..DF       (b & 1F) + 1 times 16 random digits
//   E0..FF       the last 40000 bytes at most, again (b & 1F) + 1 times
std::string Described(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && text.size() < kLongestText; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      text += kPieces[b % kPieceCount];
    } else if (b < 0xC0) {
      if (i + 2 >= bytes.size() || text.empty()) break;
      const std::size_t length = static_cast<std::uint8_t>(bytes[i + 1]) + std::size_t{1};
      const std::size_t back =
          ((std::size_t{b} & 0x3F) << 8 | static_cast<std::uint8_t>(bytes[i + 2])) + 1;
      const std::size_t from = text.size() - std::min(back, text.size());
      for (std::size_t k = 0; k < length; ++k) text.push_back(text[from + k]);
      i += 2;
    } else if (b < 0xE0) {
      kelvra::XorShift64 random(text.size() + 1);
      for (std::size_t k = 0; k < (std::size_t{b} & 0x1F) * 16 + 16; ++k) {
        text.push_back(static_cast<char>('0' + random.Below(10)));
      }
    } else {
      const std::string last = text.substr(text.size() - std::min(text.size(), kLongestRepeat));
      for (std::size_t k = 0; k <= (std::size_t{b} & 0x1F) && text.size() < kLongestText; ++k) {
        text += last;
      }
    }
  }
  return text;
}

[[noreturn]] void Fail(const char* what, std::size_t text, std::size_t window) {
  std::fprintf(stderr, "deflate check: %s (text of %zu bytes, window %zu)\n", what, text, window);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string text = data[0] % 2 == 0 ? std::string(rest) : Described(rest);
  const std::size_t window = text.size() * data[1] / 256;
  const std::string_view before = std::string_view(text).substr(0, window);
  const std::string_view after = std::string_view(text).substr(window);

  kelvra::SparseDeflater deflater;
  const std::string kept = deflater.Deflate(text, window);
  const std::string plain =
      deflater.Deflate(text, window, kelvra::SparseDeflater::Tried::kShortTexts);
  const std::string long_matches = deflater.DeflateLongMatches(text, window);
  for (const std::string* coded : {&kept, &plain, &long_matches}) {
    const std::optional<std::string> inflated = kelvra::testing::InflateBlocks(*coded, before);
    if (!inflated) Fail("zlib refuses the blocks", text.size(), window);
    if (*inflated != after) Fail("the blocks inflate to another text", text.size(), window);
  }
  if (kept.size() > long_matches.size() || plain.size() > long_matches.size()) {
    Fail("Deflate is larger than the long-match coding", text.size(), window);
  }
  // `kept` came from a new deflater, this from one with its tables kept.
  if (deflater.Deflate(text, window) != kept) {
    Fail("the same text deflates to other bytes", text.size(), window);
  }
  return 0;
}
