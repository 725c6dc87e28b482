/*
 * Builds small runs whose statistics and geometry are known in advance, for the report to be
 * checked against. Epochs come from SampleOf or are written by hand in the Fill functions, and
 * pass through SampleRun::Add, which keeps statistics, geometry, frame counts and fates in step.
 * ReportOf then turns the filled run, with navigation facts if there are any, into a report.
 */
#include "tests/support/geometry_samples.h"

#include <cmath>
#include <numbers>

#include "solve/geodesy.h"

namespace kelvra::testing {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

SatelliteSight Sight(std::int32_t prn, double elevation_degrees, double residual,
                     std::int32_t digit) {
  SatelliteSight s;
  s.prn = prn;
  s.seen = true;
  // A satellite at exactly 15 degrees is used. One below the mask still counts as seen, but its
  // residual is set to 0.
  s.below_mask = elevation_degrees < 15.0;
  s.used = !s.below_mask;
  // The azimuth follows from the PRN, 40 degrees each and wrapped at 360: PRN 7 stands at 280 and
  // PRN 12 at 120.
  s.Look(std::fmod(40.0 * prn, 360.0) * kDegree, elevation_degrees * kDegree);
  s.residual = s.used ? residual : 0.0;
  s.digit = digit;
  return s;
}

}  // namespace

SampleEpoch SampleOf(double time, const EpochSolution& solution, std::int32_t digit) {
  SampleEpoch epoch{
      time, UnsolvedOf(solution.status), solution.position, solution.clock_seconds, {}};
  for (const SatelliteFit& fit : solution.satellites) {
    SatelliteSight s;
    s.prn = fit.prn;
    s.seen = fit.ephemeris != nullptr && fit.use != SatelliteUse::kNoPseudorange &&
             fit.use != SatelliteUse::kRepeated;
    // No satellite counts as used in an epoch without a solution, whatever its own fit says.
    s.used = fit.use == SatelliteUse::kUsed && solution.solved();
    s.below_mask = fit.use == SatelliteUse::kBelowMask;
    s.Look(fit.azimuth, fit.elevation);
    s.residual = fit.residual;
    s.digit = digit;
    epoch.sights.push_back(s);
  }
  return epoch;
}

void SampleRun::Add(const SampleEpoch& epoch) {
  std::vector<std::int32_t> prns;
  std::vector<std::int32_t> digits;
  for (const SatelliteSight& s : epoch.sights) {
    prns.push_back(s.prn);
    digits.push_back(s.digit);
  }
  stats.AddEpoch(epoch.time, prns, digits);
  geometry.Add(epoch.Geometry());
  // Every sight counts as a written record, even one below the mask or never seen, so the
  // hand-written run's 40 epochs of six sights give 240 frames and 240 fates.
  frames[0x38] += prns.size();
  fates[Fate::kWritten] += prns.size();
  epochs.push_back(epoch);
}

QualityReport ReportOf(const SampleRun& run, std::int32_t week, const NavigationFacts* navigation) {
  QualityReport report{"capture.bin",
                       "station.10o",
                       RunTime{2010, 7, 2, 8, 0, 0},
                       week,
                       RunEnding::kComplete,
                       run.frames,
                       run.fates,
                       run.stats};
  // Only the pointer is stored, so the facts must outlive the report; null leaves the report
  // without them.
  report.navigation = navigation;
  return report;
}

std::array<double, 3> SampleTruth() { return EcefOf({46.5 * kDegree, 7.5 * kDegree, 900.0}); }

void FillHandWrittenRun(SampleRun& run) {
  constexpr Unsolved kReasons[] = {Unsolved::kTooFewSatellites, Unsolved::kBadGeometry,
                                   Unsolved::kNotConverged, Unsolved::kOutlier};
  for (int k = 0; k < 40; ++k) {
    SampleEpoch epoch;
    epoch.time = kSampleStart + kSampleInterval * k;
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    // Of the 36 solved epochs 18 have each sign, so a used satellite's residuals cancel out over
    // the run. PRN 30 is written out field by field because Sight marks its satellite as seen.
    epoch.sights = {
        Sight(3, 60.0, 0.5 * sign, 9),  Sight(7, 35.0, -0.25 * sign, 8),
        Sight(12, 20.0, 1.0 * sign, 7), Sight(19, 10.0, 0.0, 6),
        Sight(25, 5.0, 0.0, 5),         SatelliteSight{30, false, false, false, 0.0, 0.0, 0.0, 5}};
    if (k >= 10 && k < 14) {
      epoch.unsolved = kReasons[k - 10];
      // Sight has marked the high satellites as used, which an epoch without a solution must take
      // back. Its position and clock stay 0.
      for (SatelliteSight& s : epoch.sights) {
        s.used = false;
        s.residual = 0.0;
      }
    } else {
      epoch.position = SampleTruth();
      // The integer division makes the step: epoch 4 has 0.3008 ms and epoch 5 has -0.699 ms. The
      // step due at epoch 10 falls among the unsolved ones and shows first at epoch 14.
      epoch.clock = 3e-4 + 2e-7 * k - 1e-3 * (k / 5);
    }
    run.Add(epoch);
  }
}

void FillUnsolvedRun(SampleRun& run) {
  SampleEpoch epoch;
  epoch.time = kSampleStart;
  epoch.unsolved = Unsolved::kTooFewSatellites;
  epoch.sights = {{5, true, false, false, 1.0, 0.5, 0.0, 7}};
  run.Add(epoch);
}

SampleNavigation HandWrittenNavigation() {
  // The empty file's span ends before it begins, 0 to -1, as SolvedOrbitRun leaves it when no
  // record is healthy.
  SampleNavigation navigation;
  // 2010-06-30 22:00 and 2010-07-02 01:59:44, as continuous seconds of 1590.
  navigation.files = {
      {"brdc1820.10n", "2.10", 412, 1, 0, 4 * 86400.0 - 7200.0, 5 * 86400.0 + 7184.0},
      {"empty.10n", "3.04", 0, 0, 3, 0.0, -1.0}};
  const std::array<double, 3> truth = SampleTruth();
  // Offsets of 3 m and 4 m put the header exactly 5 m from the truth.
  navigation.header = {
      HeaderPosition::Source::kGiven, {truth[0] + 3.0, truth[1] + 4.0, truth[2]}, 0};
  return navigation;
}

SampleNavigation FixedHeaderNavigation() {
  SampleNavigation navigation = HandWrittenNavigation();
  navigation.default_ionosphere = true;
  navigation.header = {HeaderPosition::Source::kFixed, {}, 0};
  return navigation;
}

}  // namespace kelvra::testing
