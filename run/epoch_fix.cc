/*
 * Solves one epoch for the receiver's position and for what the report says of each satellite.
 * FixOf packs the satellites into observations, lets SolveEpoch work on them, and copies the
 * outcome into an EpochFix whose satellites keep the epoch's order. Nothing is remembered between
 * calls: an earlier position comes in only as `start`.
 */
#include "run/epoch_fix.h"

#include <span>

namespace kelvra {

std::optional<Unsolved> UnsolvedOf(SolutionStatus status) {
  switch (status) {
    case SolutionStatus::kSolved: return std::nullopt;
    case SolutionStatus::kTooFewSatellites: return Unsolved::kTooFewSatellites;
    case SolutionStatus::kSingularGeometry:
    case SolutionStatus::kGdop: return Unsolved::kBadGeometry;
    case SolutionStatus::kNotConverged: return Unsolved::kNotConverged;
    case SolutionStatus::kChiSquare: return Unsolved::kOutlier;
  }
  // A status that matches no case above counts as not converged.
  return Unsolved::kNotConverged;
}

namespace {

// Whether the estimate the directions were computed from is a position.
bool Converged(SolutionStatus status) {
  return status == SolutionStatus::kSolved || status == SolutionStatus::kChiSquare ||
         status == SolutionStatus::kGdop;
}

}  // namespace

EpochGeometry EpochFix::geometry() const {
  // The span covers the first `count` entries of this fix's own array, with no copy made here, so
  // the fix has to outlive whatever holds it.
  return {time, unsolved, position, clock_seconds,
          std::span(satellites).first(static_cast<std::size_t>(count))};
}

EpochFix FixOf(const GeometryContext& context, const Epoch& epoch,
               const std::optional<Ecef>& start) {
  std::array<CodeObservation, Epoch::kCapacity> observations{};
  const auto count = static_cast<std::size_t>(epoch.count);
  for (std::size_t i = 0; i < count; ++i) observations[i] = {epoch.prn[i], epoch.pseudorange[i]};
  const GpsInstant time = Normalised({context.week, epoch.time});
  const EpochSolution solution =
      SolveEpoch(*context.set, *context.ionosphere, time, std::span(observations).first(count),
                 context.solver, start);
  EpochFix fix;
  fix.time = epoch.time;
  fix.unsolved = UnsolvedOf(solution.status);
  fix.position = solution.position;
  fix.clock_seconds = solution.clock_seconds;
  fix.count = epoch.count;
  // Directions from a failed solve that began at the Earth's centre mean nothing; from an earlier
  // position they still do.
  const bool looked = Converged(solution.status) || start.has_value();
  for (std::size_t i = 0; i < count; ++i) {
    const SatelliteFit& fit = solution.satellites[i];
    SatelliteSight& sight = fix.satellites[i];
    sight.prn = epoch.prn[i];
    sight.digit = epoch.digit[i];
    sight.seen = looked && fit.ephemeris != nullptr && fit.use != SatelliteUse::kNoPseudorange &&
                 fit.use != SatelliteUse::kRepeated;
    // Reads fix.unsolved, so it has to be set above. An epoch that fails the chi-square test can
    // have satellites seen, but has none used and its residuals are 0.
    sight.used = fit.use == SatelliteUse::kUsed && fix.solved();
    sight.below_mask = sight.seen && fit.use == SatelliteUse::kBelowMask;
    sight.Look(fit.azimuth, fit.elevation);
    sight.residual = sight.used ? fit.residual : 0.0;
  }
  return fix;
}

}  // namespace kelvra
