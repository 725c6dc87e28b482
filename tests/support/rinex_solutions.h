// The single-point solutions of a RINEX observation file's epochs, as the
// tests and the benchmark take them: each epoch's GPS time from its printed
// date, its C1 (C1C in RINEX 3) as the solver's observations, and the
// solver run on it.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_SOLUTIONS_H_
#define KELVRA_TESTS_SUPPORT_RINEX_SOLUTIONS_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "nav/ephemeris_set.h"
#include "nav/gps_instant.h"
#include "solve/delay_models.h"
#include "solve/single_point.h"
#include "tests/support/rinex_reader.h"

namespace kelvra::testing {

// The GPS instant of an epoch as printed, its fraction of a second kept.
GpsInstant GpsInstantOf(const RinexTime& t);

// The epochs of observations (flags 0 and 1) with their C1, for the solver.
struct CodeEpoch {
  GpsInstant time;
  std::size_t line = 0;  // of the epoch line in the file
  std::vector<CodeObservation> observations;
};

// Every epoch of observations of the file, satellites without C1 and of
// other systems left out; nothing when the file has no C1.
std::optional<std::vector<CodeEpoch>> CodeEpochsOf(const RinexObservationFile& file);

struct EpochFix {
  GpsInstant time;
  EpochSolution solution;
};

// Each epoch solved on its own, from the Earth's centre.
std::vector<EpochFix> SolveEach(const std::vector<CodeEpoch>& epochs,
                                const EphemerisSet& ephemerides, const Ionosphere& ionosphere,
                                const SolverSettings& settings = {});

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RINEX_SOLUTIONS_H_
