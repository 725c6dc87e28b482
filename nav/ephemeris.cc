#include "nav/ephemeris.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "nav/gps_constants.h"

namespace kelvra {
namespace {

// Kepler's equation by Newton's steps, which IS-GPS-200 leaves to the user:
// from E = M until a step is below 1e-13 rad, at most 30 steps.
constexpr double kKeplerTolerance = 1e-13;
constexpr int kKeplerSteps = 30;

// The nominal URA values, m, of indices 0 to 14 (IS-GPS-200 20.3.3.3.1.3);
// index 15 and beyond: no accuracy prediction.
constexpr std::array<double, 15> kUraMetres = {2.4,   3.4,   4.85,   6.85,   9.65,
                                               13.65, 24.0,  48.0,   96.0,   192.0,
                                               384.0, 768.0, 1536.0, 3072.0, 6144.0};
constexpr double kUraUnknown = 6144.0;

struct SinCos {
  double sin, cos;
};

// The sine and cosine of a + d from those of a, d's own by their Taylor
// series to d^11 and d^12: for |d| up to 0.1 rad the terms left out are
// below 1e-22, and the coefficients' own roundings below 1e-19.
SinCos Turned(const SinCos& a, double d) {
  constexpr double s3 = -1.0 / 6.0, s5 = 1.0 / 120.0, s7 = -1.0 / 5040.0, s9 = 1.0 / 362880.0,
                   s11 = -1.0 / 39916800.0;
  constexpr double c2 = -1.0 / 2.0, c4 = 1.0 / 24.0, c6 = -1.0 / 720.0, c8 = 1.0 / 40320.0,
                   c10 = -1.0 / 3628800.0, c12 = 1.0 / 479001600.0;
  const double d2 = d * d;
  const double sin_d = d + d * d2 * (s3 + d2 * (s5 + d2 * (s7 + d2 * (s9 + d2 * s11))));
  const double cos_d = 1.0 + d2 * (c2 + d2 * (c4 + d2 * (c6 + d2 * (c8 + d2 * (c10 + d2 * c12)))));
  return {a.sin * cos_d + a.cos * sin_d, a.cos * cos_d - a.sin * sin_d};
}

// Below this eccentricity E - M stays within the reach of Turned (it is at
// most e / (1 - e)); GPS orbits have some 0.02 at most.
constexpr double kSmallEccentricity = 0.05;

// The sine and cosine of the eccentric anomaly E of Kepler's equation
// E = M + e sin E, by Newton's steps from E = M until a step is below
// 1e-13 rad. For a GPS orbit's small eccentricity the steps go in E - M,
// the sine and cosine of E turned from M's, so one sine and cosine serve
// them all.
SinCos EccentricAnomaly(double mean_anomaly, double e) {
  if (e < kSmallEccentricity) {
    const SinCos m = {std::sin(mean_anomaly), std::cos(mean_anomaly)};
    double d = 0.0;  // E - M
    SinCos s = m;
    for (int step = 0; step < kKeplerSteps; ++step) {
      const double dE = (d - e * s.sin) / (1.0 - e * s.cos);
      d -= dE;
      s = Turned(m, d);
      if (std::fabs(dE) < kKeplerTolerance) break;
    }
    return s;
  }
  double E = mean_anomaly;
  for (int step = 0; step < kKeplerSteps; ++step) {
    const double dE = (E - e * std::sin(E) - mean_anomaly) / (1.0 - e * std::cos(E));
    E -= dE;
    if (std::fabs(dE) < kKeplerTolerance) break;
  }
  return {std::sin(E), std::cos(E)};
}

}  // namespace

std::uint64_t KeepOnePerIssue(std::vector<Ephemeris>& records) {
  const auto by_issue = [](const Ephemeris& a, const Ephemeris& b) {
    return std::tuple(a.prn, a.toe.week, a.toe.seconds, a.iode, a.transmission.week,
                      a.transmission.seconds) < std::tuple(b.prn, b.toe.week, b.toe.seconds, b.iode,
                                                           b.transmission.week,
                                                           b.transmission.seconds);
  };
  std::sort(records.begin(), records.end(), by_issue);
  const auto same_issue = [](const Ephemeris& a, const Ephemeris& b) {
    return a.prn == b.prn && a.toe == b.toe && a.iode == b.iode;
  };
  const auto last = std::unique(records.begin(), records.end(), same_issue);
  const auto copies = static_cast<std::uint64_t>(records.end() - last);
  records.erase(last, records.end());
  const auto by_toe = [](const Ephemeris& a, const Ephemeris& b) {
    return std::tuple(a.prn, a.toe.week, a.toe.seconds, a.transmission.week, a.transmission.seconds,
                      a.iode) < std::tuple(b.prn, b.toe.week, b.toe.seconds, b.transmission.week,
                                           b.transmission.seconds, b.iode);
  };
  std::sort(records.begin(), records.end(), by_toe);
  return copies;
}

double ClockPolynomial(const Ephemeris& eph, const GpsInstant& t) {
  const double dt = WithinHalfWeek(SecondsBetween(t, eph.toc));
  return eph.af0 + eph.af1 * dt + eph.af2 * dt * dt;
}

SatelliteState SatelliteAt(const Ephemeris& eph, const GpsInstant& t) {
  const double a = eph.sqrt_a * eph.sqrt_a;
  const double e = eph.eccentricity;
  const double tk = WithinHalfWeek(SecondsBetween(t, eph.toe));
  const double n = std::sqrt(kEarthGravitation / (a * a * a)) + eph.delta_n;
  const SinCos E = EccentricAnomaly(eph.m0 + n * tk, e);

  // The true anomaly nu from E, then the argument of latitude phi = nu +
  // omega, with their sines and cosines by the angles' sums.
  const double radius_factor = 1.0 - e * E.cos;
  const SinCos nu = {std::sqrt(1.0 - e * e) * E.sin / radius_factor, (E.cos - e) / radius_factor};
  const SinCos w = {std::sin(eph.omega), std::cos(eph.omega)};
  const SinCos phi = {nu.sin * w.cos + nu.cos * w.sin, nu.cos * w.cos - nu.sin * w.sin};
  const double sin_2phi = 2.0 * phi.sin * phi.cos;
  const double cos_2phi = (phi.cos - phi.sin) * (phi.cos + phi.sin);

  // Argument of latitude, radius and inclination with their second
  // harmonic corrections; the first a few 1e-5 rad from phi.
  const SinCos u = Turned(phi, eph.cus * sin_2phi + eph.cuc * cos_2phi);
  const double r = a * radius_factor + eph.crs * sin_2phi + eph.crc * cos_2phi;
  const double i = eph.i0 + eph.cis * sin_2phi + eph.cic * cos_2phi + eph.idot * tk;

  // In the orbital plane, then turned by the node's longitude, which the
  // Earth's rotation moves on since the start of toe's week.
  const double x = r * u.cos;
  const double y = r * u.sin;
  const double node =
      eph.omega0 + (eph.omega_dot - kEarthRotationRate) * tk - kEarthRotationRate * eph.toe.seconds;
  const double sin_node = std::sin(node);
  const double cos_node = std::cos(node);
  const double cos_i = std::cos(i);

  SatelliteState state;
  state.position = {x * cos_node - y * cos_i * sin_node, x * sin_node + y * cos_i * cos_node,
                    y * std::sin(i)};
  const double relativistic = kRelativisticClock * e * eph.sqrt_a * E.sin;
  state.clock = ClockPolynomial(eph, t) + relativistic - eph.tgd;
  return state;
}

GpsInstant TransmissionTime(const Ephemeris& eph, const GpsInstant& receive, double pseudorange) {
  // Left unnormalised until the end: the differences take it as it is.
  const GpsInstant sent = {receive.week, receive.seconds - pseudorange / kSpeedOfLight};
  // The polynomial at the time it corrects: two steps settle it far below
  // a picosecond, its drift being some 1e-11 s/s.
  const double since_toc = WithinHalfWeek(SecondsBetween(sent, eph.toc));
  double dt = since_toc;
  for (int step = 0; step < 2; ++step) {
    dt = since_toc - (eph.af0 + eph.af1 * dt + eph.af2 * dt * dt);
  }
  return Plus(sent, -(eph.af0 + eph.af1 * dt + eph.af2 * dt * dt));
}

double RangeVariance(const Ephemeris& eph) {
  for (const double ura : kUraMetres) {
    if (ura >= eph.accuracy) return ura * ura;
  }
  return kUraUnknown * kUraUnknown;
}

}  // namespace kelvra
