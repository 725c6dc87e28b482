// Whole conversions in memory: capture bytes built from values in, the RINEX
// text, console text and exit status of the run out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rinex/header.h"
#include "rinex/misc.h"
#include "run/kelvra.h"
#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"
#include "tests/support/rinex_invariants.h"
#include "tests/support/rinex_text.h"

namespace kelvra {
namespace {

using testing::Frame;
using testing::MeasurementFields;
using testing::MeasurementFrame;
using testing::MeasurementRecord;
using testing::RunInMemory;
using testing::RunOutput;

// The prompt ends without a newline, so the first summary line, or an error text on the same
// stream, follows it directly in the expected output.
constexpr std::string_view kPrompt = " GPS week = ";
constexpr std::string_view kFrameStart = "\x10\x03";  // the DLE ETX before a first frame
// The 60 spaces put the label in column 61, where RINEX header lines carry theirs.
const std::string kEndOfHeader = std::string(60, ' ') + "END OF HEADER";

using testing::SplitLines;

// Header lines 1 to 14 as RINHDR writes them on the memory run's clock.
std::vector<std::string> FixedHeader() {
  MISC misc;
  misc.week = 1160;
  std::string header;
  RINHDR(HeaderFacts{misc, testing::FixedTime()}, header);
  return SplitLines(header);
}

// What the run wrote after header line 14.
std::vector<std::string> AfterFixedHeader(const RunOutput& run) {
  const std::vector<std::string> lines = SplitLines(run.rinex);
  const std::vector<std::string> header = FixedHeader();
  // The length test has to come first: this form of std::equal reads header.size() lines from the
  // file without checking that they exist. A mismatch records a failure and returns an empty
  // vector, so callers that index the result assert its size before they do.
  if (lines.size() < header.size() || !std::equal(header.begin(), header.end(), lines.begin())) {
    ADD_FAILURE() << "the file does not begin with header lines 1 to 14:\n" << run.rinex;
    return {};
  }
  return {lines.begin() + static_cast<std::ptrdiff_t>(header.size()), lines.end()};
}

// A measurement the decoder keeps when on the 5-second grid.
MeasurementFields Kept(double receive_time, std::uint8_t prn, double pseudorange = 21000000.0) {
  // The receive time must be a multiple of 5 seconds for the record to reach the file; tests that
  // want it dropped pass another time or change a field afterwards.
  MeasurementFields m = testing::KeptMeasurement(receive_time, prn);
  m.pseudorange = pseudorange;
  return m;
}

std::string Capture(const std::vector<std::string>& frames) {
  // The leading DLE ETX is what lets the first frame be recognised: the same frame without it is
  // neither decoded nor counted, as the "no frame start" row below expects.
  std::string capture(kFrameStart);
  for (const std::string& f : frames) capture += f;
  return capture;
}

// The console input answers the week prompt, so second 0 of these captures is 2002-03-31 00:00:00.
RunOutput Convert(std::string_view capture) { return RunInMemory(capture, "1160\n"); }

// Week 1160: second 100 is 2002-03-31 00:01:40.
const std::string kFirstObsAt100 =
    "  2002    03    31    00    01   40.0000000     GPS         TIME OF FIRST OBS";

// The file after the fixed header when only satellite 1 at second 100 is
// written.
std::vector<std::string> OnlyTheEpochAt100() {
  return {kFirstObsAt100, kEndOfHeader, " 02  3 31  0  1 40.0000000  0  1G 1",
          "  21000000.000 7    100000.500 7"};
}

// Follows one record through the correction to the full second. The lateness of 1/1024 s times the
// speed of light is 292766.072 m, so 21000000 becomes 20707233.928. The L1 carrier turns
// 1538496.094 cycles in that time, so the phase goes from 100000.5 to -1438495.594.
TEST(ConversionTest, OneRecordTravelsToItsEpochAndObservationLine) {
  // 2^-10 s late: the pseudorange and phase are referred to second 345600.
  MeasurementFields m = Kept(345600.0009765625, 7);
  // A strength of 9000 shows as the digit 9 after both values, where the default record of the
  // other tests shows 7.
  m.strength = 9000;
  const RunOutput run = Convert(Capture({MeasurementFrame(m)}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kPrompt) + "id= 38  count=       1\n");
  const std::vector<std::string> lines = SplitLines(run.rinex);
  // The 16 header lines are the 14 fixed ones, TIME OF FIRST OBS and END OF HEADER; one epoch line
  // and one observation line follow.
  ASSERT_EQ(lines.size(), 16u + 2);
  EXPECT_EQ(lines[1],
            "kelvra   020203     your name here      20020405 14:07:09UTCPGM / RUN BY / DATE");
  EXPECT_EQ(lines[14],
            "  2002    04    04    00    00    0.0000000     GPS         TIME OF FIRST OBS");
  EXPECT_EQ(lines[15], kEndOfHeader);
  EXPECT_EQ(lines[16], " 02  4  4  0  0  0.0000000  0  1G 7");
  EXPECT_EQ(lines[17], "  20707233.928 9  -1438495.594 9");
}

// Two kinds of record are dropped here and they are told apart. A satellite repeated inside the
// open epoch goes without a message and its first values stay. A record for second 100 that comes
// after the epoch at 105 has opened is counted in the message on the error stream. The frame with
// id 33 between two records of second 100 does not split their epoch.
TEST(ConversionTest, EpochsIncreaseAndRepeatsKeepTheFirstRecord) {
  const RunOutput run = Convert(Capture({
      MeasurementFrame(Kept(100.0, 1, 21000001.0)), Frame(0x33, "position"),
      MeasurementFrame(Kept(100.0, 2, 21000002.0)),
      MeasurementFrame(Kept(100.0, 1, 29000000.0)),  // repeat: dropped
      MeasurementFrame(Kept(105.0, 3, 21000003.0)),
      MeasurementFrame(Kept(100.0, 4, 21000004.0)),  // back to an epoch written
  }));
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> want = {
      kFirstObsAt100,
      kEndOfHeader,
      " 02  3 31  0  1 40.0000000  0  2G 1G 2",
      "  21000001.000 7    100000.500 7",
      "  21000002.000 7    100000.500 7",
      " 02  3 31  0  1 45.0000000  0  1G 3",
      "  21000003.000 7    100000.500 7",
  };
  EXPECT_EQ(AfterFixedHeader(run), want);
  EXPECT_EQ(run.err, "kelvra: 1 measurement out of time order dropped\n");
  // All five measurement frames are counted, the two dropped ones included, since the summary
  // counts frames met and not records written.
  EXPECT_EQ(run.out, std::string(kPrompt) + "id= 33  count=       1\nid= 38  count=       5\n");
}

std::vector<std::string> TwelveSatelliteFrames(double time) {
  std::vector<std::string> frames;
  // Twelve satellites are the most one epoch holds here; the two-digit numbers 10, 11 and 32 also
  // exercise the full width of the satellite field.
  for (int prn : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 32}) {
    frames.push_back(MeasurementFrame(Kept(time, static_cast<std::uint8_t>(prn))));
  }
  return frames;
}

// A repeated satellite in a full epoch must not be taken for a thirteenth one. Week 1042 begins on
// 1999-12-26 and 518400 seconds are six days, so the epoch falls on 2000-01-01 and also shows the
// year written as 00.
TEST(ConversionTest, TwelveSatelliteEpochIsWrittenWhole) {
  std::vector<std::string> frames = TwelveSatelliteFrames(518400.0);
  frames.push_back(MeasurementFrame(Kept(518400.0, 11, 29000000.0)));  // repeat
  frames.push_back(MeasurementFrame(Kept(518405.0, 20)));
  const RunOutput run = RunInMemory(Capture(frames), "1042\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> body = AfterFixedHeader(run);
  // Two header lines, then an epoch line with its 12 observation lines, then the second epoch with
  // its single observation.
  ASSERT_EQ(body.size(), 2u + 13 + 2);
  EXPECT_EQ(body[2], " 00  1  1  0  0  0.0000000  0 12G 1G 2G 3G 4G 5G 6G 7G 8G 9G10G11G32");
  for (std::size_t i = 3; i < 15; ++i) {
    EXPECT_EQ(body[i], "  21000000.000 7    100000.500 7") << "observation line " << i - 2;
  }
  EXPECT_EQ(body[15], " 00  1  1  0  0  5.0000000  0  1G20");
}

// Overflow ends the run at once, unlike the dropped records above. The epoch at 105 is still being
// gathered when satellite 20 arrives, so nothing of it is written, while the epoch at 100 already
// stands in the file and stays there. No frame summary is printed, and the exit status is repeated
// as text on the error stream.
TEST(ConversionTest, ThirteenthSatelliteStopsTheRunKeepingEarlierLines) {
  std::vector<std::string> frames = {MeasurementFrame(Kept(100.0, 1))};
  for (const std::string& f : TwelveSatelliteFrames(105.0)) frames.push_back(f);
  frames.push_back(MeasurementFrame(Kept(105.0, 20)));
  frames.push_back(MeasurementFrame(Kept(110.0, 21)));  // never reached
  const RunOutput run = Convert(Capture(frames));
  EXPECT_EQ(run.status, 23843);
  EXPECT_EQ(run.out, std::string(kPrompt) + " rinex buffer overflow\n");
  EXPECT_EQ(run.err, "23843\n");
  EXPECT_EQ(AfterFixedHeader(run), OnlyTheEpochAt100());
}

// Each row ends the same way whatever the reason nothing was kept: status 1, one message and no
// file left. The summary still lists the frames that were met, which shows that counting does not
// depend on decoding.
TEST(ConversionTest, RunKeepingNoMeasurementFailsAndLeavesNoFile) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  MeasurementFields not_valid = Kept(100.0, 1);
  not_valid.valid = 0;
  MeasurementFields nan_range = Kept(100.0, 1, nan);
  MeasurementFields nan_time = Kept(nan, 1);
  MeasurementFields inf_time = Kept(inf, 1);
  // 3000000000 is above 2147483647, the largest signed 32-bit value, yet it is a multiple of 5, so
  // the grid test alone would not turn it away.
  MeasurementFields huge_time = Kept(3e9, 1);
  const std::string summary38 = "id= 38  count=       1\n";
  struct Row {
    const char* name;
    std::string capture;
    std::string summary;
  } rows[] = {
      {"empty capture", "", ""},
      {"no frame start", MeasurementFrame(Kept(100.0, 1)), ""},
      {"other ids only", Capture({Frame(0x33, "position")}), "id= 33  count=       1\n"},
      {"off the 5-second grid", Capture({MeasurementFrame(Kept(101.0, 1))}), summary38},
      {"second 0 of the week", Capture({MeasurementFrame(Kept(0.3, 1))}), summary38},
      {"not valid", Capture({MeasurementFrame(not_valid)}), summary38},
      {"pseudorange not a number", Capture({MeasurementFrame(nan_range)}), summary38},
      {"receive time not a number", Capture({MeasurementFrame(nan_time)}), summary38},
      {"receive time infinite", Capture({MeasurementFrame(inf_time)}), summary38},
      {"receive time beyond 32 bits", Capture({MeasurementFrame(huge_time)}), summary38},
      {"record of 36 bytes",
       Capture({Frame(0x38, MeasurementRecord(Kept(100.0, 1)).substr(0, 36))}), summary38},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RunOutput run = Convert(row.capture);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelvra: no observations to write from garbin.bin\n");
    EXPECT_EQ(run.out, std::string(kPrompt) + row.summary);
    EXPECT_FALSE(run.file_left);
  }
  // Nothing on the grid of a week-long interval either.
  testing::MemoryRunOptions weekly;
  weekly.console_input = "1160\n";
  // 604800 seconds are a whole week, and second 100 is not a multiple of that.
  weekly.settings.header.interval = 604800;
  const RunOutput run = RunInMemory(Capture({MeasurementFrame(Kept(100.0, 1))}), weekly);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.file_left);
}

