// Runs with the broadcast ephemeris in memory: the header's position from
// the first five solutions, the same in every file, at every job count and
// from a stream; what a short stream, a given position and a broken file
// make of it; the week read ahead from a stream without losing a byte.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "run/exit_status.h"
#include "run/header_hold.h"
#include "run/navigation.h"
#include "solve/delay_models.h"
#include "tests/support/memory_run.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/program.h"

namespace kelvra {
namespace {

using testing::MemoryRunOptions;
using testing::RunOutput;

const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";

// Thursday 2010-07-01 12:00, ten minutes at 1 s, from brdc1820.10n.
struct OrbitRun {
  std::string nav;
  std::string capture;
  Ecef receiver;
};

std::optional<OrbitRun> OrbitRunOf(std::int64_t span) {
  std::string nav = testing::ReadFile(kData / "brdc1820.10n");
  const NavigationReading reading = ReadNavigationFile(nav);
  if (!reading.file) return std::nullopt;
  const EphemerisSet set(reading.file->ephemerides);
  const testing::OrbitPlan plan = testing::NoonPlan(span, 5);
  const std::string capture =
      testing::OrbitCapture(testing::OrbitEpochs(set, IonosphereOf(reading.file->klobuchar), plan));
  return OrbitRun{std::move(nav), capture, plan.receiver};
}

const std::optional<OrbitRun>& TenMinutes() {
  static const std::optional<OrbitRun> run = OrbitRunOf(600);
  return run;
}

MemoryRunOptions WithNav(const OrbitRun& run) {
  MemoryRunOptions options;
  options.settings.header.interval = 1;
  options.navigation = {{"brdc1820.10n", run.nav}};
  return options;
}

// The header's position lines of every file the run left.
std::vector<std::string> PositionLines(const RunOutput& output) {
  std::vector<std::string> lines;
  for (const auto& [name, text] : output.files) {
    for (const char* label : {"APPROX POSITION XYZ\r\n", "APPROX POSITION XYZ: "}) {
      const std::size_t at = text.find(label);
      EXPECT_NE(at, std::string::npos) << name;
      if (at == std::string::npos) continue;
      const std::size_t start = text.rfind('\n', at) + 1;
      lines.push_back(text.substr(start, text.find('\n', at) - start));
    }
  }
  return lines;
}

#define NEEDS_ORBIT() \
  if (!TenMinutes()) GTEST_SKIP() << "no brdc1820.10n in " << kData

TEST(NavigationRunTest, TheHeadersPositionIsTheSameInEveryFileAtEveryJobCountAndFromAStream) {
  NEEDS_ORBIT();
  const OrbitRun& orbit = *TenMinutes();
  const RunOutput one = testing::RunInMemory(orbit.capture, WithNav(orbit));
  ASSERT_EQ(one.status, kExitSuccess) << one.err;
  const std::vector<std::string> expected = PositionLines(one);
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[1].substr(0, 60),
            "APPROX POSITION XYZ: median of 5 C1 solutions" + std::string(15, ' '));
  Ecef header{};
  ASSERT_EQ(std::sscanf(expected[0].c_str(), "%lf %lf %lf", &header[0], &header[1], &header[2]), 3);
  // Five epochs with 3 m of code noise, each some 5 m off: their median
  // within a few metres of the truth (4.3 m with this seed).
  const double off = std::hypot(header[0] - orbit.receiver[0], header[1] - orbit.receiver[1],
                                header[2] - orbit.receiver[2]);
  std::printf("  the header's median of five solutions %.2f m from the truth\n", off);
  EXPECT_LT(off, 8.0);

