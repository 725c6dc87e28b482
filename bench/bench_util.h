// What the benchmark programs share: the file they time, read whole, their
// usage message and --rounds count, and the median of the rounds' times,
// since a shared machine is noisy. Errors go to stderr under the program's
// name; the statuses are 1 for a file that cannot be read, 2 for usage.
#ifndef KELVRA_BENCH_BENCH_UTIL_H_
#define KELVRA_BENCH_BENCH_UTIL_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvra::bench {

inline constexpr int kDefaultRounds = 7;
// The text goes on in writes of 64 KiB, as RinexFile hands it on.
inline constexpr std::size_t kWriteSize = 64 * 1024;
inline constexpr double kMegabyte = 1e6;

// The whole file at `path`; nothing, after "PROGRAM: cannot read PATH",
// when it cannot be read or is empty.
std::optional<std::string> ReadWholeFile(std::string_view program, const std::string& path);

// Prints "usage: USAGE" and returns the status of a usage error.
int Usage(std::string_view usage);

// The rounds an argument of --rounds asks for: at least one.
int Rounds(std::string_view text);

// The middle one of the values sorted; of an even count, the upper middle.
double Median(std::span<const double> values);

}  // namespace kelvra::bench

#endif  // KELVRA_BENCH_BENCH_UTIL_H_
