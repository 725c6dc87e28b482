#include "report/chart_axis.h"

#include <array>

namespace kelvra {
namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kWeek = 7 * kDay;

// Every step up to a day divides a day, so that ticks fall on the clock.
constexpr std::array<std::int64_t, 20> kTimeSteps = {
    1,        2,           5,           10,           15,           30,
    kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay, kWeek};

// Multiples of `step` from `start` to `end`: the first at or after `start`.
std::int64_t FirstMultiple(std::int64_t start, std::int64_t step) {
  return (start + step - 1) / step * step;
}

std::uint64_t TickCount(std::int64_t start, std::int64_t end, std::int64_t step) {
  const std::int64_t first = FirstMultiple(start, step);
  return first > end ? 0 : static_cast<std::uint64_t>((end - first) / step) + 1;
}

}  // namespace

TimeTicks TimeTicksFor(std::int64_t start, std::int64_t end, std::size_t most) {
  std::int64_t step = kTimeSteps.front();
  for (std::size_t i = 0; TickCount(start, end, step) > most; ++i) {
    // Beyond a week, whole weeks doubled: two, four, eight ...
    step = i + 1 < kTimeSteps.size() ? kTimeSteps[i + 1] : 2 * step;
  }
  TimeTicks ticks;
  ticks.step = step;
  for (std::int64_t t = FirstMultiple(start, step); t <= end; t += step) ticks.times.push_back(t);
  return ticks;
}

std::uint64_t CountStep(std::uint64_t top, std::size_t most) {
  constexpr std::array<std::uint64_t, 3> kMantissas = {1, 2, 5};
  for (std::uint64_t power = 1;; power *= 10) {
    for (const std::uint64_t m : kMantissas) {
      const std::uint64_t step = m * power;
      if ((top + step - 1) / step + 1 <= most) return step;
    }
  }
}

}  // namespace kelvra
