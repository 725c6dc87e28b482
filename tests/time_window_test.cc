// The time window (--start, --end) as a filter of the whole run: the rules
// of time order, of the 12-entry epoch and of the week carry run as in the
// run without a window, and a window's files hold exactly the whole run's
// epochs in it, with the same dates and lines, in one pass, in pieces and
// split by period.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "decode/fate.h"
#include "tests/support/capture_writer.h"
#include "tests/support/epoch_filter.h"
#include "tests/support/memory_run.h"
#include "tests/support/rinex_invariants.h"
#include "tests/support/rinex_text.h"

namespace kelvra {
namespace {

using testing::BodyOf;
using testing::EpochsIn;
using testing::FourSatellitesAt;
using testing::HeaderOf;
using testing::KeptMeasurement;
using testing::MeasurementFrame;
using testing::MemoryRunOptions;
using testing::RunInMemory;
using testing::RunOutput;
using testing::SplitLines;
using testing::WithoutFirstObs;

constexpr std::int64_t kWeek1316 = std::int64_t{1316} * 604800;  // 2005-03-27 00:00
constexpr std::int64_t kDay = 86400;
constexpr std::uint8_t kMeasurementId = 0x38;

MemoryRunOptions WeekGiven() {
  MemoryRunOptions options;
  options.settings.week = 1316;
  return options;
}

// The epoch lines of a file, to their seconds (F11.7 to column 26).
std::vector<std::string> EpochLines(std::string_view rinex) {
  std::vector<std::string> epochs;
  for (const std::string& line : SplitLines(BodyOf(rinex))) {
    if (line.size() != 32) epochs.push_back(line.substr(0, 26));
  }
  return epochs;
}

// A frame of each satellite from `first_prn` to `last_prn` at `second` of
// the week.
std::string Satellites(double second, int first_prn, int last_prn) {
  std::string frames;
  for (int prn = first_prn; prn <= last_prn; ++prn) {
    frames += MeasurementFrame(KeptMeasurement(second, prn));
  }
  return frames;
}

// Six satellites at second 1000; one at 9000, an epoch that jumps ahead;
// seven more at 1000, which the whole run drops as out of time order; then
// three at 1005, which discard the jump. Kept apart, the fourteen at 1000
// would be thirteen satellites in one epoch.
std::string HeldJump() {
  return "\x10\x03" + Satellites(1000, 1, 6) + Satellites(9000, 1, 1) + Satellites(1000, 7, 13) +
         Satellites(1005, 1, 3);
}

// The bundled sample's start, then fourteen satellites at second 345630 of
// a session: the thirteenth stops the whole run with 23843.
std::string Crowded() {
  return testing::Session({345600 - 3, 30, 7, 8, 12}) +
         testing::SessionSecond({345600 - 3, 0, 7, 14, 14}, 33) +
         testing::SessionSecond({345600 - 3, 0, 7, 8, 12}, 40);
}

TEST(WindowFilterTest, AnEndBeforeTheWeekCarriedOnDatesTheLaterEpochsAsTheWholeRun) {
  // make_capture epochs c.bin 395460 395465 19920 19925 604810 604815: the
  // time of week wraps after 395465, and 604810 is then in week 1318.
  const std::string capture = FourSatellitesAt({395460, 395465, 19920, 19925, 604810, 604815});
  const RunOutput whole = RunInMemory(capture, WeekGiven());
  ASSERT_EQ(whole.status, 0);
  const std::vector<std::string> all = EpochLines(whole.rinex);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[4], " 05  4 10  0  0 10.0000000");
  EXPECT_EQ(all[5], " 05  4 10  0  0 15.0000000");

  MemoryRunOptions ending = WeekGiven();
  ending.settings.end = kWeek1316 + 7 * kDay + 5 * 3600;  // 2005-04-03T05:00
  const RunOutput early = RunInMemory(capture, ending);
  EXPECT_EQ(early.status, 0);
  EXPECT_EQ(EpochLines(early.rinex),
            (std::vector<std::string>{" 05  3 31 13 51  0.0000000", " 05  3 31 13 51  5.0000000"}));

  MemoryRunOptions starting = WeekGiven();
  starting.settings.start = kWeek1316 + 14 * kDay;  // 2005-04-10
  const RunOutput late = RunInMemory(capture, starting);
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(EpochLines(late.rinex),
            (std::vector<std::string>{" 05  4 10  0  0 10.0000000", " 05  4 10  0  0 15.0000000"}));
}

TEST(WindowFilterTest, EpochsTheWholeRunDropsAsOutOfTimeOrderAreNotTheWindows) {
  // make_capture epochs a.bin 1000 1005 1010 500 505 510, --end=2005-03-27T00:10.
  const std::string capture = FourSatellitesAt({1000, 1005, 1010, 500, 505, 510});
  const RunOutput whole = RunInMemory(capture, WeekGiven());
  ASSERT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "kelvra: 12 measurements out of time order dropped\n");
  MemoryRunOptions options = WeekGiven();
  options.settings.end = kWeek1316 + 600;
  const RunOutput run = RunInMemory(capture, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.file_left);
  EXPECT_EQ(run.err, "kelvra: no observations to write from garbin.bin\n");
  // The scan stops at the frame that closed the epoch at 1000 s, the first
  // of 1005 s: the epoch at 1000 s is outside, the one open at 1005 s too.
  EXPECT_EQ(run.out, "id= 38  count=       5\n");
  EXPECT_EQ(run.result.fates[Fate::kOutsideWindow], 5u);
  EXPECT_EQ(run.result.fates.Total(), 5u);
}

