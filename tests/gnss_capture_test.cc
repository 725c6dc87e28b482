// Captures made from RINEX observations and from broadcast ephemerides,
// through the program: what comes back of a station's file, and where the
// program's RINEX of an orbit capture solves to, against its truth and
// against RTKLIB.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/gps_constants.h"
#include "nav/navigation_file.h"
#include "run/header_hold.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"
#include "solve/single_point.h"
#include "tests/support/json_reader.h"
#include "tests/support/nav_text.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/program.h"
#include "tests/support/rinex_capture.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/rinex_solutions.h"
#include "tests/support/rtklib_single.h"

namespace kelvra {
namespace {

using testing::OrbitEpoch;
using testing::OrbitPlan;
using testing::ReadFile;
using testing::RinexEpoch;
using testing::RinexObservationFile;
using testing::WorkDir;

const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr std::int64_t kSecondsE7 = 10000000;

// The capture converted by the program with `args`, and its file read.
std::optional<RinexObservationFile> Converted(const WorkDir& dir, const std::string& capture,
                                              const std::string& args) {
  testing::WriteFile(dir / "capture.bin", capture);
  const testing::Program run = testing::RunProgram(dir, "", args + " -i capture.bin -o out.rnx");
  EXPECT_EQ(run.status, 0) << run.err;
  const testing::RinexReading reading = testing::ReadRinexObservations(ReadFile(dir / "out.rnx"));
  EXPECT_TRUE(reading.file) << reading.error;
  return reading.file;
}

// The epoch as the program writes it: at its whole second.
testing::RinexTime AtWholeSecond(testing::RinexTime t) {
  t.seconds_e7 = (t.seconds_e7 + kSecondsE7 / 2) / kSecondsE7 * kSecondsE7;
  return t;
}

// Each epoch of observations of `original` against the program's epoch
// of the same whole second: the same satellites in the same order, with
// the same C1 and L1 to the thousandth (0 for a blank L1).
void ExpectSameCodeAndPhase(const RinexObservationFile& original, const RinexObservationFile& back,
                            const std::string& c1, const std::string& l1) {
  const std::vector<std::string>& types = *original.header.TypesOf('G');
  const auto at = [&](const std::string& type) {
    return static_cast<std::size_t>(std::find(types.begin(), types.end(), type) - types.begin());
  };
  const std::size_t c1_at = at(c1), l1_at = at(l1);
  std::size_t next = 0;
  for (const RinexEpoch& e : original.epochs) {
    if (e.flag > 1) continue;
    SCOPED_TRACE("line " + std::to_string(e.line));
    ASSERT_LT(next, back.epochs.size());
    const RinexEpoch& b = back.epochs[next++];
    EXPECT_EQ(b.time, AtWholeSecond(*e.time));
    std::vector<const testing::SatelliteObservations*> gps;
    for (const auto& s : e.satellites) {
      if (s.system == 'G' && s.values[c1_at].thousandths) gps.push_back(&s);
    }
    if (gps.size() > 12) gps.resize(12);
    ASSERT_EQ(b.satellites.size(), gps.size());
    for (std::size_t i = 0; i < gps.size(); ++i) {
      EXPECT_EQ(b.satellites[i].prn, gps[i]->prn);
      EXPECT_EQ(b.satellites[i].values[0].thousandths, gps[i]->values[c1_at].thousandths);
      EXPECT_EQ(b.satellites[i].values[1].thousandths,
                gps[i]->values[l1_at].thousandths.value_or(0));
    }
  }
  EXPECT_EQ(next, back.epochs.size());
}

// The capture of `observations`, which must tally as `tally`, converted:
// its code and phase come back as the file has them.
void ExpectRoundTrip(const std::string& observations, const testing::RinexCaptureTally& tally,
                     const std::string& c1, const std::string& l1) {
  const testing::RinexCapture made = testing::CaptureFromRinex(observations);
  ASSERT_TRUE(made.capture) << made.error;
  EXPECT_EQ(made.tally, tally);
  const WorkDir dir("gnss_rinex_capture");
  const auto back = Converted(dir, *made.capture, "--week 1316");
  ASSERT_TRUE(back);
  const testing::RinexReading original =
      testing::ReadRinexObservations(observations, testing::LineEnds::kLfOrCrLf);
  ASSERT_TRUE(original.file) << original.error;
  ExpectSameCodeAndPhase(*original.file, *back, c1, l1);
  // A blank signal strength comes back as 7.
  EXPECT_EQ(back->epochs[0].satellites[0].values[0].signal_strength, 7);
}

TEST(GnssCaptureTest, TheStationsCodeAndPhaseComeBackFromItsCapture) {
  const std::string text = ReadFile(kData / "07590920.05o");
  if (text.empty()) GTEST_SKIP() << "no 07590920.05o in " << kData;
  // 120 epochs of 7 to 10 satellites, their times 0 to 5 ms past the
  // second once the receiver steps its clock; three splice events; four
  // satellites without L1.
  testing::RinexCaptureTally tally;
  tally.epochs = 120;
  tally.records = 948;
  tally.events = 3;
  tally.without_l1 = 4;
  ExpectRoundTrip(text, tally, "C1", "L1");
}

// A small RINEX 3 file of what cannot come back: thirteen GPS satellites,
// a GLONASS one, one without C1, an event, an epoch 3.5 ms past its second.
std::string Rinex3Observations() {
  const auto padded = [](std::string content, const char* label) {
    content.resize(60, ' ');
    return content + label + "\n";
  };
  std::string text =
      padded("     3.04           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE") +
      padded("TEST", "MARKER NAME") + padded("G    2 C1C L1C", "SYS / # / OBS TYPES") +
      padded("R    1 C1C", "SYS / # / OBS TYPES") +
      padded("  2005     4     2     0     0    0.0000000     GPS", "TIME OF FIRST OBS") +
      padded("", "END OF HEADER");
  const auto value = [](double v) {
    char field[32];
    std::snprintf(field, sizeof field, "%14.3f  ", v);
    return std::string(field);
  };
  text += "> 2005 04 02 00 00  0.0000000  0 15\n";
  for (int prn = 1; prn <= 13; ++prn) {
    char name[8];
    std::snprintf(name, sizeof name, "G%02d", prn);
    text += name + value(2.0e7 + prn * 1000.123) + value(-1.0e6 - prn * 7.777) + "\n";
  }
  text += "R05" + value(2.1e7) + "\n";
  text += "G20" + std::string(16, ' ') + value(123.456) + "\n";
  text += "> 2005 04 02 00 00 15.0000000  4  1\n";
  text += padded("RECEIVER RESTARTED", "COMMENT");
  text += "> 2005 04 02 00 00 30.0035000  0  1\n";
  text += "G07" + value(22123456.789) + value(5.432) + "\n";
  return text;
}

TEST(GnssCaptureTest, WhatCannotComeBackIsLeftOutAndCounted) {
  testing::RinexCaptureTally tally;
  tally.epochs = 2;
  tally.records = 13;
  tally.events = 1;
  tally.beyond_channels = 1;
  tally.other_systems = 1;
  tally.without_c1 = 1;
  ExpectRoundTrip(Rinex3Observations(), tally, "C1C", "L1C");
}

struct Navigation {
  EphemerisSet set;
  Ionosphere ionosphere;
};

std::optional<Navigation> NavigationOf(const std::vector<std::string>& texts) {
  std::vector<NavigationFile> files;
  for (const std::string& text : texts) {
    NavigationReading reading = ReadNavigationFile(text);
    if (!reading.file) return std::nullopt;
    files.push_back(std::move(*reading.file));
  }
  return Navigation{EphemerisSet(AllEphemerides(files)), IonosphereOf(files.front().klobuchar)};
}

// The ephemerides of 2010-07-01, brdc1820.10n; nothing where it is not here.
std::optional<Navigation> Thursday() {
  const std::string text = ReadFile(kData / "brdc1820.10n");
  return text.empty() ? std::nullopt : NavigationOf({text});
}

#define NEEDS(nav) \
  if (!(nav)) GTEST_SKIP() << "no brdc1820.10n in " << kData

// A receiver on the Pacific coast, 2010-07-01 (Thursday of week 1590)
// 12:00 to 13:00 at 1 s.
OrbitPlan CoastPlan() {
  OrbitPlan plan;
  plan.receiver = EcefOf({37.4 * kDegree, -122.1 * kDegree, 30.0});
  plan.start = {1590, 4 * 86400.0 + 12 * 3600.0};
  plan.span = 3600;
  plan.interval = 1;
  return plan;
}

// The program's file of the capture solved epoch by epoch.
std::vector<testing::EpochFix> SolvedFile(const RinexObservationFile& file, const Navigation& nav) {
  const auto epochs = testing::CodeEpochsOf(file);
  EXPECT_TRUE(epochs);
  return epochs ? testing::SolveEach(*epochs, nav.set, nav.ionosphere)
                : std::vector<testing::EpochFix>{};
}

double Distance(const Ecef& a, const Ecef& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The program's file of the capture of `plan`, converted with `args`.
std::optional<RinexObservationFile> OrbitFile(const WorkDir& dir, const Navigation& nav,
                                              const OrbitPlan& plan, const std::string& args) {
  return Converted(dir, testing::OrbitCapture(OrbitEpochs(nav.set, nav.ionosphere, plan)), args);
}

// Every epoch of the capture's conversion solved within a centimetre of
// the plan's position, with the clock the file's values carry.
void ExpectNoiselessTruth(const std::vector<OrbitEpoch>& epochs,
                          const std::vector<testing::EpochFix>& fixes, const OrbitPlan& plan) {
  ASSERT_EQ(fixes.size(), epochs.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    SCOPED_TRACE(i);
    const EpochSolution& s = fixes[i].solution;
    EXPECT_EQ(fixes[i].time, epochs[i].time);
    ASSERT_TRUE(s.solved());
    worst = std::max(worst, Distance(s.position, plan.receiver));
    EXPECT_LT(Distance(s.position, plan.receiver), 0.01);
    EXPECT_NEAR(s.clock_seconds, epochs[i].rinex_clock, 1e-10);
  }
  std::printf("  %zu epochs, the farthest %.4f m from the truth\n", fixes.size(), worst);
}

TEST(GnssCaptureTest, ANoiselessOrbitCaptureSolvesWithinACentimetreAtEveryEpoch) {
  const std::optional<Navigation> nav = Thursday();
  NEEDS(nav);
  const OrbitPlan plan = CoastPlan();
  const std::vector<OrbitEpoch> epochs = OrbitEpochs(nav->set, nav->ionosphere, plan);
  // The receiver's clock steps by a millisecond twice in the hour (at
  // 500 s and 3000 s), and the file's values with it.
  std::size_t steps = 0;
  for (std::size_t i = 1; i < epochs.size(); ++i) {
    if (std::fabs(epochs[i].clock - epochs[i - 1].clock) > 5e-4) ++steps;
  }
  EXPECT_EQ(steps, 2u);
  const WorkDir dir("gnss_orbit_noiseless");
  const auto file = Converted(dir, testing::OrbitCapture(epochs), "--week 1590 --interval 1");
  ASSERT_TRUE(file);
  // Each C1 as the record gave it, less the sampling offset's light travel,
  // to the printed millimetre.
  for (std::size_t i = 0; i < file->epochs.size(); ++i) {
    const auto& sats = file->epochs[i].satellites;
    ASSERT_EQ(sats.size(), epochs[i].satellites.size());
    for (std::size_t k = 0; k < sats.size(); ++k) {
      EXPECT_NEAR(static_cast<double>(*sats[k].values[0].thousandths) / 1000.0,
                  epochs[i].satellites[k].c1, 0.0005001);
    }
  }
  ExpectNoiselessTruth(epochs, SolvedFile(*file, *nav), plan);
}

TEST(GnssCaptureTest, WithNoiseTheMedianPositionOfARunAt1sIsWithinHalfAMetre) {
  const std::optional<Navigation> nav = Thursday();
  NEEDS(nav);
  OrbitPlan plan = CoastPlan();
  plan.span = 1800;
  plan.noise = {3.0, 0.003, 20100701};
  const WorkDir dir("gnss_orbit_noise");
  const auto file = OrbitFile(dir, *nav, plan, "--week 1590 --interval 1");
  ASSERT_TRUE(file);
  const std::vector<testing::EpochFix> fixes = SolvedFile(*file, *nav);
  std::vector<double> x, y, z, error;
  for (const testing::EpochFix& f : fixes) {
    if (!f.solution.solved()) continue;
    x.push_back(f.solution.position[0]);
    y.push_back(f.solution.position[1]);
    z.push_back(f.solution.position[2]);
    error.push_back(Distance(f.solution.position, plan.receiver));
  }
  ASSERT_GT(x.size(), 1700u);
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const Ecef middle = {median(x), median(y), median(z)};
  std::printf("  median position %.3f m from the truth; an epoch's median error %.2f m\n",
              Distance(middle, plan.receiver), median(error));
  EXPECT_LT(Distance(middle, plan.receiver), 0.5);
  // Each epoch alone is metres off: the noise is there.
  EXPECT_GT(median(error), 1.0);
}

TEST(GnssCaptureTest, RtklibSolvesTheProgramsFileOfAnOrbitCaptureAsWeDo) {
  if (!testing::RtklibInstalled()) GTEST_SKIP() << "rnx2rtkp not installed";
  const std::optional<Navigation> nav = Thursday();
  NEEDS(nav);
  OrbitPlan plan = CoastPlan();
  plan.interval = 30;
  plan.noise = {1.0, 0.002, 7};
  const WorkDir dir("gnss_orbit_rtklib");
  const auto file = OrbitFile(dir, *nav, plan, "--week 1590");
  ASSERT_TRUE(file);
  const auto theirs = testing::RunRtklibSingle(dir, dir / "out.rnx", {kData / "brdc1820.10n"});
  ASSERT_TRUE(theirs);
  const testing::Agreement a = testing::AgreementOf(SolvedFile(*file, *nav), *theirs);
  std::printf("  %s\n", testing::Describe(a).c_str());
  EXPECT_EQ(testing::Shortfall(a, 120), "") << testing::Describe(a);
}

TEST(GnssCaptureTest, ShiftingAFileByDaysCarriesItsTimesAcrossTheWeeksEnd) {
  const std::string text = ReadFile(kData / "brdc1830.10n");
  if (text.empty()) GTEST_SKIP() << "no brdc1830.10n in " << kData;
  const std::optional<std::string> shifted = testing::ShiftedByDays(text, 2);
  ASSERT_TRUE(shifted);
  const NavigationReading a = ReadNavigationFile(text);
  const NavigationReading b = ReadNavigationFile(*shifted);
  ASSERT_TRUE(a.file && b.file) << b.error;
  ASSERT_EQ(a.file->ephemerides.size(), b.file->ephemerides.size());
  for (std::size_t i = 0; i < a.file->ephemerides.size(); ++i) {
    const Ephemeris& before = a.file->ephemerides[i];
    const Ephemeris& after = b.file->ephemerides[i];
    SCOPED_TRACE(std::to_string(after.prn) + " " + std::to_string(after.toe.seconds));
    EXPECT_EQ(after.prn, before.prn);
    EXPECT_EQ(SecondsBetween(after.toe, before.toe), 172800.0);
    EXPECT_EQ(SecondsBetween(after.toc, before.toc), 172800.0);
    EXPECT_EQ(SecondsBetween(after.transmission, before.transmission), 172800.0);
    // Friday's records are Sunday's of the next week.
    EXPECT_EQ(after.toe.week, 1591);
    EXPECT_EQ(after.m0, before.m0);
    EXPECT_EQ(after.af0, before.af0);
  }
}

TEST(GnssCaptureTest, ACaptureAcrossTheWeeksEndSolvesAsAnyOther) {
  const std::string thursday = ReadFile(kData / "brdc1820.10n");
  const std::string friday = ReadFile(kData / "brdc1830.10n");
  if (thursday.empty() || friday.empty()) GTEST_SKIP() << "no brdc1820/1830.10n in " << kData;
  const WorkDir dir("gnss_week_end");
  // Saturday 2010-07-03 and Sunday 2010-07-04, the first day of week 1591.
  const std::string saturday = *testing::ShiftedByDays(thursday, 2);
  const std::string sunday = *testing::ShiftedByDays(friday, 2);
  testing::WriteFile(dir / "brdc1840.10n", saturday);
  testing::WriteFile(dir / "brdc1850.10n", sunday);
  const std::optional<Navigation> nav = NavigationOf({saturday, sunday});
  ASSERT_TRUE(nav);
  OrbitPlan plan = CoastPlan();
  plan.start = {1590, 604800.0 - 1800.0};
  const std::vector<OrbitEpoch> epochs = OrbitEpochs(nav->set, nav->ionosphere, plan);
  ASSERT_EQ(epochs.back().time.week, 1591);
  const std::string capture = testing::OrbitCapture(epochs);
  const auto file = Converted(dir, capture, "--week 1590 --interval 1");
  ASSERT_TRUE(file);
  // Sunday 00:00 is the one second of a week the receiver's records never
  // stand for, and the conversion drops it.
  std::vector<OrbitEpoch> kept = epochs;
  std::erase_if(kept, [](const OrbitEpoch& e) { return e.time.seconds == 0.0; });
  ExpectNoiselessTruth(kept, SolvedFile(*file, *nav), plan);
  if (!testing::RtklibInstalled()) GTEST_SKIP() << "rnx2rtkp not installed";
  const auto every30 = Converted(dir, capture, "--week 1590 --interval 30");
  ASSERT_TRUE(every30);
  const auto theirs =
      testing::RunRtklibSingle(dir, dir / "out.rnx", {dir / "brdc1840.10n", dir / "brdc1850.10n"});
  ASSERT_TRUE(theirs);
  const testing::Agreement a = testing::AgreementOf(SolvedFile(*every30, *nav), *theirs);
  std::printf("  %s\n", testing::Describe(a).c_str());
  EXPECT_EQ(testing::Shortfall(a, 119), "") << testing::Describe(a);
}

// The header and epochs of a RINEX file, without its run date and the
// position lines that --nav computes: what dating a run decides.
std::string WithoutPosition(std::string rinex) {
  rinex = testing::WithoutRunDate(std::move(rinex));
  std::string kept;
  std::size_t from = 0;
  while (from < rinex.size()) {
    const std::size_t end = std::min(rinex.find('\n', from), rinex.size() - 1);
    const std::string_view line(rinex.data() + from, end + 1 - from);
    if (line.find("APPROX POSITION XYZ") == std::string_view::npos) kept += line;
    from = end + 1;
  }
  return kept;
}

// The header's APPROX POSITION XYZ.
std::optional<Ecef> HeaderPositionOf(const std::string& rinex) {
  const std::size_t label = rinex.find("APPROX POSITION XYZ\r\n");
  if (label == std::string::npos || label < 60) return std::nullopt;
  Ecef xyz{};
  if (std::sscanf(rinex.c_str() + label - 60, "%lf %lf %lf", &xyz[0], &xyz[1], &xyz[2]) != 3) {
    return std::nullopt;
  }
  return xyz;
}

// The program on `capture` with `args` and standard input at its end, so
// that a prompt for the week would fail the run.
testing::Program ConvertedWithoutInput(const WorkDir& dir, const std::string& capture,
                                       const std::string& args) {
  testing::WriteFile(dir / "capture.bin", capture);
  std::filesystem::remove(dir / "out.rnx");
  return testing::RunProgram(dir, "", args + " -i capture.bin -o out.rnx");
}

// The station's hour with its own navigation file: dated without a week,
// placed in the header from its first five solutions, within a metre of
// RTKLIB's solutions of the same epochs and of the station's own position.
TEST(GnssCaptureTest, TheStationsHourIsDatedAndPlacedByItsNavigationFileAlone) {
  const std::string text = ReadFile(kData / "07590920.05o");
  if (text.empty()) GTEST_SKIP() << "no 07590920.05o in " << kData;
  const WorkDir dir("gnss_station_nav");
  const std::string capture = *testing::CaptureFromRinex(text).capture;
  const std::string nav = (kData / "07590920.05n").string();
  const testing::Program run =
      ConvertedWithoutInput(dir, capture, "--interval 30 --nav '" + nav + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string dated = ReadFile(dir / "out.rnx");
  ASSERT_EQ(ConvertedWithoutInput(dir, capture, "--interval 30 --week 1316").status, 0);
  const std::string given = ReadFile(dir / "out.rnx");
  EXPECT_EQ(WithoutPosition(dated), WithoutPosition(given));
  EXPECT_NE(dated.find("APPROX POSITION XYZ: median of 5 C1 solutions"), std::string::npos);
  const std::optional<Ecef> header = HeaderPositionOf(dated);
  ASSERT_TRUE(header);
  // The station's coordinates, as its own file gives them.
  EXPECT_LT(Distance(*header, {-3976219.5082, 3382372.5671, 3652512.9849}), 5.0);
  if (!testing::RtklibInstalled()) GTEST_SKIP() << "rnx2rtkp not installed";
  const auto theirs = testing::RunRtklibSingle(dir, dir / "out.rnx", {kData / "07590920.05n"});
  ASSERT_TRUE(theirs);
  ASSERT_GE(theirs->size(), 5u);
  std::vector<Ecef> first(5);
  for (std::size_t i = 0; i < 5; ++i) first[i] = (*theirs)[i].position;
  const Ecef median = MedianOf(first);
  std::printf("  header %.3f m from the median of RTKLIB's first five solutions\n",
              Distance(*header, median));
  EXPECT_LT(Distance(*header, median), 1.0);
}

TEST(GnssCaptureTest, ANavigationFileOfAnotherDayIsRefusedWithTheDaysItCovers) {
  const std::string text = ReadFile(kData / "07590920.05o");
  if (text.empty()) GTEST_SKIP() << "no 07590920.05o in " << kData;
  const WorkDir dir("gnss_other_day");
  // Thursday's file reaches from Wednesday 22:00 to Friday 02:00; the
  // station's hour begins on a Saturday. (Friday's file, which reaches
  // Saturday 02:00, would date it in its own week: a time of week is all
  // the capture tells.)
  testing::WriteFile(dir / "brdc1820.10n", ReadFile(kData / "brdc1820.10n"));
  const testing::Program run =
      ConvertedWithoutInput(dir, *testing::CaptureFromRinex(text).capture, "--nav brdc1820.10n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kelvra: the navigation files are of another day: no ephemeris is within 4 hours of "
            "the first epoch, Saturday 00:00:00 GPS time\n"
            "kelvra: brdc1820.10n covers 2010-06-30 22:00:00 to 2010-07-02 01:59:44\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.rnx"));
  // A week given wins, with a warning; the header then has no position.
  const testing::Program given = ConvertedWithoutInput(
      dir, *testing::CaptureFromRinex(text).capture, "--week 1316 --nav brdc1820.10n");
  EXPECT_EQ(given.status, 0);
  EXPECT_NE(given.err.find("GPS week 1316 puts the first epoch more than 4 hours from every "
                           "ephemeris\n"),
            std::string::npos)
      << given.err;
  EXPECT_NE(given.err.find("none of the epochs written"), std::string::npos) << given.err;
  EXPECT_NE(ReadFile(dir / "out.rnx").find("APPROX POSITION XYZ: not computed, no epoch solved"),
            std::string::npos);
}

// Saturday's and Sunday's files date a capture across the week's end, and
// four days' files a capture of four days, as the week given does.
TEST(GnssCaptureTest, OneFileADayDatesEveryEpochOfACaptureOfDays) {
  const std::string thursday = ReadFile(kData / "brdc1820.10n");
  const std::string friday = ReadFile(kData / "brdc1830.10n");
  if (thursday.empty() || friday.empty()) GTEST_SKIP() << "no brdc1820/1830.10n in " << kData;
  const WorkDir dir("gnss_days_nav");
  const std::string saturday = *testing::ShiftedByDays(thursday, 2);
  const std::string sunday = *testing::ShiftedByDays(friday, 2);
  testing::WriteFile(dir / "brdc1820.10n", thursday);
  testing::WriteFile(dir / "brdc1830.10n", friday);
  testing::WriteFile(dir / "brdc1840.10n", saturday);
  testing::WriteFile(dir / "brdc1850.10n", sunday);
  const std::optional<Navigation> nav = NavigationOf({thursday, friday, saturday, sunday});
  ASSERT_TRUE(nav);
  struct Case {
    double start;
    std::int64_t span;
    std::int32_t interval;
    std::string files;
  };
  const Case cases[] = {
      {604800.0 - 1800.0, 3600, 1, "--nav brdc1840.10n --nav brdc1850.10n"},
      {4 * 86400.0, 4 * 86400, 30,
       "--nav brdc1820.10n --nav brdc1830.10n --nav brdc1840.10n --nav brdc1850.10n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    OrbitPlan plan = CoastPlan();
    plan.start = {1590, c.start};
    plan.span = c.span;
    plan.interval = c.interval;
    const std::string capture = testing::OrbitCapture(OrbitEpochs(nav->set, nav->ionosphere, plan));
    const std::string interval = "--interval " + std::to_string(c.interval);
    const testing::Program run = ConvertedWithoutInput(dir, capture, interval + " " + c.files);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string dated = ReadFile(dir / "out.rnx");
    ASSERT_EQ(ConvertedWithoutInput(dir, capture, interval + " --week 1590").status, 0);
    EXPECT_EQ(WithoutPosition(dated), WithoutPosition(ReadFile(dir / "out.rnx")));
    const std::optional<Ecef> header = HeaderPositionOf(dated);
    ASSERT_TRUE(header);
    EXPECT_LT(Distance(*header, plan.receiver), 0.01);
  }
}

// The program's own solutions, its --epochs-json lines, as the fixes the
// comparison with RTKLIB takes: each observation used or not, at its
// direction.
std::vector<testing::EpochFix> FixesOfLines(const std::string& lines) {
  std::vector<testing::EpochFix> fixes;
  std::size_t from = 0;
  while (from < lines.size()) {
    const std::size_t end = lines.find('\n', from);
    std::string error;
    const std::optional<testing::JsonValue> line =
        testing::ReadJson(std::string_view(lines).substr(from, end - from), &error);
    EXPECT_TRUE(line) << error;
    if (!line || end == std::string::npos) break;
    from = end + 1;
    testing::EpochFix& fix = fixes.emplace_back();
    fix.time = {static_cast<std::int32_t>((*line)["gps_week"].number),
                (*line)["seconds_of_week"].number};
    fix.solution.status =
        (*line)["solved"].boolean ? SolutionStatus::kSolved : SolutionStatus::kTooFewSatellites;
    const testing::JsonValue& position = (*line)["position"];
    if (!position.is_null()) {
      fix.solution.position = {position["x"].number, position["y"].number, position["z"].number};
    }
    for (const testing::JsonValue& sat : (*line)["satellites"].items) {
      SatelliteFit& fit = fix.solution.satellites.emplace_back();
      fit.prn = std::stoi(sat["prn"].text.substr(1));
      fit.use = sat["used"].boolean ? SatelliteUse::kUsed : SatelliteUse::kBelowMask;
      fit.azimuth = sat["azimuth"].number * kDegree;
      fit.elevation = sat["elevation"].number * kDegree;
    }
  }
  return fixes;
}

// RTKLIB on the program's RINEX file of a capture, in both versions,
// against the program's own solutions of it: the same epochs solved, within
// 5 mm of each other, RTKLIB's satellites all used by the program at its
// azimuth and elevation, and the header's position from the same first
// five epochs.
void ExpectRtklibAgrees(const WorkDir& dir, const std::string& capture, const std::string& args,
                        const std::vector<std::filesystem::path>& navs, std::size_t epochs) {
  for (const char* version : {"2.10", "3.04"}) {
    SCOPED_TRACE(version);
    std::string nav_args;
    for (const std::filesystem::path& nav : navs) nav_args += " --nav '" + nav.string() + "'";
    const testing::Program run = ConvertedWithoutInput(
        dir, capture,
        args + nav_args + " --rinex-version " + version + " --epochs-json epochs.json");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto theirs = testing::RunRtklibSingle(dir, dir / "out.rnx", navs);
    ASSERT_TRUE(theirs);
    const std::vector<testing::EpochFix> ours = FixesOfLines(ReadFile(dir / "epochs.json"));
    const testing::Agreement a = testing::AgreementOf(ours, *theirs);
    std::printf("  RINEX %s: %s\n", version, testing::Describe(a).c_str());
    EXPECT_EQ(testing::Shortfall(a, epochs), "") << testing::Describe(a);
    std::vector<Ecef> first;
    for (const testing::RtklibEpoch& e : *theirs) {
      if (first.size() < 5) first.push_back(e.position);
    }
    const std::optional<Ecef> header = HeaderPositionOf(ReadFile(dir / "out.rnx"));
    ASSERT_TRUE(header);
    EXPECT_LT(Distance(*header, MedianOf(first)), 1.0);
  }
}

TEST(GnssCaptureTest, RtklibSolvesTheStationsHourAsTheProgramDoes) {
  if (!testing::RtklibInstalled()) GTEST_SKIP() << "rnx2rtkp not installed";
  const std::string text = ReadFile(kData / "07590920.05o");
  if (text.empty()) GTEST_SKIP() << "no 07590920.05o in " << kData;
  const WorkDir dir("gnss_station_rtklib");
  ExpectRtklibAgrees(dir, *testing::CaptureFromRinex(text).capture, "--interval 30",
                     {kData / "07590920.05n"}, 115);
}

TEST(GnssCaptureTest, RtklibSolvesAnOrbitCaptureAsTheProgramDoes) {
  if (!testing::RtklibInstalled()) GTEST_SKIP() << "rnx2rtkp not installed";
  const std::optional<Navigation> nav = Thursday();
  NEEDS(nav);
  OrbitPlan plan = CoastPlan();
  plan.interval = 30;
  plan.noise = {1.0, 0.002, 11};
  const WorkDir dir("gnss_orbit_program_rtklib");
  ExpectRtklibAgrees(dir, testing::OrbitCapture(OrbitEpochs(nav->set, nav->ionosphere, plan)),
                     "--interval 30", {kData / "brdc1820.10n"}, 120);
}

// make_capture's two modes, from its command line: what the functions
// above write for the same plan, and a usage error for what it cannot take.
TEST(GnssCaptureTest, MakeCaptureWritesTheseCapturesFromItsCommandLine) {
  const std::optional<Navigation> nav = Thursday();
  NEEDS(nav);
  const WorkDir dir("gnss_make_capture");
  const auto make = [&](const std::string& args) {
    return std::system(
        ("cd '" + dir.string() + "' && '" KELVRA_MAKE_CAPTURE "' " + args + " 2>/dev/null")
            .c_str());
  };
  const std::string nav_file = (kData / "brdc1820.10n").string();
  ASSERT_EQ(make("orbit orbit.bin '" + nav_file +
                 "' --position -2700000.5,-4290000.25,3850000 --start 2010-07-01T12:00:00"
                 " --span 120 --interval 5 --mask 12 --code-noise 2 --phase-noise 0.004"
                 " --seed 99 --clock-offset -0.0002 --clock-drift 1e-6"),
            0);
  OrbitPlan plan;
  plan.receiver = {-2700000.5, -4290000.25, 3850000.0};
  plan.start = {1590, 4 * 86400.0 + 12 * 3600.0};
  plan.span = 120;
  plan.interval = 5;
  plan.mask = 12.0;
  plan.noise = {2.0, 0.004, 99};
  plan.clock.offset = -0.0002;
  plan.clock.drift = 1e-6;
  EXPECT_EQ(ReadFile(dir / "orbit.bin"),
            testing::OrbitCapture(OrbitEpochs(nav->set, nav->ionosphere, plan)));
  const std::string obs = ReadFile(kData / "07590920.05o");
  ASSERT_FALSE(obs.empty());
  ASSERT_EQ(make("from-rinex rinex.bin '" + (kData / "07590920.05o").string() + "'"), 0);
  EXPECT_EQ(ReadFile(dir / "rinex.bin"), *testing::CaptureFromRinex(obs).capture);
  const auto usage = [](int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; };
  for (const char* wrong :
       {"orbit x.bin", "orbit x.bin n.nav --start 2010-07-01",
        "orbit x.bin n.nav --position 1,2 --start 2010-07-01", "from-rinex x.bin"}) {
    EXPECT_EQ(usage(make(wrong)), 2) << wrong;
  }
}

}  // namespace
}  // namespace kelvra
