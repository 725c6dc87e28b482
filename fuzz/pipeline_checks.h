// What the fuzz targets share: the chooser bytes at the front of every
// input, and the checks of whole runs in memory. A check returns when the
// run ended in one of the program's outcomes; anything else aborts with a
// description on stderr.
#ifndef KELVRA_FUZZ_PIPELINE_CHECKS_H_
#define KELVRA_FUZZ_PIPELINE_CHECKS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tests/support/memory_run.h"

namespace kelvra::fuzzing {

using testing::MemoryRunOptions;
using testing::RunOutput;

// Chooser bytes at the front of every input:
//   byte 0, 1  GPS week: below F0 xx week 1 + (b0 b1 modulo 5216) as a
//              big-endian number (04 84 is week 1157); F0..FF a week
//              outside 1 to 5216, which the run refuses.
//   byte 2     decimation interval: below C0 the usual 5 s, else one of
//              a table of intervals.
//   byte 3     output limit: below C0 none, else a full disk somewhere in
//              the header, in the epochs, or around the 4 KiB writes.
//   byte 4     below 80 nothing more; 80..BF a time window (--start,
//              and --end for even b4) whose start steps through the
//              week; C0..FF the capture is a stream that a stop signal
//              ends after (b4 - C0) 64ths of its bytes.
// Inputs shorter than the chooser run the usual settings on no capture.
constexpr std::size_t kChooserSize = 5;

struct Choice {
  std::int32_t week;
  std::int32_t interval;
  std::optional<std::size_t> output_limit;
  std::optional<std::size_t> signal_64ths;
  // A time window, seconds from the start of the week: --start, and --end
  // if given.
  std::optional<std::int64_t> window_start;
  std::optional<std::int64_t> window_end;
};

// Whether the run converts at all: other weeks are refused.
bool IsDatable(const Choice& c);

// Where every target starts: the input's run with the chooser's week and
// interval, no output limit, and the file handed on in writes small enough
// that a short input crosses several; checked with CheckWholeRun.
struct PlainRun {
  Choice choice;
  std::string_view capture;  // the bytes after the chooser
  MemoryRunOptions options;
  RunOutput output;
};
PlainRun RunPlain(const std::uint8_t* data, std::size_t size);

// A run with no output limit: it ends normally, keeps nothing, or stops at
// the overflow, and its fates add up; a week outside 1 to 5216 is refused
// before anything.
void CheckWholeRun(const Choice& c, const RunOutput& run, std::size_t capture_size);

// The same run onto a disk that fills after `limit` bytes: the run is the
// same if the file fits, and otherwise fails, leaving no file.
void CheckCutRun(const Choice& c, const RunOutput& cut, const RunOutput& whole, std::size_t limit);

// The run with its quality summary and page, in one pass and in small
// pieces on several threads: the same file, console texts, page and
// counts as each other, and the same file and console texts as the plain
// run; and the fates add up.
void CheckDetailedRuns(const Choice& c, const RunOutput& one, const RunOutput& many,
                       const RunOutput& plain);

// The run with its time window (`windowed`) against the same run without
// one (`whole`): the whole run's epochs in the window, line for line, under
// its header but for TIME OF FIRST OBS; the whole run's overflow stop where
// the whole run closed no epoch at or after the window's end, and
// otherwise a normal end, or no observations where the window holds none.
void CheckWindowRun(const Choice& c, const RunOutput& windowed, const RunOutput& whole);

// A stream capture stopped by a signal is converted as the capture cut
// where the signal came.
void CheckStoppedStream(const Choice& c, const RunOutput& stopped, const RunOutput& cut);

// Runs split into files of a period (--split), in one pass (`one`) and in
// pieces (`many`): the same files, console texts and status; each file a
// well-formed observation file of its own; and, taken in order, the epochs
// of `plain`, the same run in one file.
// The run written as Compact RINEX: the same end and console texts as the
// plain run, and a compact text that decodes to the plain file.
void CheckCompactRun(const Choice& c, const RunOutput& compact, const RunOutput& plain);

// --mark-slips changes nothing of the run but the header's two COMMENT
// lines and bit 0 of some loss-of-lock indicators, which it sets.
void CheckMarkedRun(const Choice& c, const RunOutput& marked, const RunOutput& plain);

void CheckSplitRuns(const Choice& c, const RunOutput& one, const RunOutput& many,
                    const RunOutput& plain);

// `text` (of `run`, for the message) deflated by SparseDeflater in two
// pieces, the second referring back to the first as a gzip stream's blocks
// do, inflates back to it.
void CheckSparseDeflate(const Choice& c, const char* which, const RunOutput& run,
                        std::string_view text);

}  // namespace kelvra::fuzzing

#endif  // KELVRA_FUZZ_PIPELINE_CHECKS_H_
