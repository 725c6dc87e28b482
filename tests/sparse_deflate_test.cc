// SparseDeflater: zlib inflates what it writes to exactly the text, by
// either coding, for texts that test each part of deflate (long and
// overlapping matches, the dictionary and its bound, blocks full of
// symbols, codes that Huffman would make too long); it keeps zlib's coding
// only where that is smaller, and tries it where the text repeats itself;
// and the Compact RINEX of every kind of session, gzipped as --crx --gzip
// does, is at most 2% larger than gzip -6 makes it.
#include "output/sparse_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/gzip_sink.h"
#include "tests/support/capture_writer.h"
#include "tests/support/inflate.h"
#include "tests/support/memory_run.h"
#include "tests/support/memory_sink.h"
#include "tests/support/program.h"
#include "tests/support/reference_tools.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

using testing::Gunzip;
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

// The codings: the one a block of Compact RINEX gets, that of plain
// RINEX, and the long-match coding alone.
struct Coding {
  const char* name;
  std::string (*deflate)(SparseDeflater&, std::string_view, std::size_t);
};
constexpr Coding kCodings[] = {
    {"Deflate", [](SparseDeflater& d, std::string_view data,
                   std::size_t start) { return d.Deflate(data, start); }},
    {"Deflate, zlib tried on short texts only",
     [](SparseDeflater& d, std::string_view data, std::size_t start) {
       return d.Deflate(data, start, SparseDeflater::Tried::kShortTexts);
     }},
    {"DeflateLongMatches", [](SparseDeflater& d, std::string_view data, std::size_t start) {
       return d.DeflateLongMatches(data, start);
     }}};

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
  for (const Coding& coding : kCodings) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(coding.name) + ": " + row.name);
      SparseDeflater deflater;
      const std::string all = row.dictionary + row.text;
      const std::string deflated = coding.deflate(deflater, all, row.dictionary.size());
      ASSERT_GE(deflated.size(), 4u);
      EXPECT_EQ(deflated.substr(deflated.size() - 4), std::string("\0\0\xFF\xFF", 4))
          << "ends as a sync flush does";
      const std::optional<std::string> inflated = InflateBlocks(deflated, row.dictionary);
      ASSERT_TRUE(inflated.has_value()) << "zlib refuses the blocks";
      EXPECT_TRUE(*inflated == row.text) << "inflated text differs";
      // The same deflater again, its tables kept: the same bytes.
      EXPECT_TRUE(coding.deflate(deflater, all, row.dictionary.size()) == deflated);
    }
  }
}

// The cases above must not pass because the matches went unused.
TEST(SparseDeflateTest, MatchesAndTheDictionaryShortenTheText) {
  SparseDeflater deflater;
  EXPECT_LT(deflater.DeflateLongMatches(std::string(1000000, 'a'), 0).size(), 10000u);
  const std::string random = RandomText(30000, 256, 5);
  const std::string twice = random + random;
  EXPECT_LT(deflater.DeflateLongMatches(twice, random.size()).size(), 1000u);
}

// Compact RINEX of ranges without noise: third differences of a few
// thousandths, the same short lines again and again.
std::string SmoothLikeText(std::size_t bytes) {
  XorShift64 random(2005);
  const char* const lines[] = {"0 0\n", "1 0\n", "0 -1\n", "-1 1\n", "1 1\n", "-1 0\n"};
  std::string text;
  for (int second = 0; text.size() < bytes; ++second) {
    text += "                 " + std::to_string(second % 60) + "\n\n";
    for (int satellite = 0; satellite < 12; ++satellite) text += lines[random.Below(6)];
  }
  return text;
}

