// The epochs of RINEX 2.10 observation text held against a time window, as
// the tests and the fuzz checks compare a windowed run with the whole run:
// the whole run's epochs in the window, line for line, are what the
// windowed run must write. Lines end in CR LF; an observation line of C1
// and L1 is 32 columns, every other line after the header an epoch line.
#ifndef KELVRA_TESTS_SUPPORT_EPOCH_FILTER_H_
#define KELVRA_TESTS_SUPPORT_EPOCH_FILTER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvra::testing {

// GPS seconds (from 1980-01-06 00:00) of an epoch line, whose two-digit
// year stands for 1980 to 2079; its seconds are whole, as the decimation
// grid gives them.
std::int64_t EpochLineSeconds(std::string_view line);

// The header of a file, up to END OF HEADER and its line end; the text
// after it, the body.
std::string_view HeaderOf(std::string_view rinex);
std::string_view BodyOf(std::string_view rinex);

// The header without its TIME OF FIRST OBS line, which is the file's own.
std::string WithoutFirstObs(std::string_view header);

// The epochs of `body` (each epoch line with its observation lines) whose
// time is at or after `from` and before `to`, in GPS seconds.
std::string EpochsIn(std::string_view body, std::int64_t from, std::int64_t to);

// Whether an epoch of `body` is at or after `from`.
bool AnyEpochFrom(std::string_view body, std::int64_t from);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_EPOCH_FILTER_H_
