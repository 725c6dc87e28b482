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
// The delays, variances and mask are evaluated anew until a correction
// moves the position by less than this. What they would change from there
// is some thousandth of the distance (the troposphere's zenith delay falls
// 0.3 mm a metre of height), far below the correction that ends the
// iterations.
constexpr double kModelRefresh = 0.01;  // m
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

// Where each candidate is from one estimate: the unit vector to it and the
// range, the Earth's rotation during the signal's travel included.
struct Geometry {
  std::array<Ecef, kMaxPrn> unit{};
  std::array<double, kMaxPrn> range{};  // m
};

// What the models make of each candidate at one estimate: whether it is
// used (above the mask), its delays and its variance.
struct Models {
  Geodetic at;  // the estimate they were evaluated at
  std::array<bool, kMaxPrn> used{};
  std::array<double, kMaxPrn> delay{};     // ionosphere and troposphere, m
  std::array<double, kMaxPrn> variance{};  // m^2
  std::size_t used_count = 0;
};

using Residuals = std::array<double, kMaxPrn>;  // observed less modelled, m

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

Geometry GeometryAt(const Candidates& c, const Vector4& x) {
  Geometry geometry;
  for (std::size_t k = 0; k < c.count; ++k) {
    const Ecef& p = c.list[k].position;
    const Ecef d = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    geometry.unit[k] = {d[0] / r, d[1] / r, d[2] / r};
    // The Earth turns while the signal travels: RTKLIB's first-order term.
    geometry.range[k] = r + kEarthRotationRate * (p[0] * x[1] - p[1] * x[0]) / kSpeedOfLight;
  }
  return geometry;
}

// The east, north and up components of each candidate's direction from
// `x`; straight up from inside the Earth, where there is no direction, as
// RTKLIB takes it.
std::array<std::array<double, 3>, kMaxPrn> DirectionsAt(const Candidates& c,
                                                        const Geometry& geometry,
                                                        const Geodetic& g) {
  std::array<std::array<double, 3>, kMaxPrn> enu{};
  const bool inside = !(g.height > -kWgs84SemiMajorAxis);
  const LocalFrame frame = LocalFrameAt(g);
  for (std::size_t k = 0; k < c.count; ++k) {
    enu[k] = inside ? std::array<double, 3>{0.0, 0.0, 1.0} : EastNorthUp(frame, geometry.unit[k]);
  }
  return enu;
}

// RTKLIB's variance of a code observation at elevation `elevation`, with
// its delay `iono` and the ephemeris's own variance.
double CodeVariance(double elevation, double up, double iono, double ephemeris) {
  const double sin_el = std::sin(std::max(elevation, kMinVarianceElevation));
  const double tropo_sigma = kTroposphereError / (up + 0.1);
  return kCodeVariance * (1.0 + 1.0 / sin_el) + ephemeris + kCodeBiasVariance +
         (kIonosphereError * iono) * (kIonosphereError * iono) + tropo_sigma * tropo_sigma;
}

Models ModelsAt(const Candidates& c, const Geometry& geometry, const Vector4& x,
                const Ionosphere& ionosphere, double time_of_week, double sin_mask) {
  Models models;
  const Geodetic g = GeodeticOf({x[0], x[1], x[2]});
  models.at = g;
  const ZenithDelays zenith = SaastamoinenZenith(g);
  const std::array<std::array<double, 3>, kMaxPrn> enu = DirectionsAt(c, geometry, g);
  for (std::size_t k = 0; k < c.count; ++k) {
    const double up = enu[k][2];
    if (up < sin_mask || c.list[k].excluded != SatelliteUse::kUsed) continue;
    const double elevation = std::asin(std::clamp(up, -1.0, 1.0));
    const double horizontal = std::hypot(enu[k][0], enu[k][1]);
    const double cos_az = horizontal > 1e-6 ? enu[k][1] / horizontal : 1.0;
    const double sin_az = horizontal > 1e-6 ? enu[k][0] / horizontal : 0.0;
    const double iono =
        KlobucharDelay(ionosphere.coefficients, time_of_week, g, cos_az, sin_az, elevation);
    const double tropo = elevation > 0.0 ? zenith.dry / up + zenith.wet / up : 0.0;
    models.used[k] = true;
    models.delay[k] = iono + tropo;
    models.variance[k] = CodeVariance(elevation, up, iono, c.list[k].ephemeris_variance);
    ++models.used_count;
  }
  return models;
}

