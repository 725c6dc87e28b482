// The quality summary (-v) of whole runs in memory: captures of known
// content in; the fates and statistics of the run, and the lines the
// summary shows of them, out.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "decode/fate.h"
#include "report/quality.h"
#include "run/exit_status.h"
#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"
#include "tests/support/program.h"
#include "tests/support/quality_captures.h"

namespace kelvra {
namespace {

using testing::CutFrame;
using testing::EpochFrames;
using testing::Kept;
using testing::kThursday;
using testing::MeasurementFields;
using testing::MeasurementFrame;
using testing::RunOutput;

// The byte pair DLE ETX ends a frame. Placed ahead of a capture it gives the scan a frame boundary
// to start from, so the first frame counts as whole; placed after a cut frame it closes that frame
// early.
constexpr std::string_view kFrameStart = "\x10\x03";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default week 1316 begins on 2005-03-27, so kThursday, 345600 s or four days into it, is
// 2005-03-31 00:00:00, the date in the expected lines. Without verbose no summary would be asked
// for.
testing::MemoryRunOptions Verbose(std::int32_t week = 1316) {
  testing::MemoryRunOptions options;
  options.settings.week = week;
  options.settings.verbose = true;
  return options;
}

// One run with the summary on. The week changes the calendar date of a frame but not its seconds
// of the week, which is why a single row below can move the same epochs to 2079.
RunOutput Summarised(std::string_view capture, std::int32_t week = 1316) {
  return testing::RunInMemory(capture, Verbose(week));
}

// The summary's lines: the error stream from its heading on.
std::vector<std::string> SummaryLines(const RunOutput& run) {
  std::vector<std::string> lines;
  std::string_view text(run.err);
  // What a run prints ahead of the heading is skipped. With no heading the result is empty, so
  // tests that index the lines first assert how many there are.
  const std::size_t start = text.find("kelvra: quality of ");
  if (start == std::string_view::npos) return lines;
  text.remove_prefix(start);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // The newline is removed along with its line. "a\n\nb\n" therefore gives "a", "" and "b":
    // blank lines inside the summary are kept, but the final newline adds no empty line, and
    // back() is the last line of text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

::testing::AssertionResult HasLine(const std::vector<std::string>& lines, const std::string& line) {
  // The whole line must match, leading blanks included, so these checks also hold the columns in
  // place: a count shifted by one blank is not found.
  if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
    return ::testing::AssertionSuccess();
  }
  std::string shown;
  for (const std::string& l : lines) shown += l + "\n";
  return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << shown;
}

// Terminals and logs of 80 columns show every line whole.
void ExpectNarrowLines(const std::vector<std::string>& lines) {
  // The size is in bytes. A line of 79 leaves the last of 80 columns free.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
}

// Each 0x38 frame met must end in exactly one fate, frames cut short included. A frame counted
// twice, or left without a fate, makes the two numbers differ.
void ExpectFatesAddUpToTheMeasurementFrames(const RunOutput& run) {
  EXPECT_EQ(run.result.fates.Total(), run.result.counters[0x38]);
}

// The fields come in by value, so the caller's record stays as it was and one good record can
// serve many rows. The change is a plain function pointer: a lambda passed here must capture
// nothing.
MeasurementFields Changed(MeasurementFields m, void (*change)(MeasurementFields&)) {
  change(m);
  return m;
}

// Each row adds one frame to the same six good ones. The run must still succeed, count the frame
// under the row's fate and leave the other fates at zero.
TEST(QualitySummaryTest, EachDroppedRecordIsCountedUnderItsFate) {
  // Three epochs of PRNs 1 and 2 at 0, 5 and 10 s after kThursday, then the
  // frame tested: seven frames, of which six are written.
  const std::string epochs = std::string(kFrameStart) + EpochFrames(kThursday, {1, 2}) +
                             EpochFrames(kThursday + 5, {1, 2}) +
                             EpochFrames(kThursday + 10, {1, 2});
  // PRN 3 is not in the last epoch yet, so this record would be written as it stands; what a row
  // changes is then the sole cause of its fate.
  const MeasurementFields good = Kept(kThursday + 10, 3);
  struct Row {
    const char* name;
    std::string frame;
    Fate fate;
    std::int32_t week = 1316;
  };
  // Each frame is meant to fail one test, so its other values stay good. 1604805 s is the first
  // multiple of 5 s past 1604801, which keeps the row for a late time on the grid; 3.0e9 s is past
  // 2147483647, the largest signed 32-bit integer. The repeated satellite is PRN 1, already in the
  // epoch at 10 s, while PRN 3 at kThursday is new but comes after later epochs.
  const Row rows[] = {
      {"not valid", MeasurementFrame(Changed(good, [](auto& m) { m.valid = 0; })), Fate::kNotValid},
      {"satellite byte 32", MeasurementFrame(Changed(good, [](auto& m) { m.satellite = 32; })),
       Fate::kBadSatellite},
      {"time 0", MeasurementFrame(Kept(0.0, 3)), Fate::kBadTime},
      {"time beyond 1604801 s", MeasurementFrame(Kept(1604805.0, 3)), Fate::kBadTime},
      {"pseudorange of 1000 km",
       MeasurementFrame(Changed(good, [](auto& m) { m.pseudorange = 1.0e6; })),
       Fate::kBadPseudorange},
      {"pseudorange of 40000 km",
       MeasurementFrame(Changed(good, [](auto& m) { m.pseudorange = 4.0e7; })),
       Fate::kBadPseudorange},
      {"strength 0", MeasurementFrame(Kept(kThursday + 10, 3, 0)), Fate::kNoSignal},
      {"negative strength", MeasurementFrame(Kept(kThursday + 10, 3, -100)), Fate::kNoSignal},
      {"NaN pseudorange", MeasurementFrame(Changed(good, [](auto& m) { m.pseudorange = kNaN; })),
       Fate::kNotANumber},
      {"NaN receive time", MeasurementFrame(Kept(kNaN, 3)), Fate::kNotANumber},
      {"receive time beyond 32 bits", MeasurementFrame(Kept(3.0e9, 3)), Fate::kNotANumber},
      {"off the grid", MeasurementFrame(Kept(kThursday + 12, 3)), Fate::kOffGrid},
      {"satellite repeated", MeasurementFrame(Kept(kThursday + 10, 1)), Fate::kRepeated},
      {"back to an epoch written", MeasurementFrame(Kept(kThursday, 3)), Fate::kOutOfOrder},
      // Week 5216 begins on 2079-12-24: 2080 begins 691200 s into it.
      {"in 2080", MeasurementFrame(Kept(691200.0, 3)), Fate::kAfter2079, 5216},
      {"36-byte record", testing::Frame(0x38, testing::MeasurementRecord(good).substr(0, 36)),
       Fate::kTooShort},
      {"cut short by DLE ETX", CutFrame(good, 20) + std::string(kFrameStart), Fate::kCutShort},
      {"cut short by the end of the capture", CutFrame(good, 30), Fate::kCutShort},
  };
  for (const Row& row : rows) {
    const RunOutput run = Summarised(epochs + row.frame, row.week);
    EXPECT_EQ(run.status, kExitSuccess) << row.name << "\n" << run.err;
    // Six good frames and the one tested: a frame cut short or refused still counts as met.
    EXPECT_EQ(run.result.counters[0x38], 7u) << row.name;
    ExpectFatesAddUpToTheMeasurementFrames(run);
    // Going through every fate, not just the row's own, shows that no second fate was given to the
    // frame and that none of the six good ones was lost.
    for (std::size_t f = 0; f < kFateCount; ++f) {
      const auto fate = static_cast<Fate>(f);
      const std::uint64_t expected = fate == Fate::kWritten ? 6 : fate == row.fate ? 1 : 0;
      EXPECT_EQ(run.result.fates[fate], expected) << row.name << ": " << FateName(fate);
    }
    const std::vector<std::string> lines = SummaryLines(run);
    // Shares are of all the measurement frames: 1 / 7 is 14.29% and 6 / 7 is 85.71%.
    EXPECT_TRUE(HasLine(lines, "           1  14.29%  " + std::string(FateName(row.fate))))
        << row.name;
    EXPECT_TRUE(HasLine(lines, "           6  85.71%  written")) << row.name;
    EXPECT_TRUE(HasLine(lines, "           7 100.00%  total")) << row.name;
  }
}

// Records that share an off-grid time are each counted, whatever else is
// wrong with them: the time is tested first.
TEST(QualitySummaryTest, EveryRecordOfAnOffGridTimeIsCountedOffTheGrid) {
  const MeasurementFields off = Kept(kThursday + 12, 3);
  // Ten measurement frames: two at 10 s, five at 12 s (three good, one not valid, one of 36
  // bytes), one at 13 s and two at 15 s. The grid has a step of 5 s, so the times 12 and 13 lie
  // off it.
  const std::string capture = std::string(kFrameStart) + EpochFrames(kThursday + 10, {1, 2}) +
                              EpochFrames(kThursday + 12, {3, 4, 5}) +
                              MeasurementFrame(Changed(off, [](auto& m) { m.valid = 0; })) +
                              testing::Frame(0x38, testing::MeasurementRecord(off).substr(0, 36)) +
                              MeasurementFrame(Kept(kThursday + 13, 6)) +
                              EpochFrames(kThursday + 15, {1, 2});
  const RunOutput run = Summarised(capture, 1316);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  ExpectFatesAddUpToTheMeasurementFrames(run);
  // Three good records and the invalid one at 12 s, and the one at 13 s. The invalid record is not
  // counted under kNotValid because its time has already settled its fate.
  EXPECT_EQ(run.result.fates[Fate::kOffGrid], 5u);
  // The 36-byte record is made from the off-grid one too, but its length decides before its time
  // does.
  EXPECT_EQ(run.result.fates[Fate::kTooShort], 1u);
  // The two epochs on the grid on either side of the dropped records, with two satellites each,
  // are written in full.
  EXPECT_EQ(run.result.fates[Fate::kWritten], 4u);
}

TEST(QualitySummaryTest, GapsArcsAndDroppedRecordsAreCountedExactly) {
  const RunOutput run = Summarised(testing::GapsAndArcsCapture());
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  ASSERT_NE(run.result.stats, nullptr);
  // The counts listed below add up to 45 as well. Together with the check of the total, this
  // leaves no frame for a fate that is missing from the list.
  EXPECT_EQ(run.result.counters[0x38], 45u);
  ExpectFatesAddUpToTheMeasurementFrames(run);
  const std::pair<Fate, std::uint64_t> fates[] = {
      {Fate::kCutShort, 2},       {Fate::kTooShort, 1},     {Fate::kOffGrid, 2},
      {Fate::kNotValid, 1},       {Fate::kBadSatellite, 1}, {Fate::kBadTime, 1},
      {Fate::kBadPseudorange, 1}, {Fate::kNoSignal, 1},     {Fate::kNotANumber, 2},
      {Fate::kRepeated, 1},       {Fate::kOutOfOrder, 2},   {Fate::kAfter2079, 0},
      {Fate::kUnwritten, 0},      {Fate::kWritten, 30},
  };
  for (const auto& [fate, count] : fates) {
    EXPECT_EQ(run.result.fates[fate], count) << FateName(fate);
  }

  const QualityStats& stats = *run.result.stats;
  EXPECT_EQ(stats.epochs(), 12u);
  EXPECT_EQ(stats.first(), kThursday);
  EXPECT_EQ(stats.last(), kThursday + 205);
  // From 0 to 205 s in steps of 5 s there are 205 / 5 + 1 = 42 epochs, both ends included. The 12
  // written are 28.57% of them.
  EXPECT_EQ(stats.possible_epochs(), 42u);
  EXPECT_EQ(stats.gap_count(), 2u);
  // The size is asserted, not just expected, because the elements are indexed next. The list runs
  // from longest to shortest: the gap of 120 s comes first although it is the later of the two.
  ASSERT_EQ(stats.longest_gaps().size(), 2u);
  EXPECT_EQ(stats.longest_gaps()[0].before, kThursday + 80);
  EXPECT_EQ(stats.longest_gaps()[0].after, kThursday + 200);
  EXPECT_EQ(stats.longest_gaps()[1].before, kThursday + 20);
  EXPECT_EQ(stats.longest_gaps()[1].after, kThursday + 60);
  EXPECT_EQ(stats.fewest_satellites(), 2u);
  EXPECT_EQ(stats.most_satellites(), 3u);
  // 30 observations over 12 epochs. The quotient 2.5 is exact in binary, so comparing with == is
  // sound.
  EXPECT_EQ(stats.mean_satellites(), 2.5);
  struct Satellite {
    std::int32_t prn;
    double first, last;
    std::uint64_t observations, arcs;
    std::array<std::uint64_t, 5> digits;
  };
  // The first and last times are seconds after kThursday. The digit counts run from digit 5 to
  // digit 9. PRNs 3 and 7 are in all 12 epochs, and the two gaps split them into 3 arcs; PRN 12
  // misses one of the five epochs from 0 to 20 s, which gives it 4 observations in 2 arcs.
  const Satellite satellites[] = {
      {3, 0, 205, 12, 3, {0, 0, 0, 0, 12}},
      {7, 0, 205, 12, 3, {0, 0, 12, 0, 0}},
      {12, 0, 20, 4, 2, {1, 1, 1, 1, 0}},
      {20, 200, 205, 2, 1, {0, 0, 0, 0, 2}},
  };
  std::uint64_t seen = 0;
  // The comparison adds 0 or 1, so this counts the PRNs observed. It must equal the size of the
  // table, or a satellite missing from the table would go unnoticed.
  for (std::int32_t prn = 1; prn <= 32; ++prn) seen += stats.satellite(prn).observations > 0;
  EXPECT_EQ(seen, std::size(satellites));
  for (const Satellite& s : satellites) {
    const SatelliteQuality& q = stats.satellite(s.prn);
    EXPECT_EQ(q.first, kThursday + s.first) << "PRN " << s.prn;
    EXPECT_EQ(q.last, kThursday + s.last) << "PRN " << s.prn;
    EXPECT_EQ(q.observations, s.observations) << "PRN " << s.prn;
    EXPECT_EQ(q.arcs, s.arcs) << "PRN " << s.prn;
    EXPECT_EQ(q.digits, s.digits) << "PRN " << s.prn;
  }

  const std::vector<std::string> lines = SummaryLines(run);
  ExpectNarrowLines(lines);
  // A gap's row holds the last epoch before it, its length and the epochs missing: 120 s leaves
  // out 120 / 5 - 1 = 23 epochs, and 40 s leaves out 7.
  for (const char* line : {
           "           2   4.44%  cut short",
           "           2   4.44%  out of time order",
           "          30  66.67%  written",
           "          45 100.00%  total",
           "  2005-03-31 00:00:00  first epoch",
           "  2005-03-31 00:03:25  last epoch",
           "                   12  epochs written",
           "                   42  epochs the interval gives from first to last",
           "               28.57%  present, of the epochs the interval gives",
           "                    2  gaps longer than one interval",
           "                 2.50  satellites per epoch, mean",
           "  2005-03-31 00:01:20            120               23",
           "  2005-03-31 00:00:20             40                7",
           "G03 03-31 00:00:00 03-31 00:03:25      12    3     0     0     0     0    12",
           "G12 03-31 00:00:00 03-31 00:00:20       4    2     1     1     1     1     0",
           "G20 03-31 00:03:20 03-31 00:03:25       2    1     0     0     0     0     2",
       }) {
    EXPECT_TRUE(HasLine(lines, line));
  }
}

TEST(QualitySummaryTest, OnlyTheTwentyLongestGapsAreListed) {
  // Epochs of PRN 1 with gaps of 10, 15, ... 135 s: 26 gaps.
  std::string capture(kFrameStart);
  double t = kThursday;
  // From 10 to 135 in steps of 5 makes (135 - 10) / 5 + 1 = 26 gaps. Each is longer than the one
  // before, so the order of the list must be the reverse of the order in time.
  for (int gap = 10; gap <= 135; gap += 5) {
    capture += EpochFrames(t, {1});
    t += gap;
  }
  // A gap exists only between two epochs, so this last one is needed to close the gap of 135 s.
  capture += EpochFrames(t, {1});
  const RunOutput run = Summarised(capture);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const std::vector<std::string> lines = SummaryLines(run);
  EXPECT_TRUE(HasLine(lines, "                   26  gaps longer than one interval"));
  EXPECT_TRUE(HasLine(lines, "Gaps longer than one interval: the 20 longest, longest first"));
  // The column titles mark the start of the table: the gaps follow in rows 1 to 20 after them.
  const auto first = std::find(lines.begin(), lines.end(),
                               "  last epoch before          seconds   missing epochs");
  ASSERT_NE(first, lines.end());
  // The longest, 135 s, began after the gaps of 10 .. 130 s: 1750 s in;
  // the twentieth, 40 s, after those of 10 .. 35 s: 135 s in.
  EXPECT_EQ(*(first + 1), "  2005-03-31 00:29:10            135               26");
  EXPECT_EQ(*(first + 20), "  2005-03-31 00:02:15             40                7");
  // The blank line right after the twentieth row shows that no gap of 35 s is listed.
  EXPECT_TRUE((first + 21)->empty());
}

// The fourth line of the heading must agree with the exit status for each way a run can end.
TEST(QualitySummaryTest, TheHeadingSaysHowTheRunEnded) {
  const std::string two_epochs = testing::TwoEpochs();
  // A window that ends at the second epoch, in GPS seconds: where the
  // epoch after it closes that one, the scan stops before the thirteenth
  // satellite; where it is the capture's last, the whole capture was read.
  constexpr std::int64_t kAtSecond =
      std::int64_t{1316} * 604800 + static_cast<std::int64_t>(kThursday) + 5;
  struct Row {
    const char* name;
    std::string capture;
    bool stream;
    int status;
    const char* line;
    std::optional<std::int64_t> end = std::nullopt;
  };
  // The overflowing capture appears twice. Without an end it stops with kExitOverflow; with the
  // window closed at the second epoch the run is over before the thirteenth satellite and
  // succeeds. The frame of the row that keeps nothing is at 1 s, off the grid.
  const Row rows[] = {
      {"a capture file", two_epochs, false, kExitSuccess, "  the whole capture was converted"},
      {"a stream stopped", two_epochs, true, kExitSuccess,
       "  a stop signal ended the stream; what was read was converted"},
      {"thirteen satellites", testing::Overflowing(), false, kExitOverflow,
       "  stopped at a thirteenth satellite in one epoch"},
      {"nothing kept", std::string(kFrameStart) + MeasurementFrame(Kept(kThursday + 1, 1)), false,
       kExitFailure, "  nothing was kept, so no RINEX file was written"},
      {"a window that passed", testing::Overflowing(), false, kExitSuccess,
       "  the time window had passed; the capture was read no further", kAtSecond},
      {"a window that ends at the last epoch", two_epochs, false, kExitSuccess,
       "  the whole capture was converted", kAtSecond},
  };
  for (const Row& row : rows) {
    testing::MemoryRunOptions options = Verbose();
    options.settings.end = row.end;
    options.stream = row.stream;
    // The signal is set for a count of bytes equal to the capture's length, so both epochs come
    // before the stop.
    if (row.stream) options.signal_after = row.capture.size();
    const RunOutput run = testing::RunInMemory(row.capture, options);
    EXPECT_EQ(run.status, row.status) << row.name << "\n" << run.err;
    const std::vector<std::string> lines = SummaryLines(run);
    // The four lines compared next are read by index, which needs at least that many.
    ASSERT_GE(lines.size(), 4u) << row.name << "\n" << run.err;
    EXPECT_EQ(lines[0], "kelvra: quality of garbin.bin") << row.name;
    EXPECT_EQ(lines[1], "  RINEX file g12xl.rnx") << row.name;
    // The time of the run is a set one from the test support, earlier than the data of 2005, so
    // the expected text does not depend on the day the test is run.
    EXPECT_EQ(lines[2], "  GPS week 1316, run 2002-04-05 14:07:09 UTC") << row.name;
    EXPECT_EQ(lines[3], row.line) << row.name;
  }
}

TEST(QualitySummaryTest, NamesOnTheTerminalShowEveryByteOutsideAsciiAsHex) {
  testing::MemoryRunOptions options = Verbose();
  // Two bytes for one letter in UTF-8 are shown as two escapes, and the single byte in the next
  // name as one. In these literals a hex escape goes on for as long as hex digits follow; the full
  // stop and the blank end it here.
  options.settings.capture_name = "caf\xC3\xA9.bin";
  options.settings.output_name = "caf\xE9 & co.05o";
  const RunOutput run = testing::RunInMemory(testing::SampleCapture(), options);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const std::vector<std::string> lines = SummaryLines(run);
  ASSERT_GE(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0], "kelvra: quality of caf\\xC3\\xA9.bin");
  // Blanks and the ampersand are ASCII and stay as they are.
  EXPECT_EQ(lines[1], "  RINEX file caf\\xE9 & co.05o");
}

TEST(QualitySummaryTest, ARunThatKeptNothingShowsWhyInItsFates) {
  // Two valid records at 1 and 2 s, off the grid, and one on the grid that is not valid: three
  // frames with two different reasons, and none to write.
  const std::string capture =
      std::string(kFrameStart) + MeasurementFrame(Kept(kThursday + 1, 1)) +
      MeasurementFrame(Kept(kThursday + 2, 1)) +
      MeasurementFrame(Changed(Kept(kThursday, 1), [](auto& m) { m.valid = 0; }));
  const RunOutput run = Summarised(capture);
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_FALSE(run.file_left);
  // The statistics exist even when nothing was written; they just hold no epochs.
  ASSERT_NE(run.result.stats, nullptr);
  EXPECT_EQ(run.result.stats->epochs(), 0u);
  ExpectFatesAddUpToTheMeasurementFrames(run);
  const std::vector<std::string> lines = SummaryLines(run);
  ExpectNarrowLines(lines);
  EXPECT_TRUE(HasLine(lines, "           2  66.67%  off the decimation grid"));
  EXPECT_TRUE(HasLine(lines, "           1  33.33%  not valid"));
  EXPECT_TRUE(HasLine(lines, "           0   0.00%  written"));
  EXPECT_TRUE(HasLine(lines, "           3 100.00%  total"));
  ASSERT_FALSE(lines.empty());
  // With no epochs this sentence stands in place of the sections on epochs and is the last line of
  // the summary.
  EXPECT_EQ(lines.back(), "No epochs were written: the fates above say why nothing was kept.");
  EXPECT_FALSE(HasLine(lines, "Epochs"));
}

// With a total of zero a share would be 0 / 0. The summary must show 0.00% in each row, and in the
// total too, where other runs show 100.00%.
TEST(QualitySummaryTest, ACaptureWithoutMeasurementFramesShowsNoShares) {
  const RunOutput run = Summarised(std::string(kFrameStart) + testing::Frame(0x33, "abc"));
  EXPECT_EQ(run.status, kExitFailure);
  const std::vector<std::string> lines = SummaryLines(run);
  EXPECT_TRUE(HasLine(lines, "           0   0.00%  cut short"));
  EXPECT_TRUE(HasLine(lines, "           0   0.00%  total"));
}

TEST(QualitySummaryTest, AnOverflowShowsTheEpochsWrittenBeforeIt) {
  const RunOutput run = Summarised(testing::Overflowing() + EpochFrames(kThursday + 15, {1, 2}));
  EXPECT_EQ(run.status, kExitOverflow);
  // The scan stops at the thirteenth satellite: later frames are not met.
  EXPECT_EQ(run.result.counters[0x38], 17u);
  ExpectFatesAddUpToTheMeasurementFrames(run);
  // The whole epoch is left out, its first twelve satellites as well as the thirteenth: 13 / 17 is
  // 76.47%.
  EXPECT_EQ(run.result.fates[Fate::kUnwritten], 13u);
  EXPECT_EQ(run.result.fates[Fate::kWritten], 4u);
  const std::vector<std::string> lines = SummaryLines(run);
  EXPECT_TRUE(HasLine(lines, "          13  76.47%  in the overflowing epoch"));
  EXPECT_TRUE(HasLine(lines, "                    2  epochs written"));
  EXPECT_TRUE(HasLine(
      lines, "G01 03-31 00:00:00 03-31 00:00:05       2    1     0     0     2     0     0"));
}

// An overflow on a disk that is full when the file is committed: the file
// is gone, and the summary still tells what the capture held.
TEST(QualitySummaryTest, AnOverflowOntoAFullDiskStillShowsTheSummary) {
  testing::MemoryRunOptions options = Verbose();
  options.output_limit = 1000;  // within the header
  const RunOutput run = testing::RunInMemory(testing::Overflowing(), options);
  // The overflow keeps its own exit status even though writing the file failed as well.
  EXPECT_EQ(run.status, kExitOverflow);
  EXPECT_FALSE(run.file_left);
  EXPECT_NE(run.err.find("kelvra: cannot write g12xl.rnx: No space left on device\n"),
            std::string::npos);
  ASSERT_NE(run.result.stats, nullptr);
  EXPECT_TRUE(HasLine(SummaryLines(run), "          13  76.47%  in the overflowing epoch"));
}

TEST(QualitySummaryTest, TheBundledSampleShowsItsSixtyEpochs) {
  const std::string sample = testing::SampleCapture();
  // A sample that could not be read would otherwise show up below as a puzzling set of wrong
  // counts.
  ASSERT_GT(sample.size(), 100000u) << "examples/garbin.bin is missing";
  const RunOutput run = Summarised(sample);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(run.result.counters[0x38], 2957u);
  ExpectFatesAddUpToTheMeasurementFrames(run);
  // The three fates checked here add up to the whole: 2365 + 3 + 589 = 2957, so no frame had
  // another fate.
  EXPECT_EQ(run.result.fates[Fate::kOffGrid], 2365u);
  EXPECT_EQ(run.result.fates[Fate::kNotValid], 3u);
  EXPECT_EQ(run.result.fates[Fate::kWritten], 589u);
  const QualityStats& stats = *run.result.stats;
  EXPECT_EQ(stats.epochs(), 60u);
  // 295 / 5 + 1 = 60 epochs are possible and 60 were written, which is why there are no gaps and
  // the share present is 100.00%.
  EXPECT_EQ(stats.possible_epochs(), 60u);
  EXPECT_EQ(stats.gap_count(), 0u);
  EXPECT_EQ(stats.first(), kThursday);
  EXPECT_EQ(stats.last(), kThursday + 295);
  const std::vector<std::string> lines = SummaryLines(run);
  ExpectNarrowLines(lines);
  for (const char* line : {
           "kelvra: quality of garbin.bin",
           "        2365  79.98%  off the decimation grid",
           "         589  19.92%  written",
           "        2957 100.00%  total",
           "  2005-03-31 00:00:00  first epoch",
           "  2005-03-31 00:04:55  last epoch",
           "                   60  epochs written",
           "              100.00%  present, of the epochs the interval gives",
           "                    0  gaps longer than one interval",
       }) {
    EXPECT_TRUE(HasLine(lines, line));
  }
  // A row for each satellite seen, and none for gaps.
  const std::size_t rows =
      static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        // A satellite's row starts with G and the tens digit of its PRN, 0 to 3 for PRNs 1 to 32.
        // The second character keeps out other lines that start with G, such as a heading on gaps.
        return l.size() > 3 && l[0] == 'G' && l[1] >= '0' && l[1] <= '3';
      }));
  std::size_t seen = 0;
  for (std::int32_t prn = 1; prn <= 32; ++prn) seen += stats.satellite(prn).observations > 0;
  EXPECT_EQ(rows, seen);
  EXPECT_FALSE(HasLine(lines, "Gaps longer than one interval, longest first"));
}

}  // namespace
}  // namespace kelvra
