// Time to solve epochs by the single-point solution: µs an epoch and epochs
// a second, each epoch from the Earth's centre and each from the epoch
// before it (as a batch of epochs on one thread can), the median of
// several rounds in turn, since a shared machine is noisy; and the wall
// time of all the epochs solved in batches on a number of threads, as a
// conversion would on its jobs. The epochs are those of a RINEX file's C1,
// or of an orbit capture made in memory from the navigation files (a
// receiver at 37.4 N 122.1 W from the first file's first toe, at 1 s).
// Not a test: run by hand.
//   build/bench_solve NAV... (--obs FILE | --orbit SECONDS) [--rounds N] [--jobs N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"
#include "solve/single_point.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/rinex_solutions.h"

namespace kelvra::bench {
namespace {

constexpr std::string_view kUsage =
    "bench_solve NAV... (--obs FILE | --orbit SECONDS) [--rounds N] [--jobs N]";
// Epochs a thread takes at a time: each batch's first epoch from the
// centre, the others from the one before.
constexpr std::size_t kBatch = 512;

struct Epochs {
  std::vector<testing::CodeEpoch> list;
  std::size_t satellites = 0;
};

std::optional<Epochs> FromFile(const std::string& path) {
  const std::optional<std::string> text = ReadWholeFile("bench_solve", path);
  if (!text) return std::nullopt;
  const testing::RinexReading reading =
      testing::ReadRinexObservations(*text, testing::LineEnds::kLfOrCrLf);
  if (!reading.file) {
    std::fprintf(stderr, "bench_solve: %s: %s\n", path.c_str(), reading.error.c_str());
    return std::nullopt;
  }
  std::optional<std::vector<testing::CodeEpoch>> epochs = testing::CodeEpochsOf(*reading.file);
  if (!epochs) return std::nullopt;
  Epochs e{std::move(*epochs), 0};
  for (const testing::CodeEpoch& c : e.list) e.satellites += c.observations.size();
  return e;
}

Epochs FromOrbit(const EphemerisSet& set, const Ionosphere& ionosphere, std::int64_t seconds) {
  constexpr double kDegree = std::numbers::pi / 180.0;
  testing::OrbitPlan plan;
  plan.receiver = EcefOf({37.4 * kDegree, -122.1 * kDegree, 30.0});
  plan.start = set.records().front().toe;
  plan.start.seconds = std::floor(plan.start.seconds);
  plan.span = seconds;
  plan.noise.code_sigma = 2.0;
  Epochs e;
  for (const testing::OrbitEpoch& o : testing::OrbitEpochs(set, ionosphere, plan)) {
    testing::CodeEpoch c{o.time, 0, {}};
    for (const testing::OrbitObservation& s : o.satellites) c.observations.push_back({s.prn, s.c1});
    e.satellites += c.observations.size();
    e.list.push_back(std::move(c));
  }
  return e;
}

struct Tally {
  std::size_t solved = 0;
  std::size_t iterations = 0;
};

// Epochs [first, last) in turn; from the epoch before where `warm`.
Tally SolveRange(const EphemerisSet& set, const Ionosphere& ionosphere, const Epochs& epochs,
                 std::size_t first, std::size_t last, bool warm) {
  Tally tally;
  std::optional<Ecef> start;
  for (std::size_t i = first; i < last; ++i) {
    const testing::CodeEpoch& e = epochs.list[i];
    const EpochSolution s = SolveEpoch(set, ionosphere, e.time, e.observations, {}, start);
    if (s.solved()) ++tally.solved;
    tally.iterations += static_cast<std::size_t>(s.iterations);
    if (warm) start = s.solved() ? std::optional<Ecef>(s.position) : std::nullopt;
  }
  return tally;
}

double SecondsOf(const auto& run) {
  const auto begin = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// All epochs in batches on `jobs` threads, each taking the next batch.
double Parallel(const EphemerisSet& set, const Ionosphere& ionosphere, const Epochs& epochs,
                int jobs) {
  return SecondsOf([&] {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
      threads.emplace_back([&] {
        for (std::size_t at; (at = next.fetch_add(kBatch)) < epochs.list.size();) {
          SolveRange(set, ionosphere, epochs, at, std::min(at + kBatch, epochs.list.size()), true);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  });
}

struct Options {
  std::vector<std::string> navigation;
  std::string obs;
  std::int64_t orbit = 0;
  int rounds = kDefaultRounds;
  int jobs = 0;
};

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--obs" && value) {
      o.obs = argv[++i];
    } else if (arg == "--orbit" && value) {
      o.orbit = std::max(1L, std::atol(argv[++i]));
    } else if (arg == "--rounds" && value) {
      o.rounds = Rounds(argv[++i]);
    } else if (arg == "--jobs" && value) {
      o.jobs = std::max(1, std::atoi(argv[++i]));
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      o.navigation.emplace_back(arg);
    }
  }
  if (o.navigation.empty() || o.obs.empty() == (o.orbit == 0)) return std::nullopt;
  if (o.jobs == 0) o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return o;
}

int Main(int argc, char** argv) {
  const std::optional<Options> o = Parse(argc, argv);
  if (!o) return Usage(kUsage);
  std::vector<NavigationFile> files;
  for (const std::string& path : o->navigation) {
    const std::optional<std::string> bytes = ReadWholeFile("bench_solve", path);
    if (!bytes) return 1;
    NavigationReading reading = ReadNavigationFile(*bytes);
    if (!reading.file) {
      std::fprintf(stderr, "bench_solve: %s: %s\n", path.c_str(), reading.error.c_str());
      return 1;
    }
    files.push_back(std::move(*reading.file));
  }
  const EphemerisSet set(AllEphemerides(files));
  const Ionosphere ionosphere = IonosphereOf(files.front().klobuchar);
  const std::optional<Epochs> epochs =
      o->obs.empty() ? std::optional<Epochs>(FromOrbit(set, ionosphere, o->orbit))
                     : FromFile(o->obs);
  if (!epochs || epochs->list.empty()) return 1;
  const std::size_t n = epochs->list.size();
  std::vector<double> cold, warm, parallel;
  Tally from_centre, from_before;
  for (int round = 0; round < o->rounds; ++round) {
    cold.push_back(
        SecondsOf([&] { from_centre = SolveRange(set, ionosphere, *epochs, 0, n, false); }));
    warm.push_back(
        SecondsOf([&] { from_before = SolveRange(set, ionosphere, *epochs, 0, n, true); }));
    parallel.push_back(Parallel(set, ionosphere, *epochs, o->jobs));
  }
  std::printf("%zu epochs, %.2f satellites an epoch, %zu solved\n", n,
              static_cast<double>(epochs->satellites) / static_cast<double>(n), from_centre.solved);
  const auto show = [&](const std::string& what, const std::vector<double>& seconds,
                        const Tally* tally) {
    const double median = Median(seconds);
    std::printf("%-34s %8.2f us/epoch %10.0f epochs/s %9.1f ms", what.c_str(),
                median / static_cast<double>(n) * 1e6, static_cast<double>(n) / median,
                median * 1e3);
    if (tally != nullptr) {
      std::printf("  %.2f iterations",
                  static_cast<double>(tally->iterations) / static_cast<double>(n));
    }
    std::printf("\n");
  };
  show("from the Earth's centre", cold, &from_centre);
  show("from the epoch before", warm, &from_before);
  show("batches of 512 on " + std::to_string(o->jobs) + " threads", parallel, nullptr);
  return 0;
}

}  // namespace
}  // namespace kelvra::bench

int main(int argc, char** argv) { return kelvra::bench::Main(argc, argv); }