TEST(ConversionTest, ShortMeasurementFrameIsNotDecodedFromEarlierBytes) {
  // The 36-byte frame lacks the satellite byte; read from what the first
  // frame left, it would open an epoch at second 105.
  const RunOutput run = Convert(Capture({
      MeasurementFrame(Kept(100.0, 1)),
      Frame(0x38, MeasurementRecord(Kept(105.0, 2)).substr(0, 36)),
  }));
  EXPECT_EQ(run.status, 0);
  // The short frame is counted although it is not decoded, so the count is 2 while the file holds
  // one epoch.
  EXPECT_EQ(run.out, std::string(kPrompt) + "id= 38  count=       2\n");
  EXPECT_EQ(AfterFixedHeader(run), OnlyTheEpochAt100());
}

// The capture stops on a DLE whose meaning depends on the byte that would follow it. The run must
// treat this as a plain end: the unfinished frame is counted, since its start was seen, but its
// record for second 105 does not reach the file.
TEST(ConversionTest, CaptureEndingAfterADleInAFrameIsANormalEnd) {
  const std::string record = MeasurementRecord(Kept(105.0, 2));
  const RunOutput run = Convert(Capture({MeasurementFrame(Kept(100.0, 1))}) + "\x10\x38\x25" +
                                record.substr(0, 10) + "\x10");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kPrompt) + "id= 38  count=       2\n");
  const std::vector<std::string> body = AfterFixedHeader(run);
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(body[2], " 02  3 31  0  1 40.0000000  0  1G 1");
}

