/*
 * Checks the conversions between Earth-centred coordinates and latitude, longitude and height,
 * then the azimuth, elevation and local axes that depend on them. Angles cross the tested
 * functions in radians, so degree values are scaled by kDegree on the way in or out. Fixed tables
 * pin known answers, while the round trip and direction tests build their points with EcefOf and
 * so rely on it too.
 */
#include "solve/geodesy.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "nav/gps_constants.h"

namespace kelvra {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Distance from the centre to a pole, a(1 - f), about 6356752.3 m; a point there on the axis has
// height 0.
constexpr double kPolarRadius = kWgs84SemiMajorAxis * (1.0 - kWgs84Flattening);

TEST(GeodesyTest, KnownPointsHaveTheirLatitudeLongitudeAndHeight) {
  struct Row {
    const char* name;
    Ecef r;
    Geodetic g;
  };
  const Row rows[] = {
      {"equator, Greenwich", {kWgs84SemiMajorAxis, 0.0, 0.0}, {0.0, 0.0, 0.0}},
      {"equator, 90 E, 100 m up",
       {0.0, kWgs84SemiMajorAxis + 100.0, 0.0},
       {0.0, 90 * kDegree, 100.0}},
      {"equator, 180", {-kWgs84SemiMajorAxis, 0.0, 0.0}, {0.0, 180 * kDegree, 0.0}},
      {"north pole", {0.0, 0.0, kPolarRadius}, {90 * kDegree, 0.0, 0.0}},
      {"south pole, 1 km down", {0.0, 0.0, -kPolarRadius + 1000.0}, {-90 * kDegree, 0.0, -1000.0}},
      {"GPS orbit over the equator",
       {26559800.0, 0.0, 0.0},
       {0.0, 0.0, 26559800.0 - kWgs84SemiMajorAxis}},
      // The Earth's centre: RTKLIB's answer, which a solution starts from.
      {"centre", {0.0, 0.0, 0.0}, {-90 * kDegree, 0.0, -kWgs84SemiMajorAxis}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Geodetic g = GeodeticOf(row.r);
    // 1e-12 rad is about 6 micrometres along the surface, in keeping with the micrometre allowed
    // for height.
    EXPECT_NEAR(g.latitude, row.g.latitude, 1e-12);
    EXPECT_NEAR(g.longitude, row.g.longitude, 1e-12);
    EXPECT_NEAR(g.height, row.g.height, 1e-6);
  }
}

TEST(GeodesyTest, EcefAndGeodeticRoundTripToAFractionOfAMillimetre) {
  for (const double lat : {-89.9, -60.0, -35.2, 0.0, 0.1, 35.161, 61.7, 89.99}) {
    for (const double lon : {-179.9, -120.0, 0.0, 45.0, 139.614}) {
      for (const double h : {-400.0, 0.0, 70.5, 8848.0, 2.0e7}) {
        SCOPED_TRACE(std::to_string(lat) + " " + std::to_string(lon) + " " + std::to_string(h));
        const Geodetic g{lat * kDegree, lon * kDegree, h};
        const Ecef r = EcefOf(g);
        const Geodetic back = GeodeticOf(r);
        const Ecef again = EcefOf(back);
        // Compares positions, not angles: at latitude 89.99 a whole degree of longitude spans only
        // about 19 m, so an angular tolerance would mean different distances from row to row.
        EXPECT_NEAR(std::hypot(again[0] - r[0], again[1] - r[1], again[2] - r[2]), 0.0, 1e-4);
        EXPECT_NEAR(back.height, h, 1e-4);
      }
    }
  }
}

TEST(GeodesyTest, DirectionsAreMeasuredFromNorthThroughEastAndTheHorizon) {
  const Geodetic g{35.0 * kDegree, 139.0 * kDegree, 50.0};
  const Ecef r = EcefOf(g);
  // Points along the local axes, far enough to be satellites.
  const auto along = [&](double east, double north, double up) {
    const double sl = std::sin(g.latitude), cl = std::cos(g.latitude);
    const double so = std::sin(g.longitude), co = std::cos(g.longitude);
    // Adds each offset along its unit axis: east (-so, co, 0), north (-sl co, -sl so, cl), up (cl
    // co, cl so, sl).
    return Ecef{r[0] - so * east - sl * co * north + cl * co * up,
                r[1] + co * east - sl * so * north + cl * so * up, r[2] + cl * north + sl * up};
  };
  struct Row {
    const char* name;
    Ecef satellite;
    double azimuth, elevation;  // degrees
  };
  // South-west has a horizontal distance of sqrt(2e14), about 1.41e7 m, so 1e6 m up gives roughly
  // 4 degrees.
  const Row rows[] = {
      {"overhead", along(0, 0, 2e7), 0.0, 90.0},
      {"north on the horizon", along(0, 2e7, 0), 0.0, 0.0},
      {"east, 45 up", along(2e7, 0, 2e7), 90.0, 45.0},
      {"south-west, low", along(-1e7, -1e7, 1e6), 225.0,
       std::atan(1e6 / std::sqrt(2e14)) / kDegree},
      {"north-west, below", along(-2e7, 2e7, -1e6), 315.0,
       -std::atan(1e6 / std::sqrt(8e14)) / kDegree},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Direction d = DirectionOf(g, r, row.satellite);
    // The difference is not wrapped, so 359.999 would fail against the north row's 0.
    EXPECT_NEAR(d.azimuth / kDegree, row.azimuth, 1e-9);
    EXPECT_NEAR(d.elevation / kDegree, row.elevation, 1e-9);
    // North-west must come back as 315 degrees, not -45.
    EXPECT_GE(d.azimuth, 0.0);
    EXPECT_LT(d.azimuth, 2 * std::numbers::pi);
  }
  // From the centre every satellite is overhead.
  const Direction from_centre = DirectionOf(GeodeticOf({0, 0, 0}), {0, 0, 0}, along(2e7, 0, 0));
  EXPECT_EQ(from_centre.elevation, std::numbers::pi / 2);
  EXPECT_EQ(from_centre.azimuth, 0.0);
}

TEST(GeodesyTest, EastNorthUpTurnsTheLocalAxes) {
  const Geodetic g{0.0, 90.0 * kDegree, 0.0};
  const auto enu = EastNorthUp(g, {0.0, 1.0, 0.0});  // straight out at 90 E
  // Not exact, because the cosine of 90 * kDegree is about 6e-17 in doubles.
  EXPECT_NEAR(enu[0], 0.0, 1e-15);
  EXPECT_NEAR(enu[1], 0.0, 1e-15);
  EXPECT_NEAR(enu[2], 1.0, 1e-15);
  const auto east = EastNorthUp(g, {-1.0, 0.0, 0.0});
  EXPECT_NEAR(east[0], 1.0, 1e-15);
  const auto north = EastNorthUp(g, {0.0, 0.0, 1.0});
  EXPECT_NEAR(north[1], 1.0, 1e-15);
}

}  // namespace
}  // namespace kelvra
