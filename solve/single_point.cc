#include "solve/single_point.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "nav/gps_constants.h"

namespace kelvra {
namespace {

constexpr std::size_t kMaxPrn = 32;   // so at most 32 satellites take part
constexpr std::size_t kUnknowns = 4;  // x, y, z, c dt
constexpr std::size_t kMinSatellites = kUnknowns;
constexpr double kConvergence = 1e-4;  // m, of the correction's norm
constexpr double kDegree = std::numbers::pi / 180.0;

// RTKLIB's variance of a code observation: its code error factors (100 times
// 0.003 m, twice) give (0.3 m)^2 (1 + 1 / sin E), with E at least 5 degrees;
// then (0.3 m)^2 of code bias, (0.5 I)^2 of the broadcast ionosphere,
// (0.3 m / (sin E + 0.1))^2 of the troposphere and the ephemeris's own.
constexpr double kCodeVariance = 0.3 * 0.3;
constexpr double kMinVarianceElevation = 5.0 * kDegree;
constexpr double kCodeBiasVariance = 0.3 * 0.3;
constexpr double kIonosphereError = 0.5;   // of the delay
constexpr double kTroposphereError = 0.3;  // m
// RTKLIB leaves out a satellite whose ephemeris variance is beyond this.
constexpr double kMaxEphemerisVariance = 300.0 * 300.0;

// The chi-square distribution's values at 0.1% above, for 1 to 100
// degrees of freedom: RTKLIB's table for its test of the residuals.
constexpr std::array<double, 100> kChiSquare = {
    10.8, 13.8, 16.3, 18.5, 20.5, 22.5, 24.3, 26.1, 27.9, 29.6, 31.3, 32.9, 34.5, 36.1, 37.7,
    39.3, 40.8, 42.3, 43.8, 45.3, 46.8, 48.3, 49.7, 51.2, 52.6, 54.1, 55.5, 56.9, 58.3, 59.7,
    61.1, 62.5, 63.9, 65.2, 66.6, 68.0, 69.3, 70.7, 72.1, 73.4, 74.7, 76.0, 77.3, 78.6, 80.0,
    81.3, 82.6, 84.0, 85.4, 86.7, 88.0, 89.3, 90.6, 91.9, 93.3, 94.7, 96.0, 97.4, 98.8, 100,
    101,  102,  103,  104,  105,  107,  108,  109,  110,  112,  113,  114,  115,  116,  118,
    119,  120,  122,  123,  125,  126,  127,  128,  129,  131,  132,  133,  134,  135,  137,
    138,  139,  140,  142,  143,  144,  145,  147,  148,  149};

using Vector4 = std::array<double, kUnknowns>;
using Matrix4 = std::array<Vector4, kUnknowns>;

// A satellite that may take part: its observation and where it was.
struct Candidate {
  std::size_t index = 0;  // of the observation and its fit
  Ecef position{};        // at transmission, in the ECEF frame of that time
  double clock = 0.0;     // c times the satellite clock offset, m
  double pseudorange = 0.0;
  double ephemeris_variance = 0.0;
  // kUsed for a satellite that may be used; otherwise why it never is,
  // though its direction is shown (unhealthy, or too inaccurate).
  SatelliteUse excluded = SatelliteUse::kUsed;
};

struct Candidates {
  std::array<Candidate, kMaxPrn> list;
  std::size_t count = 0;
};

// How each candidate looks from one estimate, and the rows of the used.
struct Linearised {
  std::array<std::array<double, 3>, kMaxPrn> enu{};  // unit vector to the satellite
  std::array<bool, kMaxPrn> used{};
  std::array<double, kMaxPrn> residual{};  // m
  std::array<double, kMaxPrn> variance{};  // m^2
  std::array<Vector4, kMaxPrn> row{};      // the partials of the modelled range
  std::size_t used_count = 0;
};

// Every satellite's position and clock at its time of transmission, once
// an epoch: the receiver's estimate does not enter them.
Candidates Prepare(const EphemerisSet& ephemerides, const GpsInstant& time,
                   std::span<const CodeObservation> observations, std::vector<SatelliteFit>& fits) {
  Candidates c;
  std::bitset<kMaxPrn + 1> seen;
  for (std::size_t i = 0; i < observations.size(); ++i) {
    const CodeObservation& obs = observations[i];
    SatelliteFit& fit = fits[i];
    fit.prn = obs.prn;
    const bool gps = obs.prn >= 1 && obs.prn <= static_cast<std::int32_t>(kMaxPrn);
    if (gps && seen[static_cast<std::size_t>(obs.prn)]) {
      fit.use = SatelliteUse::kRepeated;
      continue;
    }
    if (gps) seen.set(static_cast<std::size_t>(obs.prn));
    const ChosenEphemeris chosen = ephemerides.Choose(obs.prn, time);
    if (chosen.choice == EphemerisChoice::kNone) {
      fit.use = SatelliteUse::kNoEphemeris;
      continue;
    }
    fit.ephemeris = chosen.record;
    if (!(obs.pseudorange > 0.0 && obs.pseudorange < 1e9)) {
      fit.use = SatelliteUse::kNoPseudorange;
      continue;
    }
    const double variance = RangeVariance(*chosen.record);
    SatelliteUse excluded = SatelliteUse::kUsed;
    if (chosen.choice == EphemerisChoice::kUnhealthy) {
      excluded = SatelliteUse::kUnhealthy;
    } else if (variance > kMaxEphemerisVariance) {
      excluded = SatelliteUse::kInaccurate;
    }
    const GpsInstant sent = TransmissionTime(*chosen.record, time, obs.pseudorange);
    const SatelliteState state = SatelliteAt(*chosen.record, sent);
    c.list[c.count++] = {i,        state.position, kSpeedOfLight * state.clock, obs.pseudorange,
                         variance, excluded};
  }
  return c;
}

// The unit vector from the receiver to a satellite in east, north and up;
// straight up from inside the Earth, as the direction there is none.
std::array<double, 3> UnitEnu(const Geodetic& g, const Ecef& line_of_sight) {
  if (!(g.height > -kWgs84SemiMajorAxis)) return {0.0, 0.0, 1.0};
  return EastNorthUp(g, line_of_sight);
}

// The modelled range's terms that depend on the estimate, and the row.
void LineariseOne(const Candidate& c, const Vector4& x, const Geodetic& g,
                  const ZenithDelays& zenith, const Ionosphere& ionosphere, double time_of_week,
                  double sin_mask, std::size_t k, Linearised& lin) {
  const Ecef d = {c.position[0] - x[0], c.position[1] - x[1], c.position[2] - x[2]};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const Ecef e = {d[0] / r, d[1] / r, d[2] / r};
  lin.enu[k] = UnitEnu(g, e);
  const double up = lin.enu[k][2];
  if (up < sin_mask || c.excluded != SatelliteUse::kUsed) return;
  const double elevation = std::asin(std::clamp(up, -1.0, 1.0));
  const double horizontal = std::hypot(lin.enu[k][0], lin.enu[k][1]);
  const double cos_az = horizontal > 1e-6 ? lin.enu[k][1] / horizontal : 1.0;
  const double sin_az = horizontal > 1e-6 ? lin.enu[k][0] / horizontal : 0.0;
  const double iono =
      KlobucharDelay(ionosphere.coefficients, time_of_week, g, cos_az, sin_az, elevation);
  const double tropo = elevation > 0.0 ? zenith.dry / up + zenith.wet / up : 0.0;
  // The Earth turns while the signal travels: RTKLIB's first-order term.
  const double sagnac =
      kEarthRotationRate * (c.position[0] * x[1] - c.position[1] * x[0]) / kSpeedOfLight;
  lin.residual[k] = c.pseudorange - (r + sagnac + x[3] - c.clock + iono + tropo);
  const double sin_el = std::sin(std::max(elevation, kMinVarianceElevation));
  const double tropo_sigma = kTroposphereError / (up + 0.1);
  lin.variance[k] = kCodeVariance * (1.0 + 1.0 / sin_el) + c.ephemeris_variance +
                    kCodeBiasVariance + (kIonosphereError * iono) * (kIonosphereError * iono) +
                    tropo_sigma * tropo_sigma;
  lin.row[k] = {-e[0], -e[1], -e[2], 1.0};
  lin.used[k] = true;
  ++lin.used_count;
}

Linearised Linearise(const Candidates& c, const Vector4& x, const Ionosphere& ionosphere,
                     double time_of_week, double sin_mask) {
  Linearised lin;
  const Geodetic g = GeodeticOf({x[0], x[1], x[2]});
  const ZenithDelays zenith = SaastamoinenZenith(g);
  for (std::size_t k = 0; k < c.count; ++k) {
    LineariseOne(c.list[k], x, g, zenith, ionosphere, time_of_week, sin_mask, k, lin);
  }
  return lin;
}

// The inverse of a symmetric positive definite 4x4 matrix by Cholesky's
// factors; nothing when it is not positive definite.
std::optional<Matrix4> InverseOf(const Matrix4& a) {
  Matrix4 l{};
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = a[i][j];
      for (std::size_t k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
      if (i == j) {
        if (!(sum > 0.0)) return std::nullopt;
        l[i][i] = std::sqrt(sum);
      } else {
        l[i][j] = sum / l[j][j];
      }
    }
  }
  // L^-1 (lower), then A^-1 = L^-T L^-1.
  Matrix4 li{};
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    li[i][i] = 1.0 / l[i][i];
    for (std::size_t j = 0; j < i; ++j) {
      double sum = 0.0;
      for (std::size_t k = j; k < i; ++k) sum -= l[i][k] * li[k][j];
      li[i][j] = sum / l[i][i];
    }
  }
  Matrix4 inverse{};
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (std::size_t k = i; k < kUnknowns; ++k) sum += li[k][i] * li[k][j];
      inverse[i][j] = sum;
      inverse[j][i] = sum;
    }
  }
  return inverse;
}

