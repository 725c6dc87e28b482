// The constants of the GPS user algorithms (IS-GPS-200) and of WGS 84, in
// one place for the broadcast orbits, the delay models and the solution.
#ifndef KELVRA_NAV_GPS_CONSTANTS_H_
#define KELVRA_NAV_GPS_CONSTANTS_H_

namespace kelvra {

inline constexpr double kSpeedOfLight = 299792458.0;  // m/s
// The Earth's gravitational constant and rotation rate as IS-GPS-200 fixes
// them for the broadcast orbit (WGS 84 values).
inline constexpr double kEarthGravitation = 3.986005e14;       // m^3/s^2
inline constexpr double kEarthRotationRate = 7.2921151467e-5;  // rad/s
// F of the relativistic clock term, -2 sqrt(mu) / c^2.
inline constexpr double kRelativisticClock = -4.442807633e-10;  // s/sqrt(m)
// The pi of IS-GPS-200's equations, to turn its semicircles into radians.
inline constexpr double kGpsPi = 3.1415926535898;
inline constexpr double kL1Frequency = 1575420000.0;                   // Hz
inline constexpr double kL1Wavelength = kSpeedOfLight / kL1Frequency;  // m

// The WGS 84 ellipsoid.
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;  // m
inline constexpr double kWgs84Flattening = 1.0 / 298.257223563;

}  // namespace kelvra

#endif  // KELVRA_NAV_GPS_CONSTANTS_H_
