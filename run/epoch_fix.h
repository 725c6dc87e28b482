// An epoch of the run solved for the receiver's position from its C1 and
// the broadcast ephemeris, as the report takes it: pure, so that epochs
// can be solved on any thread.
#ifndef KELVRA_RUN_EPOCH_FIX_H_
#define KELVRA_RUN_EPOCH_FIX_H_

#include <array>
#include <cstdint>
#include <optional>

#include "nav/ephemeris_set.h"
#include "report/geometry.h"
#include "rinex/epoch.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"
#include "solve/single_point.h"

namespace kelvra {

// What every epoch of a run is solved with; read only, shared by threads.
struct GeometryContext {
  const EphemerisSet* set = nullptr;
  const Ionosphere* ionosphere = nullptr;
  SolverSettings solver;
  std::int32_t week = 0;  // epochs' times are continuous seconds from its start
  bool lines = false;     // each epoch's line of --epochs-json wanted
};

struct EpochFix {
  double time = 0.0;
  std::optional<Unsolved> unsolved;
  Ecef position{};
  double clock_seconds = 0.0;
  std::int32_t count = 0;
  std::array<SatelliteSight, Epoch::kCapacity> satellites{};

  bool solved() const { return !unsolved; }
  EpochGeometry geometry() const;
};

// Why a solution failed, as the report counts it: a singular geometry and
// one of too large a GDOP are both a bad geometry, a failed chi-square
// test an outlier.
std::optional<Unsolved> UnsolvedOf(SolutionStatus status);

// Solves `epoch` from the Earth's centre or from `start` (an earlier
// epoch's solution). A satellite has a direction when the solution
// converged, or when it started from a position, and it has an ephemeris.
EpochFix FixOf(const GeometryContext& context, const Epoch& epoch,
               const std::optional<Ecef>& start);

}  // namespace kelvra

#endif  // KELVRA_RUN_EPOCH_FIX_H_