// The weighted least-squares correction to the estimate.
std::optional<Vector4> Correction(const Candidates& c, const Linearised& lin) {
  Matrix4 normal{};
  Vector4 rhs{};
  for (std::size_t k = 0; k < c.count; ++k) {
    if (!lin.used[k]) continue;
    const double w = 1.0 / lin.variance[k];
    for (std::size_t i = 0; i < kUnknowns; ++i) {
      rhs[i] += lin.row[k][i] * w * lin.residual[k];
      for (std::size_t j = 0; j <= i; ++j) normal[i][j] += lin.row[k][i] * w * lin.row[k][j];
    }
  }
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    for (std::size_t j = 0; j < i; ++j) normal[j][i] = normal[i][j];
  }
  const std::optional<Matrix4> q = InverseOf(normal);
  if (!q) return std::nullopt;
  Vector4 dx{};
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    for (std::size_t j = 0; j < kUnknowns; ++j) dx[i] += (*q)[i][j] * rhs[j];
  }
  return dx;
}

// The dilutions of precision of the used satellites' directions, in east,
// north and up, unweighted as RTKLIB computes them.
std::optional<Dops> DopsOf(const Candidates& c, const Linearised& lin) {
  Matrix4 normal{};
  for (std::size_t k = 0; k < c.count; ++k) {
    if (!lin.used[k]) continue;
    const Vector4 g = {lin.enu[k][0], lin.enu[k][1], lin.enu[k][2], 1.0};
    for (std::size_t i = 0; i < kUnknowns; ++i) {
      for (std::size_t j = 0; j < kUnknowns; ++j) normal[i][j] += g[i] * g[j];
    }
  }
  const std::optional<Matrix4> q = InverseOf(normal);
  if (!q) return std::nullopt;
  const Matrix4& m = *q;
  return Dops{std::sqrt(m[0][0] + m[1][1] + m[2][2] + m[3][3]),
              std::sqrt(m[0][0] + m[1][1] + m[2][2]), std::sqrt(m[0][0] + m[1][1]),
              std::sqrt(m[2][2])};
}