// The frames with id FF come first in the capture but last in the summary, so the order is by id
// and not by arrival. The frame cut short by DLE ETX raises the count of id 38 to 3, while the
// epoch holds two satellites.
TEST(ConversionTest, SummaryCountsEveryFrameStartByIdInIdOrder) {
  std::vector<std::string> frames;
  for (int i = 0; i < 255; ++i) frames.push_back(Frame(0xFF, ""));
  frames.push_back(MeasurementFrame(Kept(100.0, 1)));
  frames.push_back(MeasurementFrame(Kept(100.0, 2)));
  // Cut short by DLE ETX in its payload: counted, not decoded.
  frames.push_back(std::string("\x10\x38\x25\x00\x04\x00\x10\x03", 8));
  frames.push_back(Frame(0x00, "ab"));
  const RunOutput run = Convert(Capture(frames));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string(kPrompt) +
                         "id= 00  count=       1\n"
                         "id= 38  count=       3\n"
                         "id= FF  count=     255\n");
  const std::vector<std::string> body = AfterFixedHeader(run);
  ASSERT_EQ(body.size(), 5u);
  EXPECT_EQ(body[2], " 02  3 31  0  1 40.0000000  0  2G 1G 2");
}

// Counts below 10^8 keep I8; larger ones, which a capture of some 6 GB
// reaches, are written whole instead of as asterisks.
TEST(ConversionTest, SummaryCountsTooWideForI8AreWrittenWhole) {
  // The braces set the counters to zero, and ids with a zero count get no line, so three lines
  // come out. 99999999 has eight digits and fills the field exactly; 100000000 is the first value
  // that needs a ninth.
  FrameCounters counters{};
  counters[0x0E] = 99999999;
  counters[0x33] = 100000000;
  counters[0x38] = UINT64_MAX;
  EXPECT_EQ(FrameSummary(counters),
            "id= 0E  count=99999999\n"
            "id= 33  count=100000000\n"
            "id= 38  count=18446744073709551615\n");
}

