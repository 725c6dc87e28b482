// Quality reports of runs with the broadcast ephemeris, built in memory for
// the page's tests and its picture: an orbit capture converted by a run in
// memory (its statistics, frames and fates as the program has them), and
// the geometry of its epochs, each solved from its C1 with the ephemerides
// as a run with --nav solves it.
#ifndef KELVRA_TESTS_SUPPORT_GEOMETRY_REPORT_H_
#define KELVRA_TESTS_SUPPORT_GEOMETRY_REPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "report/geometry.h"
#include "report/quality_report.h"
#include "run/epoch_fix.h"
#include "solve/delay_models.h"
#include "solve/single_point.h"
#include "tests/support/memory_run.h"
#include "tests/support/orbit_capture.h"

namespace kelvra::testing {

// A navigation file read, with its set of ephemerides and its ionosphere.
struct Broadcast {
  NavigationFile file;
  EphemerisSet set;
  Ionosphere ionosphere;
};
// Nothing when the text does not read as one.
std::optional<Broadcast> BroadcastOf(std::string_view text);

// The geometry of an epoch at continuous time `time` as the report takes it
// from its solution, the digits by the solution's satellites; `sights`
// holds what the epoch's geometry points to.
EpochGeometry GeometryOf(double time, const EpochSolution& solution,
                         std::span<const std::int32_t> digits, std::vector<SatelliteSight>& sights);

struct GeometryRun {
  std::string capture_name;
  std::string output_name;
  std::int32_t week = 0;
  RunOutput run;  // the conversion, with its page without the geometry
  GeometryStats geometry{1};
  HeaderPosition header;
  double elevation_mask = 15.0;
  bool default_ionosphere = false;
  std::vector<NavigationFileFacts> files;
  std::vector<std::string> nav_texts;  // the names and versions `files` show

  NavigationFacts Facts() const {
    return {geometry, header, elevation_mask, default_ionosphere, files};
  }
  // The run's report as the conversion made it, with `navigation`, which
  // must outlive it, or none.
  QualityReport Report(const NavigationFacts* navigation) const;
};

// `plan`'s orbit capture converted in week plan.start.week at the plan's
// interval, under `capture_name`, and solved with the mask `mask` (degrees)
// against `ephemerides` from the file `nav_name`. The header's position is
// given as the plan's receiver.
std::unique_ptr<GeometryRun> SolvedOrbitRun(const NavigationFile& file,
                                            const EphemerisSet& ephemerides,
                                            const Ionosphere& ionosphere, const OrbitPlan& plan,
                                            double mask, const std::string& capture_name,
                                            const std::string& nav_name);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_GEOMETRY_REPORT_H_
