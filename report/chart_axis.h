// Where the report's charts put their axis ticks: in GPS time at a step a
// reader counts in (seconds, minutes, hours, days, weeks), and for counts at
// 1, 2 or 5 times a power of ten; in either case the smallest step that
// keeps the ticks to a given number, so that their labels never meet.
#ifndef KELVRA_REPORT_CHART_AXIS_H_
#define KELVRA_REPORT_CHART_AXIS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvra {

struct TimeTicks {
  std::int64_t step = 0;            // seconds
  std::vector<std::int64_t> times;  // ascending, from start to end
};

// Ticks at whole multiples of a step from 1 s up, in continuous seconds from
// the start of the week given, so that they fall on whole minutes, hours,
// midnights and week starts: every tick from `start` to `end` (whole seconds,
// 0 <= start <= end, both included) at the smallest step that gives at most
// `most` (at least 1) of them.
TimeTicks TimeTicksFor(std::int64_t start, std::int64_t end, std::size_t most);

// The smallest of 1, 2, 5, 10, 20, 50, ... that labels an axis from 0 to
// `top` (below 10^18), rounded up to a multiple of the step, with at most
// `most` (at least 2) ticks, both ends included.
std::uint64_t CountStep(std::uint64_t top, std::size_t most);

}  // namespace kelvra

#endif  // KELVRA_REPORT_CHART_AXIS_H_
