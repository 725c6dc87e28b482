// Time to write the epoch lines of --epochs-json: a day at 1 s (86400
// epochs of 8 to 12 satellites, a tenth of them unsolved) through
// EpochJsonLines into writes of 64 KiB, in ns an epoch, beside copying the
// very same bytes line by line, which is the least any writer of them
// costs; the median of alternating rounds, since a shared machine is
// noisy. Not a test: run by hand.
//   build/bench_epochs_json [--rounds N]
#include <array>
#include <chrono>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_util.h"
#include "report/epochs_json.h"
#include "tests/support/xorshift.h"

namespace kelvra::bench {
namespace {

constexpr std::size_t kEpochs = 86400;
constexpr std::int32_t kWeek = 1590;

struct Input {
  std::vector<std::array<SatelliteSight, 12>> sights;
  std::vector<EpochGeometry> epochs;
};

// A receiver near 46.5 N 7.5 E, its solutions scattered by metres, its
// clock within a millisecond; satellites anywhere in the sky, those below
// 15 degrees not used.
Input Inputs() {
  XorShift64 r;
  Input in;
  in.sights.resize(kEpochs);
  in.epochs.resize(kEpochs);
  for (std::size_t k = 0; k < kEpochs; ++k) {
    const int count = r.Between(8, 12);
    for (int i = 0; i < count; ++i) {
      SatelliteSight& s = in.sights[k][static_cast<std::size_t>(i)];
      s.prn = r.Between(1, 32);
      s.seen = r.Between(0, 49) != 0;
      s.azimuth = r.Uniform(0.0, 2 * std::numbers::pi);
      s.elevation = r.Uniform(0.0, std::numbers::pi / 2);
      s.below_mask = s.elevation < 15.0 * std::numbers::pi / 180.0;
      s.used = s.seen && !s.below_mask;
      s.residual = r.Uniform(-5.0, 5.0);
      s.digit = r.Between(5, 9);
    }
    EpochGeometry& e = in.epochs[k];
    e.time = 4 * 86400.0 + static_cast<double>(k);
    if (r.Between(0, 9) == 0) e.unsolved = Unsolved::kTooFewSatellites;
    e.position = {4361159.8 + r.Uniform(-3, 3), 574157.6 + r.Uniform(-3, 3),
                  4604333.2 + r.Uniform(-3, 3)};
    e.clock_seconds = r.Uniform(-5e-4, 5e-4);
    e.satellites = std::span(in.sights[k]).first(static_cast<std::size_t>(count));
  }
  return in;
}

template <typename Write>
double NsAnEpoch(const Write& write, std::size_t& bytes) {
  std::string out;
  out.reserve(kWriteSize + 4096);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k < kEpochs; ++k) {
    write(out, k);
    if (out.size() >= kWriteSize) {
      bytes += out.size();
      out.clear();
    }
  }
  bytes += out.size();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / kEpochs;
}

int Main(int argc, char** argv) {
  int rounds = kDefaultRounds;
  if (argc == 3 && std::string_view(argv[1]) == "--rounds") {
    rounds = Rounds(argv[2]);
  } else if (argc != 1) {
    return Usage("bench_epochs_json [--rounds N]");
  }
  const Input in = Inputs();
  EpochJsonLines lines(kWeek);
  std::vector<std::string> copies(kEpochs);
  for (std::size_t k = 0; k < kEpochs; ++k) copies[k] = std::string(lines.Line(in.epochs[k]));
  std::vector<double> render_ns, copy_ns;
  std::size_t render_bytes = 0, copy_bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    auto render = [&](std::string& out, std::size_t k) { out += lines.Line(in.epochs[k]); };
    auto copy = [&](std::string& out, std::size_t k) { out += copies[k]; };
    if (round % 2 == 0) {
      render_ns.push_back(NsAnEpoch(render, render_bytes));
      copy_ns.push_back(NsAnEpoch(copy, copy_bytes));
    } else {
      copy_ns.push_back(NsAnEpoch(copy, copy_bytes));
      render_ns.push_back(NsAnEpoch(render, render_bytes));
    }
  }
  const double r = Median(render_ns), c = Median(copy_ns);
  std::printf("%zu epochs, %.0f bytes an epoch, median of %d rounds\n", kEpochs,
              static_cast<double>(render_bytes) / rounds / kEpochs, rounds);
  std::printf("EpochJsonLines  %8.1f ns an epoch  (a day at 1 s: %.1f ms)\n", r, r * kEpochs / 1e6);
  std::printf("copy of a line  %8.1f ns an epoch  ratio %.2f\n", c, r / c);
  return render_bytes == copy_bytes ? 0 : 1;
}

}  // namespace
}  // namespace kelvra::bench

int main(int argc, char** argv) { return kelvra::bench::Main(argc, argv); }