// Checks that `cut`, the file of a run on a prefix of a capture, is the file
// of the whole capture up to its last epoch, which holds the first k
// satellites of the whole capture's epoch.
void ExpectPrefixOfFullFile(const std::vector<std::string>& cut,
                            const std::vector<std::string>& full) {
  // The 14 fixed lines, TIME OF FIRST OBS and END OF HEADER. These must match in full, since a
  // file comes into being with its first epoch and that epoch's time is already in the header.
  const std::size_t kHeaderLines = 16;
  ASSERT_GT(cut.size(), kHeaderLines) << "a file is left only with an epoch";
  ASSERT_LE(cut.size(), full.size());
  for (std::size_t i = 0; i < kHeaderLines; ++i) {
    ASSERT_EQ(cut[i], full[i]) << "header line " << i + 1;
  }
  std::size_t i = kHeaderLines;
  while (i < cut.size()) {
    const std::string& epoch = cut[i];
    // An epoch line has 32 columns of time, flag and satellite count, then three columns for each
    // satellite, so 35 is the least with one satellite. The check also keeps the substr calls
    // below within the line.
    ASSERT_GE(epoch.size(), 35u) << "epoch line " << i + 1 << ": " << epoch;
    const std::size_t k = std::stoul(epoch.substr(29, 3));
    // Indexing full with i works because both files keep in step: epochs before the last one must
    // be equal, so they carry the same number of observation lines.
    const std::size_t n = std::stoul(full[i].substr(29, 3));
    ASSERT_TRUE(k >= 1 && k <= n) << "epoch line " << i + 1 << ": " << epoch;
    EXPECT_EQ(epoch.size(), 32 + 3 * k) << "epoch line " << i + 1;
    // Guards the loop over the observations, which would otherwise read past the end of cut when
    // an epoch line promises more satellites than follow.
    ASSERT_LE(i + 1 + k, cut.size()) << "epoch line " << i + 1 << " lacks observations";
    // The last epoch alone may hold fewer satellites than in the whole run, because the capture
    // could end between two of its records.
    const bool last = i + 1 + k == cut.size();
    if (!last) {
      EXPECT_EQ(epoch, full[i]) << "line " << i + 1;
    } else {
      // The count in columns 30 to 32 is left out, as it may differ. With "  2G 1G 2" in the whole
      // file and "  1G 1" in the cut one, k is 1 and "G 1" is compared with "G 1".
      EXPECT_EQ(epoch.substr(0, 29), full[i].substr(0, 29)) << "line " << i + 1;
      EXPECT_EQ(epoch.substr(32), full[i].substr(32, 3 * k)) << "line " << i + 1;
    }
    for (std::size_t j = i + 1; j <= i + k; ++j) {
      EXPECT_EQ(cut[j], full[j]) << "line " << j + 1;
    }
    i += 1 + k;
  }
}

TEST(ConversionTest, CaptureCutAtAnyByteEndsNormallyWithAWellFormedFile) {
  // The first 12 seconds of the bundled sample's session, across the
  // epochs 345600 and 345605.
  const std::string capture = testing::Session({345600 - 3, 12, 20020615, 8, 12});
  const RunOutput whole = Convert(capture);
  ASSERT_EQ(whole.status, 0);
  const std::vector<std::string> full = SplitLines(whole.rinex);
  std::size_t epochs = 0;
  // Observation lines with both values are 32 columns wide, while an epoch line has at least 35,
  // so a line of another length marks an epoch. The comparison adds 0 or 1.
  for (std::size_t i = 16; i < full.size(); ++i) epochs += full[i].size() != 32;
  ASSERT_EQ(epochs, 2u);

  // Runs a complete conversion for each prefix, from the empty capture to the whole one, so the
  // cut falls at every position inside frames, between the two bytes of a DLE pair and between
  // frames.
  for (std::size_t size = 0; size <= capture.size(); ++size) {
    SCOPED_TRACE("capture cut to " + std::to_string(size) + " bytes");
    const RunOutput run = Convert(std::string_view(capture).substr(0, size));
    if (run.status == 1) {
      // Cut before the first kept measurement: no file at all.
      ASSERT_EQ(run.err, "kelvra: no observations to write from garbin.bin\n");
      ASSERT_FALSE(run.file_left);
      continue;
    }
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.err, "");
    ASSERT_EQ(run.out.substr(0, kPrompt.size()), kPrompt);
    // A summary line takes 23 bytes with its newline, so a remainder of 0 means that the console
    // text holds whole lines.
    ASSERT_EQ((run.out.size() - kPrompt.size()) % 23, 0u) << run.out;  // 22 columns and \n
    const std::vector<std::string> cut = SplitLines(run.rinex);
    ExpectPrefixOfFullFile(cut, full);
    // A fatal assertion inside ExpectPrefixOfFullFile returns from that helper alone, not from
    // this test. Without this check the loop would go on and report much the same failure for the
    // longer prefixes.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(ConversionTest, FullOutputIsAFailureNamingTheFile) {
  const std::string capture =
      Capture({MeasurementFrame(Kept(100.0, 1)), MeasurementFrame(Kept(105.0, 2))});
  const RunOutput whole = Convert(capture);
  ASSERT_EQ(whole.status, 0);
  // The limits cover no room at all, a stop inside the header and a stop one byte before the end.
  // The last one shows that a failure on the final byte is noticed too and does not pass for
  // success.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, whole.rinex.size() - 1}) {
    SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
    testing::MemoryRunOptions options;
    options.console_input = "1160\n";
    options.output_limit = limit;
    const RunOutput run = RunInMemory(capture, options);
    EXPECT_EQ(run.status, 1);
    // The summary is not printed after a failed write; the prompt is all that reached the output.
    EXPECT_EQ(run.out, kPrompt);
    EXPECT_EQ(run.err, "kelvra: cannot write g12xl.rnx: No space left on device\n");
    EXPECT_FALSE(run.file_left);
  }
  testing::MemoryRunOptions exact;
  exact.console_input = "1160\n";
  // Exactly enough room must succeed, which pins the boundary from the other side.
  exact.output_limit = whole.rinex.size();
  const RunOutput run = RunInMemory(capture, exact);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.rinex, whole.rinex);
}