// Azimuth, elevation, use and residual of each candidate as the last
// linearisation saw it.
void RecordFits(const Candidates& c, const Linearised& lin, std::vector<SatelliteFit>& fits) {
  for (std::size_t k = 0; k < c.count; ++k) {
    SatelliteFit& fit = fits[c.list[k].index];
    const std::array<double, 3>& enu = lin.enu[k];
    if (enu[0] * enu[0] + enu[1] * enu[1] >= 1e-12) {
      fit.azimuth = std::atan2(enu[0], enu[1]);
      if (fit.azimuth < 0.0) fit.azimuth += 2 * std::numbers::pi;
    }
    fit.elevation = std::asin(std::clamp(enu[2], -1.0, 1.0));
    const SatelliteUse excluded = c.list[k].excluded;
    fit.use = lin.used[k]                       ? SatelliteUse::kUsed
              : excluded != SatelliteUse::kUsed ? excluded
                                                : SatelliteUse::kBelowMask;
    fit.residual = lin.used[k] ? lin.residual[k] : 0.0;
  }
}

// RTKLIB's tests of a converged estimate: chi-square of the residuals
// over their sigmas with n - 4 degrees of freedom, then GDOP.
void Validate(const Candidates& c, const Linearised& lin, const SolverSettings& settings,
              EpochSolution& solution) {
  double chi_square = 0.0;
  for (std::size_t k = 0; k < c.count; ++k) {
    if (lin.used[k]) chi_square += lin.residual[k] * lin.residual[k] / lin.variance[k];
  }
  solution.chi_square = chi_square;
  const std::size_t freedom = lin.used_count - kUnknowns;
  if (freedom > 0 && freedom <= kChiSquare.size() && chi_square > kChiSquare[freedom - 1]) {
    solution.status = SolutionStatus::kChiSquare;
  }
  const std::optional<Dops> dops = DopsOf(c, lin);
  if (dops) solution.dops = *dops;
  if (solution.status == SolutionStatus::kSolved &&
      (!dops || !(dops->gdop > 0.0 && dops->gdop <= settings.max_gdop))) {
    solution.status = SolutionStatus::kGdop;
  }
}

}  // namespace

