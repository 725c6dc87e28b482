/*
 * Checks, by tables of inputs and expected steps, how a chart's time axis and count axis choose a
 * step that keeps the number of ticks within a limit.
 */
#include "report/chart_axis.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

constexpr std::int64_t kThursday = 345600;  // 00:00 of the fifth day of a week
constexpr std::int64_t kDay = 86400;

TEST(ChartAxisTest, TimeTicksTakeTheSmallestStepThatKeepsTheirNumber) {
  struct Row {
    const char* name;
    std::int64_t start, end;
    std::int64_t step;
    std::int64_t first;
    std::size_t count;
  };
  // Ticks fall on multiples of the step counted from zero, not from start: the year runs from day
  // 4 to day 369, so a step of 56 days gives days 56 to 336, six ticks, while 28 days would give
  // 13, one over the limit of 12.
  const Row rows[] = {
      {"one epoch", kThursday, kThursday, 1, kThursday, 1},
      {"a minute", kThursday, kThursday + 60, 10, kThursday, 7},
      {"five minutes", kThursday, kThursday + 300, 30, kThursday, 11},
      {"five minutes from 00:00:03", kThursday + 3, kThursday + 303, 30, kThursday + 30, 10},
      {"an hour", kThursday, kThursday + 3600, 600, kThursday, 7},
      {"a day from 00:00:05", kThursday + 5, kThursday + 5 + kDay, 2 * 3600, kThursday + 7200, 12},
      {"three weeks", kThursday, kThursday + 21 * kDay, 2 * kDay, kThursday, 11},
      {"a year", kThursday, kThursday + 365 * kDay, 8 * 7 * kDay, 8 * 7 * kDay, 6},
  };
  for (const Row& row : rows) {
    const TimeTicks ticks = TimeTicksFor(row.start, row.end, 12);
    EXPECT_EQ(ticks.step, row.step) << row.name;
    // A wrong count ends the test here, since front() and back() on an empty vector are undefined.
    ASSERT_EQ(ticks.times.size(), row.count) << row.name;
    EXPECT_EQ(ticks.times.front(), row.first) << row.name;
    for (std::size_t i = 1; i < ticks.times.size(); ++i) {
      EXPECT_EQ(ticks.times[i] - ticks.times[i - 1], row.step) << row.name;
    }
    EXPECT_LE(ticks.times.back(), row.end) << row.name;
    EXPECT_GT(ticks.times.back() + row.step, row.end) << row.name;
  }
}

TEST(ChartAxisTest, CountStepsAreOneTwoOrFiveTimesAPowerOfTen) {
  struct Row {
    std::uint64_t top;
    std::size_t most;
    std::uint64_t step;
  };
  // The ticks have to reach top or pass it: for 13 in 7, a step of 2 would need 0 to 14, eight
  // ticks, so the step is 5.
  const Row rows[] = {
      {0, 10, 1},   {1, 10, 1}, {9, 10, 1}, {10, 10, 2},           {59, 10, 10},
      {60, 10, 10}, {12, 7, 2}, {13, 7, 5}, {1000000, 10, 200000}, {28852, 10, 5000},
      {7, 2, 10},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CountStep(row.top, row.most), row.step) << row.top << " in " << row.most;
  }
}

}  // namespace
}  // namespace kelvra
