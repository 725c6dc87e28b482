/*
 * Converts between ECEF and geodetic coordinates on WGS 84 and turns ECEF vectors into a
 * receiver's east, north and up. DirectionOf builds on that rotation: it scales the line of sight
 * to unit length, then reads azimuth and elevation from its local components. Nothing is kept
 * between calls.
 */
#include "solve/geodesy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "nav/gps_constants.h"

namespace kelvra {
namespace {

constexpr double kEccentricitySquared = kWgs84Flattening * (2.0 - kWgs84Flattening);
constexpr double kHeightTolerance = 1e-4;  // m
// The iteration converges in three or four steps from anywhere outside
// the Earth's core; the bound only ends it for inputs that are no position.
constexpr int kMaxSteps = 50;

}  // namespace

Geodetic GeodeticOf(const Ecef& r) {
  const double r2 = r[0] * r[0] + r[1] * r[1];
  // The centre itself: no direction to take a latitude from.
  if (r2 + r[2] * r[2] == 0.0) return {-std::numbers::pi / 2, 0.0, -kWgs84SemiMajorAxis};
  double z = r[2];
  double v = kWgs84SemiMajorAxis;
  for (int step = 0; step < kMaxSteps; ++step) {
    // Each step moves z to the height above the point where the ellipsoid's normal meets the polar
    // axis, so that z / sqrt(r2) tends to the tangent of the geodetic latitude.
    const double zk = z;
    const double sin_lat = z / std::sqrt(r2 + z * z);
    v = kWgs84SemiMajorAxis / std::sqrt(1.0 - kEccentricitySquared * sin_lat * sin_lat);
    z = r[2] + v * kEccentricitySquared * sin_lat;
    // Negated so that a NaN ends the loop at once instead of running all the steps.
    if (!(std::fabs(z - zk) >= kHeightTolerance)) break;
  }
  Geodetic g;
  // Within a micrometre of the polar axis the longitude has no meaning and stays 0; the sign of
  // r[2] picks the pole.
  if (r2 > 1e-12) {
    g.latitude = std::atan(z / std::sqrt(r2));
    g.longitude = std::atan2(r[1], r[0]);
  } else {
    g.latitude = r[2] > 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  }
  // The root is the distance along the normal from the polar axis to the point, and v is the part
  // of it up to the ellipsoid.
  g.height = std::sqrt(r2 + z * z) - v;
  return g;
}

Ecef EcefOf(const Geodetic& g) {
  const double sin_lat = std::sin(g.latitude);
  const double cos_lat = std::cos(g.latitude);
  const double v = kWgs84SemiMajorAxis / std::sqrt(1.0 - kEccentricitySquared * sin_lat * sin_lat);
  return {(v + g.height) * cos_lat * std::cos(g.longitude),
          (v + g.height) * cos_lat * std::sin(g.longitude),
          (v * (1.0 - kEccentricitySquared) + g.height) * sin_lat};
}

LocalFrame LocalFrameAt(const Geodetic& g) {
  const double sin_lat = std::sin(g.latitude);
  const double cos_lat = std::cos(g.latitude);
  const double sin_lon = std::sin(g.longitude);
  const double cos_lon = std::cos(g.longitude);
  return {{-sin_lon, cos_lon, 0.0},
          {-sin_lat * cos_lon, -sin_lat * sin_lon, cos_lat},
          {cos_lat * cos_lon, cos_lat * sin_lon, sin_lat}};
}

std::array<double, 3> EastNorthUp(const LocalFrame& f, const Ecef& v) {
  return {f.east[0] * v[0] + f.east[1] * v[1] + f.east[2] * v[2],
          f.north[0] * v[0] + f.north[1] * v[1] + f.north[2] * v[2],
          f.up[0] * v[0] + f.up[1] * v[1] + f.up[2] * v[2]};
}

std::array<double, 3> EastNorthUp(const Geodetic& g, const Ecef& v) {
  return EastNorthUp(LocalFrameAt(g), v);
}

Direction DirectionOf(const Geodetic& g, const Ecef& receiver, const Ecef& satellite) {
  if (!(g.height > -kWgs84SemiMajorAxis)) return {0.0, std::numbers::pi / 2};
  const Ecef d = {satellite[0] - receiver[0], satellite[1] - receiver[1],
                  satellite[2] - receiver[2]};
  const double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(range > 0.0)) return {0.0, std::numbers::pi / 2};
  const std::array<double, 3> enu = EastNorthUp(g, {d[0] / range, d[1] / range, d[2] / range});
  Direction direction;
  // The components are of a unit vector, so this leaves azimuth 0 within about 1e-6 rad of
  // straight up or down.
  if (enu[0] * enu[0] + enu[1] * enu[1] >= 1e-12) {
    direction.azimuth = std::atan2(enu[0], enu[1]);
    // atan2 gives -pi to pi: due west comes as -pi/2 and becomes 3 pi/2.
    if (direction.azimuth < 0.0) direction.azimuth += 2 * std::numbers::pi;
  }
  // Rounding can take the up component just past 1, where asin would return NaN.
  direction.elevation = std::asin(std::clamp(enu[2], -1.0, 1.0));
  return direction;
}

}  // namespace kelvra