// Deflate keeps the long-match coding where zlib's is no smaller, and
// zlib's where it is: tried on a block of noisy Compact RINEX, it would
// lose (so the block comes out as the long-match coding has it); tried on a
// text of short repeats, it wins by far; and on a short text, where it is
// always tried, it is kept only when smaller, as for random bytes, which
// zlib stores as they are.
TEST(SparseDeflateTest, KeepsZlibsCodingOnlyWhereItIsSmaller) {
  enum class Kept { kLongMatches, kZlibByFar, kStored };
  struct Row {
    const char* name;
    std::string text;
    Kept kept;
  };
  const Row rows[] = {
      {"a block of noisy Compact RINEX", CompactLikeText(256 * 1024), Kept::kLongMatches},
      {"a block of smooth Compact RINEX", SmoothLikeText(256 * 1024), Kept::kZlibByFar},
      {"a short text of smooth Compact RINEX", SmoothLikeText(20000), Kept::kZlibByFar},
      {"a short text of one byte", std::string(20000, 'a'), Kept::kLongMatches},
      {"a short text of random bytes", RandomText(20000, 256, 9), Kept::kStored},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SparseDeflater deflater;
    const std::string kept = deflater.Deflate(row.text, 0);
    const std::string long_matches = deflater.DeflateLongMatches(row.text, 0);
    EXPECT_LE(kept.size(), long_matches.size());
    switch (row.kept) {
      case Kept::kLongMatches: EXPECT_TRUE(kept == long_matches); break;
      case Kept::kZlibByFar:
        EXPECT_LT(static_cast<double>(kept.size()),
                  0.95 * static_cast<double>(long_matches.size()));
        break;
      case Kept::kStored:
        // 5 bytes of header a stored block of 16 KiB at most, and the
        // empty one after them.
        EXPECT_LE(kept.size(), row.text.size() + 5 * (row.text.size() / 16384 + 1) + 5);
        EXPECT_LT(kept.size(), long_matches.size());
        break;
    }
    const std::optional<std::string> inflated = InflateBlocks(kept, "");
    ASSERT_TRUE(inflated.has_value()) << "zlib refuses the blocks";
    EXPECT_TRUE(*inflated == row.text) << "inflated text differs";
  }
  // Plain RINEX's coding tries zlib on a short text alone.
  SparseDeflater deflater;
  const std::string block = SmoothLikeText(256 * 1024);
  EXPECT_TRUE(deflater.Deflate(block, 0, SparseDeflater::Tried::kShortTexts) ==
              deflater.DeflateLongMatches(block, 0));
  const std::string short_text = SmoothLikeText(20000);
  EXPECT_LT(static_cast<double>(
                deflater.Deflate(short_text, 0, SparseDeflater::Tried::kShortTexts).size()),
            0.95 * static_cast<double>(deflater.DeflateLongMatches(short_text, 0).size()));
}

// Compact RINEX of small differences, -range/2 to range/2 thousandths:
// between noisy ranges and smooth ones.
std::string SmallDifferencesText(std::size_t bytes, int range) {
  XorShift64 random(1316);
  const auto value = [&] {
    return std::to_string(static_cast<int>(random.Below(static_cast<std::uint64_t>(range))) -
                          range / 2);
  };
  std::string text;
  for (int second = 0; text.size() < bytes; ++second) {
    text += "                 " + std::to_string(second % 60) + "\n\n";
    for (int satellite = 0; satellite < 12; ++satellite) text += value() + " " + value() + "\n";
  }
  return text;
}

// Compact RINEX of satellites whose ranges change at a constant rate of
// whole millimetres: every value line "0 0", only the epochs' seconds
// change.
std::string AllZeroText(std::size_t bytes) {
  std::string text;
  for (int second = 0; text.size() < bytes; ++second) {
    text += "                 " + std::to_string(second % 10000) + "\n\n";
    for (int satellite = 0; satellite < 12; ++satellite) text += "0 0\n";
  }
  return text;
}

// The size zlib's level 6 deflates `text` to, after `dictionary`, with
// `window_bits` (raw deflate or gzip) and `strategy`, ended by `flush`.
std::size_t ZlibSixSize(std::string_view dictionary, std::string_view text, int window_bits,
                        int strategy, int flush) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
  if (!dictionary.empty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
  }
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
  const std::size_t size = out.size() - z.avail_out;
  deflateEnd(&z);
  return size;
}

// As Deflate tries zlib: raw, ended by a sync flush.
std::size_t ZlibSize(std::string_view dictionary, std::string_view text, int strategy) {
  return ZlibSixSize(dictionary, text, -15, strategy, Z_SYNC_FLUSH);
}