// The number of prompts tells rejected lines from blank ones: a rejected answer brings a new
// prompt and a blank line does not. "0\n-3\n" therefore gives three prompts, the first and one
// after each answer, while blank lines leave it at one.
TEST(ConversionTest, ConsoleInputEndingBeforeAWeekWritesNothing) {
  struct Row {
    const char* name;
    const char* input;
    int prompts;
  } rows[] = {
      {"no input", "", 1},
      {"blank lines only", "\n   \n", 1},
      {"rejected answer", "abc\n", 2},
      {"weeks below 1", "0\n-3\n", 3},
  };
  const std::string capture = Capture({MeasurementFrame(Kept(100.0, 1))});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RunOutput run = RunInMemory(capture, row.input);
    EXPECT_EQ(run.status, 1);
    std::string prompts;
    for (int i = 0; i < row.prompts; ++i) prompts += kPrompt;
    EXPECT_EQ(run.out, prompts);
    EXPECT_EQ(run.err, "kelvra: end of input while reading the GPS week\n");
    EXPECT_FALSE(run.opened);
  }
}

// An accepted answer may have a sign and further text after a comma, so "+1160, 7" gives week
// 1160. Trailing letters or a leading word make the line unusable, and 2147483648 is one more than
// a signed 32-bit integer holds.
TEST(ConversionTest, PromptIsRepeatedForEachRejectedAnswerLine) {
  // Six rejected lines and two blank ones before the accepted week.
  const std::string input = "abc 1160\n0\n\n   \n1150x\n,\n/\n2147483648\n+1160, 7\n";
  const RunOutput run = RunInMemory(Capture({MeasurementFrame(Kept(100.0, 1))}), input);
  EXPECT_EQ(run.status, 0);
  std::string want;
  // One prompt at the start and one after each of the six rejected lines.
  for (int i = 0; i < 7; ++i) want += kPrompt;
  want += "id= 38  count=       1\n";
  EXPECT_EQ(run.out, want);
  const std::vector<std::string> body = AfterFixedHeader(run);
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(body[0], kFirstObsAt100);  // week 1160 was taken
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

// The bundled sample's session, five minutes at 1 Hz: 60 epochs at the
// default interval.
const std::string& SessionCapture() {
  // The static local is built on the first call and then shared, so the tests do not generate the
  // session again.
  static const std::string capture = testing::Session(testing::kSamplePlan);
  return capture;
}

testing::MemoryRunOptions WeekGiven() {
  testing::MemoryRunOptions options;
  // A week in the settings means that no prompt is printed, which is why tests built on these
  // options can expect an empty run.out.
  options.settings.week = 1316;
  return options;
}

// For a capture that is a file, an interrupted run counts as incomplete: no message, no summary
// and no file, even though half of the capture had been read. The status follows the shell
// convention of 128 plus the signal number, here 2 for SIGINT.
TEST(RunEndTest, StopSignalAbandonsARunOnAFileAndLeavesNothing) {
  testing::MemoryRunOptions options = WeekGiven();
  options.signal_after = SessionCapture().size() / 2;
  const RunOutput run = RunInMemory(SessionCapture(), options);
  EXPECT_EQ(run.status, 128 + 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(run.file_left);
}

// Stopping a live stream is the normal way to end it, so the outcome is the opposite of the run on
// a file: status 0 and a complete file. The reference is a run on a capture that holds just the
// bytes before the signal, read as a file, so both ways of reading must give the same text.
TEST(RunEndTest, StopSignalEndsAStreamCaptureAsItsEndWould) {
  const RunOutput whole = RunInMemory(SessionCapture(), WeekGiven());
  ASSERT_EQ(whole.status, 0);
  for (const std::size_t at : {std::size_t{5000}, SessionCapture().size() / 2}) {
    SCOPED_TRACE("signal after " + std::to_string(at) + " bytes");
    testing::MemoryRunOptions options = WeekGiven();
    options.stream = true;
    options.signal_after = at;
    const RunOutput stopped = RunInMemory(SessionCapture(), options);
    const RunOutput cut = RunInMemory(SessionCapture().substr(0, at), WeekGiven());
    EXPECT_EQ(stopped.status, 0);
    EXPECT_TRUE(stopped.file_left);
    EXPECT_EQ(stopped.rinex, cut.rinex);
    EXPECT_EQ(stopped.out, cut.out);
    // Proves that the signal really cut the run short; if it were ignored, the file would be as
    // long as the whole one.
    EXPECT_LT(stopped.rinex.size(), whole.rinex.size());
  }
}

// A stream is read through the run's reader that writes out the epochs
// before each read: its read error must reach the end of the run as a
// file's does.
TEST(RunEndTest, ReadErrorAndFullOutputLeaveNoFile) {
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "a stream" : "a file");
    testing::MemoryRunOptions unreadable = WeekGiven();
    unreadable.stream = stream;
    // The error comes long after the first epochs, since 5000 bytes of this capture are already
    // enough for a file in the test above. What was converted before the error must be discarded
    // as well.
    unreadable.read_error_after = 50000;
    const RunOutput run = RunInMemory(SessionCapture(), unreadable);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kelvra: cannot read garbin.bin: Input/output error\n");
    EXPECT_FALSE(run.file_left);
  }

  testing::MemoryRunOptions full = WeekGiven();
  full.output_limit = 10000;
  RunOutput run = RunInMemory(SessionCapture(), full);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelvra: cannot write g12xl.rnx: No space left on device\n");
  // The output takes bytes up to the very limit before it fails, so the run had a partly written
  // file to remove.
  EXPECT_EQ(run.written, 10000u);
  EXPECT_FALSE(run.file_left);
}

