// libFuzzer target: for every input, the whole conversion run in memory
// with its quality summary and page, in one pass and in small pieces on
// several threads. The input is read as pipeline_fuzzer.cc reads it (the
// output limit and stop signal bytes are not used here). The two runs must
// give the same file, console texts, page and counts, the same file and
// console texts as the run without the summary, and fates that add up to
// the measurement frames met. Anything else aborts with a description on
// stderr.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/pipeline_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvra::fuzzing;
  const PlainRun plain = RunPlain(data, size);
  if (!IsDatable(plain.choice)) return 0;
  const std::string_view capture = plain.capture;

  // Pieces far smaller than a real run's, so that seams fall everywhere.
  MemoryRunOptions detailed = plain.options;
  detailed.settings.verbose = true;
  detailed.report = true;
  detailed.settings.jobs = 1;
  MemoryRunOptions split = detailed;
  const auto jobs = static_cast<std::int32_t>(2 + capture.size() % 3);
  const std::uint64_t piece = 100 + (capture.size() * 2654435761u) % 2000;
  split.settings.jobs = jobs;
  split.settings.pieces = {static_cast<std::size_t>(jobs), piece, piece % 3 * 300, 523};
  split.settings.batch_epochs = 1 + capture.size() % 5;
  CheckDetailedRuns(plain.choice, RunInMemory(capture, detailed), RunInMemory(capture, split),
                    plain.output);

  // Compact RINEX rendered on threads in batches of a few epochs: what
  // one pass writes.
  MemoryRunOptions compact = split;
  compact.settings.verbose = false;
  compact.report = false;
  compact.compact = true;
  compact.settings.batch_epochs = 1 + capture.size() % 7;
  CheckCompactRun(plain.choice, RunInMemory(capture, compact), plain.output);

  // Files by period, from a minute to a day, named in the working directory.
  constexpr std::int32_t kPeriods[] = {60, 300, 900, 3600, 86400};
  MemoryRunOptions periods = plain.options;
  periods.settings.split = kPeriods[capture.size() % 5];
  periods.settings.name_by_convention = true;
  periods.settings.output_name = ".";
  MemoryRunOptions periods_in_pieces = periods;
  periods_in_pieces.settings.jobs = jobs;
  periods_in_pieces.settings.pieces = split.settings.pieces;
  periods_in_pieces.settings.batch_epochs = split.settings.batch_epochs;
  CheckSplitRuns(plain.choice, RunInMemory(capture, periods),
                 RunInMemory(capture, periods_in_pieces), plain.output);
  return 0;
}
