// A conversion on several threads against the same conversion in one pass:
// the file, the console, the counts and the quality page must be the same.
#include "decode/parallel_scan.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"
#include "tests/support/program.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

using testing::Frame;
using testing::KeptMeasurement;
using testing::MeasurementFrame;
using testing::MemoryRunOptions;
using testing::RunInMemory;
using testing::RunOutput;

MemoryRunOptions Options(std::int32_t jobs, std::uint64_t piece, std::uint64_t lead = 4096,
                         std::uint64_t overlap = 4096) {
  MemoryRunOptions options;
  options.settings.week = 1316;
  options.settings.verbose = true;
  options.report = true;
  options.settings.jobs = jobs;
  options.settings.pieces = {static_cast<std::size_t>(jobs), piece, lead, overlap};
  return options;
}

void ExpectSameRun(const RunOutput& one, const RunOutput& many, const std::string& what) {
  EXPECT_EQ(many.status, one.status) << what;
  EXPECT_EQ(many.rinex, one.rinex) << what;
  EXPECT_EQ(many.file_left, one.file_left) << what;
  EXPECT_EQ(many.out, one.out) << what;
  EXPECT_EQ(many.err, one.err) << what;
  EXPECT_EQ(many.report, one.report) << what;
  // The counts show in the summary and the report; a run that failed on
  // the way (a read error) shows none, and may have read ahead differently.
  if (!one.report.empty()) {
    EXPECT_EQ(many.result.counters, one.result.counters) << what;
    EXPECT_EQ(many.result.fates.counts, one.result.fates.counts) << what;
  }
}

// A capture with every awkward thing a seam can fall on: stuffed DLEs,
// frames cut short, DLE ETX patterns inside payloads, junk, a short
// measurement frame, times stepping back and a repeated satellite.
std::string AwkwardCapture(std::uint64_t seed) {
  std::string capture = "\x10\x03";
  XorShift64 next(seed);
  double t = 345600;
  while (capture.size() < 20000) {
    switch (next() % 9) {
      case 0: t += 5; [[fallthrough]];
      case 1:
      case 2:
        capture += MeasurementFrame(KeptMeasurement(t, static_cast<int>(1 + next() % 14)));
        break;
      case 3: capture += Frame(0x33, std::string(next() % 60, '\x10')); break;
      case 4: capture += std::string("\x10\x38\x25\x01\x10\x03", 6); break;
      case 5: capture += Frame(0x34, std::string("\x10\x03\x10\x38\x25", 5)); break;
      case 6: capture += std::string(next() % 50, static_cast<char>(next())); break;
      case 7: capture += MeasurementFrame(KeptMeasurement(t - 5, 3)); break;
      default: capture += Frame(0x38, std::string(20, '\x10')); break;
    }
  }
  return capture;
}

TEST(ParallelScanTest, PiecesGiveTheSingleRunWhereverTheSeamsFall) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const std::string capture = AwkwardCapture(seed * 0x9E3779B97F4A7C15u);
    const RunOutput one = RunInMemory(capture, Options(1, 0));
    ASSERT_TRUE(one.status == 0 || one.status == 23843) << one.err;
    for (std::uint64_t piece = 100; piece < 2600; piece += 37) {
      const RunOutput many = RunInMemory(capture, Options(3, piece, piece % 3 * 300, 523));
      ExpectSameRun(one, many,
                    "seed " + std::to_string(seed) + ", pieces of " + std::to_string(piece));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(ParallelScanTest, SampleSessionsOverflowAndReadErrorsEndAsInOnePass) {
  const std::string sample = testing::SampleCapture();
  // Fourteen satellites at second 345630 of a session: the thirteenth
  // stops the run.
  const std::string crowded = testing::Session({345600 - 3, 30, 7, 8, 12}) +
                              testing::SessionSecond({345600 - 3, 0, 7, 14, 14}, 33) +
                              testing::SessionSecond({345600 - 3, 0, 7, 8, 12}, 40);
  // The same overflow with a minute more after it, and a read error ten
  // seconds into that minute: pieces read ahead meet the error before the
  // pass meets the overflow, which comes first in the capture.
  std::string crowded_longer = crowded;
  std::size_t ten_seconds_on = 0;
  for (std::int64_t second = 41; second < 100; ++second) {
    crowded_longer += testing::SessionSecond({345600 - 3, 0, 7, 8, 12}, second);
    if (second == 50) ten_seconds_on = crowded_longer.size();
  }
  const struct {
    const char* name;
    std::string capture;
    std::size_t read_error_after;
  } rows[] = {
      {"the sample", sample, SIZE_MAX},
      {"an overflow", crowded, SIZE_MAX},
      {"an overflow before a read error", crowded_longer, ten_seconds_on},
      {"a read error half way", sample, sample.size() / 2},
      {"three days across a week's end", testing::Session({604800 - 3600, 4000, 3, 8, 12}),
       SIZE_MAX},
  };
  for (const auto& row : rows) {
    MemoryRunOptions single = Options(1, 0);
    single.read_error_after = row.read_error_after;
    const RunOutput one = RunInMemory(row.capture, single);
    for (const std::int32_t jobs : {2, 5, 16}) {
      for (const std::uint64_t piece : {600, 4096, 65536}) {
        MemoryRunOptions options = Options(jobs, piece);
        options.read_error_after = row.read_error_after;
        ExpectSameRun(one, RunInMemory(row.capture, options),
                      std::string(row.name) + ", " + std::to_string(jobs) + " jobs, pieces of " +
                          std::to_string(piece));
      }
    }
  }
}

}  // namespace
}  // namespace kelvra
