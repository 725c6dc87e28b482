#include "rinex/gps_time.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

constexpr std::int64_t kMjdOf1970 = 40587;  // 1 January 1970
constexpr std::int64_t kMjdOfGpsEpoch = 44244;
constexpr std::int64_t kSecondsPerWeek = 604800;
constexpr std::int64_t kSecondsPerDay = 86400;

struct Date {
  std::int64_t year, month, day;
};

// Proleptic Gregorian date of a day counted from 1 January 1970, by the
// era/day-of-era method (H. Hinnant, "chrono-Compatible Low-Level Date
// Algorithms"), all in integers: an independent reference for the dates.
Date CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

Date DateOfMjd(std::int64_t mjd) { return CivilFromDays(mjd - kMjdOf1970); }

void ExpectCivil(const CivilTime& got, const CivilTime& want, const std::string& row) {
  SCOPED_TRACE(row);
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.hour, want.hour);
  EXPECT_EQ(got.minute, want.minute);
  EXPECT_EQ(got.seconds, want.seconds);  // bit for bit, no tolerance
}

TEST(SowcivTest, KnownInstantsGiveExactCivilTime) {
  struct Row {
    const char* name;
    std::int64_t week;
    double sow;
    CivilTime want;
  };
  const Row rows[] = {
      {"GPS epoch", 0, 0.0, {1980, 1, 6, 0, 0, 0.0}},
      {"week 1160 day 5", 1160, 432000.0, {2002, 4, 5, 0, 0, 0.0}},
      {"start of 2000", 1042, 518400.0, {2000, 1, 1, 0, 0, 0.0}},
      {"whole hour", 1158, 3600.0, {2002, 3, 17, 1, 0, 0.0}},
      {"whole day", 1158, 86400.0, {2002, 3, 18, 0, 0, 0.0}},
      {"end of week, no wrap", 1158, 604800.0, {2002, 3, 24, 0, 0, 0.0}},
      {"beyond the week", 1158, 1604800.0, {2002, 4, 4, 13, 46, 40.0}},
      {"first whole minute", 1158, 60.0, {2002, 3, 17, 0, 1, 0.0}},
      {"second whole minute", 1158, 120.0, {2002, 3, 17, 0, 2, 0.0}},
      {"minute 5", 1158, 300.0, {2002, 3, 17, 0, 5, 0.0}},
      {"minute 10", 1158, 600.0, {2002, 3, 17, 0, 10, 0.0}},
      {"07:00", 1158, 25200.0, {2002, 3, 17, 7, 0, 0.0}},
      {"14:00", 1158, 50400.0, {2002, 3, 17, 14, 0, 0.0}},
      {"last minute of the day", 1158, 86340.0, {2002, 3, 17, 23, 59, 0.0}},
      {"last second of the week", 1158, 604799.0, {2002, 3, 23, 23, 59, 59.0}},
      {"fraction kept unrounded", 1158, 345600.0009765625, {2002, 3, 21, 0, 0, 0.0009765625}},
      {"28 February 2100", 6269, 0.0, {2100, 2, 28, 0, 0, 0.0}},
      {"1 March 2100", 6269, 86400.0, {2100, 3, 1, 0, 0, 0.0}},
  };
  for (const Row& row : rows) ExpectCivil(SOWCIV(row.week, row.sow), row.want, row.name);
}

