// The gzip sink: what it writes inflates to exactly what it was given, gzip
// itself takes its files, and a failure of the sink below is never lost.
#include "output/gzip_sink.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/file_identity.h"
#include "host/output_file.h"
#include "tests/support/inflate.h"
#include "tests/support/memory_sink.h"
#include "tests/support/program.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

using testing::Gunzip;
using testing::MemorySink;

constexpr std::string_view kNoSpace = "No space left on device";

// zlib, and SparseDeflate as Compact RINEX and plain RINEX take it.
constexpr GzipSink::Deflater kDeflaters[] = {GzipSink::Deflater::kZlib, GzipSink::Deflater::kSparse,
                                             GzipSink::Deflater::kSparsePlain};

const char* DeflaterName(GzipSink::Deflater deflater) {
  switch (deflater) {
    case GzipSink::Deflater::kZlib: return "zlib";
    case GzipSink::Deflater::kSparse: return "SparseDeflate";
    case GzipSink::Deflater::kSparsePlain: return "SparseDeflate for plain RINEX";
  }
  return "?";
}

// Observation text as the converter writes it: an epoch line and two
// satellites' lines, with varying digits, `bytes` long at least.
std::string RinexLikeText(std::size_t bytes) {
  XorShift64 random(20050331);
  const auto digit = [&random] { return static_cast<char>('0' + random.Below(10)); };
  std::string text;
  int second = 0;
  while (text.size() < bytes) {
    text += " 05  3 31  0 " + std::to_string(second / 60 % 60) + " " + std::to_string(second % 60) +
            ".0000000  0  2G 5G17\r\n";
    for (int satellite = 0; satellite < 2; ++satellite) {
      std::string line = "  2";
      for (int i = 0; i < 7; ++i) line += digit();
      line += ".";
      for (int i = 0; i < 3; ++i) line += digit();
      line += " 7   1";
      for (int i = 0; i < 8; ++i) line += digit();
      line += ".";
      for (int i = 0; i < 3; ++i) line += digit();
      line += " 7\r\n";
      text += line;
    }
    second += 5;
  }
  return text;
}

// Bytes that do not compress: deflate's output outgrows its input.
std::string RandomBytes(std::size_t bytes) {
  XorShift64 random(1316);
  std::string text(bytes, '\0');
  for (char& c : text) c = static_cast<char>(random() & 0xFF);
  return text;
}

// Threads to deflate on, as a conversion does by default: the machine's
// cores, and at least two.
std::size_t Cores() { return std::max(2u, std::thread::hardware_concurrency()); }

// Writes `text` in pieces of `piece` bytes (all at once for 0); false at
// the first write that fails.
bool WriteInPieces(GzipSink& sink, std::string_view text, std::size_t piece) {
  if (piece == 0) return sink.Write(text);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    if (!sink.Write(text.substr(at, piece))) return false;
  }
  return true;
}

TEST(GzipSinkTest, InflatesToExactlyWhatWasWritten) {
  TaskPool pool(Cores());
  struct Row {
    const char* name;
    std::string text;
    std::size_t piece;  // bytes per write, 0 for one write
  };
  const Row rows[] = {
      {"an empty file", "", 0},
      {"one header line",
       "     2.10           OBSERVATION DATA    G (GPS)             "
       "RINEX VERSION / TYPE\r\n",
       0},
      {"8 MB of observation text in writes of 64 KiB", RinexLikeText(8 << 20), 64 * 1024},
      {"8 MB of observation text in one write", RinexLikeText(8 << 20), 0},
      {"3 MB of random bytes in one write", RandomBytes(3 << 20), 0},
      {"3 MB of random bytes in writes of 64 KiB", RandomBytes(3 << 20), 64 * 1024},
      {"many small writes", RinexLikeText(1 << 20), 7},
      {"writes of one byte", RinexLikeText(200000), 1},
  };
  for (const auto deflater : kDeflaters) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      SCOPED_TRACE(DeflaterName(deflater));
      MemorySink inner;
      GzipSink sink(inner, GzipSink::kDefaultLevel, &pool, deflater);
      ASSERT_TRUE(WriteInPieces(sink, row.text, row.piece));
      ASSERT_TRUE(sink.Finish()) << sink.error();
      ASSERT_GE(inner.taken.size(), 18u);  // gzip header and trailer
      EXPECT_EQ(inner.taken.substr(0, 2), "\x1f\x8b");
      EXPECT_TRUE(Gunzip(inner.taken) == row.text) << "inflated text differs";
      // Whole buffers to the sink below, the rest at the end.
      for (std::size_t i = 0; i + 1 < inner.writes.size(); ++i) {
        EXPECT_EQ(inner.writes[i], GzipSink::kBufferSize) << "write " << i;
      }
    }
  }
}