EpochSolution SolveEpoch(const EphemerisSet& ephemerides, const Ionosphere& ionosphere,
                         const GpsInstant& time, std::span<const CodeObservation> observations,
                         const SolverSettings& settings, const std::optional<Ecef>& start) {
  EpochSolution solution;
  solution.satellites.resize(observations.size());
  const Candidates candidates = Prepare(ephemerides, time, observations, solution.satellites);
  Vector4 x{};
  if (start) x = {(*start)[0], (*start)[1], (*start)[2], 0.0};
  const double sin_mask = std::sin(settings.elevation_mask * kDegree);
  solution.status = SolutionStatus::kNotConverged;
  for (int iteration = 0; iteration < settings.max_iterations; ++iteration) {
    const Linearised lin = Linearise(candidates, x, ionosphere, time.seconds, sin_mask);
    RecordFits(candidates, lin, solution.satellites);
    solution.used = static_cast<int>(lin.used_count);
    solution.iterations = iteration + 1;
    const std::optional<Vector4> dx =
        lin.used_count >= kMinSatellites ? Correction(candidates, lin) : std::nullopt;
    if (!dx) {
      solution.status = lin.used_count < kMinSatellites ? SolutionStatus::kTooFewSatellites
                                                        : SolutionStatus::kSingularGeometry;
      break;
    }
    for (std::size_t i = 0; i < kUnknowns; ++i) x[i] += (*dx)[i];
    const double norm = std::sqrt((*dx)[0] * (*dx)[0] + (*dx)[1] * (*dx)[1] + (*dx)[2] * (*dx)[2] +
                                  (*dx)[3] * (*dx)[3]);
    if (norm < kConvergence) {
      solution.status = SolutionStatus::kSolved;
      Validate(candidates, lin, settings, solution);
      break;
    }
  }
  solution.position = {x[0], x[1], x[2]};
  solution.clock_metres = x[3];
  solution.clock_seconds = x[3] / kSpeedOfLight;
  return solution;
}

}  // namespace kelvra