TEST(SowcivTest, JustBelowAWholeHourOrMinuteStaysInThePreviousOne) {
  struct Row {
    const char* name;
    double whole;  // a whole second of the day
    std::int64_t hour, minute;
    double seconds_below;  // the whole minute the seconds count up from
  };
  const Row rows[] = {
      {"below 01:00", 3600.0, 0, 59, 3540.0},
      {"below 07:00", 25200.0, 6, 59, 25140.0},
      {"below 00:01", 60.0, 0, 0, 0.0},
      {"below 23:59", 86340.0, 23, 58, 86280.0},
      {"below midnight", 86400.0, 23, 59, 86340.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double sow = std::nextafter(row.whole, 0.0);
    const CivilTime t = SOWCIV(1158, sow);
    EXPECT_EQ(t.hour, row.hour);
    EXPECT_EQ(t.minute, row.minute);
    EXPECT_EQ(t.seconds, sow - row.seconds_below);
    EXPECT_LT(t.seconds, 60.0);
  }
}

// Every whole second of a week: the seconds are a whole number in [0, 60),
// hour, minute and seconds add up to the second of the day, and the date is
// the Gregorian date of that day.
TEST(SowcivTest, EveryWholeSecondOfAWeekSplitsExactly) {
  for (const std::int64_t week : {1042, 1158, 2300}) {
    for (std::int64_t sow = 0; sow < kSecondsPerWeek; ++sow) {
      const CivilTime t = SOWCIV(week, static_cast<double>(sow));
      const std::int64_t second_of_day = sow % kSecondsPerDay;
      const Date want = DateOfMjd(kMjdOfGpsEpoch + 7 * week + sow / kSecondsPerDay);
      ASSERT_TRUE(t.seconds >= 0.0 && t.seconds < 60.0 && t.seconds == std::floor(t.seconds))
          << "week " << week << " sow " << sow << " seconds " << t.seconds;
      ASSERT_EQ(static_cast<double>(t.hour * 3600 + t.minute * 60) + t.seconds,
                static_cast<double>(second_of_day))
          << "week " << week << " sow " << sow;
      ASSERT_TRUE(t.minute >= 0 && t.minute < 60) << "week " << week << " sow " << sow;
      ASSERT_TRUE(t.year == want.year && t.month == want.month && t.day == want.day)
          << "week " << week << " sow " << sow << ": " << t.year << "-" << t.month << "-" << t.day
          << " want " << want.year << "-" << want.month << "-" << want.day;
    }
  }
}

// The cached date of the day gives SOWCIV's results bit for bit, for whole
// seconds and awkward fractions, forwards, backwards and across day ends.
TEST(SowcivTest, DayCacheGivesTheSameResults) {
  const double fractions[] = {0.0, 0.5, 0.9999999, 0.99999999, 1e-300};
  for (const std::int64_t week : {0, 1316, 5216, 2147483647}) {
    CivilDayCache cache;
    for (std::int64_t k = 0; k < 3 * kSecondsPerDay; k += 997) {
      for (const double fraction : fractions) {
        for (const double sow :
             {static_cast<double>(k) + fraction,
              static_cast<double>(kSecondsPerDay - 1 - k % kSecondsPerDay) + fraction}) {
          const CivilTime want = SOWCIV(week, sow);
          const CivilTime got = SOWCIV(week, sow, cache);
          ASSERT_TRUE(got.year == want.year && got.month == want.month && got.day == want.day &&
                      got.hour == want.hour && got.minute == want.minute &&
                      std::bit_cast<std::uint64_t>(got.seconds) ==
                          std::bit_cast<std::uint64_t>(want.seconds))
              << "week " << week << " seconds " << sow;
        }
      }
    }
  }
}

// The operator may enter any week up to 2147483647; 7 * week must not
// overflow and the time of day stays exact.
TEST(SowcivTest, LargestWeekConvertsWithoutOverflow) {
  constexpr std::int64_t kLargestWeek = 2147483647;
  for (const std::int64_t sow : {0, 86340, 604799}) {
    SCOPED_TRACE(sow);
    const CivilTime t = SOWCIV(kLargestWeek, static_cast<double>(sow));
    const Date want = DateOfMjd(kMjdOfGpsEpoch + 7 * kLargestWeek + sow / kSecondsPerDay);
    EXPECT_EQ(t.year, want.year);
    EXPECT_EQ(t.month, want.month);
    EXPECT_EQ(t.day, want.day);
    const std::int64_t second_of_day = sow % kSecondsPerDay;
    EXPECT_EQ(t.hour, second_of_day / 3600);
    EXPECT_EQ(t.minute, second_of_day % 3600 / 60);
    EXPECT_EQ(t.seconds, static_cast<double>(second_of_day % 60));
  }
}

TEST(MjdcivTest, TimeOfDayComesFromTheDayFraction) {
  struct Row {
    const char* name;
    std::int64_t mjd;
    double fraction;
    CivilTime want;
  };
  const Row rows[] = {
      {"noon at the GPS epoch", 44244, 0.5, {1980, 1, 6, 12, 0, 0.0}},
      {"start of 2000", 51544, 0.0, {2000, 1, 1, 0, 0, 0.0}},
      {"1 March 1900", 15079, 0.0, {1900, 3, 1, 0, 0, 0.0}},
      {"28 February 1900", 15078, 0.0, {1900, 2, 28, 0, 0, 0.0}},
      // One minute as a rounded fraction of a day lands just short of it.
      {"60 s as a fraction",
       52350,
       60.0 * 1.1574074074074073e-05,
       {2002, 3, 17, 0, 0, 59.999999999999986}},
      {"quarter day", 52350, 0.25, {2002, 3, 17, 6, 0, 0.0}},
  };
  for (const Row& row : rows) ExpectCivil(MJDCIV(row.mjd, row.fraction), row.want, row.name);
}

TEST(MjdcivTest, LeapDaysFollowTheGregorianCenturyRule) {
  struct Row {
    const char* name;
    std::int64_t mjd;
    Date want;
  };
  const Row rows[] = {
      {"1900-02-28", 15078, {1900, 2, 28}}, {"1900-03-01", 15079, {1900, 3, 1}},
      {"2000-02-28", 51602, {2000, 2, 28}}, {"2000-02-29", 51603, {2000, 2, 29}},
      {"2000-03-01", 51604, {2000, 3, 1}},  {"2100-02-28", 88127, {2100, 2, 28}},
      {"2100-03-01", 88128, {2100, 3, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CivilTime t = MJDCIV(row.mjd, 0.0);
    EXPECT_EQ(t.year, row.want.year);
    EXPECT_EQ(t.month, row.want.month);
    EXPECT_EQ(t.day, row.want.day);
  }
}

// Every day of two long spans, at the start and at the last second of the
// day, against the integer reference. The early span crosses AD 400, where
// the century count goes negative and must round down, not toward zero.
TEST(MjdcivTest, EveryDayOfLongSpansMatchesGregorianCalendar) {
  struct Span {
    const char* name;
    std::int64_t first_mjd, last_mjd;
    Date first, last;
  };
  const Span spans[] = {
      {"1600 to 2499", -94553, 234165, {1600, 1, 1}, {2499, 12, 31}},
      {"AD 1 to 499", -678575, -496320, {1, 1, 1}, {499, 12, 31}},
  };
  const double last_second = 86399.0 * 1.1574074074074073e-05;
  for (const Span& span : spans) {
    SCOPED_TRACE(span.name);
    const Date first = DateOfMjd(span.first_mjd);
    const Date last = DateOfMjd(span.last_mjd);
    ASSERT_TRUE(first.year == span.first.year && first.month == span.first.month &&
                first.day == span.first.day && last.year == span.last.year &&
                last.month == span.last.month && last.day == span.last.day);
    for (std::int64_t mjd = span.first_mjd; mjd <= span.last_mjd; ++mjd) {
      const Date want = DateOfMjd(mjd);
      for (const double fraction : {0.0, last_second}) {
        const CivilTime t = MJDCIV(mjd, fraction);
        ASSERT_TRUE(t.year == want.year && t.month == want.month && t.day == want.day)
            << "mjd " << mjd << " fraction " << fraction << ": " << t.year << "-" << t.month << "-"
            << t.day << " want " << want.year << "-" << want.month << "-" << want.day;
      }
    }
  }
}

// A date and the number a day count gives it.
struct DayNumberRow {
  const char* name;
  Date date;
  std::int64_t want;
};

TEST(ModifiedJulianDateTest, KnownDatesGiveTheirDayNumbers) {
  const DayNumberRow rows[] = {
      {"GPS epoch", {1980, 1, 6}, 44244},
      {"2000-01-01", {2000, 1, 1}, 51544},
      {"2000-02-29", {2000, 2, 29}, 51603},
      {"1900-03-01, no leap day before it", {1900, 3, 1}, 15079},
      {"2100-03-01, no leap day before it", {2100, 3, 1}, 88128},
      {"MJD origin 1858-11-17", {1858, 11, 17}, 0},
      {"day past January's end runs on", {1980, 1, 32}, 44270},
      {"month 13 is January of the next year", {1999, 13, 1}, 51544},
  };
  for (const DayNumberRow& row : rows) {
    EXPECT_EQ(ModifiedJulianDate(row.date.year, row.date.month, row.date.day), row.want)
        << row.name;
  }
}

// The inverse of the date MJDCIV gives, for every day of centuries around
// the GPS era, including the AD 400 era boundary of the early span.
TEST(ModifiedJulianDateTest, InvertsMjdcivOnEveryDayOfLongSpans) {
  for (const auto& [first, last] :
       {std::pair<std::int64_t, std::int64_t>{-94553, 234165}, {-678575, -496320}}) {
    for (std::int64_t mjd = first; mjd <= last; ++mjd) {
      const CivilTime t = MJDCIV(mjd, 0.0);
      ASSERT_EQ(ModifiedJulianDate(t.year, t.month, t.day), mjd)
          << t.year << "-" << t.month << "-" << t.day;
    }
  }
}

TEST(DayOfYearTest, CountsFromFirstOfJanuaryWithGregorianLeapDays) {
  const DayNumberRow rows[] = {
      {"1 January", {2021, 1, 1}, 1},
      {"1 March of a common year", {2021, 3, 1}, 60},
      {"1 March of a leap year", {2020, 3, 1}, 61},
      {"1 March 2000, a leap century", {2000, 3, 1}, 61},
      {"1 March 2100, a common century", {2100, 3, 1}, 60},
      {"31 December of a common year", {2021, 12, 31}, 365},
      {"31 December of a leap year", {2020, 12, 31}, 366},
      {"31 December 2000", {2000, 12, 31}, 366},
  };
  for (const DayNumberRow& row : rows) {
    EXPECT_EQ(DayOfYear(row.date.year, row.date.month, row.date.day), row.want) << row.name;
  }
}

TEST(IsGregorianDateTest, MonthsAndDaysMustExist) {
  const struct {
    Date date;
    bool exists;
  } rows[] = {
      {{2004, 2, 29}, true},  {{2005, 2, 29}, false},  // leap and common year
      {{2000, 2, 29}, true},  {{1900, 2, 29}, false},  // by 400, by 100 only
      {{2005, 4, 30}, true},  {{2005, 4, 31}, false}, {{2005, 12, 31}, true},
      {{2005, 1, 1}, true},   {{2005, 0, 10}, false}, {{2005, 13, 1}, false},
      {{2005, 4, 0}, false},  {{2005, 4, -1}, false}, {{0, 1, 1}, true},
      {{9999, 12, 31}, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsGregorianDate(row.date.year, row.date.month, row.date.day), row.exists)
        << row.date.year << "-" << row.date.month << "-" << row.date.day;
  }
}

// Each month's last day against the integer reference, over a whole 400-year
// era: that day exists and the one after it does not.
TEST(IsGregorianDateTest, EveryMonthOfAnEraEndsOnItsLastDay) {
  for (std::int64_t mjd = -94553; mjd < -94553 + 146097; ++mjd) {
    const Date today = DateOfMjd(mjd);
    ASSERT_TRUE(IsGregorianDate(today.year, today.month, today.day)) << "mjd " << mjd;
    if (DateOfMjd(mjd + 1).month == today.month) continue;
    ASSERT_FALSE(IsGregorianDate(today.year, today.month, today.day + 1)) << "mjd " << mjd;
  }
}

TEST(GpsWeekOfDayTest, WeeksBeginOnTheSundaysFromTheGpsEpoch) {
  const struct {
    std::int64_t mjd;
    std::int64_t week;
  } rows[] = {
      {kMjdOfGpsEpoch, 0},
      {kMjdOfGpsEpoch + 6, 0},
      {kMjdOfGpsEpoch + 7, 1},
      {kMjdOfGpsEpoch - 1, -1},
      {kMjdOfGpsEpoch - 7, -1},
      {kMjdOfGpsEpoch - 8, -2},
      {53462, 1316},  // Saturday 2005-04-02
      {53463, 1317},
  };
  for (const auto& row : rows) EXPECT_EQ(GpsWeekOfDay(row.mjd), row.week) << row.mjd;
}

// The datable weeks are those whose every second lies before 2080, when the
// two-digit years of RINEX 2 run out.
TEST(DatableWeekTest, WeeksOneToTheLastBefore2080) {
  for (const auto& [week, datable] : {std::pair{1, true},
                                      {kLastDatableWeek, true},
                                      {0, false},
                                      {-1, false},
                                      {kLastDatableWeek + 1, false},
                                      {INT32_MIN, false},
                                      {INT32_MAX, false}}) {
    EXPECT_EQ(IsDatableWeek(week), datable) << week;
  }
  EXPECT_GE(UndatableFrom(kLastDatableWeek), static_cast<double>(kSecondsPerWeek));
  EXPECT_LT(UndatableFrom(kLastDatableWeek + 1), static_cast<double>(kSecondsPerWeek));
}

// Callers never pass these, but the result must still be defined: NaN
// truncates to 0, infinities saturate.
TEST(MjdcivTest, NonFiniteDayFractionGivesDefinedValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

  const CivilTime t_nan = MJDCIV(51544, nan);
  EXPECT_EQ(t_nan.hour, 0);
  EXPECT_EQ(t_nan.minute, 0);
  EXPECT_TRUE(std::isnan(t_nan.seconds));
  // The day number truncates to Julian day 0, in November 4714 BC.
  EXPECT_EQ(t_nan.year, -4713);
  EXPECT_EQ(t_nan.month, 11);

  const CivilTime t_inf = MJDCIV(51544, inf);
  EXPECT_EQ(t_inf.hour, kMax);
  EXPECT_EQ(t_inf.minute, kMax);

  const CivilTime t_neg = MJDCIV(51544, -inf);
  EXPECT_EQ(t_neg.hour, kMin);
  EXPECT_EQ(t_neg.minute, kMin);
}

}  // namespace
}  // namespace kelvra
