/*
 * Breaks the system clock's time into UTC calendar fields.
 */
#include "host/utc_clock.h"

#include <chrono>
#include <ctime>

namespace kelvra {

RunTime UtcClock::Now() const {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  // tm counts years from 1900 and months from 0.
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

}  // namespace kelvra
