// The geometry of a run with the broadcast ephemeris in the summary of -v,
// in the JSON summary and in the epoch lines: from a run written by hand
// (every reason a solution fails, a satellite never sighted, a clock that
// steps often, a position given for the header) and from the solutions of
// an orbit capture, whose position is known.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "nav/navigation_file.h"
#include "report/epochs_json.h"
#include "report/quality_json.h"
#include "report/quality_report.h"
#include "solve/geodesy.h"
#include "solve/single_point.h"
#include "tests/support/geometry_samples.h"
#include "tests/support/json_reader.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/program.h"
#include "tests/support/xorshift.h"
#include "text/json_writer.h"

namespace kelvra {
namespace {

using testing::JsonValue;
using testing::SampleRun;

// Builds runs in memory and holds what the report writers print against the values that went in.
// SampleNavigation::Facts takes a filled run's geometry, and ReportOf joins run and facts into the
// report that QualitySummary and QualityJson write; a null facts pointer stands for a run without
// navigation files. The epoch lines bypass that report: EpochJsonLines formats one epoch at a time
// into a buffer it reuses. Output is read back as whole lines or through ReadJson, which keeps a
// number's written digits beside its value, so both precision and magnitude can be checked. The
// last test solves real ephemerides and is skipped where their file is absent.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // The newline goes with its line, so text ending in one gives no empty last line, while a
    // blank line in the middle is kept as an empty string. Without a newline the rest of the text
    // is the last line and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

::testing::AssertionResult HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : LinesOf(text)) {
    if (l == line) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << text;
}

// The number of the summary's line that ends in "  LABEL".
std::optional<double> Figure(const std::string& text, std::string_view label) {
  for (const std::string& l : LinesOf(text)) {
    // The two spaces tell a whole label from the end of a longer one: "solved" finds "90.00%
    // solved" but not "36  epochs solved", where only one space precedes the word.
    const std::string tail = "  " + std::string(label);
    // strtod skips the leading blanks and stops at the first character outside the number, so
    // "90.00%" reads as 90. The first matching line wins.
    if (l.size() > tail.size() && l.ends_with(tail)) return std::strtod(l.c_str(), nullptr);
  }
  return std::nullopt;
}

JsonValue Read(const std::string& text) {
  std::string error;
  std::optional<JsonValue> value = testing::ReadJson(text, &error);
  EXPECT_TRUE(value) << error << "\n" << text;
  // Text that does not parse has already failed the test above; the empty value lets the caller go
  // on without dereferencing nothing.
  return value ? *value : JsonValue{};
}

// The digits after the point of a number as written.
std::size_t Decimals(const JsonValue& number) {
  const std::size_t point = number.text.find('.');
  // For "46.500000000" the point is at 2 of 12 characters, which leaves 12 - 2 - 1 = 9 decimals. A
  // number without a point has none.
  return point == std::string::npos ? 0 : number.text.size() - point - 1;
}

struct HandWritten {
  // The default member initializers below run before this body, so the run already has its
  // interval when it is filled.
  HandWritten() { testing::FillHandWrittenRun(run); }
  SampleRun run{testing::kSampleInterval};
  testing::SampleNavigation navigation = testing::HandWrittenNavigation();
};

TEST(GeometryReportTest, TheSummaryShowsTheNavigationPositionClockAndSatellites) {
  const HandWritten sample;
  // Facts are taken from the run after it is filled, and the report receives their address, so
  // sample and facts both stay alive until the text is made.
  const NavigationFacts facts = sample.navigation.Facts(sample.run.geometry);
  const std::string text = QualitySummary(ReportOf(sample.run, testing::kSampleWeek, &facts));
  for (const std::string& line : LinesOf(text)) EXPECT_LE(line.size(), 79u) << line;
  // The figures hang together: 4 of 40 epochs fail for one reason each, leaving 36, or 90.00%. G19
  // at 10 degrees is under the 15 degree mask in all 40 epochs and so is never used. The clock
  // moves by -6.9922 ms from first to last, which fits seven steps of -1 ms and 0.0078 ms of
  // change between them.
  const char* const expected[] = {
      "first          last            records malformed   other  version file",
      "06-30 22:00:00 07-02 01:59:44      412         1       0  2.10    brdc1820.10n",
      "(none)         (none)                0         0       3  3.04    empty.10n",
      "  ionosphere: the files' Klobuchar coefficients",
      "  elevation mask:  15.00 degrees",
      "                   40  epochs written",
      "                   36  epochs solved",
      "               90.00%  solved",
      "                    1  unsolved: fewer than four satellites above the mask",
      "                    1  unsolved: geometry not solvable, or GDOP too large",
      "                    1  unsolved: the iterations did not converge",
      "                    1  unsolved: the residuals failed the chi-square test",
      "                0.000  horizontal spread, 95%, m",
      "         46.500000000  latitude, degrees north",
      "             900.0000  height above the ellipsoid, m",
      "Header position (APPROX POSITION XYZ): given (--position)",
      "                5.000  from it to the run's median, m",
      "             0.300000  ms at the first solution",
      "            -6.692200  ms at the last solution",
      "                    7  whole-millisecond steps",
      "  steps, the first 5 of 7",
      "  2010-07-01 12:02:30             -1",
      "  2010-07-01 12:07:00             -1",
      "PRN  sighted  highest deg  below mask      used  residual RMS m",
      "G03       40        60.00           0        36            0.50",
      "G12       40        20.00           0        36            1.00",
      "G19       40        10.00          40         0               -",
      "G30        0            -           0         0               -",
  };
  // Whole lines are compared, so a column moved by one space fails; the order of the lines is not
  // part of the check.
  for (const char* line : expected) EXPECT_TRUE(HasLine(text, line));
  // The first five steps only: the sixth, at epoch 30, is not listed.
  EXPECT_EQ(text.find("2010-07-01 12:15:00"), std::string::npos);
}

TEST(GeometryReportTest, WithoutNavigationTheSummaryEndsWhereTheGeometryBegins) {
  const HandWritten sample;
  const NavigationFacts facts = sample.navigation.Facts(sample.run.geometry);
  const std::string plain = QualitySummary(ReportOf(sample.run, testing::kSampleWeek, nullptr));
  const std::string with = QualitySummary(ReportOf(sample.run, testing::kSampleWeek, &facts));
  EXPECT_EQ(plain.find("Navigation"), std::string::npos);
  // Must stop the test on failure: the substr calls below throw when their start lies past the end
  // of the string.
  ASSERT_GT(with.size(), plain.size());
  // The geometry may only be appended. Everything the summary says without navigation stays the
  // same, byte for byte, when navigation is given.
  EXPECT_EQ(with.substr(0, plain.size()), plain);
  // 19 is the length of the expected text, its newline and final space included.
  EXPECT_EQ(with.substr(plain.size(), 19), "\nNavigation files: ");
}

TEST(GeometryReportTest, WithoutNavigationTheJsonHasNoneOfItsMembers) {
  const HandWritten sample;
  const NavigationFacts facts = sample.navigation.Facts(sample.run.geometry);
  const JsonValue plain = Read(QualityJson(ReportOf(sample.run, testing::kSampleWeek, nullptr)));
  // Not const, because the members that navigation adds are erased from it further down.
  JsonValue with = Read(QualityJson(ReportOf(sample.run, testing::kSampleWeek, &facts)));
  for (const char* key : {"navigation", "solutions", "position", "clock"}) {
    // Find tells a member that is absent, a null pointer, from one that is there with the value
    // null.
    EXPECT_EQ(plain.Find(key), nullptr) << key;
    EXPECT_NE(with.Find(key), nullptr) << key;
  }
  for (const JsonValue& satellite : plain["satellites"].items) {
    EXPECT_EQ(satellite.Find("geometry"), nullptr);
  }
  // Without what --nav adds, the very same document.
  std::erase_if(with.members, [](const auto& m) {
    return m.first == "navigation" || m.first == "solutions" || m.first == "position" ||
           m.first == "clock";
  });
  for (auto& [key, value] : with.members) {
    // The geometry of a satellite is nested one level deeper than the four members erased above,
    // so it has to be taken out of every satellite separately.
    if (key != "satellites") continue;
    for (JsonValue& s : value.items) {
      std::erase_if(s.members, [](const auto& m) { return m.first == "geometry"; });
    }
  }
  // What is left is compared by count: the top-level members, then the satellites, then the
  // members of the first satellite.
  ASSERT_EQ(with.members.size(), plain.members.size());
  EXPECT_EQ(with["satellites"].items.size(), plain["satellites"].items.size());
  EXPECT_EQ(with["satellites"].items[0].members.size(),
            plain["satellites"].items[0].members.size());
}

TEST(GeometryReportTest, TheJsonHoldsTheSummarysFiguresAtTheirDecimals) {
  const HandWritten sample;
  const NavigationFacts facts = sample.navigation.Facts(sample.run.geometry);
  const JsonValue doc = Read(QualityJson(ReportOf(sample.run, testing::kSampleWeek, &facts)));
  const JsonValue& nav = doc["navigation"];
  // The checks below index both files, so the test stops here if either is missing.
  ASSERT_EQ(nav["files"].items.size(), 2u);
  // Comparing text rather than number pins the digits as written; "15.00" and "15" would be equal
  // as numbers.
  EXPECT_EQ(nav["files"].items[0]["first"].text, "2010-06-30T22:00:00");
  EXPECT_EQ(nav["files"].items[0]["malformed"].number, 1.0);
  EXPECT_TRUE(nav["files"].items[1]["first"].is_null());
  EXPECT_EQ(nav["files"].items[1]["other_systems"].number, 3.0);
  EXPECT_EQ(nav["ionosphere"].text, "broadcast");
  EXPECT_EQ(nav["elevation_mask"].text, "15.00");
  EXPECT_EQ(nav["header_position"]["source"].text, "given");
  EXPECT_EQ(doc["solutions"]["solved"].number, 36.0);
  for (const char* why : {"too_few_satellites", "bad_geometry", "not_converged", "outlier"}) {
    EXPECT_EQ(doc["solutions"]["unsolved"][why].number, 1.0) << why;
  }
  const JsonValue& position = doc["position"];
  EXPECT_EQ(position["latitude"].text, "46.500000000");
  // The same distance has three decimals in the summary, 5.000, and four here.
  EXPECT_EQ(position["from_given_header"].text, "5.0000");
  for (const char* key : {"x", "y", "z", "height", "horizontal_95", "vertical_95"}) {
    EXPECT_EQ(Decimals(position[key]), 4u) << key;
  }
  // The JSON clock is in seconds: 0.000300000 is the 0.300000 ms of the summary.
  EXPECT_EQ(doc["clock"]["first"].text, "0.000300000");
  EXPECT_EQ(doc["clock"]["steps"].number, 7.0);
  // All seven steps are here, where the summary stops after five.
  ASSERT_EQ(doc["clock"]["first_steps"].items.size(), 7u);
  EXPECT_EQ(doc["clock"]["first_steps"].items[1]["epoch"].text, "2010-07-01T12:07:00");
  EXPECT_EQ(doc["clock"]["first_steps"].items[1]["milliseconds"].number, -1.0);
  // G30 is the satellite never sighted. Its count is a plain 0, but a highest elevation or a
  // residual RMS would have nothing to be taken from, so those are null where the summary prints
  // "-".
  const JsonValue& g30 = doc["satellites"].items.back();
  EXPECT_EQ(g30["prn"].text, "G30");
  EXPECT_EQ(g30["geometry"]["sighted"].number, 0.0);
  EXPECT_TRUE(g30["geometry"]["highest_elevation"].is_null());
  EXPECT_TRUE(g30["geometry"]["residual_rms"].is_null());
  EXPECT_EQ(doc["satellites"].items[0]["geometry"]["highest_elevation"].text, "60.00");
  EXPECT_EQ(doc["satellites"].items[0]["geometry"]["residual_rms"].text, "0.5000");
}

TEST(GeometryReportTest, ARunWithoutASolutionHasNoPositionNorClock) {
  SampleRun run(testing::kSampleInterval);
  testing::FillUnsolvedRun(run);
  const testing::SampleNavigation navigation = testing::FixedHeaderNavigation();
  const NavigationFacts facts = navigation.Facts(run.geometry);
  // One report feeds both writers, so the text and the JSON are checked on the same unsolved run.
  const QualityReport report = ReportOf(run, testing::kSampleWeek, &facts);
  const std::string text = QualitySummary(report);
  EXPECT_TRUE(HasLine(text, "  no epoch solved"));
  EXPECT_TRUE(HasLine(text, "  ionosphere: RTKLIB's fixed set (the files give no coefficients)"));
  EXPECT_TRUE(
      HasLine(text, "Header position (APPROX POSITION XYZ): the fixed value, nothing told it"));
  // With no solution there is no spread and no clock to describe, so these lines are left out
  // altogether and not printed as zeros.
  EXPECT_EQ(text.find("spread"), std::string::npos);
  EXPECT_EQ(text.find("Receiver clock"), std::string::npos);
  const JsonValue doc = Read(QualityJson(report));
  EXPECT_TRUE(doc["position"].is_null());
  EXPECT_TRUE(doc["clock"].is_null());
  EXPECT_EQ(doc["navigation"]["ionosphere"].text, "default");
  EXPECT_EQ(doc["navigation"]["header_position"]["source"].text, "fixed");
  EXPECT_EQ(doc["solutions"]["unsolved"]["too_few_satellites"].number, 1.0);
}

TEST(GeometryReportTest, EpochLinesReadBackAsTheirEpochs) {
  const HandWritten sample;
  // One writer serves every epoch, so anything left in its buffer from a longer line would show up
  // in a later one.
  EpochJsonLines lines(testing::kSampleWeek);
  for (std::size_t k = 0; k < sample.run.epochs.size(); ++k) {
    SCOPED_TRACE(k);
    const testing::SampleEpoch& epoch = sample.run.epochs[k];
    // The copy keeps this epoch's text, as the next call to Line writes to the same buffer.
    const std::string line(lines.Line(epoch.Geometry()));
    ASSERT_TRUE(line.ends_with("}\n"));
    // The first newline is the last character, so an epoch takes exactly one line and a reader can
    // split the output at newlines.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const JsonValue v = Read(line);
    EXPECT_EQ(v["gps_week"].number, 1590.0);
    EXPECT_EQ(v["seconds_of_week"].number, epoch.time);
    EXPECT_EQ(Decimals(v["seconds_of_week"]), 3u);
    // Three members tell the same fact and must agree: solved is true exactly when unsolved is
    // null and position is not.
    EXPECT_EQ(v["solved"].boolean, !epoch.unsolved);
    EXPECT_EQ(v["unsolved"].is_null(), !epoch.unsolved);
    EXPECT_EQ(v["position"].is_null(), epoch.unsolved.has_value());
    if (!epoch.unsolved) {
      // Each tolerance is half a unit of the last decimal written, the most that rounding can move
      // a value: 5e-5 for four decimals here, 5e-10 for the nine of the clock.
      EXPECT_NEAR(v["position"]["x"].number, epoch.position[0], 5e-5);
      EXPECT_EQ(v["position"]["latitude"].text, "46.500000000");
      EXPECT_NEAR(v["clock"].number, epoch.clock, 5e-10);
      EXPECT_EQ(Decimals(v["clock"]), 9u);
    } else {
      EXPECT_EQ(v["unsolved"].text, UnsolvedKey(*epoch.unsolved));
    }
    const std::vector<JsonValue>& sats = v["satellites"].items;
    ASSERT_EQ(sats.size(), epoch.sights.size());
    for (std::size_t i = 0; i < sats.size(); ++i) {
      const SatelliteSight& s = epoch.sights[i];
      // The number starts after the system letter: "G03" is read from "03" and gives 3.
      EXPECT_EQ(std::atoi(sats[i]["prn"].text.c_str() + 1), s.prn);
      EXPECT_EQ(sats[i]["used"].boolean, s.used);
      EXPECT_EQ(sats[i]["below_mask"].boolean, s.below_mask);
      EXPECT_EQ(sats[i]["digit"].number, s.digit);
      // Two separate conditions: a residual needs the satellite to be used in the solution, while
      // a direction only needs it to be seen. One below the mask can therefore have an elevation
      // and no residual.
      EXPECT_EQ(sats[i]["residual"].is_null(), !s.used);
      if (s.used) {
        EXPECT_NEAR(sats[i]["residual"].number, s.residual, 5e-5);
      }
      EXPECT_EQ(sats[i]["elevation"].is_null(), !s.seen);
      if (s.seen) {
        // The sight holds radians and the line degrees with two decimals, hence the factor and the
        // tolerance of 0.005.
        EXPECT_NEAR(sats[i]["elevation"].number, s.elevation * 180 / std::numbers::pi, 0.005);
        EXPECT_NEAR(sats[i]["azimuth"].number, s.azimuth * 180 / std::numbers::pi, 0.005);
      }
    }
  }
  // Epoch 0 is formatted again after all the others, so its line must not depend on what was
  // written before it.
  EXPECT_EQ(Read(std::string(lines.Line(sample.run.epochs[0].Geometry())))["gps_time"].text,
            "2010-07-01T12:00:00");
}

TEST(GeometryReportTest, EpochLinesCarryTheWeekOnAndRefuseTimesNoEpochHas) {
  struct Row {
    const char* name;
    double time;
    const char* week;
    const char* seconds;
    const char* calendar;
  };
  // A week has 604800 seconds, so 604810 becomes second 10 of week 1591, and the calendar date
  // moves with it. A time that is not finite must yield no week, no seconds and no date, which the
  // empty strings stand for.
  const Row rows[] = {
      {"Saturday's last second", 604799.0, "1590", "604799.000", "2010-07-03T23:59:59"},
      {"into the next week", 604810.0, "1591", "10.000", "2010-07-04T00:00:10"},
      {"not a number", std::nan(""), "", "", ""},
      {"infinity", INFINITY, "", "", ""},
  };
  EpochJsonLines lines(1590);
  for (const Row& row : rows) {
    // The epoch is unsolved with no satellites, so only its time matters to the members checked
    // here.
    const EpochGeometry epoch{row.time, Unsolved::kNotConverged, {}, 0.0, {}};
    const JsonValue v = Read(std::string(lines.Line(epoch)));
    EXPECT_EQ(v["gps_week"].text, row.week) << row.name;
    EXPECT_EQ(v["seconds_of_week"].text, row.seconds) << row.name;
    EXPECT_EQ(v["gps_time"].text, row.calendar) << row.name;
  }
}

// Values no solution gives still make a line of JSON within the buffer
// (the sanitizer build checks the writes): the largest reals in full, the
// ones JSON cannot hold as null.
TEST(GeometryReportTest, EpochLinesOfImpossibleValuesAreStillJson) {
  const double kHuge = std::numeric_limits<double>::max();
  const SatelliteSight sights[] = {
      {std::numeric_limits<std::int32_t>::min(), true, true, true, kHuge, -kHuge, -kHuge,
       std::numeric_limits<std::int32_t>::max()},
      {-1, true, true, false, std::nan(""), INFINITY, std::nan(""), -5},
  };
  // The week and the time are extreme as well, so that every field of the line is pushed towards
  // its greatest width.
  const EpochGeometry epoch{-1e9, std::nullopt, {-kHuge, kHuge, -kHuge}, -kHuge, sights};
  EpochJsonLines lines(std::numeric_limits<std::int32_t>::max());
  const JsonValue v = Read(std::string(lines.Line(epoch)));
  // A minus sign, the 309 digits the largest double has before the point, the point, and four
  // decimals.
  EXPECT_EQ(v["position"]["x"].text.size(), 1 + 309 + 1 + 4);
  // Written in full, the digits read back as the very same double, so the comparison is exact.
  EXPECT_EQ(v["satellites"].items[0]["residual"].number, -kHuge);
  EXPECT_TRUE(v["satellites"].items[1]["elevation"].is_null());
  EXPECT_TRUE(v["satellites"].items[1]["residual"].is_null());
}

TEST(GeometryReportTest, TheLineBufferIsKeptFromEpochToEpoch) {
  const HandWritten sample;
  EpochJsonLines lines(testing::kSampleWeek);
  // Only the address is kept. The loop starts with the same epoch again and then takes the others,
  // so a buffer that was reallocated for any of them would be noticed.
  const char* first = lines.Line(sample.run.epochs[0].Geometry()).data();
  for (const testing::SampleEpoch& epoch : sample.run.epochs) {
    EXPECT_EQ(lines.Line(epoch.Geometry()).data(), first);
  }
}

TEST(GeometryReportTest, FixedDecimalsRoundTheBinaryValue) {
  struct Row {
    double value;
    int decimals;
    const char* text;
  };
  // Exact ties go to the even digit: 0.125 and 2.5 are exact in binary and give 0.12 and 2. The
  // double nearest -1.235 lies just beyond the tie and gives -1.24. A value that rounds to zero
  // loses its minus sign, and one that is not finite becomes null.
  const Row rows[] = {
      {1.23456, 2, "1.23"},
      {-1.235, 2, "-1.24"},
      {0.125, 2, "0.12"},
      {-0.001, 2, "0.00"},
      {-0.0, 0, "0"},
      {2.5, 0, "2"},
      {1e20, 1, "100000000000000000000.0"},
      {std::nan(""), 3, "null"},
      {-INFINITY, 3, "null"},
      {4.0e6, 4, "4000000.0000"},
  };
  for (const Row& row : rows) {
    // A new string for each row, because AppendJsonFixed adds to what is already there.
    std::string out;
    AppendJsonFixed(out, row.value, row.decimals);
    EXPECT_EQ(out, row.text) << row.value;
  }
}

// The digits worked out from the exact product, against the standard
// library's correctly rounded fixed notation, over reals of every size the
// layouts meet and the ties between them.
TEST(GeometryReportTest, FixedDecimalsAreTheStandardLibrarysDigits) {
  // The fixed seed gives the same values in every run, so a failure can be repeated.
  XorShift64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const int decimals = random.Between(0, 12);
    const double magnitude = std::pow(10.0, random.Between(-12, 12));
    // The tie made below, for 0.1237 at two decimals: times 100 and 2 is 24.74, rounded 25, halved
    // 12.5, over 100 gives 0.125. Quotients that binary cannot hold exactly land just beside the
    // tie, which tests both sides of it too.
    double value = random.Uniform(-1.0, 1.0) * magnitude;
    // Every eighth a tie: a number of halves of the last place.
    if (i % 8 == 0)
      value = std::round(value * std::pow(10.0, decimals) * 2) / 2 / std::pow(10.0, decimals);
    std::string ours;
    AppendJsonFixed(ours, value, decimals);
    // Ample room: values stay near 1e12 at most, with no more than 12 decimals.
    char digits[400];
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the end of the digits comes from r.ptr.
    std::string expected(digits, r.ptr);
    // The standard library keeps the sign of a negative value that rounds to zero, and
    // AppendJsonFixed does not. "-0.00" has only zeros and a point after the sign and becomes
    // "0.00"; "-0.01" is left alone.
    if (expected.front() == '-' && expected.find_first_not_of("0.", 1) == std::string::npos) {
      expected.erase(0, 1);
    }
    // Stops at the first difference, which would otherwise be reported up to 200000 times.
    ASSERT_EQ(ours, expected) << value << " to " << decimals;
  }
}