Residuals ResidualsAt(const Candidates& c, const Geometry& geometry, const Models& models,
                      const Vector4& x) {
  Residuals v{};
  for (std::size_t k = 0; k < c.count; ++k) {
    if (!models.used[k]) continue;
    v[k] = c.list[k].pseudorange - (geometry.range[k] + x[3] - c.list[k].clock + models.delay[k]);
  }
  return v;
}

// The lower Cholesky factor L of a symmetric positive definite 4x4 matrix
// (A = L L^T); nothing when it is not positive definite.
std::optional<Matrix4> CholeskyOf(const Matrix4& a) {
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
  return l;
}

// x of A x = b, from A's Cholesky factor: L y = b, then L^T x = y.
Vector4 SolvedBy(const Matrix4& l, const Vector4& b) {
  Vector4 y{};
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    double sum = b[i];
    for (std::size_t k = 0; k < i; ++k) sum -= l[i][k] * y[k];
    y[i] = sum / l[i][i];
  }
  Vector4 x{};
  for (std::size_t i = kUnknowns; i-- > 0;) {
    double sum = y[i];
    for (std::size_t k = i + 1; k < kUnknowns; ++k) sum -= l[k][i] * x[k];
    x[i] = sum / l[i][i];
  }
  return x;
}

// The diagonal of the inverse of a symmetric positive definite 4x4
// matrix, column by column from its Cholesky factor; nothing when it is
// not positive definite.
std::optional<Vector4> InverseDiagonalOf(const Matrix4& a) {
  const std::optional<Matrix4> l = CholeskyOf(a);
  if (!l) return std::nullopt;
  Vector4 diagonal{};
  for (std::size_t j = 0; j < kUnknowns; ++j) {
    Vector4 unit{};
    unit[j] = 1.0;
    diagonal[j] = SolvedBy(*l, unit)[j];
  }
  return diagonal;
}

// The weighted least-squares correction to the estimate: the partials of
// a modelled range are minus the unit vector to the satellite and 1.
std::optional<Vector4> Correction(const Candidates& c, const Geometry& geometry,
                                  const Models& models, const Residuals& v) {
  Matrix4 normal{};
  Vector4 rhs{};
  for (std::size_t k = 0; k < c.count; ++k) {
    if (!models.used[k]) continue;
    const double w = 1.0 / models.variance[k];
    const Ecef& e = geometry.unit[k];
    const Vector4 row = {-e[0], -e[1], -e[2], 1.0};
    for (std::size_t i = 0; i < kUnknowns; ++i) {
      rhs[i] += row[i] * w * v[k];
      for (std::size_t j = 0; j <= i; ++j) normal[i][j] += row[i] * w * row[j];
    }
  }
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    for (std::size_t j = 0; j < i; ++j) normal[j][i] = normal[i][j];
  }
  const std::optional<Matrix4> l = CholeskyOf(normal);
  if (!l) return std::nullopt;
  return SolvedBy(*l, rhs);
}

// The dilutions of precision of the used satellites' directions, in east,
// north and up, unweighted as RTKLIB computes them.
std::optional<Dops> DopsOf(const Candidates& c, const Models& models,
                           const std::array<std::array<double, 3>, kMaxPrn>& enu) {
  Matrix4 normal{};
  for (std::size_t k = 0; k < c.count; ++k) {
    if (!models.used[k]) continue;
    const Vector4 g = {enu[k][0], enu[k][1], enu[k][2], 1.0};
    for (std::size_t i = 0; i < kUnknowns; ++i) {
      for (std::size_t j = 0; j < kUnknowns; ++j) normal[i][j] += g[i] * g[j];
    }
  }
  const std::optional<Vector4> q = InverseDiagonalOf(normal);
  if (!q) return std::nullopt;
  const Vector4& d = *q;
  return Dops{std::sqrt(d[0] + d[1] + d[2] + d[3]), std::sqrt(d[0] + d[1] + d[2]),
              std::sqrt(d[0] + d[1]), std::sqrt(d[2])};
}

