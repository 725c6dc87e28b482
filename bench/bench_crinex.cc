// Time to turn a RINEX file into Compact RINEX through CrinexEncoder on one
// thread: MB/s of RINEX text and the size ratio, the median of several
// rounds, since a shared machine is noisy. The text goes in writes of 64 KiB,
// as RinexFile hands it on, and the compact lines are taken after each, as a
// stream would. Not a test: run by hand.
//   build/bench_crinex FILE [--rounds N] [--output CRX]   (default: 7 rounds)
// --output keeps the compact text of the last round, to compare by hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_util.h"
#include "output/crinex.h"

namespace kelvra::bench {
namespace {

constexpr RunTime kClock = {2026, 1, 1, 0, 0, 0};

struct Round {
  double seconds = 0;
  std::size_t compact_bytes = 0;
  std::string compact;  // when kept
};

Round Encode(std::string_view text, bool keep) {
  std::string compact;
  std::size_t compact_bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  CrinexEncoder encoder("1.0.0", kClock);
  bool ok = true;
  for (std::size_t at = 0; ok && at < text.size(); at += kWriteSize) {
    ok = encoder.Write(text.substr(at, kWriteSize));
    const std::string lines = encoder.TakeLines();
    compact_bytes += lines.size();
    if (keep) compact += lines;
  }
  ok = ok && encoder.Finish();
  const auto end = std::chrono::steady_clock::now();
  if (!ok) {
    std::fprintf(stderr, "bench_crinex: %s\n", encoder.error().c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), compact_bytes, std::move(compact)};
}

int Main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  int rounds = kDefaultRounds;
  std::string output;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--rounds") {
      rounds = Rounds(args[i + 1]);
    } else if (args[i] == "--output") {
      output = std::string(args[i + 1]);
    } else {
      args.clear();
    }
  }
  if (args.empty() || args.size() % 2 == 0) {
    return Usage("bench_crinex FILE [--rounds N] [--output CRX]");
  }
  const std::string path(args[0]);
  const std::optional<std::string> read = ReadWholeFile("bench_crinex", path);
  if (!read) return 1;
  const std::string& text = *read;

  std::vector<double> seconds;
  Round last;
  for (int round = 0; round < rounds; ++round) {
    last = Encode(text, !output.empty() && round + 1 == rounds);
    seconds.push_back(last.seconds);
  }
  if (!output.empty()) {
    std::ofstream out(output, std::ios::binary);
    out << last.compact;
    if (!out) {
      std::fprintf(stderr, "bench_crinex: cannot write %s\n", output.c_str());
      return 1;
    }
  }
  const double median = Median(seconds);
  const double megabytes = static_cast<double>(text.size()) / kMegabyte;
  const double rate = megabytes / median;
  std::printf("%s: %.1f MB, median of %d rounds: %.1f MB/s, %.3f s; ratio %.2f\n", path.c_str(),
              megabytes, rounds, rate, median,
              static_cast<double>(text.size()) / static_cast<double>(last.compact_bytes));
  return 0;
}

}  // namespace
}  // namespace kelvra::bench

int main(int argc, char** argv) { return kelvra::bench::Main(argc, argv); }
