/*
 * Runs one orbit plan along two paths and joins the results into a report. SolvedOrbitRun makes
 * the plan's epochs once, converts them as a capture in memory, then solves the same epochs from
 * their pseudoranges and adds each solution's geometry. Report and Facts then read what the run
 * has stored, so the GeometryRun must stay alive while a report made from it is in use.
 */
#include "tests/support/geometry_report.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "decode/measurement.h"

namespace kelvra::testing {

std::optional<Broadcast> BroadcastOf(std::string_view text) {
  NavigationReading reading = ReadNavigationFile(text);
  if (!reading.file) return std::nullopt;
  // The set and the ionosphere are built before the file is moved into the result, since the move
  // may leave its records empty.
  EphemerisSet set(reading.file->ephemerides);
  const Ionosphere ionosphere = IonosphereOf(reading.file->klobuchar);
  return Broadcast{std::move(*reading.file), std::move(set), ionosphere};
}

EpochGeometry GeometryOf(double time, const EpochSolution& solution,
                         std::span<const std::int32_t> digits,
                         std::vector<SatelliteSight>& sights) {
  // The caller's buffer is refilled on each call and the returned geometry refers to it, so a
  // geometry must be used before the next call with the same buffer.
  sights.clear();
  for (std::size_t i = 0; i < solution.satellites.size(); ++i) {
    const SatelliteFit& fit = solution.satellites[i];
    SatelliteSight sight;
    sight.prn = fit.prn;
    // A direction needs a record and a pseudorange to have looked from.
    sight.seen = fit.ephemeris != nullptr && fit.use != SatelliteUse::kNoPseudorange &&
                 fit.use != SatelliteUse::kRepeated;
    sight.used = fit.use == SatelliteUse::kUsed;
    sight.below_mask = fit.use == SatelliteUse::kBelowMask;
    sight.Look(fit.azimuth, fit.elevation);
    sight.residual = fit.residual;
    // Digits are paired with satellites by index; a satellite past the end of the digits gets 5.
    sight.digit = i < digits.size() ? digits[i] : 5;
    sights.push_back(sight);
  }
  return {time, UnsolvedOf(solution.status), solution.position, solution.clock_seconds, sights};
}

QualityReport GeometryRun::Report(const NavigationFacts* navigation) const {
  // The statistics are dereferenced unchecked, so the run must have filled them.
  QualityReport report{
      capture_name,         output_name,         FixedTime(),      week,
      RunEnding::kComplete, run.result.counters, run.result.fates, *run.result.stats};
  report.navigation = navigation;
  report.slips = run.result.slips.get();
  return report;
}

std::unique_ptr<GeometryRun> SolvedOrbitRun(const NavigationFile& file,
                                            const EphemerisSet& ephemerides,
                                            const Ionosphere& ionosphere, const OrbitPlan& plan,
                                            double mask, const std::string& capture_name,
                                            const std::string& nav_name) {
  // On the heap the strings handed to the settings below keep their addresses when the run is
  // returned.
  auto solved = std::make_unique<GeometryRun>();
  solved->capture_name = capture_name;
  solved->output_name = "orbit.10o";
  solved->week = plan.start.week;
  const std::vector<OrbitEpoch> epochs = OrbitEpochs(ephemerides, ionosphere, plan);
  MemoryRunOptions options;
  options.settings.week = plan.start.week;
  options.settings.header.interval = plan.interval;
  options.settings.capture_name = solved->capture_name;
  options.settings.output_name = solved->output_name;
  options.report = true;
  solved->run = RunInMemory(OrbitCapture(epochs), options);
  // Replaces the member's default interval of 1, and has to come before the first epoch is added.
  solved->geometry = GeometryStats(plan.interval);
  solved->elevation_mask = mask;
  solved->default_ionosphere = ionosphere.source == IonosphereSource::kDefault;
  solved->header = {HeaderPosition::Source::kGiven, plan.receiver, 0};
  SolverSettings settings;
  settings.elevation_mask = mask;
  std::vector<SatelliteSight> sights;
  std::optional<Ecef> previous;
  for (const OrbitEpoch& epoch : epochs) {
    // The conversion writes no epoch without a satellite.
    if (epoch.satellites.empty()) continue;
    std::vector<CodeObservation> codes;
    std::vector<std::int32_t> digits;
    for (const OrbitObservation& o : epoch.satellites) {
      codes.push_back({o.prn, o.c1});
      digits.push_back(GETQCODE(o.strength));
    }
    const EpochSolution solution =
        SolveEpoch(ephemerides, ionosphere, epoch.time, codes, settings, previous);
    // An epoch without a solution leaves the last solved position in place for the next one; the
    // first epoch starts with none.
    if (solution.solved()) previous = solution.position;
    // Seconds count on across the end of a week: second 30 of the week after the plan's start week
    // becomes 604830.
    const double time = epoch.time.seconds + 604800.0 * (epoch.time.week - plan.start.week);
    solved->geometry.Add(GeometryOf(time, solution, digits, sights));
  }
  solved->nav_texts = {nav_name, file.version};
  const NavigationCounts& counts = file.counts;
  // The span the records reach: toe less and plus the two hours of a fit.
  double first = 0.0, last = -1.0;
  for (const Ephemeris& e : file.ephemerides) {
    // An unhealthy record does not widen the span, though it still counts in the number of
    // records.
    if (!e.healthy()) continue;
    const double toe = e.toe.seconds + 604800.0 * (e.toe.week - plan.start.week);
    // While last is below first no healthy record has been met, so the first one sets the start
    // outright; a minimum with the initial 0 would hold it at 0. A toe of 345600 gives 338400 to
    // 352800, and a second of 352800 moves only the end, to 360000. With no healthy record the
    // span stays 0 to -1.
    first = last < first ? toe - 7200.0 : std::min(first, toe - 7200.0);
    last = std::max(last, toe + 7200.0);
  }
  solved->files = {{solved->nav_texts[0], solved->nav_texts[1], file.ephemerides.size(),
                    counts.malformed, counts.other_systems, first, last}};
  return solved;
}

}  // namespace kelvra::testing
