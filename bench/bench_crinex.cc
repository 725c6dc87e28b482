// Time to write the epochs of a capture as Compact RINEX, beside the plain
// RINEX text of the same epochs, each through its epoch writer on one
// thread: MB/s of RINEX text and the size ratio, the median of several
// rounds in turn, since a shared machine is noisy. The epochs are
// assembled from the capture once, before the rounds. Not a test: run by
// hand.
//   build/bench_crinex CAPTURE [--interval S] [--rounds N] [--output CRX]
// --output keeps the compact text of the last round, to compare by hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_util.h"
#include "decode/measurement_frames.h"
#include "frame/frame_scanner.h"
#include "output/crinex.h"
#include "output/epoch_writers.h"
#include "output/rinex_text.h"
#include "rinex/epoch_buffer.h"
#include "tests/support/memory_sink.h"

namespace kelvra::bench {
namespace {

constexpr RunTime kClock = {2026, 1, 1, 0, 0, 0};

// The epochs of a capture, as a run hands them to its files.
class EpochsOf {
 public:
  explicit EpochsOf(const MISC& misc) : misc_(misc), decoder_(misc.header.interval) {
    RININI(buffer_);
  }
  bool wants(std::uint8_t id) const { return MeasurementDecoder::Takes(id); }
  bool OnFrame(std::uint8_t /*id*/, std::span<const std::uint8_t> payload) {
    const std::optional<Observation> obs = decoder_.Decode(payload);
    if (!obs) return true;
    Put put = PUTRIN(buffer_, misc_, *obs);
    if (put.closed) epochs.push_back(*put.closed);
    return put.result == PutResult::kStored;
  }
  void Last() {
    if (const Epoch* last = DUMPRB(buffer_)) epochs.push_back(*last);
  }
  std::vector<Epoch> epochs;

 private:
  const MISC& misc_;
  RINBUF buffer_;
  MeasurementDecoder decoder_;
};

struct Round {
  double seconds = 0;
  std::string text;
};

template <typename Format>
Round Write(const MISC& misc, std::span<const Epoch> epochs) {
  testing::MemorySink sink;
  const auto start = std::chrono::steady_clock::now();
  InlineWriter<Format> writer(sink);
  writer.Begin(HeaderFacts{misc, kClock, "1.0.0"});
  bool ok = true;
  for (const Epoch& epoch : epochs) ok = ok && writer.Put(epoch);
  ok = ok && writer.End();
  const auto end = std::chrono::steady_clock::now();
  if (!ok) {
    std::fprintf(stderr, "bench_crinex: %s\n", writer.error().c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), std::move(sink.taken)};
}

int Main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  int rounds = kDefaultRounds;
  std::string output;
  MISC misc;
  misc.week = 1316;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--rounds") {
      rounds = Rounds(args[i + 1]);
    } else if (args[i] == "--output") {
      output = std::string(args[i + 1]);
    } else if (args[i] == "--interval") {
      misc.header.interval = std::atoi(std::string(args[i + 1]).c_str());
    } else {
      args.clear();
    }
  }
  if (args.empty() || args.size() % 2 == 0 || misc.header.interval < 1) {
    return Usage("bench_crinex CAPTURE [--interval S] [--rounds N] [--output CRX]");
  }
  const std::string path(args[0]);
  const std::optional<std::string> read = ReadWholeFile("bench_crinex", path);
  if (!read) return 1;
  EpochsOf assembled(misc);
  {
    CaptureSource capture(
        std::span(reinterpret_cast<const std::uint8_t*>(read->data()), read->size()));
    FrameCounters counters{};
    PayloadBuffer payload{};
    ScanFrames(capture, counters, payload, assembled);
    assembled.Last();
  }

  std::vector<double> plain_seconds;
  std::vector<double> compact_seconds;
  Round plain;
  Round compact;
  for (int round = 0; round < rounds; ++round) {
    plain = Write<RinexText>(misc, assembled.epochs);
    compact = Write<CompactRinex>(misc, assembled.epochs);
    plain_seconds.push_back(plain.seconds);
    compact_seconds.push_back(compact.seconds);
  }
  if (!output.empty()) {
    std::ofstream out(output, std::ios::binary);
    out << compact.text;
    if (!out) {
      std::fprintf(stderr, "bench_crinex: cannot write %s\n", output.c_str());
      return 1;
    }
  }
  const double megabytes = static_cast<double>(plain.text.size()) / kMegabyte;
  std::printf("%s: %zu epochs, %.1f MB of RINEX, median of %d rounds:\n", path.c_str(),
              assembled.epochs.size(), megabytes, rounds);
  std::printf("  RINEX text     %7.1f MB/s  %.3f s\n", megabytes / Median(plain_seconds),
              Median(plain_seconds));
  std::printf("  Compact RINEX  %7.1f MB/s  %.3f s  ratio %.2f\n",
              megabytes / Median(compact_seconds), Median(compact_seconds),
              static_cast<double>(plain.text.size()) / static_cast<double>(compact.text.size()));
  return 0;
}

}  // namespace
}  // namespace kelvra::bench

int main(int argc, char** argv) { return kelvra::bench::Main(argc, argv); }
