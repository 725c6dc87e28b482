// One conversion run: the GPS week (given or asked for), the pipeline from
// the capture's frames to the files, the scan, and what follows it
// (run/run_end.h). Bytes come in through a ByteReader and go out to the
// files an OutputFiles makes, lines to a Console, so a run needs no files
// of the host. The files take their names only when the run has files to
// leave, and are taken back on every other end.
#ifndef KELVRA_RUN_KELVRA_H_
#define KELVRA_RUN_KELVRA_H_

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "decode/fate.h"
#include "frame/frame_scanner.h"
#include "io/byte_reader.h"
#include "io/clock.h"
#include "io/console.h"
#include "io/output_files.h"
#include "report/quality.h"
#include "run/navigation.h"
#include "run/run_settings.h"
#include "slips/slip_tally.h"
#include "util/task_pool.h"

namespace kelvra {

struct RunIo {
  ByteReader& capture;
  OutputFiles& files;  // the RINEX file, or one a period
  Console& console;
  const Clock& clock;              // UTC, read once for the headers and the reports
  OutputFiles* report = nullptr;   // the quality page, if one is wanted
  OutputFiles* summary = nullptr;  // the JSON summary, if one is wanted
  OutputFiles* epochs = nullptr;   // --epochs-json, if wanted (with --nav)
  // The same capture read at any offset, when it can be (a regular file,
  // memory): it may then be scanned in pieces. Its failed reads and stop
  // signals show through `capture` as well.
  RandomAccessCapture* random_access = nullptr;
  // The run's threads, which gzip may share; none: the run keeps to its
  // own thread. Made as RunThreads says.
  TaskPool* pool = nullptr;
  // The broadcast ephemeris files (--nav), read whole; none: the run
  // solves nothing.
  std::span<const NavigationBytes> navigation = {};
};

struct RunResult {
  int status = 0;
  FrameCounters counters{};
  FateCounts fates;  // of every measurement frame the scan met
  // Kept when a summary or a page was asked for.
  std::unique_ptr<QualityStats> stats;
  // The slips found, kept with --mark-slips or for a summary or a page.
  std::unique_ptr<SlipTally> slips;
};

// The frame summary: "id= XX  count=" and the count in I8, or whole where
// it needs more columns, a line for every id met, ids ascending.
std::string FrameSummary(const FrameCounters& counters);

// Threads for the run's pool, shared by a scan in pieces, the rendering of
// its epochs, gzip and the solutions of the epochs for the reports of a
// run with --nav; 1: no pool, as none needs one. `capture`: as RunIo's
// random_access.
std::size_t RunThreads(const RandomAccessCapture* capture, const RunSettings& settings);

// Runs the conversion. Never exits the process. A stop signal ends a run on
// a stream capture as the end of the capture would; on any other capture
// it abandons the run with 128 + the signal. The quality summary and page
// follow a run that converted its capture, kept nothing, or overflowed.
RunResult RunConversion(RunIo& io, const RunSettings& settings);

// The exit status of the run.
inline int KELVRA(RunIo& io, const RunSettings& settings) {
  return RunConversion(io, settings).status;
}

}  // namespace kelvra

#endif  // KELVRA_RUN_KELVRA_H_
