#include "run/run_end.h"

#include "run/exit_status.h"

namespace kelvra {
namespace {

using Steps = std::vector<Step>;

void Append(Steps& steps, const Steps& more) {
  steps.insert(steps.end(), more.begin(), more.end());
}

// The summary and the page of a run that left no file to name, or stopped.
Steps Reports(const EndFacts& f) {
  Steps steps;
  if (f.summary) steps.push_back(Step::kQualitySummary);
  if (f.page) Append(steps, {Step::kWritePage, Step::kCommitPage});
  return steps;
}

EndPlan Overflowed(const EndFacts& f) {
  Steps steps = {Step::kSayOverflow};
  // The stopped file keeps every epoch written before the stop; one that
  // has none is no observation file, and an earlier one stays.
  if (f.epochs_written) {
    Append(steps, {Step::kEndFiles, Step::kCommitFiles, Step::kSayWritten});
  } else {
    steps.push_back(Step::kAbortFiles);
  }
  Append(steps, Reports(f));
  return {steps, kExitOverflow};
}

// A stream ended by a signal, or at the end of its input.
bool OfStream(const EndFacts& f) { return f.stream || f.ending == ScanEnding::kStreamStopped; }

// The reports of a stream whose files took their names.
Steps ReportsOfStream(const EndFacts& f) {
  Steps steps;
  if (f.page) Append(steps, {Step::kWritePage, Step::kCommitPage});
  steps.push_back(Step::kSayWritten);
  if (f.summary) steps.push_back(Step::kQualitySummary);
  return steps;
}

EndPlan ConvertedStream(const EndFacts& f) {
  Steps steps = {Step::kLastEpoch,    Step::kEndFiles,   Step::kCommitFiles,
                 Step::kFrameSummary, Step::kSayDropped, Step::kFlushOut};
  Append(steps, ReportsOfStream(f));
  return {steps, kExitSuccess};
}

// What follows a failure after a stream's files took their names: they
// stay, and are told.
Steps AfterStreamCommitted(const EndFacts& f, Step failed) {
  if (failed == Step::kFlushOut) {
    Steps steps = {Step::kSayOutputLost};
    Append(steps, ReportsOfStream(f));
    return steps;
  }
  Steps steps = {Step::kAbortPage, Step::kSayPageFailed, Step::kSayWritten};
  if (f.summary) steps.push_back(Step::kQualitySummary);
  return steps;
}

EndPlan Converted(const EndFacts& f) {
  if (OfStream(f)) return ConvertedStream(f);
  // The frame summary and the page are out before the files take their
  // names: a closed pipe or a full disk there leaves an earlier file as it
  // was.
  Steps steps = {Step::kLastEpoch, Step::kEndFiles, Step::kFrameSummary, Step::kSayDropped,
                 Step::kFlushOut};
  if (f.page) steps.push_back(Step::kWritePage);
  steps.push_back(Step::kCommitFiles);
  if (f.page) steps.push_back(Step::kCommitPage);
  steps.push_back(Step::kSayWritten);
  if (f.summary) steps.push_back(Step::kQualitySummary);
  return {steps, kExitSuccess};
}

// What replaces the steps left after `failed`.
EndPlan AfterFailure(const EndFacts& f, Step failed) {
  const bool converted =
      f.ending == ScanEnding::kComplete || f.ending == ScanEnding::kStreamStopped;
  const int status = f.ending == ScanEnding::kOverflow ? kExitOverflow : kExitFailure;
  const bool committed_stream =
      converted && OfStream(f) &&
      (failed == Step::kFlushOut || failed == Step::kWritePage || failed == Step::kCommitPage);
  if (committed_stream) return {AfterStreamCommitted(f, failed), status};
  switch (failed) {
    case Step::kLastEpoch:
    case Step::kEndFiles:
      if (!converted) {
        Steps steps = {Step::kAbortFiles, Step::kSayWriteFailed};
        Append(steps, Reports(f));
        return {steps, status};
      }
      return {{Step::kAbortFiles, Step::kSayWriteFailed}, status};
    case Step::kFlushOut: return {{Step::kAbortFiles, Step::kSayOutputLost}, status};
    case Step::kCommitFiles:
      if (!converted) {
        Steps steps = {Step::kAbortFiles, Step::kSayNotCommitted};
        Append(steps, Reports(f));
        return {steps, status};
      }
      // A stream's page is not written yet.
      if (OfStream(f)) return {{Step::kAbortFiles, Step::kSayNotCommitted}, status};
      return {{Step::kAbortPage, Step::kAbortFiles, Step::kSayNotCommitted}, status};
    case Step::kWritePage:
      if (!converted) return {{Step::kAbortPage, Step::kSayPageFailed}, status};
      return {{Step::kAbortPage, Step::kSayPageFailed, Step::kAbortFiles}, status};
    case Step::kCommitPage: {
      // The files stand whatever becomes of the page.
      Steps steps = {Step::kAbortPage, Step::kSayPageFailed};
      if (converted) {
        steps.push_back(Step::kSayWritten);
        if (f.summary) steps.push_back(Step::kQualitySummary);
      }
      return {steps, status};
    }
    default: return {{}, status};  // the other steps cannot fail
  }
}

}  // namespace

ScanEnding EndingOf(const ScanFacts& f) {
  if (f.overflow) return ScanEnding::kOverflow;
  // On a file, a stop signal abandons the run; on a stream it is how the
  // operator ends the capture, and what was read is converted.
  if (f.signal != 0 && !f.stream) return ScanEnding::kAbandoned;
  if (f.read_failed) return ScanEnding::kReadFailed;
  if (f.write_failed) return ScanEnding::kWriteFailed;
  // A file without a single epoch is no observation file: the earlier
  // output, if any, stays as it was.
  if (!f.kept) return ScanEnding::kNothingKept;
  return f.signal != 0 ? ScanEnding::kStreamStopped : ScanEnding::kComplete;
}

EndPlan PlanEnd(const EndFacts& f) {
  if (f.failed) return AfterFailure(f, *f.failed);
  switch (f.ending) {
    case ScanEnding::kOverflow: return Overflowed(f);
    case ScanEnding::kAbandoned: return {{Step::kAbortFiles}, kExitSignal + f.signal};
    case ScanEnding::kReadFailed: return {{Step::kAbortFiles, Step::kSayReadFailed}, kExitFailure};
    case ScanEnding::kWriteFailed:
      return {{Step::kAbortFiles, Step::kSayWriteFailed}, kExitFailure};
    case ScanEnding::kNothingKept: {
      Steps steps = {Step::kFrameSummary, Step::kAbortFiles, Step::kSayNothingKept};
      Append(steps, Reports(f));
      return {steps, kExitFailure};
    }
    case ScanEnding::kComplete:
    case ScanEnding::kStreamStopped: return Converted(f);
  }
  return {{Step::kAbortFiles}, kExitFailure};
}

}  // namespace kelvra
