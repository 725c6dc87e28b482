// What follows the scan of a capture, decided as data: from how the run
// ended (the facts), the steps that leave its files in place or take them
// back, say what happened and write the reports, and the exit status. A
// step that fails is a fact too: the plan for a failed step gives the
// steps that replace those left after it. Everything that can fail is done
// before the files take their names, so that status 1 never leaves a new
// file: the exceptions are the page failing after the files took theirs,
// and a stream, whose files are the only copy of what the receiver sent:
// they take their names as soon as they are whole, and nothing after that
// (standard output, the page) takes them back.
#ifndef KELVRA_RUN_RUN_END_H_
#define KELVRA_RUN_RUN_END_H_

#include <optional>
#include <vector>

namespace kelvra {

// How the scan ended, in the order the run looks at them.
enum class ScanEnding {
  kOverflow,       // a thirteenth satellite in one epoch
  kAbandoned,      // a stop signal, on a capture that can be read again
  kReadFailed,     // the capture could not be read to its end
  kWriteFailed,    // a file could not be written
  kNothingKept,    // not one epoch to write
  kComplete,       // the whole capture was converted
  kStreamStopped,  // a stream capture, ended by a stop signal
};

enum class Step {
  kSayOverflow,      // " rinex buffer overflow" on standard output, "23843" on the error stream
  kLastEpoch,        // the epoch still buffered into its file
  kEndFiles,         // every file's last bytes out, everything written
  kFrameSummary,     // the frame summary on standard output
  kSayDropped,       // how many measurements were out of time order, if any
  kFlushOut,         // standard output handed on: a closed pipe fails here
  kWritePage,        // the quality page written, not yet in place
  kCommitFiles,      // every file in place under its name
  kCommitPage,       // the page in place
  kSayWritten,       // each name the program chose, as the file took it
  kQualitySummary,   // the quality summary on the error stream
  kAbortFiles,       // every file not in place taken back
  kAbortPage,        // the page taken back
  kSayNothingKept,   // "no observations to write from CAPTURE"
  kSayReadFailed,    // "cannot read CAPTURE: why"
  kSayWriteFailed,   // "cannot write OUTPUT: why"
  kSayNotCommitted,  // why the files did not take their names
  kSayOutputLost,    // "cannot write standard output"
  kSayPageFailed,    // "cannot write REPORT: why"
};

// What the run knows when its scan has ended.
struct ScanFacts {
  bool overflow = false;      // a thirteenth satellite stopped it
  int signal = 0;             // the stop signal that arrived, or 0
  bool stream = false;        // the capture cannot be read again
  bool read_failed = false;   // the capture had an error
  bool write_failed = false;  // a file had one
  bool kept = false;          // an epoch is buffered or written
};

// The run looks first at an overflow, then at a signal on a capture that
// can be read again, then at the errors, then at what it kept.
ScanEnding EndingOf(const ScanFacts& facts);

struct EndFacts {
  ScanEnding ending = ScanEnding::kComplete;
  // At an overflow: an epoch reached the files before the stop.
  bool epochs_written = false;
  int signal = 0;        // that abandoned the run
  bool summary = false;  // -v
  bool page = false;     // --report
  bool stream = false;   // the capture cannot be read again
  // A step of the plan that failed; the plan then holds what follows it.
  std::optional<Step> failed = std::nullopt;
};

struct EndPlan {
  std::vector<Step> steps;
  int status = 0;
};

EndPlan PlanEnd(const EndFacts& facts);

}  // namespace kelvra

#endif  // KELVRA_RUN_RUN_END_H_