TEST(GzipSinkTest, EveryZlibLevelInflatesToTheText) {
  TaskPool pool(Cores());
  const std::string text = RinexLikeText(1 << 20);
  for (int level = 0; level <= 9; ++level) {
    MemorySink inner;
    GzipSink sink(inner, level, &pool);
    ASSERT_TRUE(sink.Write(text) && sink.Finish()) << "level " << level;
    EXPECT_TRUE(Gunzip(inner.taken) == text) << "level " << level;
    // Level 0 stores; every other level must compress this text.
    if (level > 0) {
      EXPECT_LT(inner.taken.size(), text.size() / 3) << "level " << level;
    }
  }
}

TEST(GzipSinkTest, LevelZlibDoesNotHaveWritesNothing) {
  TaskPool pool(Cores());
  for (const int level : {-1, 10, 100}) {
    MemorySink inner;
    GzipSink sink(inner, level, &pool);
    EXPECT_EQ(sink.error(), "gzip compression level " + std::to_string(level) + " is not 0 to 9");
    EXPECT_FALSE(sink.Write("text")) << "level " << level;
    EXPECT_FALSE(sink.Finish()) << "level " << level;
    EXPECT_TRUE(inner.writes.empty()) << "level " << level;
  }
}

// Archives compare files by checksum: the gzip header carries no time and
// no name, so one text always gives one file.
// The same text gives the same bytes, whatever the number of threads that
// deflate its blocks.
TEST(GzipSinkTest, SameTextGivesTheSameBytes) {
  for (const auto deflater : kDeflaters) {
    SCOPED_TRACE(DeflaterName(deflater));
    const std::string text = RinexLikeText(3 * GzipSink::kBlockSize + 12345);
    std::string files[3];
    TaskPool many(Cores());
    TaskPool three(3);
    TaskPool* const pools[] = {&many, nullptr, &three};
    for (std::size_t i = 0; i < 3; ++i) {
      MemorySink inner;
      GzipSink sink(inner, GzipSink::kDefaultLevel, pools[i], deflater);
      ASSERT_TRUE(sink.Write(text) && sink.Finish());
      files[i] = inner.taken;
    }
    EXPECT_TRUE(files[0] == files[1]);
    EXPECT_TRUE(files[0] == files[2]);
    EXPECT_TRUE(Gunzip(files[1]) == text);
    ASSERT_GE(files[0].size(), 10u);
    EXPECT_EQ(files[0][3], '\0') << "header flags: no name, no comment";
    EXPECT_EQ(files[0].substr(4, 4), std::string(4, '\0')) << "modification time 0";
  }
}

