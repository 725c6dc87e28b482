// The decimation interval: a RINEX file keeps the epochs at whole multiples
// of it, in whole seconds of GPS time. INTERVAL and a COMMENT of the header
// state it, and a RINEX 3 long name gives it as the data frequency.
#ifndef KELVRA_RINEX_INTERVAL_H_
#define KELVRA_RINEX_INTERVAL_H_

#include <cstdint>

namespace kelvra {

inline constexpr std::int32_t kDefaultInterval = 5;  // unless the operator gives another
inline constexpr std::int32_t kShortestInterval = 1;
// A week: INTERVAL holds at most "604800.0000" in the 11 columns of RINEX
// 2.10 ("604800.000" in the 10 of 3.04).
inline constexpr std::int32_t kLongestInterval = 604800;

}  // namespace kelvra

#endif  // KELVRA_RINEX_INTERVAL_H_
