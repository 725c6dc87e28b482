// What follows the scan, as a table: each ending and each failed step to
// the steps the run takes and its exit status.
#include "run/run_end.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using S = Step;
using E = ScanEnding;

// Joins the steps in their order, one space between, so two lists give the same text only if they
// hold the same steps in the same order with the same repeats. An empty list gives an empty
// string.
std::string Named(const std::vector<Step>& steps) {
  // Indexed by the number of the Step, so the names must stand in the order of the enumerators,
  // from SayOverflow at 0 to SayPageFailed at 18. The lookup has no bounds check: a step added to
  // the enum needs its name here at the same place, or it reads past the end.
  static constexpr const char* kNames[] = {
      "SayOverflow",    "LastEpoch",       "EndFiles",      "FrameSummary",   "SayDropped",
      "FlushOut",       "WritePage",       "CommitFiles",   "CommitPage",     "SayWritten",
      "QualitySummary", "AbortFiles",      "AbortPage",     "SayNothingKept", "SayReadFailed",
      "SayWriteFailed", "SayNotCommitted", "SayOutputLost", "SayPageFailed"};
  std::string text;
  for (const Step step : steps) {
    // Adds no space before the first name: AbortFiles and then SayReadFailed give "AbortFiles
    // SayReadFailed".
    text += text.empty() ? "" : " ";
    text += kNames[static_cast<int>(step)];
  }
  return text;
}

// Most rows set several facts at once, to pin which one wins. Signal 15 with a read error is
// kAbandoned, so a signal comes before the errors; on a stream, signal 2 is an ordinary end, and
// what was kept then decides between kStreamStopped and kNothingKept.
TEST(RunEndTest, TheScanEndsInTheFirstOfOverflowSignalErrorsAndWhatWasKept) {
  // Facts a row leaves out keep their defaults. The overflow row fills ScanFacts by position, so
  // it depends on the order of the fields there.
  struct Row {
    const char* name;
    ScanFacts facts;
    ScanEnding ending;
  } rows[] = {
      {"a whole capture", {.kept = true}, E::kComplete},
      {"nothing kept", {}, E::kNothingKept},
      {"an overflow before anything else", {true, 2, false, true, true, true}, E::kOverflow},
      {"a signal on a file", {.signal = 15, .read_failed = true, .kept = true}, E::kAbandoned},
      {"a signal ends a stream", {.signal = 2, .stream = true, .kept = true}, E::kStreamStopped},
      {"a stream stopped with nothing kept", {.signal = 2, .stream = true}, E::kNothingKept},
      {"a read error before a write error",
       {.read_failed = true, .write_failed = true, .kept = true},
       E::kReadFailed},
      {"a write error before nothing kept", {.write_failed = true}, E::kWriteFailed},
  };
  for (const Row& row : rows) EXPECT_EQ(EndingOf(row.facts), row.ending) << row.name;
}

