// libFuzzer target: one whole conversion run in memory for every input.
// The first five bytes choose the run (GPS week, decimation interval, how
// many bytes the output file takes before the disk is full, a stop signal
// on a stream capture; see pipeline_checks.h); the rest is the capture.
// Whatever the bytes, the run must end in one of the program's outcomes: a
// well-formed observation file left with the console texts of its end, or
// no file at all with the message that says why; the fates of its
// measurement frames add up to the frames met; and a run with a time
// window writes the run without it filtered to the window, and one that
// marks its slips writes the same file but for its marks. Anything else
// aborts with a description on stderr. The runs in pieces on several threads and with
// the quality page take some forty times as long, so they have a target of
// their own, pipeline_parallel_fuzzer.cc.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/pipeline_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvra::fuzzing;
  const PlainRun plain = RunPlain(data, size);
  const Choice& c = plain.choice;
  const std::string_view capture = plain.capture;

  // Deflate of any bytes at all, the capture's.
  CheckSparseDeflate(c, "plain", plain.output, capture);
  if (IsDatable(c)) {
    MemoryRunOptions compact = plain.options;
    compact.compact = true;
    CheckCompactRun(c, RunInMemory(capture, compact), plain.output);
  }
  if (IsDatable(c)) {
    MemoryRunOptions marked = plain.options;
    marked.settings.header.marks_slips = true;
    CheckMarkedRun(c, RunInMemory(capture, marked), plain.output);
  }
  if (c.output_limit) {
    MemoryRunOptions limited = plain.options;
    limited.output_limit = *c.output_limit;
    CheckCutRun(c, RunInMemory(capture, limited), plain.output, *c.output_limit);
  }
  if (IsDatable(c) && (c.window_start || c.window_end)) {
    MemoryRunOptions whole = plain.options;
    whole.settings.start.reset();
    whole.settings.end.reset();
    CheckWindowRun(c, plain.output, RunInMemory(capture, whole));
  }
  if (c.signal_64ths) {
    const std::size_t at = capture.size() * *c.signal_64ths / 64;
    MemoryRunOptions stream = plain.options;
    stream.stream = true;
    stream.signal_after = at;
    CheckStoppedStream(c, RunInMemory(capture, stream),
                       RunInMemory(capture.substr(0, at), plain.options));
  }
  return 0;
}
