// --mark-slips through whole runs: bit 0 of L1's loss-of-lock indicator on
// exactly the first observation after each injected slip and gap, in every
// version and format, at every job count and from a stream, the header's
// COMMENT saying so; and without the option, the file the run writes with
// no detector at all.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "run/exit_status.h"
#include "solve/delay_models.h"
#include "tests/support/crinex_decoder.h"
#include "tests/support/inflate.h"
#include "tests/support/json_reader.h"
#include "tests/support/memory_run.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/program.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/slip_injection.h"

namespace kelvra {
namespace {

using testing::MemoryRunOptions;
using testing::RunOutput;

const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";

// (epoch index, PRN)
using Marks = std::set<std::pair<std::size_t, std::int32_t>>;

// What the tests share: the navigation text, the capture made from the orbit, and the marks a run
// with the geometry must set.
struct SlippedOrbit {
  std::string nav;
  std::string capture;
  Marks expected;  // the first observation after each slip and gap
};

// Ten minutes at 1 s from 2010-07-01 12:00 with realistic noise, slips of
// 1, 5 and 1,000 cycles every 29 s and a satellite missing for 3 s.
const std::optional<SlippedOrbit>& Slipped() {
  // Built once, on the first call, and kept for all tests. A navigation file that cannot be read
  // is remembered as nullopt, so every test skips.
  static const std::optional<SlippedOrbit> orbit = []() -> std::optional<SlippedOrbit> {
    std::string nav = testing::ReadFile(kData / "brdc1820.10n");
    const NavigationReading reading = ReadNavigationFile(nav);
    if (!reading.file) return std::nullopt;
    const EphemerisSet set(reading.file->ephemerides);
    testing::OrbitPlan plan = testing::NoonPlan(600, 11);
    // Equal bounds leave one sampling offset for the whole run.
    plan.min_sampling_offset = plan.max_sampling_offset = 4.0e-4;
    std::vector<testing::OrbitEpoch> epochs =
        testing::OrbitEpochs(set, IonosphereOf(reading.file->klobuchar), plan);
    constexpr double kSizes[] = {1.0, 5.0, 1000.0};
    const std::vector<testing::InjectedSlip> slips = testing::SlipSchedule(epochs, kSizes, 30, 29);
    testing::Inject(epochs, slips);
    // The satellite is absent at epochs 200, 201 and 202 and returns at 200 + 3 = 203, which is
    // the epoch expected to carry the mark.
    const testing::InjectedGap gaps[] = {{200, epochs[200].satellites[0].prn, 3}};
    testing::Inject(epochs, std::span(gaps));
    // The capture is written only after both injections, so it holds the slips and the gap.
    SlippedOrbit out{std::move(nav), testing::OrbitCapture(epochs), {}};
    for (const testing::InjectedSlip& s : slips) out.expected.insert({s.epoch, s.prn});
    // The marks are a set, so a slip of this satellite at epoch 203 would merge with the gap. The
    // report test takes the size less one as the number of slips and needs the two kept apart.
    out.expected.insert({203, gaps[0].prn});
    return out;
  }();
  return orbit;
}

// Has to come first in a test: Options and the tests dereference Slipped() without asking again.
// It is a macro so that the skip leaves the test itself.
#define NEEDS_ORBIT() \
  if (!Slipped()) GTEST_SKIP() << "no brdc1820.10n in " << kData

MemoryRunOptions Options(bool nav, bool mark) {
  MemoryRunOptions options;
  options.settings.week = 1590;
  // Matches the one-second spacing of the epochs in the capture.
  options.settings.header.interval = 1;
  options.settings.header.marks_slips = mark;
  if (nav) options.navigation = {{"brdc1820.10n", Slipped()->nav}};
  return options;
}

// The observations whose L1 has bit 0 of its loss-of-lock indicator set.
Marks MarksOf(const std::string& rinex) {
  const testing::RinexReading reading =
      testing::ReadRinexObservations(rinex, testing::LineEnds::kLfOrCrLf);
  // An EXPECT, because the fatal ASSERT can only be used in functions returning void. The caller
  // gets an empty set and the failure is already recorded.
  EXPECT_TRUE(reading.file) << reading.error;
  Marks marks;
  if (!reading.file) return marks;
  const std::vector<std::string>* types = reading.file->header.TypesOf('G');
  // The type is called L1 in version 2 and has a third character, as in L1C, in version 3; the
  // prefix finds both. Its place in the header's list is the index of its value in each
  // satellite's observations.
  const auto l1 = static_cast<std::size_t>(
      std::find_if(types->begin(), types->end(),
                   [](const std::string& type) { return type.starts_with("L1"); }) -
      types->begin());
  // k counts the epochs of the written file, so it equals the capture's epoch index only while the
  // run writes every epoch.
  for (std::size_t k = 0; k < reading.file->epochs.size(); ++k) {
    for (const testing::SatelliteObservations& s : reading.file->epochs[k].satellites) {
      const std::optional<int>& lli = s.values.at(l1).loss_of_lock;
      // Only the lowest bit counts: an indicator of 1, 3 or 5 is a mark, while 2, 4 or a blank is
      // not.
      if (lli && (*lli & 1) != 0) marks.insert({k, s.prn});
    }
  }
  return marks;
}

// Matched together with its label, so the words have to stand in a COMMENT record of the header.
constexpr std::string_view kComment =
    "L1 LLI bit 0 set by the converter on the first observation COMMENT";

// Brings the output of each format back to plain RINEX text and compares its marks with those
// injected, so one reader serves all cases.
TEST(SlipMarksTest, TheFirstObservationAfterEachSlipIsFlaggedInEveryFormat) {
  NEEDS_ORBIT();
  struct Case {
    const char* what;
    bool nav;
    RinexVersion version;
    bool gzip;
    bool compact;
  };
  for (const Case& c : {Case{"2.10 with --nav", true, RinexVersion::k210, false, false},
                        Case{"3.04 with --nav", true, RinexVersion::k304, false, false},
                        Case{"2.10 gzip", true, RinexVersion::k210, true, false},
                        Case{"Compact RINEX 3", true, RinexVersion::k304, false, true},
                        Case{"2.10 without --nav", false, RinexVersion::k210, false, false}}) {
    SCOPED_TRACE(c.what);
    MemoryRunOptions options = Options(c.nav, true);
    options.settings.rinex_version = c.version;
    options.settings.gzip = c.gzip;
    options.settings.crx = c.compact;
    options.compact = c.compact;
    const RunOutput run = testing::RunInMemory(Slipped()->capture, options);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    std::string rinex = run.rinex;
    // If unpacking fails the text becomes empty, and the checks below fail instead of an exception
    // ending the test.
    if (c.gzip) rinex = testing::Gunzip(run.rinex).value_or("");
    if (c.compact) rinex = testing::DecodeCrinex(run.rinex).rinex.value_or("");
    EXPECT_NE(rinex.find(kComment), std::string::npos);
    const Marks marks = MarksOf(rinex);
    // Without the geometry the 1-cycle slips go by; every other is found.
    Marks expected;
    // With the geometry every expected mark is required. Without it only the expected marks that
    // were found are kept, so the comparison rejects extra marks alone and the count below limits
    // the missing ones.
    for (const auto& mark : Slipped()->expected) {
      if (c.nav || marks.count(mark) == 1) expected.insert(mark);
    }
    EXPECT_EQ(marks, expected);
    if (!c.nav) {
      // One size of the three may go by, so more than two thirds of the marks must remain. In
      // whole numbers, 31 expected marks give 2 * 31 / 3 = 20, and 21 found would pass.
      EXPECT_GT(marks.size(), 2 * Slipped()->expected.size() / 3);
    }
  }
}

// A slip shows only against earlier epochs, so a detector whose result hung on how the capture was
// divided or read would give another file here.
TEST(SlipMarksTest, TheMarksAreTheSameAtEveryJobCountAndFromAStream) {
  NEEDS_ORBIT();
  // The reference run leaves the job count, the pieces and the stream setting at their defaults.
  const RunOutput one = testing::RunInMemory(Slipped()->capture, Options(true, true));
  ASSERT_EQ(one.status, kExitSuccess) << one.err;
  // The first element is spelled as a pair to give the list its type; the braces after it follow.
  for (const auto& [jobs, stream] : {std::pair{2, false}, {6, false}, {1, true}}) {
    SCOPED_TRACE(std::to_string(jobs) + (stream ? " jobs, a stream" : " jobs"));
    MemoryRunOptions options = Options(true, true);
    options.settings.jobs = jobs;
    options.settings.pieces = {static_cast<std::size_t>(jobs), 16 << 10, 4096, 4096};
    options.stream = stream;
    const RunOutput run = testing::RunInMemory(Slipped()->capture, options);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    // Compares the whole file, header included, and not just the marks.
    EXPECT_EQ(run.rinex, one.rinex);
  }
}

// The second run asks for the slip figures through the verbose output and the JSON summary but not
// for marks, so looking for slips must leave the written file unchanged.
TEST(SlipMarksTest, WithoutTheOptionTheFileIsTheOneWrittenWithoutADetector) {
  NEEDS_ORBIT();
  for (bool nav : {false, true}) {
    SCOPED_TRACE(nav ? "with --nav" : "without --nav");
    const RunOutput plain = testing::RunInMemory(Slipped()->capture, Options(nav, false));
    MemoryRunOptions reported = Options(nav, false);
    reported.settings.verbose = true;
    reported.summary_json = true;
    const RunOutput found = testing::RunInMemory(Slipped()->capture, reported);
    ASSERT_EQ(found.status, kExitSuccess) << found.err;
    EXPECT_EQ(found.rinex, plain.rinex);
    // Part of the text of kComment, so a file without marks must not claim to have them.
    EXPECT_EQ(plain.rinex.find("set by the converter"), std::string::npos);
    EXPECT_TRUE(MarksOf(plain.rinex).empty());
  }
}

// -v, the page and the JSON summary count what --mark-slips flags: each
// satellite's slips by cause, the injected ones as phase jumps with their
// size, the gap as a gap, and o/slps.
TEST(SlipMarksTest, TheReportsCountTheSlipsBySatelliteAndCause) {
  NEEDS_ORBIT();
  MemoryRunOptions options = Options(true, true);
  options.settings.verbose = true;
  options.report = true;
  options.summary_json = true;
  const RunOutput run = testing::RunInMemory(Slipped()->capture, options);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // The injected slips and the one gap, hence the marks - 1 phase jumps below.
  const std::size_t marks = Slipped()->expected.size();
  const std::optional<testing::JsonValue> json = testing::ReadJson(run.summary_json);
  ASSERT_TRUE(json);
  const testing::JsonValue& slips = (*json)["slips"];
  EXPECT_EQ(slips["total"].number, static_cast<double>(marks));
  EXPECT_EQ(slips["by_cause"]["gap"].number, 1.0);
  EXPECT_EQ(slips["by_cause"]["phase_jump"].number, static_cast<double>(marks - 1));
  EXPECT_EQ(slips["by_cause"]["clipped"].number, 0.0);
  // Rounded to one decimal in the same order of operations, since the comparison is exact: 5,000
  // observations over 21 slips are 238.095, reported as 238.1.
  EXPECT_EQ(slips["observations_per_slip"].number,
            std::round(slips["observations"].number / static_cast<double>(marks) * 10) / 10);
  double per_satellite = 0.0;
  for (const testing::JsonValue& sat : slips["satellites"].items) {
    // The two causes alone must reach the total, so the satellites' figures have to agree with the
    // overall ones.
    per_satellite += sat["gap"].number + sat["phase_jump"].number;
  }
  EXPECT_EQ(per_satellite, static_cast<double>(marks));
  // Each event at its epoch and satellite, the jumps with their size.
  std::size_t sized = 0;
  for (const testing::JsonValue& e : slips["events"].items) {
    if (e["cause"].text != "phase_jump") continue;
    const double cycles = std::fabs(e["cycles"].number);
    // The sign is dropped because slips may go either way. A size of 4.8 cycles passes as 5, while
    // 4.6 fits none of the three.
    EXPECT_TRUE(std::fabs(cycles - 1.0) < 0.3 || std::fabs(cycles - 5.0) < 0.3 ||
                std::fabs(cycles - 1000.0) < 0.3)
        << cycles;
    ++sized;
  }
  // Without this count the loop would also pass on a list with no phase jumps.
  EXPECT_EQ(sized, marks - 1);
  EXPECT_NE(run.err.find("Cycle slips and breaks of L1 found"), std::string::npos);
  EXPECT_NE(run.err.find("observations per slip (o/slps)"), std::string::npos);
  // The tracking chart marks every slip but the gap, which shows as itself.
  const std::size_t chart = run.report.find("<g class=\"slips\"");
  // Must hold before the substr below, which throws when its start lies past the end.
  ASSERT_NE(chart, std::string::npos);
  // Cuts out the group up to its first closing tag, so rectangles elsewhere on the page are not
  // counted.
  const std::string group = run.report.substr(chart, run.report.find("</g>", chart) - chart);
  std::size_t rects = 0;
  // The search resumes one character past each match, so no rectangle is counted twice.
  for (std::size_t at = group.find("<rect"); at != std::string::npos;
       at = group.find("<rect", at + 1))
    ++rects;
  EXPECT_EQ(rects, marks - 1);
}

}  // namespace
}  // namespace kelvra
