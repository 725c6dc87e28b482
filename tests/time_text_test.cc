/*
 * Pins down how dates, dates with a time of day, and period lengths written as text become GPS
 * weeks or seconds. Each test runs a table of literal inputs through one function and compares the
 * optional it returns, with an empty optional standing for refused text. The tables share no
 * state, so a row can be added or removed alone.
 */
#include "rinex/time_text.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(GpsWeekOfDateTest, CountsWholeWeeksFromTheGpsEpoch) {
  const struct {
    std::string_view date;
    // Refusal needs its own value, because 0 and negative weeks are valid answers: 1980-01-05 is
    // one day before the epoch and gives -1, where division truncating toward zero would give 0.
    std::optional<std::int32_t> week;
  } kRows[] = {
      {"1980-01-06", 0},  // first day of GPS week 0, a Sunday
      {"1980-01-12", 0},
      {"1980-01-13", 1},
      {"1980-01-05", -1},  // days before the epoch round down
      {"1970-01-01", -523},
      {"1999-08-21", 1023},  // last day before the first 10-bit rollover
      {"1999-08-22", 1024},
      {"2000-02-29", 1051},  // divisible by 400: a leap year
      {"2005-04-02", 1316},
      {"2019-04-07", 2048},
      {"9999-12-31", 418462},
      {"0000-01-01", -103313},
      {"2004-02-29", 1260},
      {"2005-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},  // divisible by 100 only: common year
      {"2005-02-30", std::nullopt},
      {"2005-04-31", std::nullopt},
      {"2005-13-01", std::nullopt},
      {"2005-00-10", std::nullopt},
      {"2005-04-00", std::nullopt},
      {"2005-4-02", std::nullopt},
      {"20050402", std::nullopt},
      {"2005/04/02", std::nullopt},
      {"2005-04-02T00", std::nullopt},
      {"+005-04-02", std::nullopt},
      {"2005-04-0a", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(GpsWeekOfDate(row.date), row.week) << row.date;
  }
}

TEST(GpsSecondsOfTimeTest, ReadsADateAndATimeOfDayAsGpsTime) {
  // No leap seconds enter the sum: 795916800 + 86400 = 796003200. The product fits a 32-bit int
  // here, but a week above 3550 would overflow before the widening to 64 bits.
  constexpr std::int64_t k2005_03_28 = 1316 * 604800 + 86400;  // Monday of GPS week 1316
  const struct {
    std::string_view text;
    std::optional<std::int64_t> seconds;
  } kRows[] = {
      {"1980-01-06", 0},
      {"1980-01-05T23:59:59", -1},
      {"2005-03-28", k2005_03_28},
      {"2005-03-28T06:00", k2005_03_28 + 21600},
      {"2005-03-28 06:00", k2005_03_28 + 21600},
      {"2005-03-28T23:59:59", k2005_03_28 + 86399},
      {"2005-03-28T24:00", std::nullopt},
      {"2005-03-28T06:60", std::nullopt},
      {"2005-03-28T06:00:60", std::nullopt},
      {"2005-03-28T6:00", std::nullopt},
      {"2005-03-28T06", std::nullopt},
      {"2005-03-28T06:00:", std::nullopt},
      {"2005-03-28t06:00", std::nullopt},
      {"2005-03-28T06-00", std::nullopt},
      {"2005-03-28T06:00Z", std::nullopt},
      {"2005-02-29", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(GpsSecondsOfTime(row.text), row.seconds) << row.text;
  }
  // The day left over is dropped by the division. Truncation matches the week only from the epoch
  // on, as -1 / 604800 is 0 while that second lies in week -1.
  EXPECT_EQ(*GpsSecondsOfTime("2005-03-28") / 604800, 1316);
}

// Periods that divide a day, in minutes, hours or one day.
TEST(PeriodSecondsTest, TakesWholeMinutesOrHoursThatDivideADay) {
  const struct {
    std::string_view text;
    // 90M passes since 86400 / 5400 is exactly 16; 7M is refused since 1440 minutes leave a
    // remainder of 5.
    std::optional<std::int32_t> seconds;
  } kRows[] = {
      {"15M", 900},         {"1H", 3600},          {"01H", 3600},
      {"6H", 21600},        {"1D", 86400},         {"30M", 1800},
      {"1M", 60},           {"1440M", 86400},      {"24H", 86400},
      {"7M", std::nullopt}, {"2D", std::nullopt},  {"0H", std::nullopt},
      {"90M", 5400},        {"1h", std::nullopt},  {"H", std::nullopt},
      {"", std::nullopt},   {"-1H", std::nullopt}, {"000015M", std::nullopt},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(PeriodSeconds(row.text), row.seconds) << row.text;
  }
}

}  // namespace
}  // namespace kelvra
