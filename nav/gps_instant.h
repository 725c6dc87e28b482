// An instant of GPS time as a week and seconds of that week. Whole seconds
// and their differences are exact in binary64, and a fraction keeps about
// 1e-10 s whatever the week, so times decades apart stay sub-microsecond.
// Every function is pure; a normalised instant has 0 <= seconds < 604800.
#ifndef KELVRA_NAV_GPS_INSTANT_H_
#define KELVRA_NAV_GPS_INSTANT_H_

#include <cmath>
#include <cstdint>

namespace kelvra {

inline constexpr double kGpsSecondsPerWeek = 604800.0;
inline constexpr double kGpsHalfWeek = 302400.0;

struct GpsInstant {
  std::int32_t week = 0;
  double seconds = 0.0;  // of the week

  friend bool operator==(const GpsInstant&, const GpsInstant&) = default;
};

// `later` - `earlier` in seconds. The weeks are subtracted apart from the
// seconds, so two whole-second instants give an exact difference.
inline double SecondsBetween(const GpsInstant& later, const GpsInstant& earlier) {
  return static_cast<double>(std::int64_t{later.week} - earlier.week) * kGpsSecondsPerWeek +
         (later.seconds - earlier.seconds);
}

// The same instant with its seconds in [0, 604800): whole weeks of a
// finite `seconds` carried into the week. A week beyond 32 bits or seconds
// that are not finite come back as they are.
GpsInstant Normalised(GpsInstant t);

// `t` moved by `seconds`, normalised.
inline GpsInstant Plus(const GpsInstant& t, double seconds) {
  return Normalised({t.week, t.seconds + seconds});
}

// A difference of times of week brought into [-302400, 302400], as the
// broadcast models reduce t - toe and t - toc across the week's end.
inline double WithinHalfWeek(double seconds) {
  if (seconds > kGpsHalfWeek) return seconds - kGpsSecondsPerWeek;
  if (seconds < -kGpsHalfWeek) return seconds + kGpsSecondsPerWeek;
  return seconds;
}

}  // namespace kelvra

#endif  // KELVRA_NAV_GPS_INSTANT_H_