// A sink below that fails after N bytes: the write that met it, or the
// end, fails; so do all later writes, whatever the sink below would now
// take, and the error is the sink's.
TEST(GzipSinkTest, FailureOfTheSinkBelowFailsEveryLaterWriteAndTheEnd) {
  TaskPool pool(Cores());
  const std::string random = RandomBytes(2 << 20);
  const std::string rinex = RinexLikeText(4 << 20);
  std::size_t rinex_gzip_size = 0;
  {
    MemorySink inner;
    GzipSink sink(inner, GzipSink::kDefaultLevel, &pool);
    ASSERT_TRUE(sink.Write(rinex) && sink.Finish());
    rinex_gzip_size = inner.taken.size();
  }
  struct Row {
    const char* name;
    const std::string& text;
    std::size_t limit;
  };
  const Row rows[] = {
      {"full at once", random, 0},
      {"full after one byte", random, 1},
      {"full one byte before a buffer", random, GzipSink::kBufferSize - 1},
      {"full after one buffer", random, GzipSink::kBufferSize},
      {"full after three buffers and a bit", random, 3 * GzipSink::kBufferSize + 17},
      {"full one byte before the end of the stream", rinex, rinex_gzip_size - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MemorySink inner;
    inner.limit = row.limit;
    GzipSink sink(inner, GzipSink::kDefaultLevel, &pool);
    bool failed = !WriteInPieces(sink, row.text, 64 * 1024);
    const std::size_t writes_at_failure = inner.writes.size();
    if (failed) {
      EXPECT_EQ(inner.refused, 1);
      EXPECT_FALSE(sink.Write("x")) << "a small write after the failure";
      EXPECT_FALSE(sink.Write(random.substr(0, 3 * GzipSink::kBufferSize)))
          << "a large write after the failure";
      EXPECT_EQ(inner.writes.size(), writes_at_failure) << "wrote on after the failure";
    }
    EXPECT_FALSE(sink.Finish());
    EXPECT_EQ(inner.refused, 1);
    EXPECT_EQ(sink.error(), kNoSpace);
    EXPECT_FALSE(sink.Finish()) << "a second end";
  }
}

TEST(GzipSinkTest, WritesAfterTheEndFail) {
  TaskPool pool(Cores());
  MemorySink inner;
  GzipSink sink(inner, GzipSink::kDefaultLevel, &pool);
  ASSERT_TRUE(sink.Write("text") && sink.Finish());
  EXPECT_FALSE(sink.Write("after the end"));
  EXPECT_EQ(sink.error(), "the gzip stream is not open");
  EXPECT_FALSE(sink.Finish());
  EXPECT_EQ(Gunzip(inner.taken), "text");
}

// The gzip program itself checks and inflates a file written through the
// project's output file into a directory, under the name the commit gives.
TEST(GzipSinkTest, GzipTakesAFileWrittenToDisk) {
  TaskPool pool(Cores());
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gzip is not installed: the file cannot be checked by it";
  }
  const testing::WorkDir dir("gzip_sink");
  testing::WriteFile(dir / "capture.bin", "capture bytes");
  struct stat st;
  ASSERT_EQ(stat((dir / "capture.bin").c_str(), &st), 0);
  const std::string text = RinexLikeText(3 << 20);
  {
    OutputFile file(dir.string(), 022, IdentityOf(st), std::nullopt);
    ASSERT_EQ(file.Prepare(), OutputFile::Check::kUsable);
    ASSERT_TRUE(file.into_directory());
    ASSERT_TRUE(file.Open()) << file.error();
    GzipSink sink(file, GzipSink::kDefaultLevel, &pool);
    ASSERT_TRUE(WriteInPieces(sink, text, 64 * 1024)) << sink.error();
    ASSERT_TRUE(sink.Finish()) << sink.error();
    ASSERT_TRUE(file.Commit("algo090a.05o.gz")) << file.error();
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"algo090a.05o.gz", "capture.bin"}));
  const std::string gz = (dir / "algo090a.05o.gz").string();
  const std::string plain = (dir / "plain.rnx").string();
  EXPECT_EQ(std::system(("gzip -t '" + gz + "'").c_str()), 0) << "gzip -t refused the file";
  ASSERT_EQ(std::system(("gzip -dc '" + gz + "' > '" + plain + "'").c_str()), 0);
  EXPECT_TRUE(testing::ReadFile(plain) == text) << "zcat gives other text";
}

}  // namespace
}  // namespace kelvra
