// The median of a set of values, as the solutions' and the phases' robust
// estimates take it: of an even count, the mean of the two in the middle.
#ifndef KELVRA_SOLVE_MEDIAN_H_
#define KELVRA_SOLVE_MEDIAN_H_

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kelvra {

// `values` must not be empty.
inline double MedianValue(std::vector<double> values) {
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                   values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2.0;
}

}  // namespace kelvra

#endif  // KELVRA_SOLVE_MEDIAN_H_
