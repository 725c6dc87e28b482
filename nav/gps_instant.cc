#include "nav/gps_instant.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvra {

GpsInstant Normalised(GpsInstant t) {
  if (!std::isfinite(t.seconds)) return t;
  const double weeks = std::floor(t.seconds / kGpsSecondsPerWeek);
  const double week = static_cast<double>(t.week) + weeks;
  // Only a week that a 32-bit integer holds can take the carry.
  if (!(week >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        week <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    return t;
  }
  t.week = static_cast<std::int32_t>(week);
  t.seconds -= weeks * kGpsSecondsPerWeek;
  // A value a rounding below a whole week: the next week's first instant.
  if (t.seconds >= kGpsSecondsPerWeek) {
    t.seconds -= kGpsSecondsPerWeek;
    if (t.week < std::numeric_limits<std::int32_t>::max()) ++t.week;
  }
  if (t.seconds < 0.0) t.seconds = 0.0;
  return t;
}

}  // namespace kelvra
