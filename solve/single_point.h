// The single-point solution of one epoch from its C1 pseudoranges and the
// broadcast ephemerides, with the models RTKLIB's rnx2rtkp uses in single
// mode with pos1-ionoopt=brdc and pos1-tropopt=saas: signal travel time
// and the Earth's rotation, the broadcast clock with its relativistic term
// and TGD, Klobuchar and Saastamoinen, RTKLIB's elevation-dependent
// variances, weighted least squares iterated to a correction below 0.1 mm,
// and RTKLIB's tests of the result (four satellites, GDOP, chi-square).
// A pure function of const inputs: epochs may be solved on any number of
// threads at once against one EphemerisSet.
#ifndef KELVRA_SOLVE_SINGLE_POINT_H_
#define KELVRA_SOLVE_SINGLE_POINT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nav/ephemeris.h"
#include "nav/ephemeris_set.h"
#include "nav/gps_instant.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"

namespace kelvra {

// One satellite's C1 of an epoch.
struct CodeObservation {
  std::int32_t prn = 0;
  double pseudorange = 0.0;  // m
};

struct SolverSettings {
  double elevation_mask = 15.0;  // degrees; a satellite at the mask is used
  double max_gdop = 30.0;        // RTKLIB's pos2-rejgdop
  int max_iterations = 10;       // RTKLIB's; at least one is made
};

// What became of one satellite of the epoch.
enum class SatelliteUse : std::uint8_t {
  kUsed,
  kBelowMask,      // below the elevation mask at the solution
  kNoEphemeris,    // no record within two hours (or no GPS PRN)
  kUnhealthy,      // the nearest record within two hours says it is unhealthy
  kInaccurate,     // its SV accuracy's variance beyond (300 m)^2: RTKLIB leaves it out
  kRepeated,       // its PRN came earlier in the epoch
  kNoPseudorange,  // a pseudorange that is not a positive number
};

struct SatelliteFit {
  std::int32_t prn = 0;
  SatelliteUse use = SatelliteUse::kNoEphemeris;
  // Seen from the last iteration's estimate, also for a satellite below
  // the mask, unhealthy or inaccurate; 0 where there is no ephemeris or
  // no pseudorange.
  double azimuth = 0.0;    // rad, from north through east
  double elevation = 0.0;  // rad
  // The code residual, m, observed less modelled, of the last iteration;
  // 0 for a satellite not used.
  double residual = 0.0;
  // The record it was computed with, the set's own: valid while the set
  // lives; none without a record within two hours.
  const Ephemeris* ephemeris = nullptr;
};

enum class SolutionStatus : std::uint8_t {
  kSolved,
  kTooFewSatellites,  // fewer than four used in some iteration
  kSingularGeometry,  // the normal equations could not be solved
  kNotConverged,      // no correction below 0.1 mm within the iterations
  kChiSquare,         // the residuals fail RTKLIB's chi-square test (0.1%)
  kGdop,              // GDOP above the settings' limit
};

struct Dops {
  double gdop = 0.0, pdop = 0.0, hdop = 0.0, vdop = 0.0;
};

struct EpochSolution {
  SolutionStatus status = SolutionStatus::kTooFewSatellites;
  // The estimate: the solution when solved; for kChiSquare and kGdop the
  // converged estimate that failed the test; otherwise the last one.
  Ecef position{};
  double clock_metres = 0.0;   // receiver clock offset times c
  double clock_seconds = 0.0;  // receiver clock offset: receiver time less GPS time
  Dops dops;                   // of the satellites used, when converged
  int iterations = 0;
  int used = 0;
  double chi_square = 0.0;               // sum of squared residuals over their sigmas
  std::vector<SatelliteFit> satellites;  // one per observation, in its order

  bool solved() const { return status == SolutionStatus::kSolved; }
};

// Solves the epoch at receiver time `time` from `observations`, starting
// from the Earth's centre or from `start` (the last epoch's solution, say),
// which changes the number of iterations but not the answer beyond 0.1 mm.
EpochSolution SolveEpoch(const EphemerisSet& ephemerides, const Ionosphere& ionosphere,
                         const GpsInstant& time, std::span<const CodeObservation> observations,
                         const SolverSettings& settings = {},
                         const std::optional<Ecef>& start = std::nullopt);

}  // namespace kelvra

#endif  // KELVRA_SOLVE_SINGLE_POINT_H_