// A row without .failed expects the whole plan; a row with it expects only what is left to do
// after that step failed. When FlushOut fails on a stream, CommitFiles has already run, so the
// files stay and the page still follows; on a complete run that is no stream, CommitFiles would
// have come later, so the plan starts with AbortFiles.
TEST(RunEndTest, EachEndingAndFailedStepGivesItsStepsAndStatus) {
  struct Row {
    const char* name;
    EndFacts facts;
    std::vector<Step> steps;
    // An abandoned run gives 128 plus the signal, so 130 for signal 2. The overflow rows expect
    // the same status whether or not a later step failed.
    int status;
  } rows[] = {
      {"complete: the files take their names after the summary",
       {.ending = E::kComplete},
       {S::kLastEpoch, S::kEndFiles, S::kFrameSummary, S::kSayDropped, S::kFlushOut,
        S::kCommitFiles, S::kSayWritten},
       0},
      {"complete with -v and a page: the page before the files' names, the summary after",
       {.ending = E::kComplete, .summary = true, .page = true},
       {S::kLastEpoch, S::kEndFiles, S::kFrameSummary, S::kSayDropped, S::kFlushOut, S::kWritePage,
        S::kCommitFiles, S::kCommitPage, S::kSayWritten, S::kQualitySummary},
       0},
      {"a stream: its files take their names as soon as they are whole",
       {.ending = E::kStreamStopped, .summary = true, .page = true},
       {S::kLastEpoch, S::kEndFiles, S::kCommitFiles, S::kFrameSummary, S::kSayDropped,
        S::kFlushOut, S::kWritePage, S::kCommitPage, S::kSayWritten, S::kQualitySummary},
       0},
      {"a stream to its end is a stream too",
       {.ending = E::kComplete, .stream = true},
       {S::kLastEpoch, S::kEndFiles, S::kCommitFiles, S::kFrameSummary, S::kSayDropped,
        S::kFlushOut, S::kSayWritten},
       0},
      {"a stream's files stay when standard output is lost",
       {.ending = E::kStreamStopped, .page = true, .failed = S::kFlushOut},
       {S::kSayOutputLost, S::kWritePage, S::kCommitPage, S::kSayWritten},
       1},
      {"a stream's files stay when the page fails",
       {.ending = E::kStreamStopped, .summary = true, .page = true, .failed = S::kWritePage},
       {S::kAbortPage, S::kSayPageFailed, S::kSayWritten, S::kQualitySummary},
       1},
      {"a stream whose name cannot be taken",
       {.ending = E::kComplete, .page = true, .stream = true, .failed = S::kCommitFiles},
       {S::kAbortFiles, S::kSayNotCommitted},
       1},
      {"abandoned by SIGINT", {.ending = E::kAbandoned, .signal = 2}, {S::kAbortFiles}, 130},
      {"a read error", {.ending = E::kReadFailed}, {S::kAbortFiles, S::kSayReadFailed}, 1},
      {"a write error", {.ending = E::kWriteFailed}, {S::kAbortFiles, S::kSayWriteFailed}, 1},
      {"nothing kept still reports",
       {.ending = E::kNothingKept, .summary = true, .page = true},
       {S::kFrameSummary, S::kAbortFiles, S::kSayNothingKept, S::kQualitySummary, S::kWritePage,
        S::kCommitPage},
       1},
      {"an overflow keeps the epochs written",
       {.ending = E::kOverflow, .epochs_written = true, .summary = true},
       {S::kSayOverflow, S::kEndFiles, S::kCommitFiles, S::kSayWritten, S::kQualitySummary},
       23843},
      {"an overflow in the first epoch leaves no file",
       {.ending = E::kOverflow, .page = true},
       {S::kSayOverflow, S::kAbortFiles, S::kWritePage, S::kCommitPage},
       23843},
      {"complete, the last epoch not written",
       {.ending = E::kComplete, .page = true, .failed = S::kLastEpoch},
       {S::kAbortFiles, S::kSayWriteFailed},
       1},
      {"complete, standard output lost",
       {.ending = E::kComplete, .failed = S::kFlushOut},
       {S::kAbortFiles, S::kSayOutputLost},
       1},
      {"complete, the page not written: neither file is left",
       {.ending = E::kComplete, .page = true, .failed = S::kWritePage},
       {S::kAbortPage, S::kSayPageFailed, S::kAbortFiles},
       1},
      {"complete, a name taken: neither file is left",
       {.ending = E::kComplete, .page = true, .failed = S::kCommitFiles},
       {S::kAbortPage, S::kAbortFiles, S::kSayNotCommitted},
       1},
      {"complete, the page not in place: the files stand",
       {.ending = E::kComplete, .summary = true, .page = true, .failed = S::kCommitPage},
       {S::kAbortPage, S::kSayPageFailed, S::kSayWritten, S::kQualitySummary},
       1},
      {"an overflow whose files cannot be ended still reports",
       {.ending = E::kOverflow, .epochs_written = true, .page = true, .failed = S::kEndFiles},
       {S::kAbortFiles, S::kSayWriteFailed, S::kWritePage, S::kCommitPage},
       23843},
      {"an overflow whose name is taken still reports",
       {.ending = E::kOverflow, .epochs_written = true, .summary = true, .failed = S::kCommitFiles},
       {S::kAbortFiles, S::kSayNotCommitted, S::kQualitySummary},
       23843},
      {"an overflow whose page fails keeps its status",
       {.ending = E::kOverflow, .page = true, .failed = S::kWritePage},
       {S::kAbortPage, S::kSayPageFailed},
       23843},
      {"nothing kept and the page not in place",
       {.ending = E::kNothingKept, .page = true, .failed = S::kCommitPage},
       {S::kAbortPage, S::kSayPageFailed},
       1},
  };
  for (const Row& row : rows) {
    const EndPlan plan = PlanEnd(row.facts);
    // Compared as text so that a mismatch prints both plans by step name.
    EXPECT_EQ(Named(plan.steps), Named(row.steps)) << row.name;
    EXPECT_EQ(plan.status, row.status) << row.name;
  }
}

// A plan for a failed step never holds a step that can fail again before
// the run's end: the run cannot go round.
TEST(RunEndTest, AFailedStepIsNeverTakenAgain) {
  // The loops take the enumerators as running from 0 without gaps, with kStreamStopped and
  // kSayPageFailed the last of their enums. An enumerator added after either is not tried until
  // the bound moves. Pairs with no row in the table above, such as kAbandoned with WritePage
  // failed, are tried too.
  for (int e = 0; e <= static_cast<int>(E::kStreamStopped); ++e) {
    for (int f = 0; f <= static_cast<int>(S::kSayPageFailed); ++f) {
      for (const bool stream : {false, true}) {
        // Epochs written, the summary and the page are all on, so that the steps that depend on
        // them can turn up: with .page false, a plan without WritePage would prove nothing about
        // it.
        EndFacts facts{.ending = static_cast<ScanEnding>(e),
                       .epochs_written = true,
                       .summary = true,
                       .page = true,
                       .stream = stream,
                       .failed = static_cast<Step>(f)};
        // The loop binds to a data member of the returned plan, which keeps a plan returned by
        // value alive until the loop ends.
        for (const Step step : PlanEnd(facts).steps) {
          // Only the failed step itself is ruled out. Others may still fail in their turn: after
          // FlushOut on a stream, WritePage is still to come, and its own failure asks for another
          // plan.
          EXPECT_NE(step, *facts.failed) << "ending " << e << ", step " << f << ", " << stream;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kelvra
