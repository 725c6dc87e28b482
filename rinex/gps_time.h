// GPS week and seconds of week, or a modified Julian date, to the civil date
// and time printed in RINEX epoch lines. GPS time throughout: no leap seconds.
// Every input gives a defined result; dates are Gregorian for any day of the
// GPS era and well beyond it, and a whole second of week gives whole seconds.
#ifndef KELVRA_RINEX_GPS_TIME_H_
#define KELVRA_RINEX_GPS_TIME_H_

#include <cstdint>

namespace kelvra {

// Seconds of GPS time: no leap seconds, so every day has 86400.
inline constexpr double kSecondsPerMinute = 60.0;
inline constexpr double kSecondsPerHour = 3600.0;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kSecondsPerWeek = 604800.0;

struct CivilTime {
  std::int64_t year;    // full year, such as 2002
  std::int64_t month;   // 1..12
  std::int64_t day;     // 1..31
  std::int64_t hour;    // 0..23
  std::int64_t minute;  // 0..59
  double seconds;       // seconds of the minute, never rounded
};

// Civil time of `seconds_of_week` after the start of GPS week `week`
// (week 0 begins 6 January 1980 00:00). Every caller passes seconds of
// week >= 0; values of 604800 or more run on into the following weeks.
// Hour, minute and seconds split the seconds of the day exactly:
// 3600 * hour + 60 * minute + seconds equals it, and 0 <= seconds < 60.
CivilTime SOWCIV(std::int64_t week, double seconds_of_week);

// The civil date of the day last converted, which whole seconds of the same
// day share: a run of epochs converts each day's date once.
struct CivilDayCache {
  std::int64_t mjd = INT64_MIN;
  std::int64_t year = 0, month = 0, day = 0;
};

// SOWCIV, with the date taken from `cache` when the day is the one it holds
// (and kept there otherwise). The results are SOWCIV's, bit for bit.
CivilTime SOWCIV(std::int64_t week, double seconds_of_week, CivilDayCache& cache);

// Civil time of a modified Julian date (44244 is 6 January 1980) plus a
// fraction of that day, 0 <= day_fraction < 1. The time of day is taken from
// the fraction, so it carries the fraction's rounding: 60 s given as a
// fraction of a day may come back as 0 min 59.999999999999986 s.
// The conversion itself goes through SOWCIV, which takes its days apart on
// the same calendar; this entry by date serves callers that count in
// modified Julian days.
CivilTime MJDCIV(std::int64_t mjd, double day_fraction);

// RINEX 2 writes two-digit years, which stand for 1980 to 2079.
// kLastDatableWeek is the last GPS week that ends before 2080;
// UndatableFrom(week) is 2080-01-01 00:00 in seconds from the start of
// `week` (whole seconds, exact in binary64).
inline constexpr std::int32_t kLastDatableWeek = 5216;

// Weeks from 1 to kLastDatableWeek: every epoch of such a week has a date
// that the two-digit years of RINEX 2 can carry (1980 to 2079).
constexpr bool IsDatableWeek(std::int32_t week) { return week >= 1 && week <= kLastDatableWeek; }

constexpr double UndatableFrom(std::int32_t week) {
  // 2080-01-01 is day 36520 of the GPS era (week 5217 begins on day 36519,
  // Sunday 2079-12-31). Any 32-bit week keeps the product far inside 2^53.
  constexpr std::int64_t kFirstDayOf2080 = 36520;
  constexpr std::int64_t kWholeSecondsPerDay = 86400;
  return static_cast<double>((kFirstDayOf2080 - 7 * std::int64_t{week}) * kWholeSecondsPerDay);
}

// The modified Julian date of a Gregorian date, the inverse of the date
// MJDCIV gives: 44244 for 1980-01-06. Months and days outside their ranges
// run on into the next ones, as 1980-01-32 is 1980-02-01.
std::int64_t ModifiedJulianDate(std::int64_t year, std::int64_t month, std::int64_t day);

// Whether a year, month and day name a day of the Gregorian calendar: a
// month from 1 to 12 and a day from 1 to that month's last, so 2004-02-29
// but not 1900-02-29 or 2005-04-31.
bool IsGregorianDate(std::int64_t year, std::int64_t month, std::int64_t day);

// The GPS week holding a modified Julian date: week 0 holds 44244 to 44250,
// 6 to 12 January 1980, and earlier days fall in negative weeks.
std::int64_t GpsWeekOfDay(std::int64_t mjd);

// GPS time at 00:00 of a modified Julian date: seconds since 1980-01-06
// 00:00, negative before it.
std::int64_t GpsSecondsAtMidnight(std::int64_t mjd);

// The day of the year of a Gregorian date, 1 on 1 January: 366 on
// 31 December of a leap year.
std::int64_t DayOfYear(std::int64_t year, std::int64_t month, std::int64_t day);

}  // namespace kelvra

#endif  // KELVRA_RINEX_GPS_TIME_H_
