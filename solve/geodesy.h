// Positions on WGS 84: ECEF to latitude, longitude and ellipsoidal height
// and back, the east-north-up components of a vector at a position, and a
// satellite's azimuth and elevation as a receiver sees it. Pure functions.
#ifndef KELVRA_SOLVE_GEODESY_H_
#define KELVRA_SOLVE_GEODESY_H_

#include <array>

namespace kelvra {

using Ecef = std::array<double, 3>;  // m

struct Geodetic {
  double latitude = 0.0;   // rad, geodetic
  double longitude = 0.0;  // rad, east
  double height = 0.0;     // m above the ellipsoid
};

// By iterating on the height's share of z until it moves less than 0.1 mm.
// The centre of the Earth gives latitude +-90 degrees and a height of minus
// the semi-major axis, as RTKLIB has it.
Geodetic GeodeticOf(const Ecef& r);

Ecef EcefOf(const Geodetic& g);

// The local east, north and up axes at a position, as ECEF unit vectors:
// for turning many vectors at one position.
struct LocalFrame {
  Ecef east{}, north{}, up{};
};
LocalFrame LocalFrameAt(const Geodetic& g);

// East, north and up components of the ECEF vector `v`.
std::array<double, 3> EastNorthUp(const LocalFrame& frame, const Ecef& v);
std::array<double, 3> EastNorthUp(const Geodetic& g, const Ecef& v);

struct Direction {
  double azimuth = 0.0;    // rad, from north through east, 0 to 2 pi
  double elevation = 0.0;  // rad above the horizon
};

// The direction of `satellite` from `receiver` at `g` (the receiver's
// geodetic position). From inside the Earth (a height below minus the
// semi-major axis, such as its centre) every satellite is overhead, as
// RTKLIB takes it.
Direction DirectionOf(const Geodetic& g, const Ecef& receiver, const Ecef& satellite);

}  // namespace kelvra

#endif  // KELVRA_SOLVE_GEODESY_H_
