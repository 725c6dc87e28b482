// Runs with the broadcast ephemeris for the tests of the report's geometry,
// without the program: the epochs' statistics and geometry filled side by
// side, from single-point solutions (of an orbit capture, whose truth is
// known) or from epochs written by hand where a case needs what a solution
// seldom gives (no solution at all, a satellite never sighted, a clock
// that steps often, a position given for the header).
#ifndef KELVRA_TESTS_SUPPORT_GEOMETRY_SAMPLES_H_
#define KELVRA_TESTS_SUPPORT_GEOMETRY_SAMPLES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "decode/fate.h"
#include "frame/frame_scanner.h"
#include "report/geometry.h"
#include "report/quality.h"
#include "report/quality_report.h"
#include "run/epoch_fix.h"
#include "solve/single_point.h"

namespace kelvra::testing {

// One epoch of the geometry with the sights it refers to.
struct SampleEpoch {
  double time = 0.0;  // continuous seconds of the run's week
  std::optional<Unsolved> unsolved;
  std::array<double, 3> position{};
  double clock = 0.0;  // s
  std::vector<SatelliteSight> sights;

  EpochGeometry Geometry() const { return {time, unsolved, position, clock, sights}; }
};

// The epoch as `solution` saw it, every observation with signal-strength
// digit `digit`.
SampleEpoch SampleOf(double time, const EpochSolution& solution, std::int32_t digit = 7);

struct SampleRun {
  explicit SampleRun(std::int32_t interval) : stats(interval), geometry(interval) {}

  // The epoch written with every satellite it sights, and its geometry.
  void Add(const SampleEpoch& epoch);

  QualityStats stats;
  GeometryStats geometry;
  FrameCounters frames{};
  FateCounts fates{};
  std::vector<SampleEpoch> epochs;
};

QualityReport ReportOf(const SampleRun& run, std::int32_t week, const NavigationFacts* navigation);

// Week 1590, 2010-07-01 12:00 GPS time (Thursday), at 30 s.
inline constexpr std::int32_t kSampleWeek = 1590;
inline constexpr double kSampleStart = 4 * 86400.0 + 12 * 3600.0;
inline constexpr std::int32_t kSampleInterval = 30;

// The truth of the hand-written run: 46.5 N, 7.5 E, 900 m.
std::array<double, 3> SampleTruth();

// 40 epochs from kSampleStart of PRNs 3, 7 and 12 (used: 60, 35 and 20
// degrees up, residuals +0.5, -0.25 and +1.0 m, one sign each epoch),
// 19 and 25 (10 and 5 degrees up, below a 15-degree mask) and 30, which is
// never sighted; epochs 10 to 13 unsolved for each reason in turn, the
// rest solved at the truth with a clock of 0.3 ms + 0.2 us an epoch that
// steps by -1 ms each fifth epoch (at epochs 5, 14, 15, 20 ... 35: seven
// steps).
void FillHandWrittenRun(SampleRun& run);

// One epoch at kSampleStart, unsolved for too few satellites, of PRN 5
// alone: a run without a solution.
void FillUnsolvedRun(SampleRun& run);

// What NavigationFacts refers to for a sample run: its files and header.
struct SampleNavigation {
  std::vector<NavigationFileFacts> files;
  HeaderPosition header;
  bool default_ionosphere = false;
  double mask = 15.0;

  NavigationFacts Facts(const GeometryStats& geometry) const {
    return {geometry, header, mask, default_ionosphere, files};
  }
};

// brdc1820.10n (2.10, 412 records, 1 malformed, a span from 2010-06-30 22:00
// to 07-02 01:59:44) and an empty one (3.04, nothing), the header
// position given 3 m east in X and 4 m in Y of the truth.
SampleNavigation HandWrittenNavigation();
// The same files without Klobuchar coefficients, the header's position the
// fixed value.
SampleNavigation FixedHeaderNavigation();

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_GEOMETRY_SAMPLES_H_
