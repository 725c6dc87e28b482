#include "rinex/gps_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvra {

namespace {

// Plain binary64 in the order written: the printed seconds depend on every
// rounding. Where a constant below is a reciprocal (of the day, the year,
// the month, 14 and 10) the calendar multiplies by it and never divides by
// the number itself; each is the double nearest to the fraction named. The
// seconds of a day are divided, by 3600 and by 60, into hours and minutes.
constexpr double kDayReciprocal = 1.1574074074074073e-05;  // 1/86400
constexpr std::int64_t kGpsEpochDay = 44244;               // 6 Jan 1980
constexpr double kGpsEpochMjd = static_cast<double>(kGpsEpochDay);
constexpr double kJulianDayOffset = 2400001.0;             // 2400000.5 + 0.5
constexpr double kYearReciprocal = 0.0027378507871321013;  // 1/365.25
constexpr double kYearShift = 0.33429158110882956;         // 122.1/365.25
constexpr double kDaysPerYear = 365.25;
constexpr double kMonthReciprocal = 0.03267963176590926;  // 1/30.6001
constexpr double kMonthLength = 30.6001;
constexpr double kFourteenth = 0.07142857142857142;  // 1/14
constexpr double kTenth = 0.1;                       // 1/10
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerHour = 60.0;

constexpr std::int64_t kDaysPerWeek = 7;
constexpr std::int64_t kMonthsPerYear = 12;
constexpr std::int64_t kYearOffset = 4715;
// Gregorian correction, in integers so that it is exact: alpha counts the
// centuries (of 36524.25 days, scaled by 4 to 146097) begun on 1 March since
// the year 400 (Julian day 1867216.25, scaled to 7468865). Each century year
// but every fourth has no 29 February. 1524 then puts the day number on the
// Julian calendar count that the float steps below take apart.
constexpr std::int64_t kDaysPer400Years = 146097;
constexpr std::int64_t kCenturyOrigin4 = 7468865;
constexpr std::int64_t kJulianCalendarShift = 1524;

// Beyond 2^53 days a double no longer holds a whole day number, so nothing
// meaningful is lost by holding day numbers and week days inside it, and the
// integer steps stay far from int64 overflow.
constexpr std::int64_t kDayNumberLimit = std::int64_t{1} << 53;

// Truncation toward zero that is defined for every double: NaN gives 0 and
// values outside int64 saturate.
std::int64_t Trunc(double x) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(x)) return 0;
  if (x >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (x < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// Floor of n / d for d > 0, right for negative n too.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  if (n % d < 0) --q;
  return q;
}

struct CivilDate {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

CivilDate DateOf(std::int64_t mjd, double day_fraction) {
  const double f = day_fraction;
  // Julian day number of the civil day (Julian date + 0.5, truncated).
  std::int64_t a = Trunc((static_cast<double>(mjd) + f) + kJulianDayOffset);
  a = std::clamp(a, -kDayNumberLimit, kDayNumberLimit);
  const std::int64_t alpha = FloorDiv(4 * a - kCenturyOrigin4, kDaysPer400Years);
  const std::int64_t b = a + 1 + alpha - FloorDiv(alpha, 4) + kJulianCalendarShift;
  const std::int64_t k = Trunc(static_cast<double>(b) * kYearReciprocal - kYearShift);
  const std::int64_t d = Trunc(static_cast<double>(k) * kDaysPerYear);
  const std::int64_t e = Trunc(static_cast<double>(b - d) * kMonthReciprocal);
  const std::int64_t whole_days = b - d - Trunc(static_cast<double>(e) * kMonthLength);
  CivilDate date;
  date.day = Trunc(static_cast<double>(whole_days) + f);
  // For e = 14 the product is exactly 1.0: January of the following year.
  date.month = e - 1 - kMonthsPerYear * Trunc(static_cast<double>(e) * kFourteenth);
  // For March (month + 7 = 10) the product is exactly 1.0.
  date.year = k - kYearOffset - Trunc(static_cast<double>(date.month + 7) * kTenth);
  return date;
}

}  // namespace

namespace {

// The seconds of week as SOWCIV splits them: the modified Julian date, and
// the exact second of that day.
struct DaySplit {
  std::int64_t mjd;
  double second_of_day;
};

DaySplit SplitDays(std::int64_t week, double s) {
  // Weeks past the day number limit hold no whole day anyway; clamping keeps
  // 7 * week exact in both int64 and double.
  const std::int64_t w =
      std::clamp(week, -kDayNumberLimit / kDaysPerWeek, kDayNumberLimit / kDaysPerWeek);
  const std::int64_t week_days = kDaysPerWeek * w;
  const std::int64_t mjd =
      Trunc((s * kDayReciprocal + static_cast<double>(week_days)) + kGpsEpochMjd);
  // fmod is exact, so this is the second of the day with no rounding at all.
  return {mjd, std::fmod(s, kSecondsPerDay)};
}

CivilTime WithTimeOfDay(const CivilDate& date, double r) {
  // The time of day comes from r itself, not from the rounded day fraction,
  // so that a whole minute stays a whole minute. Each subtraction below is
  // exact; a quotient rounded up onto the next whole hour or minute would
  // leave a negative remainder, and is taken back by one.
  std::int64_t hour = Trunc(std::floor(r / kSecondsPerHour));
  double past_hour = r - kSecondsPerHour * static_cast<double>(hour);
  if (past_hour < 0.0) {
    --hour;
    past_hour = r - kSecondsPerHour * static_cast<double>(hour);
  }
  std::int64_t minute = Trunc(std::floor(past_hour / kSecondsPerMinute));
  double seconds = past_hour - kSecondsPerMinute * static_cast<double>(minute);
  if (seconds < 0.0) {
    --minute;
    seconds = past_hour - kSecondsPerMinute * static_cast<double>(minute);
  }
  return CivilTime{date.year, date.month, date.day, hour, minute, seconds};
}

// The day fraction below which the date depends on the day number alone:
// (mjd + f) + 2400001 and whole days + f then truncate as for f = 0. Every
// whole second of a day (f <= 86399 / 86400) lies below it.
// Day numbers beyond 2^28 would make the sum round past that margin.
constexpr double kDateOfDayNumberOnly = 0.9999999;
constexpr std::int64_t kCachedDays = std::int64_t{1} << 28;

}  // namespace

CivilTime SOWCIV(std::int64_t week, double seconds_of_week) {
  const DaySplit split = SplitDays(week, seconds_of_week);
  const double r = split.second_of_day;
  return WithTimeOfDay(DateOf(split.mjd, r * kDayReciprocal), r);
}

CivilTime SOWCIV(std::int64_t week, double seconds_of_week, CivilDayCache& cache) {
  const DaySplit split = SplitDays(week, seconds_of_week);
  const double r = split.second_of_day;
  const double f = r * kDayReciprocal;
  if (!(f >= 0.0 && f < kDateOfDayNumberOnly) || split.mjd > kCachedDays ||
      split.mjd < -kCachedDays) {
    return WithTimeOfDay(DateOf(split.mjd, f), r);
  }
  if (split.mjd != cache.mjd) {
    const CivilDate date = DateOf(split.mjd, 0.0);
    cache = {split.mjd, date.year, date.month, date.day};
  }
  return WithTimeOfDay({cache.year, cache.month, cache.day}, r);
}

std::int64_t ModifiedJulianDate(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Days from 1 March of year 0 by whole 400-year eras of 146097 days, with
  // March first so that 29 February ends its year (H. Hinnant's
  // days_from_civil); all in integers, so exact for any date. Months past
  // December carry into the year first.
  constexpr std::int64_t kMjdOfMarch1OfYear0 = -678881;  // 0000-03-01
  const std::int64_t months = year * kMonthsPerYear + (month - 1);
  std::int64_t y = FloorDiv(months, kMonthsPerYear);
  const std::int64_t m = months - y * kMonthsPerYear + 1;  // 1..12
  if (m <= 2) --y;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month_from_march = m > 2 ? m - 3 : m + 9;
  const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPer400Years + day_of_era + kMjdOfMarch1OfYear0;
}

bool IsGregorianDate(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (month < 1 || month > kMonthsPerYear || day < 1) return false;
  // The month's length as the count of days up to the next month's first.
  return day <= ModifiedJulianDate(year, month + 1, 1) - ModifiedJulianDate(year, month, 1);
}

std::int64_t GpsSecondsAtMidnight(std::int64_t mjd) {
  return (mjd - kGpsEpochDay) * static_cast<std::int64_t>(kSecondsPerDay);
}

std::int64_t GpsWeekOfDay(std::int64_t mjd) { return FloorDiv(mjd - kGpsEpochDay, kDaysPerWeek); }

std::int64_t DayOfYear(std::int64_t year, std::int64_t month, std::int64_t day) {
  return ModifiedJulianDate(year, month, day) - ModifiedJulianDate(year, 1, 1) + 1;
}

CivilTime MJDCIV(std::int64_t mjd, double day_fraction) {
  const CivilDate date = DateOf(mjd, day_fraction);
  const double hf = day_fraction * kHoursPerDay;
  const std::int64_t hour = Trunc(hf);
  const double mf = (hf - static_cast<double>(hour)) * kMinutesPerHour;
  const std::int64_t minute = Trunc(mf);
  const double seconds = (mf - static_cast<double>(minute)) * kSecondsPerMinute;
  return CivilTime{date.year, date.month, date.day, hour, minute, seconds};
}

}  // namespace kelvra