TEST(WindowFilterTest, AWindowOverEveryEpochOfARunThatEndsWellEndsWell) {
  const RunOutput whole = RunInMemory(HeldJump(), WeekGiven());
  ASSERT_EQ(whole.status, 0);
  EXPECT_EQ(EpochLines(whole.rinex),
            (std::vector<std::string>{" 05  3 27  0 16 40.0000000", " 05  3 27  0 16 45.0000000"}));
  MemoryRunOptions options = WeekGiven();
  options.settings.end = kWeek1316 + 3600;
  const RunOutput run = RunInMemory(HeldJump(), options);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(BodyOf(run.rinex), BodyOf(whole.rinex));
  EXPECT_EQ(run.err, whole.err);
}

// How a run is made: in one pass, in pieces, as a stream, split by period.
struct Mode {
  const char* name;
  std::int32_t jobs;
  std::uint64_t piece;  // bytes; 0 for the default
  bool stream;
  std::int32_t split;  // seconds of a period; 0 for one file
};

constexpr Mode kModes[] = {
    {"one pass", 1, 0, false, 0},
    {"the default jobs", 0, 0, false, 0},
    {"three jobs, pieces of 600 bytes", 3, 600, false, 0},
    {"five jobs, pieces of 4096 bytes", 5, 4096, false, 0},
    {"a stream", 1, 0, true, 0},
    {"split by the hour, one pass", 1, 0, false, 3600},
    {"split by 15 minutes, three jobs", 3, 600, false, 900},
};

MemoryRunOptions InMode(const Mode& mode) {
  MemoryRunOptions options = WeekGiven();
  options.settings.jobs = mode.jobs;
  if (mode.piece > 0) {
    options.settings.pieces = {static_cast<std::size_t>(mode.jobs), mode.piece, 300, 523};
  }
  options.stream = mode.stream;
  if (mode.split > 0) {
    options.settings.split = mode.split;
    options.settings.name_by_convention = true;
    options.settings.output_name = ".";
  }
  return options;
}

struct WindowCase {
  const char* name;
  std::string capture;
  std::optional<std::int64_t> start;  // seconds from the start of week 1316
  std::optional<std::int64_t> end;
};

std::vector<WindowCase> WindowCases() {
  const std::string carry = FourSatellitesAt({395460, 395465, 19920, 19925, 604810, 604815});
  const std::string back = FourSatellitesAt({1000, 1005, 1010, 500, 505, 510});
  // Twenty minutes at 1 Hz over the end of week 1316.
  const std::string week_end = testing::Session({604800 - 600, 1200, 3, 8, 12});
  constexpr std::int64_t kWeek = 604800;
  return {
      {"an end before the week carried on", carry, std::nullopt, 7 * kDay + 5 * 3600},
      {"a start after the week carried on twice", carry, 14 * kDay, std::nullopt},
      {"a window inside the carried week", carry, 7 * kDay, 7 * kDay + 6 * 3600},
      {"a window between the epochs", carry, 5 * kDay, 6 * kDay},
      {"an end before the records that go back", back, std::nullopt, 600},
      {"a start among the records that go back", back, 1005, std::nullopt},
      {"an end among the records that go back", back, std::nullopt, 1005},
      {"a window over a held jump", HeldJump(), std::nullopt, 3600},
      {"a start after a held jump's first epoch", HeldJump(), 1001, std::nullopt},
      {"five minutes either side of the week's end", week_end, kWeek - 300, kWeek + 300},
      {"a start after the week's end", week_end, kWeek + 10, std::nullopt},
      {"an end before the week's end", week_end, std::nullopt, kWeek - 100},
      {"an end before the thirteenth satellite's epoch", Crowded(), std::nullopt, 345610},
      {"an end just after the last epoch before it", Crowded(), std::nullopt, 345626},
      {"a start at the thirteenth satellite's epoch", Crowded(), 345630, std::nullopt},
      {"a window before the first epoch", Crowded(), 345000, 345100},
  };
}

