#include "solve/delay_models.h"

#include <array>
#include <cmath>
#include <optional>

#include "nav/gps_constants.h"

namespace kelvra {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Klobuchar's model in semicircles: the ionospheric point's latitude is
// held within 0.416 of the equator, the period at 72,000 s at least, and
// the delay is the night value 5 ns where the cosine's phase is beyond 1.57.
constexpr double kMaxIonosphericLatitude = 0.416;
constexpr double kMinPeriod = 72000.0;        // s
constexpr double kNightDelay = 5e-9;          // s
constexpr double kLocalTimeOfPeak = 50400.0;  // s, 14:00
constexpr double kMaxPhase = 1.57;
// Below these heights the models' receiver is no receiver at all (the
// solution's first steps from the Earth's centre), and the delay is none.
constexpr double kIonosphereFloor = -1000.0;  // m
constexpr double kTroposphereFloor = -100.0;  // m
constexpr double kTroposphereCeiling = 10000.0;
// The standard atmosphere at sea level, and its relative humidity.
constexpr double kSeaLevelPressure = 1013.25;  // hPa
constexpr double kSeaLevelTemperature = 15.0;  // degrees C
constexpr double kCelsiusToKelvin = 273.16;    // as RTKLIB's model adds it
constexpr double kHumidity = 0.7;

double Polynomial(const std::array<double, 4>& c, double x) {
  return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
}

}  // namespace

Ionosphere IonosphereOf(const std::optional<KlobucharCoefficients>& from_file) {
  if (from_file) {
    for (int i = 0; i < 4; ++i) {
      if (from_file->alpha[i] != 0.0 || from_file->beta[i] != 0.0) {
        return {*from_file, IonosphereSource::kNavigationFile};
      }
    }
  }
  return {kDefaultKlobuchar, IonosphereSource::kDefault};
}

double KlobucharDelay(const KlobucharCoefficients& k, double seconds_of_week,
                      const Geodetic& receiver, double cos_azimuth, double sin_azimuth,
                      double elevation) {
  if (!(receiver.height >= kIonosphereFloor) || !(elevation > 0.0)) return 0.0;
  const double e = elevation / kGpsPi;  // semicircles
  // Earth-centred angle to the ionospheric point, its latitude, longitude
  // and geomagnetic latitude.
  const double psi = 0.0137 / (e + 0.11) - 0.022;
  double latitude = receiver.latitude / kGpsPi + psi * cos_azimuth;
  latitude = std::fmax(-kMaxIonosphericLatitude, std::fmin(kMaxIonosphericLatitude, latitude));
  const double longitude =
      receiver.longitude / kGpsPi + psi * sin_azimuth / std::cos(latitude * kGpsPi);
  const double geomagnetic = latitude + 0.064 * std::cos((longitude - 1.617) * kGpsPi);

  double local_time = 43200.0 * longitude + seconds_of_week;
  local_time -= std::floor(local_time / kSecondsPerDay) * kSecondsPerDay;
  const double slant = 1.0 + 16.0 * (0.53 - e) * (0.53 - e) * (0.53 - e);
  const double amplitude = std::fmax(0.0, Polynomial(k.alpha, geomagnetic));
  const double period = std::fmax(kMinPeriod, Polynomial(k.beta, geomagnetic));
  const double x = 2.0 * kGpsPi * (local_time - kLocalTimeOfPeak) / period;
  const double delay = std::fabs(x) < kMaxPhase
                           ? kNightDelay + amplitude * (1.0 + x * x * (-0.5 + x * x / 24.0))
                           : kNightDelay;
  return kSpeedOfLight * slant * delay;
}

double KlobucharDelay(const KlobucharCoefficients& k, double seconds_of_week,
                      const Geodetic& receiver, const Direction& direction) {
  return KlobucharDelay(k, seconds_of_week, receiver, std::cos(direction.azimuth),
                        std::sin(direction.azimuth), direction.elevation);
}

ZenithDelays SaastamoinenZenith(const Geodetic& receiver) {
  if (!(receiver.height >= kTroposphereFloor && receiver.height <= kTroposphereCeiling)) return {};
  const double h = receiver.height < 0.0 ? 0.0 : receiver.height;
  const double pressure = kSeaLevelPressure * std::pow(1.0 - 2.2557e-5 * h, 5.2568);
  const double temperature = kSeaLevelTemperature - 6.5e-3 * h + kCelsiusToKelvin;
  const double vapour =
      6.108 * kHumidity * std::exp((17.15 * temperature - 4684.0) / (temperature - 38.45));
  return {0.0022768 * pressure /
              (1.0 - 0.00266 * std::cos(2.0 * receiver.latitude) - 0.00028 * h / 1e3),
          0.002277 * (1255.0 / temperature + 0.05) * vapour};
}

double SaastamoinenDelay(const Geodetic& receiver, double elevation) {
  if (!(elevation > 0.0)) return 0.0;
  const ZenithDelays zenith = SaastamoinenZenith(receiver);
  // cos z of the zenith angle z = 90 degrees - elevation.
  const double cos_z = std::sin(elevation);
  return zenith.dry / cos_z + zenith.wet / cos_z;
}

}  // namespace kelvra
