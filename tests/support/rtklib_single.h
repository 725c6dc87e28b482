// RTKLIB's rnx2rtkp as the independent reference of the single-point
// solution: run in single mode on L1 with the broadcast ionosphere and
// Saastamoinen's troposphere, GPS only, the C/A code (-GL1C: C1, not P1,
// where a RINEX 2 file has both), a 15 degree mask, and its solutions and
// residuals (-y 2) read back. Skipped by the tests where it is not
// installed (Debian package rtklib).
#ifndef KELVRA_TESTS_SUPPORT_RTKLIB_SINGLE_H_
#define KELVRA_TESTS_SUPPORT_RTKLIB_SINGLE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nav/gps_instant.h"
#include "solve/geodesy.h"
#include "tests/support/rinex_solutions.h"

namespace kelvra::testing {

// The configuration file, for -k: every option that decides the solution.
extern const char kRtklibSingleConfiguration[];

bool RtklibInstalled();

struct RtklibSatellite {
  int prn = 0;
  double azimuth = 0.0;    // degrees, to 0.1
  double elevation = 0.0;  // degrees, to 0.1
  double residual = 0.0;   // m
};

// A solved epoch: $POS, $CLK and the $SAT lines of the satellites used.
struct RtklibEpoch {
  GpsInstant time;  // of the solution: the epoch less the receiver clock
  Ecef position{};
  double clock_ns = 0.0;
  std::vector<RtklibSatellite> satellites;
};

// rnx2rtkp on `observations` and `navigation` files, working in `dir`;
// nothing when it fails or writes no status file.
std::optional<std::vector<RtklibEpoch>> RunRtklibSingle(
    const std::filesystem::path& dir, const std::filesystem::path& observations,
    const std::vector<std::filesystem::path>& navigation);

// How our solutions of a file's epochs compare with RTKLIB's.
struct Agreement {
  std::size_t both = 0;            // epochs both solved
  std::size_t only_ours = 0;       // solved by us alone
  std::size_t only_theirs = 0;     // solved by RTKLIB alone
  double median = 0.0;             // m, of the 3D differences of the epochs both solved
  double max = 0.0;                // m
  std::size_t satellites = 0;      // RTKLIB's $SAT lines of those epochs
  std::size_t not_used_by_us = 0;  // of those, satellites we did not use
  double max_azimuth = 0.0;        // degrees, of the satellites both used
  double max_elevation = 0.0;      // degrees
};

// Epochs are paired by time: RTKLIB's solution time is the epoch's less
// its receiver clock, within a few milliseconds of it.
Agreement AgreementOf(const std::vector<EpochFix>& ours, const std::vector<RtklibEpoch>& theirs);

// What of our agreement with RTKLIB falls short, empty when nothing: both
// solve the same `epochs` and no others, within 0.5 m median (the target)
// and 5 mm at most (what the same models give), RTKLIB's satellites all
// used by us at its azimuth and elevation to its printed 0.1 degree.
std::string Shortfall(const Agreement& a, std::size_t epochs);

// "115 epochs both, 0 ours alone, 0 RTKLIB's alone; 3D median 0.0000 m,
// max 0.0001 m; 807 satellites, 0 not used by us; azimuth within 0.05,
// elevation within 0.05 degrees": for the test's output.
std::string Describe(const Agreement& a);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RTKLIB_SINGLE_H_
