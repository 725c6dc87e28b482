// The median of a set of values, as the solutions' and the phases' robust
// estimates take it: of an even count, the mean of the two in the middle.
#ifndef KELVRA_SOLVE_MEDIAN_H_
#define KELVRA_SOLVE_MEDIAN_H_

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace kelvra {

// `values`, which must not be empty, in any order: they are reordered.
inline double MedianInPlace(std::span<double> values) {
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                   values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2.0;
}

// `values` must not be empty.
inline double MedianValue(std::vector<double> values) { return MedianInPlace(values); }

}  // namespace kelvra

#endif  // KELVRA_SOLVE_MEDIAN_H_
