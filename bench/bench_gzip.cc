// Time to gzip a RINEX file through GzipSink at each zlib level given, or
// with SparseDeflate for the level "sparse" (as for Compact RINEX) or
// "plain" (as for plain RINEX): MB/s of input text and the
// compression ratio, the median of several rounds of the levels in turn,
// since a shared machine is noisy; and how much longer a conversion writing
// its text at 100 or 300 MB/s would then take. The text goes in writes of
// 64 KiB, as RinexFile hands it on, deflated on all cores or on --threads.
// Not a test: run by hand.
//   build/bench_gzip FILE LEVEL... [--rounds N] [--threads N]
// (default: 7 rounds, every core)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "output/gzip_sink.h"
#include "tests/support/memory_sink.h"

namespace kelvra::bench {
namespace {

// Rates at which a conversion writes plain text, slowest to fastest.
constexpr double kConversionRates[] = {100.0, 300.0};  // MB/s

struct Round {
  double seconds;
  std::size_t compressed;
};

// A zlib level, or SparseDeflate.
struct Method {
  std::string name;
  int level = GzipSink::kDefaultLevel;
  GzipSink::Deflater deflater = GzipSink::Deflater::kZlib;
};

Round Compress(std::string_view text, const Method& method, TaskPool& pool) {
  // The compressed file goes to memory: the disk is not timed.
  testing::MemorySink compressed;
  GzipSink sink(compressed, method.level, &pool, method.deflater);
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (std::size_t at = 0; ok && at < text.size(); at += kWriteSize) {
    ok = sink.Write(text.substr(at, kWriteSize));
  }
  ok = ok && sink.Finish();
  const auto end = std::chrono::steady_clock::now();
  if (!ok) {
    std::fprintf(stderr, "bench_gzip: level %s: %s\n", method.name.c_str(), sink.error().c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), compressed.taken.size()};
}

int Main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  int rounds = kDefaultRounds;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  while (args.size() >= 2 &&
         (args[args.size() - 2] == "--rounds" || args[args.size() - 2] == "--threads")) {
    (args[args.size() - 2] == "--rounds" ? rounds : threads) = Rounds(args.back());
    args.resize(args.size() - 2);
  }
  if (args.size() < 2) return Usage("bench_gzip FILE LEVEL... [--rounds N] [--threads N]");
  const std::string path(args[0]);
  const std::optional<std::string> read = ReadWholeFile("bench_gzip", path);
  if (!read) return 1;
  const std::string& text = *read;
  std::vector<Method> levels;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string name(args[i]);
    if (name == "sparse") {
      levels.push_back({name, GzipSink::kDefaultLevel, GzipSink::Deflater::kSparse});
    } else if (name == "plain") {
      levels.push_back({name, GzipSink::kDefaultLevel, GzipSink::Deflater::kSparsePlain});
    } else {
      levels.push_back({name, std::atoi(name.c_str()), GzipSink::Deflater::kZlib});
    }
  }

  // Rounds go through every level in turn, so that a slow spell of the
  // machine falls on all of them alike.
  // On all cores by default, as a conversion compresses.
  TaskPool pool(static_cast<std::size_t>(threads));
  std::vector<std::vector<double>> seconds(levels.size());
  std::vector<std::size_t> compressed(levels.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const Round r = Compress(text, levels[i], pool);
      seconds[i].push_back(r.seconds);
      compressed[i] = r.compressed;
    }
  }

  const double megabytes = static_cast<double>(text.size()) / kMegabyte;
  std::printf("%s: %.1f MB, %d threads, median of %d rounds\n", path.c_str(), megabytes, threads,
              rounds);
  std::printf("%6s %9s %8s %12s %14s %14s\n", "level", "MB/s", "ratio", "gzip_bytes",
              "x_at_100MB/s", "x_at_300MB/s");
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double rate = megabytes / Median(seconds[i]);
    const double ratio = static_cast<double>(text.size()) / static_cast<double>(compressed[i]);
    // A conversion that writes at R MB/s and compresses on the same thread
    // takes 1 + R / rate times as long.
    std::printf("%6s %9.1f %8.2f %12zu %14.2f %14.2f\n", levels[i].name.c_str(), rate, ratio,
                compressed[i], 1.0 + kConversionRates[0] / rate, 1.0 + kConversionRates[1] / rate);
  }
  return 0;
}

}  // namespace
}  // namespace kelvra::bench

int main(int argc, char** argv) { return kelvra::bench::Main(argc, argv); }