  struct Case {
    const char* what;
    std::int32_t jobs;
    std::int32_t split;
    bool stream;
    std::size_t files;
  };
  for (const Case& c :
       {Case{"four jobs in pieces", 4, 0, false, 1},
        Case{"files of five minutes", 3, 300, false, 2}, Case{"a stream", 1, 0, true, 1},
        Case{"a stream in files of five minutes", 1, 300, true, 2}}) {
    SCOPED_TRACE(c.what);
    MemoryRunOptions options = WithNav(orbit);
    options.settings.jobs = c.jobs;
    options.settings.pieces = {static_cast<std::size_t>(c.jobs), 16 << 10, 4096, 4096};
    options.stream = c.stream;
    if (c.split > 0) {
      options.settings.output_name = ".";
      options.settings.name_by_convention = true;
      options.settings.split = c.split;
    }
    const RunOutput run = testing::RunInMemory(orbit.capture, options);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    ASSERT_EQ(run.files.size(), c.files);
    std::vector<std::string> each;
    for (std::size_t i = 0; i < c.files; ++i)
      each.insert(each.end(), expected.begin(), expected.end());
    EXPECT_EQ(PositionLines(run), each);
    // The epochs are those of the run of one file on one thread.
    if (c.split == 0) {
      EXPECT_EQ(testing::WithoutRunDate(run.rinex), testing::WithoutRunDate(one.rinex));
    }
  }
}

// The geometry is solved in batches on the run's threads: the reports and
// the epochs' lines are those of a run on one thread.
TEST(NavigationRunTest, TheReportsOfTheGeometryAreTheSameAtEveryJobCount) {
  NEEDS_ORBIT();
  const OrbitRun& orbit = *TenMinutes();
  MemoryRunOptions options = WithNav(orbit);
  options.settings.verbose = true;
  options.summary_json = true;
  options.epochs_json = true;
  options.report = true;
  options.settings.jobs = 1;
  const RunOutput one = testing::RunInMemory(orbit.capture, options);
  ASSERT_EQ(one.status, kExitSuccess) << one.err;
  // 600 epochs: more than one batch.
  EXPECT_EQ(std::count(one.epochs_json.begin(), one.epochs_json.end(), '\n'), 600);
  EXPECT_NE(one.err.find("Position: the median of the single-point solutions"), std::string::npos);
  for (const std::int32_t jobs : {2, 6}) {
    SCOPED_TRACE(jobs);
    options.settings.jobs = jobs;
    options.settings.pieces = {static_cast<std::size_t>(jobs), 16 << 10, 4096, 4096};
    const RunOutput run = testing::RunInMemory(orbit.capture, options);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(run.err, one.err);
    EXPECT_EQ(run.summary_json, one.summary_json);
    EXPECT_EQ(run.epochs_json, one.epochs_json);
    EXPECT_EQ(run.report, one.report);
  }
}

TEST(NavigationRunTest, AStreamThatEndsEarlyOrSolvesNothingSaysWhatItsHeaderHas) {
  NEEDS_ORBIT();
  const OrbitRun& orbit = *TenMinutes();
  MemoryRunOptions short_stream = WithNav(orbit);
  short_stream.stream = true;
  MemoryRunOptions unsolved = WithNav(orbit);
  unsolved.settings.elevation_mask = 90.0;
  struct Case {
    const char* what;
    std::string capture;
    MemoryRunOptions options;
    std::string comment;
  };
  for (const Case& c : {Case{"three epochs", OrbitRunOf(3)->capture, short_stream,
                             "APPROX POSITION XYZ: median of 3 C1 solutions"},
                        Case{"a mask at the zenith", orbit.capture, unsolved,
                             "APPROX POSITION XYZ: not computed, no epoch solved"}}) {
    SCOPED_TRACE(c.what);
    const RunOutput run = testing::RunInMemory(c.capture, c.options);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    const std::vector<std::string> lines = PositionLines(run);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, c.comment.size()), c.comment);
  }
  EXPECT_EQ(PositionLines(testing::RunInMemory(orbit.capture, unsolved))[0].substr(0, 42),
            "        0.0000        0.0000        0.0000");
}

TEST(NavigationRunTest, AGivenPositionWinsAndABrokenFileEndsTheRunBeforeAnything) {
  NEEDS_ORBIT();
  const OrbitRun& orbit = *TenMinutes();
  MemoryRunOptions given = WithNav(orbit);
  given.settings.position_given = true;
  given.settings.header.station.position = {1.0, 2.0, 3.0};
  const RunOutput run = testing::RunInMemory(orbit.capture, given);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_NE(run.rinex.find("        1.0000        2.0000        3.0000                  "
                           "APPROX POSITION XYZ\r\n"),
            std::string::npos);
  EXPECT_EQ(run.rinex.find("APPROX POSITION XYZ: "), std::string::npos);

  MemoryRunOptions broken = WithNav(orbit);
  broken.navigation.push_back({"empty.n", ""});
  const RunOutput refused = testing::RunInMemory(orbit.capture, broken);
  EXPECT_EQ(refused.status, kExitFailure);
  EXPECT_FALSE(refused.opened);
  EXPECT_EQ(refused.err.substr(0, 27), "kelvra: cannot read empty.n");
}

// The stream's bytes read to date the run are read again: the file is the
// one a run given the week writes, at any read size.
TEST(NavigationRunTest, TheBytesReadAheadOfAStreamAreConvertedAsAnyOthers) {
  NEEDS_ORBIT();
  const OrbitRun& orbit = *TenMinutes();
  MemoryRunOptions week = WithNav(orbit);
  week.settings.week = 1590;
  const RunOutput expected = testing::RunInMemory(orbit.capture, week);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
    SCOPED_TRACE(chunk);
    MemoryRunOptions options = WithNav(orbit);
    options.stream = true;
    options.read_chunk = chunk;
    const RunOutput run = testing::RunInMemory(orbit.capture, options);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(run.rinex, expected.rinex);
    EXPECT_EQ(run.result.counters, expected.result.counters);
  }
}

TEST(NavigationRunTest, TheWeekIsTheOneNearestTheEphemeridesWithinFourHours) {
  NEEDS_ORBIT();
  const NavigationReading reading = ReadNavigationFile(TenMinutes()->nav);
  ASSERT_TRUE(reading.file);
  const EphemerisSet set(reading.file->ephemerides);
  // Thursday's file: toes from Thursday 00:00 to 23:59:44 of week 1590.
  struct Case {
    double seconds;
    std::int32_t week;
    bool within;  // four hours
  };
  for (const Case& c :
       {Case{4 * 86400.0 + 3600.0, 1590, true}, Case{4 * 86400.0 - 3 * 3600.0, 1590, true},
        Case{5 * 86400.0 + 5 * 3600.0, 1590, false},
        // Sunday 00:00 is nearer the Thursday before it than the one after.
        Case{0.0, 1591, false}}) {
    SCOPED_TRACE(c.seconds);
    const std::optional<WeekMatch> match = WeekOfEphemerides(set, c.seconds);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->week, c.week);
    EXPECT_EQ(match->distance <= kWeekReach, c.within);
  }
  EXPECT_FALSE(WeekOfEphemerides(EphemerisSet(), 0.0));
  // Of an even count of solutions, the middle two's mean.
  EXPECT_EQ(MedianOf({{1, 5, 0}, {3, 1, 0}, {2, 2, 0}, {10, 3, 0}}), (Ecef{2.5, 2.5, 0}));
}

}  // namespace
}  // namespace kelvra
