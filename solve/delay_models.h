// The delays of the L1 signal on its way down, as RTKLIB's single-point
// solution models them with pos1-ionoopt=brdc and pos1-tropopt=saas: the
// broadcast Klobuchar ionosphere (IS-GPS-200 20.3.3.5.2.5) and Saastamoinen's
// troposphere in a standard atmosphere. Pure functions, in metres.
#ifndef KELVRA_SOLVE_DELAY_MODELS_H_
#define KELVRA_SOLVE_DELAY_MODELS_H_

#include <cstdint>
#include <optional>

#include "nav/navigation_file.h"
#include "solve/geodesy.h"

namespace kelvra {

enum class IonosphereSource : std::uint8_t {
  kNavigationFile,  // the coefficients of the file's header
  kDefault,         // RTKLIB's fixed set, for a file without them
};

struct Ionosphere {
  KlobucharCoefficients coefficients;
  IonosphereSource source = IonosphereSource::kDefault;
};

// RTKLIB's fixed coefficients (of 2004-01-01), which it uses when the
// navigation data give none.
inline constexpr KlobucharCoefficients kDefaultKlobuchar = {
    {0.1118e-07, -0.7451e-08, -0.5961e-07, 0.1192e-06},
    {0.1167e+06, -0.2294e+06, -0.1311e+06, 0.1049e+07}};

// The file's coefficients where it has some that are not all zero (RTKLIB
// takes all zeros for none), the fixed set otherwise; `source` says which.
Ionosphere IonosphereOf(const std::optional<KlobucharCoefficients>& from_file);

// The Klobuchar delay as above, for a direction given by the cosine and
// sine of its azimuth and its elevation, rad, which a solution has at hand.
double KlobucharDelay(const KlobucharCoefficients& k, double seconds_of_week,
                      const Geodetic& receiver, double cos_azimuth, double sin_azimuth,
                      double elevation);

// The Klobuchar delay on L1, m, at GPS time of week `seconds_of_week`, for
// a receiver at `receiver` and a satellite in `direction`. None at or below
// the horizon, nor for a receiver more than 1 km below the ellipsoid.
double KlobucharDelay(const KlobucharCoefficients& k, double seconds_of_week,
                      const Geodetic& receiver, const Direction& direction);

// Saastamoinen's dry and wet delays at the zenith of a receiver; a path at
// elevation E takes them divided by sin E. Both zero where the model does
// not hold (see below).
struct ZenithDelays {
  double dry = 0.0;  // m
  double wet = 0.0;  // m
};
ZenithDelays SaastamoinenZenith(const Geodetic& receiver);

// The Saastamoinen delay, m, dry and wet, with a standard atmosphere at
// the receiver's height (pressure, temperature and 70% humidity from it).
// None at or below the horizon, nor for a receiver below -100 m or above
// 10 km, where the standard atmosphere does not hold.
double SaastamoinenDelay(const Geodetic& receiver, double elevation);

}  // namespace kelvra

#endif  // KELVRA_SOLVE_DELAY_MODELS_H_