// The windowed run against the whole run made the same way: the whole
// run's epochs in the window, with its dates and lines, and its end where
// the window had not yet passed.
void ExpectFiltered(const WindowCase& c, const Mode& mode, const RunOutput& whole,
                    const RunOutput& run) {
  const std::int64_t from = c.start ? kWeek1316 + *c.start : INT64_MIN;
  const std::int64_t to = c.end ? kWeek1316 + *c.end : INT64_MAX;
  // The whole run as one file: the bodies of its files in order.
  std::string whole_body;
  for (const auto& [name, text] : whole.files) whole_body += BodyOf(text);
  const std::string want = EpochsIn(whole_body, from, to);
  const bool stopped = whole.status == 23843 && !testing::AnyEpochFrom(whole_body, to);
  const int status = stopped ? 23843 : want.empty() ? 1 : 0;
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.file_left, !want.empty());
  const std::string whole_header =
      whole.files.empty() ? std::string() : WithoutFirstObs(HeaderOf(whole.files.front().second));
  std::string body;
  for (const auto& [name, text] : run.files) {
    EXPECT_EQ(WithoutFirstObs(HeaderOf(text)), whole_header) << name;
    EXPECT_TRUE(testing::CheckRinexInvariants(text).empty()) << name;
    body += BodyOf(text);
  }
  EXPECT_EQ(body, want);
  if (mode.split > 0) return;
  // Every measurement frame met has one fate; those written are the lines.
  EXPECT_EQ(run.result.fates.Total(), run.result.counters[kMeasurementId]);
  EXPECT_EQ(run.result.fates[Fate::kWritten], testing::ObservationLines(run.rinex));
}

TEST(WindowFilterTest, AWindowHoldsTheWholeRunsEpochsInItInEveryWayOfRunning) {
  for (const WindowCase& c : WindowCases()) {
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
      const RunOutput whole = RunInMemory(c.capture, InMode(mode));
      MemoryRunOptions options = InMode(mode);
      if (c.start) options.settings.start = kWeek1316 + *c.start;
      if (c.end) options.settings.end = kWeek1316 + *c.end;
      ExpectFiltered(c, mode, whole, RunInMemory(c.capture, options));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Once the window has passed, the run reads no further: what the capture
// holds after that point, a read error or a thirteenth satellite, does not
// change its end, in one pass or in pieces read ahead of it.
TEST(WindowFilterTest, WhatComesAfterTheWindowHasPassedDoesNotCount) {
  const std::string session = testing::Session(testing::kSamplePlan);
  // The session's first 70 seconds: the window that ends at 345660 has
  // passed at its 68th, where the epoch at 345665 opens; a read error just
  // after it strikes a piece read ahead.
  testing::SessionPlan first_seconds = testing::kSamplePlan;
  first_seconds.seconds = 70;
  const std::size_t after_stop = testing::Session(first_seconds).size();
  ASSERT_TRUE(session.starts_with(testing::Session(first_seconds)));
  const std::string crowded = Crowded();
  const struct {
    const char* name;
    std::string capture;
    std::size_t read_error_after;
    std::int64_t end;  // seconds from the start of week 1316
    int status;
  } rows[] = {
      {"a read error just after the window", session, after_stop, 345660, 0},
      {"a read error far after the window", session, session.size() * 3 / 4, 345660, 0},
      {"a read error before the window's end", session, session.size() / 4, 345840, 1},
      {"a thirteenth satellite after the window", crowded, SIZE_MAX, 345610, 0},
      {"a thirteenth satellite before the window's end", crowded, SIZE_MAX, 345700, 23843},
  };
  for (const auto& row : rows) {
    for (const Mode& mode : {kModes[0], kModes[2], kModes[3]}) {
      SCOPED_TRACE(std::string(row.name) + ", " + mode.name);
      MemoryRunOptions options = InMode(mode);
      options.read_error_after = row.read_error_after;
      options.settings.end = kWeek1316 + row.end;
      const RunOutput run = RunInMemory(row.capture, options);
      EXPECT_EQ(run.status, row.status) << run.err;
      if (row.status == 0) {
        EXPECT_EQ(run.err, "");
        const std::string_view body = BodyOf(run.rinex);
        EXPECT_FALSE(body.empty());
        EXPECT_EQ(EpochsIn(body, INT64_MIN, kWeek1316 + row.end), body);
      }
    }
  }
}

// The frames the summary and the page count are those read: up to the one
// that showed the window had passed, at every job count.
TEST(WindowFilterTest, TheCountsAreOfTheFramesReadUpToTheWindowsEnd) {
  const std::string session = testing::Session(testing::kSamplePlan);
  MemoryRunOptions whole = InMode(kModes[0]);
  whole.settings.verbose = true;
  const RunOutput all = RunInMemory(session, whole);
  std::optional<RunOutput> one;
  for (const Mode& mode : {kModes[0], kModes[2], kModes[3]}) {
    SCOPED_TRACE(mode.name);
    MemoryRunOptions options = InMode(mode);
    options.settings.verbose = true;
    options.report = true;
    options.settings.end = kWeek1316 + 345660;
    RunOutput run = RunInMemory(session, options);
    ASSERT_EQ(run.status, 0);
    EXPECT_LT(run.result.counters[kMeasurementId], all.result.counters[kMeasurementId]);
    EXPECT_EQ(run.result.fates.Total(), run.result.counters[kMeasurementId]);
    if (!one) {
      one = std::move(run);
      continue;
    }
    EXPECT_EQ(run.out, one->out);
    EXPECT_EQ(run.err, one->err);
    EXPECT_EQ(run.report, one->report);
    EXPECT_EQ(run.result.counters, one->result.counters);
    EXPECT_EQ(run.result.fates.counts, one->result.fates.counts);
  }
}

}  // namespace
}  // namespace kelvra