// Which codings Deflate tries on which text, by how many bits a byte the
// long-match coding takes (3 and more: that one alone; 2 to 3: zlib's kept
// to long matches too; under 2: zlib's default strategy as well), and on
// any text under 64 KiB: it keeps the smallest of those it tries.
TEST(SparseDeflateTest, KeepsTheSmallestOfTheCodingsItTries) {
  struct Row {
    const char* name;
    std::string dictionary;
    std::string text;
    bool filtered;  // zlib kept to matches of 6 bytes or more is tried
    bool whole;     // and zlib's default strategy
  };
  const Row rows[] = {
      {"noisy Compact RINEX", "", CompactLikeText(256 * 1024), false, false},
      {"small differences, after a window", SmallDifferencesText(40000, 40),
       SmallDifferencesText(256 * 1024, 40), true, false},
      {"smooth Compact RINEX", "", SmoothLikeText(256 * 1024), true, true},
      {"lines of 0 0", "", AllZeroText(256 * 1024), true, true},
      {"a short text of noisy Compact RINEX", "", CompactLikeText(30000), true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SparseDeflater deflater;
    const std::string all = row.dictionary + row.text;
    const std::size_t start = row.dictionary.size();
    const std::string_view window =
        std::string_view(row.dictionary)
            .substr(row.dictionary.size() - std::min<std::size_t>(row.dictionary.size(), 32768));
    std::size_t smallest = deflater.DeflateLongMatches(all, start).size();
    const std::size_t filtered = ZlibSize(window, row.text, Z_FILTERED);
    const std::size_t whole = ZlibSize(window, row.text, Z_DEFAULT_STRATEGY);
    if (row.filtered) smallest = std::min(smallest, filtered);
    if (row.whole) smallest = std::min(smallest, whole);
    EXPECT_EQ(deflater.Deflate(all, start).size(), smallest)
        << "long matches " << deflater.DeflateLongMatches(all, start).size() << ", zlib kept to "
        << "long matches " << filtered << ", zlib " << whole;
  }
  // Where zlib's default strategy is worth trying: it wins here.
  const std::string zeros = AllZeroText(256 * 1024);
  EXPECT_LT(ZlibSize("", zeros, Z_DEFAULT_STRATEGY), ZlibSize("", zeros, Z_FILTERED));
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

// The size of `text` as gzip -6 compresses it: zlib's level 6 in one
// stream, with gzip's header and trailer.
std::size_t GzipSixSize(std::string_view text) {
  return ZlibSixSize({}, text, 16 + 15, Z_DEFAULT_STRATEGY, Z_FINISH);
}

// The capture's Compact RINEX at `interval`, gzipped as --crx --gzip
// writes it, on three threads.
std::string CompactGzip(std::string_view capture, std::int32_t interval) {
  testing::MemoryRunOptions options;
  options.settings.week = 1316;
  options.settings.header.interval = interval;
  options.settings.jobs = 3;
  options.settings.gzip = true;
  options.compact = true;
  const testing::RunOutput run = testing::RunInMemory(capture, options);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.rinex;
}

// The table of the benchmark's texts, smaller: every kind of session the
// capture writer makes, whose .crx.gz must be at most 2% larger than gzip -6
// makes of the same compact text (which is rnx2crx's but for its second
// line): noisy ranges, where the long-match coding is kept, and those
// without noise or with satellite sets that change, where zlib's is; and,
// where the reference tools and the real data are beside the project,
// rnx2crx's text of an hour of a real station.
TEST(CompactRinexGzipTest, IsAtMostTwoPercentLargerThanGzipSix) {
  struct Row {
    const char* name;
    testing::SessionPlan plan;
    std::int32_t interval;
  };
  const Row rows[] = {
      {"the bench session at 1 s", testing::BenchPlan(3600), 1},
      {"steady satellites at 1 s", testing::SteadyPlan(3600), 1},
      {"smooth ranges at 1 s", testing::SmoothPlan(3600), 1},
      {"smooth ranges at 5 s", testing::SmoothPlan(7200), 5},
      {"satellite sets changing every second at 1 s", testing::ChangingPlan(3600), 1},
      {"satellite sets changing every second at 5 s", testing::ChangingPlan(10800), 5},
      {"the sample at 1 s", testing::kSamplePlan, 1},
      {"the sample at 30 s", testing::kSamplePlan, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string gz = CompactGzip(testing::Session(row.plan), row.interval);
    const std::optional<std::string> compact = Gunzip(gz);
    ASSERT_TRUE(compact.has_value()) << "not one gzip member";
    const std::size_t six = GzipSixSize(*compact);
    EXPECT_LE(static_cast<double>(gz.size()), 1.02 * static_cast<double>(six))
        << ".crx.gz " << gz.size() << " bytes, gzip -6 " << six;
  }

  const std::filesystem::path tools = testing::ReferenceToolsDir();
  const std::filesystem::path real = KELVRA_SOURCE_DIR "/../shared/data/07590920.05o";
  if (tools.empty() || !std::filesystem::exists(real)) {
    GTEST_SKIP() << "no RNXCMP sources or no real data beside the project";
  }
  int status = 0;
  const std::string compact = testing::Filter(tools / "rnx2crx", testing::ReadFile(real), status);
  ASSERT_EQ(status, 0) << "rnx2crx failed";
  testing::MemorySink sink;
  GzipSink gzip(sink, GzipSink::kDefaultLevel, nullptr, GzipSink::Deflater::kSparse);
  ASSERT_TRUE(gzip.Write(compact) && gzip.Finish());
  EXPECT_TRUE(Gunzip(sink.taken) == compact);
  const std::size_t six = GzipSixSize(compact);
  EXPECT_LE(static_cast<double>(sink.taken.size()), 1.02 * static_cast<double>(six))
      << "real data: .crx.gz " << sink.taken.size() << " bytes, gzip -6 " << six;
}

}  // namespace
}  // namespace kelvra