TEST(RunEndTest, NamesInMessagesCannotDriveTheTerminal) {
  testing::MemoryRunOptions options = WeekGiven();
  // Shown raw, the name would clear the screen and then start a new line that reads like a message
  // of the program. The empty capture is there to bring up an error that contains the name.
  options.settings.capture_name = "a\x1B[2J\nkelvra: ok";
  const RunOutput run = RunInMemory("", options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelvra: no observations to write from a\\x1B[2J\\x0Akelvra: ok\n");
}

// The first line has the value 1316 but is four characters longer than kMaxConsoleLine. It must be
// rejected whole: the second prompt shows that neither its zeros nor its last digits were taken as
// the answer.
TEST(RunEndTest, OverlongAnswerLineIsNotAWeek) {
  const RunOutput run =
      RunInMemory(testing::SmallCapture(), std::string(kMaxConsoleLine, '0') + "1316\n1316\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 2 * kPrompt.size()), std::string(kPrompt) + std::string(kPrompt));
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

TEST(LongCaptureTest, ThreeWeeksOfCaptureGiveStrictlyIncreasingEpochs) {
  // Ten seconds every six hours for three weeks, from Saturday 20:00 of
  // week 1316: the time of week wraps three times.
  const testing::SessionPlan plan = {590400, 0, 20050402, 6, 10};
  // The DLE ETX before the first frame is put here by hand, as the capture is joined from single
  // seconds.
  std::string capture = "\x10\x03";
  constexpr std::int64_t kEvery = 6 * 3600;
  // Three weeks of seven days with four blocks a day make 84 blocks.
  constexpr std::int64_t kBlocks = 3 * 7 * 4;
  for (std::int64_t block = 0; block < kBlocks; ++block) {
    for (std::int64_t s = 0; s < 10; ++s)
      capture += testing::SessionSecond(plan, block * kEvery + s);
  }
  testing::MemoryRunOptions options;
  options.settings.week = 1316;
  const RunOutput run = RunInMemory(capture, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The call to front() is reached only when the check fails, because googletest evaluates the
  // streamed message in its failure branch. An empty list is therefore not indexed.
  EXPECT_TRUE(testing::CheckRinexInvariants(run.rinex).empty())
      << testing::CheckRinexInvariants(run.rinex).front();
  std::vector<std::string> epochs;
  const std::vector<std::string> lines = SplitLines(run.rinex);
  for (std::size_t i = 16; i < lines.size(); ++i) {
    // The first 26 columns of an epoch line hold its date and time, without flag, count and
    // satellites.
    if (lines[i].size() != 32) epochs.push_back(lines[i].substr(0, 26));
  }
  // A block covers seconds 0 to 9 after a full hour, so it meets the 5-second grid twice: 2 times
  // 84 gives 168 epochs.
  ASSERT_EQ(epochs.size(), static_cast<std::size_t>(2 * kBlocks));
  EXPECT_EQ(epochs.front(), " 05  4  2 20  0  0.0000000");
  // 83 blocks of six hours later: 2005-04-23 14:00:05.
  EXPECT_EQ(epochs.back(), " 05  4 23 14  0  5.0000000");
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

using testing::RunOutput;

// Window limits are whole seconds counted from the start of GPS week 0, not seconds of the week:
// 1316 times 604800 is 795916800.
constexpr std::int64_t kWeek1316 = std::int64_t{1316} * 604800;
constexpr std::int64_t kSampleStart = kWeek1316 + 345600;  // 2005-03-31 00:00:00

// The lines after END OF HEADER.
std::vector<std::string> Body(const std::string& rinex) {
  const std::vector<std::string> lines = testing::SplitLines(rinex);
  const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with("END OF HEADER");
  });
  // A text without END OF HEADER gives an empty body. Stepping one past the iterator is valid only
  // when the line was found.
  return end == lines.end() ? std::vector<std::string>{}
                            : std::vector<std::string>(end + 1, lines.end());
}

// The body lines from the epoch line that begins with `from` up to the one
// that begins with `until`, that one excluded.
std::vector<std::string> Between(const std::vector<std::string>& body, std::string_view from,
                                 std::string_view until) {
  const auto begins = [](std::string_view prefix) {
    return [prefix](const std::string& line) { return line.starts_with(prefix); };
  };
  const auto first = std::find_if(body.begin(), body.end(), begins(from));
  // The search starts at first, so the result is always a valid range. If no line begins with
  // `from`, both iterators are the end and the result is empty; if none begins with `until`, the
  // range runs to the end of the body.
  const auto last = std::find_if(first, body.end(), begins(until));
  return {first, last};
}

// The window takes in its start and leaves out its end. From second 60 to second 150 of the sample
// it keeps the epochs 00:01:00 to 00:02:25, 18 of them at the 5-second interval, and the result
// must not depend on the number of jobs.
TEST(TimeWindowTest, KeepsTheUnwindowedFilesEpochsInsideItAtEveryJobCount) {
  const RunOutput whole = RunInMemory(SessionCapture(), WeekGiven());
  const std::vector<std::string> want =
      Between(Body(whole.rinex), " 05  3 31  0  1  0.0000000", " 05  3 31  0  2 30.0000000");
  // Two empty lists would compare equal below, so the expected part has to be shown to exist
  // first.
  ASSERT_FALSE(want.empty());
  for (const std::int32_t jobs : {1, 3}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    testing::MemoryRunOptions options = WeekGiven();
    options.settings.start = kSampleStart + 60;
    options.settings.end = kSampleStart + 150;
    options.settings.jobs = jobs;
    options.settings.pieces = {static_cast<std::size_t>(jobs), 4096, 4096, 4096};
    const RunOutput run = RunInMemory(SessionCapture(), options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Body(run.rinex), want);
    EXPECT_NE(run.rinex.find("  2005    03    31    00    01    0.0000000     GPS         TIME OF "
                             "FIRST OBS"),
              std::string::npos);
    // Every measurement frame met has one fate: the window's own for those
    // the whole run writes outside it. The scan stops where the window has
    // passed, so it meets fewer frames than the whole run.
    EXPECT_EQ(run.result.fates.Total(), run.result.counters[0x38]);
    EXPECT_LT(run.result.counters[0x38], whole.result.counters[0x38]);
    // The written fate counts observations, not epochs, so it must agree with the observation
    // lines in the file.
    EXPECT_EQ(run.result.fates[Fate::kWritten], testing::ObservationLines(run.rinex));
    EXPECT_GT(run.result.fates[Fate::kOutsideWindow], 0u);
  }
}

TEST(TimeWindowTest, AWindowThatKeepsNothingIsARunWithoutObservations) {
  // Both windows touch the session without overlapping it. The sample covers seconds 0 to 299, so
  // a start at 300 is just too late, and an end at second 0 excludes that second itself. The empty
  // optional leaves the other side open.
  for (const auto& [start, end] :
       {std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>{kSampleStart + 300,
                                                                            std::nullopt},
        {std::nullopt, kSampleStart}}) {
    testing::MemoryRunOptions options = WeekGiven();
    options.settings.start = start;
    options.settings.end = end;
    const RunOutput run = RunInMemory(SessionCapture(), options);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.file_left);
    EXPECT_EQ(run.result.fates[Fate::kWritten], 0u);
    EXPECT_GT(run.result.fates[Fate::kOutsideWindow], 0u);
  }
}

// The week given is the capture's first; a window that opens in the next
// week is found across the rollover of the receive time.
TEST(TimeWindowTest, OpensInTheWeekAfterTheCapturesFirst) {
  // The session runs from 30 seconds before the end of week 1316 to 30 seconds into week 1317.
  const std::string capture = testing::Session({604800 - 30, 60, 7, 6, 8});
  testing::MemoryRunOptions options = WeekGiven();
  options.settings.start = kWeek1316 + 604800 + 10;
  const RunOutput run = RunInMemory(capture, options);
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> body = Body(run.rinex);
  ASSERT_FALSE(body.empty());
  EXPECT_TRUE(body.front().starts_with(" 05  4  3  0  0 10.0000000")) << body.front();
  // No body line begins with "never", so the expected part runs from the window's start to the end
  // of the unwindowed file.
  EXPECT_EQ(body, Between(Body(RunInMemory(capture, WeekGiven()).rinex),
                          " 05  4  3  0  0 10.0000000", "never"));
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

// The lines up to END OF HEADER, that one included.
std::vector<std::string> Header(const std::string& rinex) {
  const std::vector<std::string> lines = testing::SplitLines(rinex);
  const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with("END OF HEADER");
  });
  // Unlike Body, which returns nothing then, this returns all lines when END OF HEADER is not
  // found, so a comparison of sizes exposes such a file.
  return end == lines.end() ? lines : std::vector<std::string>(lines.begin(), end + 1);
}

// An hour at 1 Hz from Wednesday 23:52:30 (2005-03-30, day 089), over
// midnight into Thursday.
const std::string& HourOverMidnight() {
  // Second 345600 is the start of Thursday and 450 seconds are seven and a half minutes, which
  // gives 23:52:30.
  static const std::string capture = testing::Session({345600 - 450, 3600, 11, 6, 9});
  return capture;
}

testing::MemoryRunOptions SplitInto(std::int32_t period, std::int32_t jobs) {
  testing::MemoryRunOptions options = WeekGiven();
  options.settings.header.interval = 30;
  // With names made by convention the output name is a directory, and the files of the periods are
  // created inside it.
  options.settings.output_name = ".";
  options.settings.name_by_convention = true;
  options.settings.split = period;
  options.settings.jobs = jobs;
  options.settings.pieces = {static_cast<std::size_t>(jobs), 64 << 10, 4096, 4096};
  return options;
}

// Periods follow the clock and not the start of the capture. With 900 seconds the hour touches
// five quarters: the rest of the one before midnight, three full ones and the start of the one at
// 00:45. Joined in order, their bodies must equal the unsplit body, so no epoch is lost or doubled
// at a boundary.
TEST(SplitTest, EachPeriodIsAFileOfItsOwnAndTogetherTheyAreTheUnsplitFile) {
  testing::MemoryRunOptions unsplit = WeekGiven();
  unsplit.settings.header.interval = 30;
  const RunOutput whole = RunInMemory(HourOverMidnight(), unsplit);
  ASSERT_EQ(whole.status, 0);
  // The names hold the day of the year, a letter for the hour and the minute of the first epoch.
  // "089x52" is day 89, hour 23 and minute 52, and "090a00" is the first file after midnight.
  const std::vector<std::string> names = {"xxxx089x52.05o", "xxxx090a00.05o", "xxxx090a15.05o",
                                          "xxxx090a30.05o", "xxxx090a45.05o"};
  std::vector<std::pair<std::string, std::string>> one_job;
  for (const std::int32_t jobs : {1, 3}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    const RunOutput run = RunInMemory(HourOverMidnight(), SplitInto(900, jobs));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> got_names;
    std::vector<std::string> bodies;
    for (const auto& [name, text] : run.files) {
      got_names.push_back(name);
      const std::vector<std::string> body = Body(text);
      bodies.insert(bodies.end(), body.begin(), body.end());
      // A whole header each, the unsplit file's but for its first epoch.
      const std::vector<std::string> header = Header(text);
      const std::vector<std::string> whole_header = Header(whole.rinex);
      ASSERT_EQ(header.size(), whole_header.size()) << name;
      // TIME OF FIRST OBS is skipped because a file states its own first epoch there; the other
      // lines must be the same in all files.
      for (std::size_t i = 0; i < header.size(); ++i) {
        if (!header[i].ends_with("TIME OF FIRST OBS")) {
          EXPECT_EQ(header[i], whole_header[i]) << name;
        }
      }
    }
    EXPECT_EQ(got_names, names);
    EXPECT_EQ(bodies, Body(whole.rinex));
    EXPECT_EQ(run.out, whole.out);
    EXPECT_EQ(run.err,
              "kelvra: wrote xxxx089x52.05o\nkelvra: wrote xxxx090a00.05o\n"
              "kelvra: wrote xxxx090a15.05o\nkelvra: wrote xxxx090a30.05o\n"
              "kelvra: wrote xxxx090a45.05o\n");
    // The files of the single job are kept as the reference, and the run with three jobs must
    // match them in name, order and content.
    if (jobs == 1) {
      one_job = run.files;
    } else {
      EXPECT_EQ(run.files, one_job);
    }
  }
  const RunOutput second = RunInMemory(HourOverMidnight(), SplitInto(900, 1));
  EXPECT_NE(second.files.at(1).second.find("  2005    03    31    00    00    0.0000000     GPS   "
                                           "      TIME OF FIRST OBS"),
            std::string::npos);
}

TEST(SplitTest, TheQualitySummaryAndPageListTheFiles) {
  testing::MemoryRunOptions options = SplitInto(900, 1);
  options.settings.verbose = true;
  options.report = true;
  const RunOutput run = RunInMemory(HourOverMidnight(), options);
  ASSERT_EQ(run.status, 0) << run.err;
  // From 23:52:30 to 23:59:30 there are 420 seconds, which at 30 seconds make 14 steps and so 15
  // epochs.
  EXPECT_NE(run.err.find("Files: first and last epoch (month-day, GPS time), epochs, observations\n"
                         "first          last             epochs  observations  file\n"
                         "03-30 23:52:30 03-30 23:59:30       15           "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("  xxxx090a45.05o\n"), std::string::npos);
  EXPECT_NE(run.err.find("\n  RINEX files 5 in .\n"), std::string::npos);
  EXPECT_NE(run.report.find("<td>RINEX files</td>\n<td>5 in .</td>"), std::string::npos);
  EXPECT_NE(run.report.find("<td>xxxx090a00.05o</td>\n<td>2005-03-31 00:00:00</td>"),
            std::string::npos);
}

// A full disk names the file it filled, not the directory, at every job
// count: there the file is made and written on another thread.
TEST(SplitTest, AFullDiskNamesTheFileOfThePeriod) {
  const RunOutput whole = RunInMemory(HourOverMidnight(), SplitInto(900, 1));
  ASSERT_EQ(whole.files.size(), 5u);
  for (const std::int32_t jobs : {1, 3}) {
    testing::MemoryRunOptions options = SplitInto(900, jobs);
    options.settings.output_name = "sp";
    // The limit applies to all files together. There is room for the first two and 100 bytes more,
    // so the third one, for 00:15, is where writing fails.
    options.output_limit = whole.files[0].second.size() + whole.files[1].second.size() + 100;
    const RunOutput run = RunInMemory(HourOverMidnight(), options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelvra: cannot write sp/xxxx090a15.05o: No space left on device\n")
        << jobs << " jobs";
    // The failure also removes the two files that were already complete, so a failed split run
    // leaves nothing behind.
    EXPECT_TRUE(run.files.empty());
  }
}

// An hour that starts at 23:52:30 touches two clock hours, hence two files. The first name carries
// 20050892352, which is day 89 of 2005 at 23:52, the first epoch rather than the start of the
// hour; 01H is the period and 30S the interval.
TEST(SplitTest, LongNamesCarryThePeriodAndTheFirstEpoch) {
  testing::MemoryRunOptions options = SplitInto(3600, 1);
  options.settings.rinex_version = RinexVersion::k304;
  options.settings.header.station.marker_name = "ALGO";
  options.settings.country = "CAN";
  options.settings.gzip = false;
  const RunOutput run = RunInMemory(HourOverMidnight(), options);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.files.size(), 2u);
  EXPECT_EQ(run.files[0].first, "ALGO00CAN_R_20050892352_01H_30S_GO.rnx");
  EXPECT_EQ(run.files[1].first, "ALGO00CAN_R_20050900000_01H_30S_GO.rnx");
}

}  // namespace
}  // namespace kelvra