const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";

TEST(GeometryReportTest, AnOrbitCapturesSolutionsGiveItsPositionAndClockSteps) {
  const std::string text = testing::ReadFile(kData / "brdc1820.10n");
  if (text.empty()) GTEST_SKIP() << "no brdc1820.10n in " << kData;
  const NavigationReading reading = ReadNavigationFile(text);
  ASSERT_TRUE(reading.file);
  const EphemerisSet set(reading.file->ephemerides);
  const Ionosphere ionosphere = IonosphereOf(reading.file->klobuchar);
  testing::OrbitPlan plan;
  constexpr double kDegree = std::numbers::pi / 180.0;
  // EcefOf takes latitude and longitude in radians and the height in metres. These inputs are the
  // truth that the summary is held to below.
  plan.receiver = EcefOf({46.5 * kDegree, 7.5 * kDegree, 900.0});
  plan.start = {testing::kSampleWeek, testing::kSampleStart};
  plan.span = 3600;
  plan.interval = testing::kSampleInterval;
  SampleRun run(plan.interval);
  std::uint64_t steps = 0;
  double clock = 0.0;
  for (const testing::OrbitEpoch& epoch : OrbitEpochs(set, ionosphere, plan)) {
    std::vector<CodeObservation> codes;
    for (const testing::OrbitObservation& o : epoch.satellites) codes.push_back({o.prn, o.c1});
    const EpochSolution s = SolveEpoch(set, ionosphere, epoch.time, codes);
    ASSERT_TRUE(s.solved());
    // The expected steps are counted from the capture's own clock, not from the solutions. Half a
    // millisecond separates a whole-millisecond step from slow drift. The first epoch has no
    // predecessor, so this test must come before run.Add and before clock is updated.
    if (!run.epochs.empty() && std::abs(epoch.rinex_clock - clock) > 0.5e-3) ++steps;
    clock = epoch.rinex_clock;
    run.Add(testing::SampleOf(epoch.time.seconds, s));
  }
  // Without a step in the capture, the comparisons of step counts below would pass on zero against
  // zero.
  ASSERT_GT(steps, 0u);
  testing::SampleNavigation navigation = testing::HandWrittenNavigation();
  // Replaces the given header position of the hand-written sample by a computed one. The distance
  // from a given position then has no meaning, so its line must be absent from the summary and its
  // JSON member null.
  navigation.header = {HeaderPosition::Source::kComputed, run.epochs[0].position, 10};
  const NavigationFacts facts = navigation.Facts(run.geometry);
  const QualityReport report = ReportOf(run, testing::kSampleWeek, &facts);
  const std::string summary = QualitySummary(report);
  // 1e-7 degrees of latitude is about 11 mm on the ground.
  EXPECT_NEAR(*Figure(summary, "latitude, degrees north"), 46.5, 1e-7);
  EXPECT_NEAR(*Figure(summary, "longitude, degrees east"), 7.5, 1e-7);
  EXPECT_NEAR(*Figure(summary, "height above the ellipsoid, m"), 900.0, 0.002);
  EXPECT_LT(*Figure(summary, "horizontal spread, 95%, m"), 0.003);
  EXPECT_EQ(*Figure(summary, "whole-millisecond steps"), static_cast<double>(steps));
  EXPECT_TRUE(HasLine(summary,
                      "Header position (APPROX POSITION XYZ): the median of the first "
                      "10 solutions"));
  EXPECT_EQ(summary.find("from it to the run's median"), std::string::npos);
  const JsonValue doc = Read(QualityJson(report));
  for (std::size_t i = 0; i < 3; ++i) {
    // The key is one letter picked by index, so "x", "y" and "z" meet the receiver's three
    // coordinates in order.
    EXPECT_NEAR(doc["position"][std::string(1, "xyz"[i])].number, plan.receiver[i], 0.003);
  }
  EXPECT_TRUE(doc["position"]["from_given_header"].is_null());
  EXPECT_EQ(doc["clock"]["steps"].number, static_cast<double>(steps));
  EXPECT_EQ(doc["navigation"]["header_position"]["solutions"].number, 10.0);
}

}  // namespace
}  // namespace kelvra
