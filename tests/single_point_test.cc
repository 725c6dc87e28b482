/*
 * Solves epochs with SolveEpoch and holds the results against known truths or against each other.
 * Four of the five tests make their pseudoranges from a day's broadcast records with OrbitEpochs,
 * so the receiver, its clock and the satellite directions are known; the other reads a station's
 * observation file and compares start points. The observations go in through CodesOf, which keeps
 * the satellites' order, and the tests rely on getting one SatelliteFit back per observation at
 * the same index. A test whose navigation file gives nothing is skipped.
 */
#include "solve/single_point.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/gps_constants.h"
#include "nav/navigation_file.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"
#include "tests/support/geometry_report.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/program.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/rinex_solutions.h"

namespace kelvra {
namespace {

using testing::OrbitEpoch;
using testing::OrbitEpochs;
using testing::OrbitPlan;

// KELVRA_SOURCE_DIR has to expand to a string literal, since it is joined to the next literal at
// compile time.
const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";
constexpr double kDegree = std::numbers::pi / 180.0;

using Navigation = testing::Broadcast;

// An empty text stands for a file that could not be read, so a missing file and an empty one both
// end in a skip rather than a failure.
std::optional<Navigation> NavigationOf(const std::string& name) {
  const std::string text = testing::ReadFile(kData / name);
  if (text.empty()) return std::nullopt;
  return testing::BroadcastOf(text);
}

// A receiver in the Alps, 2010-07-01 (Thursday of week 1590) from 12:00.
OrbitPlan AlpinePlan() {
  OrbitPlan plan;
  plan.receiver = EcefOf({46.5 * kDegree, 7.5 * kDegree, 900.0});
  // Seconds count from the start of the GPS week on Sunday: four whole days and twelve hours are
  // 345,600 + 43,200 = 388,800 s.
  plan.start = {1590, 4 * 86400.0 + 12 * 3600.0};
  plan.span = 1800;
  plan.interval = 30;
  return plan;
}

// Copies every satellite, those below the mask too, so that index i means the same satellite in
// the epoch, in the codes and in the solution.
std::vector<CodeObservation> CodesOf(const OrbitEpoch& epoch) {
  std::vector<CodeObservation> codes;
  for (const testing::OrbitObservation& o : epoch.satellites) codes.push_back({o.prn, o.c1});
  return codes;
}

double Distance(const Ecef& a, const Ecef& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and let the test run on. It also declares nav in the test's own scope.
#define NAVIGATION(name, nav)                               \
  const std::optional<Navigation> nav = NavigationOf(name); \
  if (!nav) GTEST_SKIP() << "no " << (name) << " in " << kData

TEST(SinglePointTest, NoiselessRangesSolveToTheirTruth) {
  NAVIGATION("brdc1820.10n", nav);
  const OrbitPlan plan = AlpinePlan();
  for (const OrbitEpoch& epoch : OrbitEpochs(nav->set, nav->ionosphere, plan)) {
    SCOPED_TRACE(epoch.time.seconds);
    const EpochSolution s = SolveEpoch(nav->set, nav->ionosphere, epoch.time, CodesOf(epoch));
    ASSERT_EQ(s.status, SolutionStatus::kSolved);
    EXPECT_LT(Distance(s.position, plan.receiver), 0.002);
    // The clock the file's values carry: the receiver's, less the
    // sampling offset the conversion referred away.
    EXPECT_NEAR(s.clock_seconds, epoch.rinex_clock, 1e-11);
    // The same tolerance as the clock's in seconds: 1e-11 s times the speed of light is 0.003 m.
    EXPECT_NEAR(s.clock_metres, epoch.rinex_clock * kSpeedOfLight, 0.003);
    EXPECT_LT(s.chi_square, 1e-3);
    // The squares add up, GDOP's from PDOP's and the clock's part, PDOP's from the horizontal and
    // vertical parts, so the order is strict.
    EXPECT_GT(s.dops.gdop, s.dops.pdop);
    EXPECT_GT(s.dops.pdop, s.dops.hdop);
    for (std::size_t i = 0; i < s.satellites.size(); ++i) {
      const SatelliteFit& fit = s.satellites[i];
      const testing::OrbitObservation& truth = epoch.satellites[i];
      EXPECT_EQ(fit.prn, truth.prn);
      // The solver's directions, as RTKLIB's, are to the satellite where it
      // was at transmission, not where the Earth's turning takes it: some
      // 5e-6 rad apart.
      EXPECT_NEAR(fit.elevation, truth.elevation, 1e-5);
      // A step in azimuth shrinks on the sky towards the zenith, so it is scaled by the cosine of
      // the elevation: at 60 degrees, 2e-5 rad of azimuth are 1e-5 rad of arc.
      EXPECT_NEAR((fit.azimuth - truth.azimuth) * std::cos(truth.elevation), 0.0, 1e-5);
      // No settings are passed, so this pins the default mask at 15 degrees, with a satellite
      // exactly on it counted as used.
      EXPECT_EQ(fit.use,
                truth.elevation >= 15.0 * kDegree ? SatelliteUse::kUsed : SatelliteUse::kBelowMask);
      if (fit.use == SatelliteUse::kUsed) {
        EXPECT_LT(std::fabs(fit.residual), 0.003);
      }
      // An assertion that ends the test, as the next line dereferences the pointer. It covers
      // satellites below the mask as well, which keep their ephemeris.
      ASSERT_NE(fit.ephemeris, nullptr);
      EXPECT_EQ(fit.ephemeris->prn, fit.prn);
    }
  }
}

// Solves every epoch three times: without a start point, from the last solved position, and from a
// point about 3.6 km off the first answer. The positions must agree to 0.1 mm.
TEST(SinglePointTest, AStartPointChangesTheIterationsNotTheAnswer) {
  NAVIGATION("07590920.05n", nav);
  const std::string text = testing::ReadFile(kData / "07590920.05o");
  // Once the navigation file is there, a missing observation file is a failure and not a skip.
  ASSERT_FALSE(text.empty());
  const testing::RinexReading obs =
      testing::ReadRinexObservations(text, testing::LineEnds::kLfOrCrLf);
  ASSERT_TRUE(obs.file) << obs.error;
  const auto epochs = testing::CodeEpochsOf(*obs.file);
  ASSERT_TRUE(epochs);
  // Empty until an epoch is solved, so the first warm run is a second cold one. An unsolved epoch
  // leaves the last solved position in place.
  std::optional<Ecef> previous;
  int solved = 0;
  double farthest = 0.0;
  for (const testing::CodeEpoch& e : *epochs) {
    SCOPED_TRACE(e.line);
    const EpochSolution cold = SolveEpoch(nav->set, nav->ionosphere, e.time, e.observations);
    const EpochSolution warm =
        SolveEpoch(nav->set, nav->ionosphere, e.time, e.observations, {}, previous);
    Ecef off = cold.position;
    off[0] += 3000.0;
    off[2] -= 2000.0;
    const EpochSolution displaced =
        SolveEpoch(nav->set, nav->ionosphere, e.time, e.observations, {}, off);
    EXPECT_EQ(warm.status, cold.status);
    EXPECT_EQ(displaced.status, cold.status);
    EXPECT_LT(Distance(warm.position, cold.position), 1e-4);
    EXPECT_LT(Distance(displaced.position, cold.position), 1e-4);
    farthest = std::max({farthest, Distance(warm.position, cold.position),
                         Distance(displaced.position, cold.position)});
    EXPECT_NEAR(warm.clock_metres, cold.clock_metres, 1e-4);
    // Only a run that had a start point can be asked to need fewer iterations.
    if (previous) {
      EXPECT_LT(warm.iterations, cold.iterations);
    }
    if (cold.solved()) {
      previous = cold.position;
      ++solved;
    }
  }
  // Fixes how many of the file's epochs pass the solver's tests, so a change in what it accepts
  // shows here even when the positions still agree.
  EXPECT_EQ(solved, 115);
  std::printf("  started elsewhere, solutions at most %.1e m from those from the centre\n",
              farthest);
}

// One epoch of the Alpine plan, and what becomes of it as it is changed.
TEST(SinglePointTest, AnEpochThatFailsATestIsUnsolvedWithItsReason) {
  NAVIGATION("brdc1820.10n", nav);
  const OrbitEpoch epoch = OrbitEpochs(nav->set, nav->ionosphere, AlpinePlan()).front();
  const std::vector<CodeObservation> codes = CodesOf(epoch);
  ASSERT_GE(codes.size(), 7u);
  // Each row departs from the first in its codes or its settings, never both, so the status can be
  // put down to that one change.
  struct Row {
    const char* name;
    std::vector<CodeObservation> codes;
    SolverSettings settings;
    SolutionStatus status;
  };
  // Three ranges cannot fix four unknowns, the three coordinates and the receiver's clock.
  std::vector<CodeObservation> three(codes.begin(), codes.begin() + 3);
  std::vector<CodeObservation> blunder = codes;
  // The row needs the second satellite to be one the solver uses, since a range left out of the
  // fit adds nothing to the chi-square.
  blunder[1].pseudorange += 300.0;
  SolverSettings high_mask;
  high_mask.elevation_mask = 89.9;
  SolverSettings tight_gdop;
  tight_gdop.max_gdop = 1.0;
  SolverSettings one_step;
  // Without a start point the first step is a large one, and it takes a further step to show that
  // the corrections have died away.
  one_step.max_iterations = 1;
  const Row rows[] = {
      {"as made", codes, {}, SolutionStatus::kSolved},
      {"three satellites", three, {}, SolutionStatus::kTooFewSatellites},
      {"none", {}, {}, SolutionStatus::kTooFewSatellites},
      {"all below the mask", codes, high_mask, SolutionStatus::kTooFewSatellites},
      {"a 300 m blunder", blunder, {}, SolutionStatus::kChiSquare},
      {"GDOP beyond the limit", codes, tight_gdop, SolutionStatus::kGdop},
      {"too few iterations", codes, one_step, SolutionStatus::kNotConverged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const EpochSolution s =
        SolveEpoch(nav->set, nav->ionosphere, epoch.time, row.codes, row.settings);
    EXPECT_EQ(s.status, row.status);
    EXPECT_EQ(s.solved(), row.status == SolutionStatus::kSolved);
    // An unsolved epoch still reports on each observation it was given, down to none for none.
    EXPECT_EQ(s.satellites.size(), row.codes.size());
  }
}

TEST(SinglePointTest, EachSatelliteSaysWhyItWasNotUsed) {
  NAVIGATION("brdc1820.10n", nav);
  const OrbitEpoch epoch = OrbitEpochs(nav->set, nav->ionosphere, AlpinePlan()).front();
  std::vector<CodeObservation> codes = CodesOf(epoch);
  // PRN 25's records of the day are all unhealthy (63); 0 and 33 are no
  // GPS PRNs; and RTKLIB leaves out a satellite whose SV accuracy is 400 m.
  ASSERT_EQ(nav->set.Choose(25, epoch.time).choice, EphemerisChoice::kUnhealthy);
  // A copy, so that the accuracy can be changed. The ranges were made with the unedited set, and
  // only the solver sees the edited one.
  std::vector<Ephemeris> records(nav->set.records().begin(), nav->set.records().end());
  const std::int32_t poor = codes[0].prn;
  // All records of the satellite are changed, so it is refused whichever of them is chosen for the
  // epoch.
  for (Ephemeris& e : records) {
    if (e.prn == poor) e.accuracy = 400.0;
  }
  const EphemerisSet edited(records);
  // The count before anything is appended; the four additions sit at n to n + 3.
  const std::size_t n = codes.size();
  codes.push_back(codes[2]);                                                  // n: a repeat
  // 22,000 km is an ordinary GPS range, so the satellite is refused for its health and not for its
  // value.
  codes.push_back({25, 2.2e7});                                               // n + 1
  codes.push_back({33, 2.2e7});                                               // n + 2
  // Has to come before the PRN is set to 0 below, because it takes the satellite's real PRN. Were
  // the original entry left as it is, this one would share its PRN with an earlier observation.
  codes.push_back({codes[3].prn, std::numeric_limits<double>::quiet_NaN()});  // n + 3
  codes[3].prn = 0;  // no GPS PRN: the NaN's satellite stands alone
  const EpochSolution s = SolveEpoch(edited, nav->ionosphere, epoch.time, codes);
  ASSERT_EQ(s.status, SolutionStatus::kSolved);
  EXPECT_EQ(s.satellites[0].use, SatelliteUse::kInaccurate);
  // A satellite refused for its accuracy still gets its direction worked out.
  EXPECT_GT(s.satellites[0].elevation, 0.0);
  EXPECT_EQ(s.satellites[3].use, SatelliteUse::kNoEphemeris);
  EXPECT_EQ(s.satellites[n].use, SatelliteUse::kRepeated);
  EXPECT_EQ(s.satellites[n + 1].use, SatelliteUse::kUnhealthy);
  EXPECT_EQ(s.satellites[n + 2].use, SatelliteUse::kNoEphemeris);
  EXPECT_EQ(s.satellites[n + 3].use, SatelliteUse::kNoPseudorange);
  int used = 0;
  for (const SatelliteFit& fit : s.satellites) {
    if (fit.use == SatelliteUse::kUsed) {
      ++used;
      EXPECT_GE(fit.elevation, 15.0 * kDegree);
      // Even noiseless ranges leave a tiny residual in a used satellite, while an exact zero marks
      // one that took no part.
      EXPECT_NE(fit.residual, 0.0);
    } else {
      EXPECT_EQ(fit.residual, 0.0);
    }
    if (fit.use == SatelliteUse::kBelowMask) {
      EXPECT_LT(fit.elevation, 15.0 * kDegree);
    }
  }
  EXPECT_EQ(used, s.used);
}

// All threads read the same ephemeris set and ionosphere without a lock, so SolveEpoch must keep
// no state between calls that could alter a result.
TEST(SinglePointTest, EpochsSolvedOnManyThreadsAtOnceAreThoseSolvedInTurn) {
  NAVIGATION("brdc1820.10n", nav);
  OrbitPlan plan = AlpinePlan();
  plan.span = 600;
  plan.interval = 5;
  // Noise makes the epochs' errors differ, so a result that strayed from another epoch would not
  // pass as equal.
  plan.noise.code_sigma = 3.0;
  const std::vector<OrbitEpoch> epochs = OrbitEpochs(nav->set, nav->ionosphere, plan);
  std::vector<EpochSolution> in_turn;
  for (const OrbitEpoch& e : epochs) {
    in_turn.push_back(SolveEpoch(nav->set, nav->ionosphere, e.time, CodesOf(e)));
  }
  constexpr int kThreads = 8;
  // One list per thread, made before any thread starts, so no two threads write to the same vector
  // and the outer one never moves.
  std::vector<std::vector<EpochSolution>> at_once(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives the joins.
    threads.emplace_back([&, t] {
      for (std::size_t i = static_cast<std::size_t>(t); i < epochs.size(); i += kThreads) {
        at_once[static_cast<std::size_t>(t)].push_back(
            SolveEpoch(nav->set, nav->ionosphere, epochs[i].time, CodesOf(epochs[i])));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < epochs.size(); ++i) {
    const EpochSolution& a = in_turn[i];
    // Undoes the dealing out of epochs: epoch 19 went to thread 19 % 8 = 3 as its entry 19 / 8 =
    // 2.
    const EpochSolution& b = at_once[i % kThreads][i / kThreads];
    // Exact equality, not a tolerance: the same input has to give the same bits on any thread.
    EXPECT_EQ(a.position, b.position) << i;
    EXPECT_EQ(a.clock_metres, b.clock_metres) << i;
  }
}

}  // namespace
}  // namespace kelvra
