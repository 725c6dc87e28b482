// One conversion run: the GPS week (given or asked for), the header, the
// scan of the capture, the last epoch and the frame summary. Bytes come in
// through a ByteReader and lines go out through an OutputSink and a Console,
// so a run needs no files. The run commits the output only when it has a
// file to leave and aborts it on every other end.
#ifndef KELVRA_RUN_KELVRA_H_
#define KELVRA_RUN_KELVRA_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "decode/fate.h"
#include "frame/byte_source.h"
#include "frame/frame_scanner.h"
#include "output/sink.h"
#include "report/quality.h"
#include "rinex/file_name.h"
#include "rinex/header.h"
#include "rinex/rinex_file.h"
#include "rinex/rinex_version.h"
#include "run/console.h"
#include "run/parallel_scan.h"
#include "util/task_pool.h"

namespace kelvra {

// The files a run reads and writes unless the operator names others.
inline constexpr std::string_view kDefaultCaptureName = "garbin.bin";
inline constexpr std::string_view kDefaultOutputName = "g12xl.rnx";

struct RunSettings {
  std::optional<std::int32_t> week;  // nothing: ask at the console
  HeaderSettings header;             // version, interval, station
  RinexVersion rinex_version = RinexVersion::k210;
  std::string capture_name{kDefaultCaptureName};  // for messages
  std::string output_name{kDefaultOutputName};
  // The RINEX file reaches its sink in writes of this size.
  std::size_t flush_size = RinexFile::kDefaultFlushSize;
  // Threads for a capture that can be read at any offset: 0 decides by the
  // capture's size and the machine's cores; 1 is a single pass. Every
  // count gives the same results.
  std::int32_t jobs = 0;
  PieceSettings pieces;  // how a parallel scan cuts the capture
  // --start and --end: the epochs kept, in seconds of GPS time since
  // 1980-01-06 00:00; nothing: open on that side.
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  // The output names a directory: the file is named by the RINEX
  // convention from its epochs (ending in .gz when `gzip`), in `country`.
  bool name_by_convention = false;
  // --split: one file a period of this many seconds, which divides a day,
  // each named by the convention; 0: one file.
  std::int32_t split = 0;
  bool gzip = false;
  bool crx = false;  // Compact RINEX, named .crx or .yyd
  std::string country{kUnknownCountry};
  bool verbose = false;     // the quality summary on the error stream
  std::string report_name;  // for messages about the quality page
};

struct RunIo {
  ByteReader& capture;
  OutputSink& output;
  Console& console;
  std::function<RunTime()> clock;  // UTC, read once for the header
  OutputSink* report = nullptr;    // the quality page, if one is wanted
  // The same capture read at any offset, when it can be (a regular file,
  // memory): it may then be scanned in pieces. Its failed reads and stop
  // signals show through `capture` as well.
  RandomAccessCapture* random_access = nullptr;
  // The run's threads, which the output's gzip sink may share; none: the
  // run keeps to its own thread. Made as RunThreads says.
  TaskPool* pool = nullptr;
};

struct RunResult {
  int status = 0;
  FrameCounters counters{};
  FateCounts fates;  // of every measurement frame the scan met
  // Kept when a summary or a page was asked for.
  std::unique_ptr<QualityStats> stats;
};

// The frame summary: "id= XX  count=" and the count in I8, or whole where
// it needs more columns, a line for every id met, ids ascending.
std::string FrameSummary(const FrameCounters& counters);

// Threads for the run's pool, shared by a scan in pieces and the gzip
// sink; 1: no pool, as neither needs one. `capture`: as RunIo's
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
