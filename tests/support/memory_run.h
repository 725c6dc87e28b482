// A whole conversion run in memory: capture bytes and console input in,
// RINEX text, console text and exit status out, with a fixed clock. The
// output behaves as a file replaced on commit: a run that aborts leaves
// nothing. Used by the end-to-end tests and the fuzzer.
#ifndef KELVRA_TESTS_SUPPORT_MEMORY_RUN_H_
#define KELVRA_TESTS_SUPPORT_MEMORY_RUN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/kelvra.h"

namespace kelvra::testing {

struct RunOutput {
  int status = -1;
  std::string rinex;         // the file left by the run: empty if none
  bool file_left = false;    // whether the run committed a file
  bool opened = false;       // whether the output was opened at all
  std::size_t written = 0;   // bytes the output took, committed or not
  std::string out;           // standard output
  std::string err;           // error stream
  std::string report;        // the quality page, when one was asked for
  std::string summary_json;  // the JSON summary, when one was asked for
  std::string epochs_json;   // the epochs' JSON lines, when asked for
  // The files left, name and bytes: with --split one a period, whose bytes
  // `rinex` holds one after the other.
  std::vector<std::pair<std::string, std::string>> files;
  RunResult result;  // counts and statistics of the run
};

// The clock every memory run reads: 5 April 2002, 14:07:09 UTC.
RunTime FixedTime();
class FixedClock final : public Clock {
 public:
  RunTime Now() const override { return FixedTime(); }
};

struct MemoryRunOptions {
  RunSettings settings;
  std::string console_input;            // lines the operator types
  std::size_t output_limit = SIZE_MAX;  // bytes the file takes before it is full
  std::size_t read_chunk = 4096;        // bytes per read of the capture
  bool stream = false;                  // the capture is a pipe, not a file
  // A stop signal (SIGINT) arrives once this many capture bytes were read.
  std::size_t signal_after = SIZE_MAX;
  // The capture cannot be read past this many bytes (an I/O error).
  std::size_t read_error_after = SIZE_MAX;
  bool report = false;        // a quality page is asked for
  bool summary_json = false;  // a JSON summary is asked for
  bool epochs_json = false;   // the epochs' JSON lines are asked for
  // The broadcast ephemeris files (--nav), by name and bytes.
  std::vector<NavigationBytes> navigation;
  // The file is written as Compact RINEX, as --crx writes it: `rinex` and
  // `files` then hold the compact text.
  bool compact = false;
};

RunOutput RunInMemory(std::string_view capture, const MemoryRunOptions& options);

// The usual case: the week answered at the prompt.
RunOutput RunInMemory(std::string_view capture, std::string_view console_input);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_MEMORY_RUN_H_
