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

double EccentricAnomaly(double mean_anomaly, double e) {
  double E = mean_anomaly;
  for (int step = 0; step < kKeplerSteps; ++step) {
    const double dE = (E - e * std::sin(E) - mean_anomaly) / (1.0 - e * std::cos(E));
    E -= dE;
    if (std::fabs(dE) < kKeplerTolerance) break;
  }
  return E;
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
  const double E = EccentricAnomaly(eph.m0 + n * tk, e);
  const double sin_e = std::sin(E);
  const double cos_e = std::cos(E);

  // Argument of latitude, radius and inclination with their second
  // harmonic corrections.
  const double phi = std::atan2(std::sqrt(1.0 - e * e) * sin_e, cos_e - e) + eph.omega;
  const double sin_2phi = std::sin(2.0 * phi);
  const double cos_2phi = std::cos(2.0 * phi);
  const double u = phi + eph.cus * sin_2phi + eph.cuc * cos_2phi;
  const double r = a * (1.0 - e * cos_e) + eph.crs * sin_2phi + eph.crc * cos_2phi;
  const double i = eph.i0 + eph.cis * sin_2phi + eph.cic * cos_2phi + eph.idot * tk;

  // In the orbital plane, then turned by the node's longitude, which the
  // Earth's rotation moves on since the start of toe's week.
  const double x = r * std::cos(u);
  const double y = r * std::sin(u);
  const double node =
      eph.omega0 + (eph.omega_dot - kEarthRotationRate) * tk - kEarthRotationRate * eph.toe.seconds;
  const double sin_node = std::sin(node);
  const double cos_node = std::cos(node);
  const double cos_i = std::cos(i);

  SatelliteState state;
  state.position = {x * cos_node - y * cos_i * sin_node, x * sin_node + y * cos_i * cos_node,
                    y * std::sin(i)};
  const double relativistic = kRelativisticClock * e * eph.sqrt_a * sin_e;
  state.clock = ClockPolynomial(eph, t) + relativistic - eph.tgd;
  return state;
}

GpsInstant TransmissionTime(const Ephemeris& eph, const GpsInstant& receive, double pseudorange) {
  const GpsInstant sent = Plus(receive, -pseudorange / kSpeedOfLight);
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