// Azimuth, elevation, use and residual of each candidate as the last
// iteration saw it.
void RecordFits(const Candidates& c, const Models& models, const Residuals& v,
                const std::array<std::array<double, 3>, kMaxPrn>& enu,
                std::vector<SatelliteFit>& fits) {
  for (std::size_t k = 0; k < c.count; ++k) {
    SatelliteFit& fit = fits[c.list[k].index];
    if (enu[k][0] * enu[k][0] + enu[k][1] * enu[k][1] >= 1e-12) {
      fit.azimuth = std::atan2(enu[k][0], enu[k][1]);
      if (fit.azimuth < 0.0) fit.azimuth += 2 * std::numbers::pi;
    }
    fit.elevation = std::asin(std::clamp(enu[k][2], -1.0, 1.0));
    const SatelliteUse excluded = c.list[k].excluded;
    fit.use = models.used[k]                    ? SatelliteUse::kUsed
              : excluded != SatelliteUse::kUsed ? excluded
                                                : SatelliteUse::kBelowMask;
    fit.residual = models.used[k] ? v[k] : 0.0;
  }
}

// RTKLIB's tests of a converged estimate: chi-square of the residuals
// over their sigmas with n - 4 degrees of freedom, then GDOP.
void Validate(const Candidates& c, const Models& models, const Residuals& v,
              const std::array<std::array<double, 3>, kMaxPrn>& enu, const SolverSettings& settings,
              EpochSolution& solution) {
  double chi_square = 0.0;
  for (std::size_t k = 0; k < c.count; ++k) {
    if (models.used[k]) chi_square += v[k] * v[k] / models.variance[k];
  }
  solution.chi_square = chi_square;
  const std::size_t freedom = models.used_count - kUnknowns;
  if (freedom > 0 && freedom <= kChiSquare.size() && chi_square > kChiSquare[freedom - 1]) {
    solution.status = SolutionStatus::kChiSquare;
  }
  const std::optional<Dops> dops = DopsOf(c, models, enu);
  if (dops) solution.dops = *dops;
  if (solution.status == SolutionStatus::kSolved &&
      (!dops || !(dops->gdop > 0.0 && dops->gdop <= settings.max_gdop))) {
    solution.status = SolutionStatus::kGdop;
  }
}

// The last iteration's picture of the epoch: what its fits and tests read.
struct LastIteration {
  Geometry geometry;
  Models models;
  Residuals residuals{};
};

// The satellites' fits and, for a converged estimate, RTKLIB's tests, from
// the last iteration's directions, turned into the local frame where the
// models were last evaluated: within a centimetre of it, which turns no
// direction by as much as 1e-9 rad.
void Finish(const Candidates& c, const LastIteration& last, const SolverSettings& settings,
            EpochSolution& solution) {
  const std::array<std::array<double, 3>, kMaxPrn> enu =
      DirectionsAt(c, last.geometry, last.models.at);
  RecordFits(c, last.models, last.residuals, enu, solution.satellites);
  solution.used = static_cast<int>(last.models.used_count);
  if (solution.status == SolutionStatus::kSolved) {
    Validate(c, last.models, last.residuals, enu, settings, solution);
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
  LastIteration last;
  double moved = kModelRefresh;  // m, by the last correction's position
  solution.status = SolutionStatus::kNotConverged;
  const int iterations = std::max(settings.max_iterations, 1);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    last.geometry = GeometryAt(candidates, x);
    // Near the solution the delays, variances and mask stand as they are.
    if (moved >= kModelRefresh) {
      last.models = ModelsAt(candidates, last.geometry, x, ionosphere, time.seconds, sin_mask);
    }
    last.residuals = ResidualsAt(candidates, last.geometry, last.models, x);
    solution.iterations = iteration + 1;
    const bool enough = last.models.used_count >= kMinSatellites;
    const std::optional<Vector4> dx =
        enough ? Correction(candidates, last.geometry, last.models, last.residuals) : std::nullopt;
    if (!dx) {
      solution.status =
          enough ? SolutionStatus::kSingularGeometry : SolutionStatus::kTooFewSatellites;
      break;
    }
    for (std::size_t i = 0; i < kUnknowns; ++i) x[i] += (*dx)[i];
    moved = std::sqrt((*dx)[0] * (*dx)[0] + (*dx)[1] * (*dx)[1] + (*dx)[2] * (*dx)[2]);
    if (std::sqrt(moved * moved + (*dx)[3] * (*dx)[3]) < kConvergence) {
      solution.status = SolutionStatus::kSolved;
      break;
    }
  }
  Finish(candidates, last, settings, solution);
  solution.position = {x[0], x[1], x[2]};
  solution.clock_metres = x[3];
  solution.clock_seconds = x[3] / kSpeedOfLight;
  return solution;
}

}  // namespace kelvra
