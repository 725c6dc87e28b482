// Time to write observation and epoch lines through Render and through the
// compiled writer, in ns a line, with the ratio; the median of several
// alternating rounds, since a shared machine is noisy. Not a test: run by hand.
//   build/bench_lines [MILLIONS_OF_LINES]      (default: 4)
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/xorshift.h"
#include "text/compiled_layout.h"
#include "text/layout.h"
#include "text/record.h"

namespace kelvra::bench {
namespace {

// Both ways of writing this line give values for just two of the five groups, pseudorange and
// phase, each followed by the same digit.
constexpr Layout kObservationLine = Layout::Parse(R"(5(F14.3," ",I1))");
constexpr Layout kFlagObservationLine = Layout::Parse(R"(5(F14.3,A,I1))");
// The repeat count n is not part of the layout: Render takes it as its last argument, while the
// compiled writer is handed a span of that length.
constexpr Layout kEpochLine = Layout::Parse(R"(I3.2,4I3,F11.7,"  0",I3,n("G",I2))");

constexpr std::size_t kInputs = 4096;  // cycled through: the inputs stay in cache

struct ObservationInput {
  double pseudorange;
  double phase;
  int digit;
  // Views a string literal, so copying an input never leaves it dangling.
  std::string_view loss_of_lock;
};

struct EpochInput {
  int year, month, day, hour, minute;
  double seconds;
  int count;
  // Just the first `count` entries are written; `count` must stay within 12, the size of this
  // array.
  std::array<int, 12> prns;
};

// Values as a receiver gives them: pseudoranges about 20 000 km, phases of
// either sign in the hundred millions of cycles, digits 5 to 9, 8 to 12
// satellites an epoch.
std::vector<ObservationInput> Observations(XorShift64& r) {
  std::vector<ObservationInput> inputs(kInputs);
  // A braced list is evaluated left to right, so the order of the fields fixes the order of the
  // random draws.
  for (ObservationInput& in : inputs) {
    in = {r.Uniform(1.9e7, 2.6e7), r.Uniform(-1.5e8, 1.5e8), r.Between(5, 9),
          r.Between(0, 9) == 0 ? "1" : " "};
  }
  return inputs;
}

std::vector<EpochInput> Epochs(XorShift64& r) {
  std::vector<EpochInput> inputs(kInputs);
  for (EpochInput& in : inputs) {
    in = {2,
          r.Between(1, 12),
          r.Between(1, 28),
          r.Between(0, 23),
          r.Between(0, 59),
          static_cast<double>(r.Between(0, 59)),
          r.Between(8, 12),
          {}};
    // All twelve are filled whatever the count, and a number may occur twice in one epoch, which
    // does not matter for timing the formatting.
    for (int& prn : in.prns) prn = r.Between(1, 32);
  }
  return inputs;
}

void RenderObservation(std::string& out, const ObservationInput& in) {
  // Filling this array is part of what is timed, as a caller of Render has to do it for each line.
  const Value values[] = {in.pseudorange, in.digit, in.phase, in.digit};
  Render(kObservationLine, values, kFileLineEnd, out);
}
void CompiledObservation(std::string& out, const ObservationInput& in) {
  // The layout is a template argument, which is why the layouts above must be constexpr. The
  // values must keep the order used for Render, or Compare stops at its check.
  RenderCompiled<kObservationLine>(kFileLineEnd, out, in.pseudorange, in.digit, in.phase, in.digit);
}
void RenderFlagObservation(std::string& out, const ObservationInput& in) {
  const Value values[] = {in.pseudorange, in.loss_of_lock, in.digit,
                          in.phase,       in.loss_of_lock, in.digit};
  Render(kFlagObservationLine, values, kFileLineEnd, out);
}
void CompiledFlagObservation(std::string& out, const ObservationInput& in) {
  RenderCompiled<kFlagObservationLine>(kFileLineEnd, out, in.pseudorange, in.loss_of_lock, in.digit,
                                       in.phase, in.loss_of_lock, in.digit);
}
void RenderEpoch(std::string& out, const EpochInput& in) {
  // Seven fixed fields and room for twelve satellites; with a count of 9, the first 16 values are
  // passed on.
  std::array<Value, 7 + 12> values = {in.year,   in.month,   in.day,  in.hour,
                                      in.minute, in.seconds, in.count};
  for (int i = 0; i < in.count; ++i) values[7 + i] = in.prns[i];
  Render(kEpochLine, std::span(values).first(7 + in.count), kFileLineEnd, out, in.count);
}
void CompiledEpoch(std::string& out, const EpochInput& in) {
  RenderCompiled<kEpochLine>(kFileLineEnd, out, in.year, in.month, in.day, in.hour, in.minute,
                             in.seconds, in.count, std::span(in.prns).first(in.count));
}

// Nanoseconds a line for `lines` lines of `write` over the inputs.
template <typename Input>
double Time(void (*write)(std::string&, const Input&), const std::vector<Input>& inputs,
            std::size_t lines, std::size_t& bytes) {
  std::string out;
  // The buffer is emptied once it reaches kWriteSize, so it overshoots by less than one line; the
  // extra 256 bytes keep reallocation out of the timing for lines up to that length.
  out.reserve(kWriteSize + 256);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < lines; ++i) {
    write(out, inputs[i % kInputs]);
    if (out.size() >= kWriteSize) {
      // Adds to the caller's total without resetting it, so the total runs over all rounds.
      bytes += out.size();
      out.clear();
    }
  }
  bytes += out.size();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(lines);
}

// Times both writers in alternate rounds after checking that they agree.
template <typename Input>
bool Compare(const char* name, void (*render)(std::string&, const Input&),
             void (*compiled)(std::string&, const Input&), const std::vector<Input>& inputs,
             std::size_t lines) {
  // Each input is written once by both writers before any timing, and one comparison of the joined
  // texts covers them all. A mismatch ends the comparison without a result line.
  std::string a, b;
  for (const Input& in : inputs) {
    render(a, in);
    compiled(b, in);
  }
  if (a != b) {
    std::fprintf(stderr, "bench_lines: %s: the writers disagree\n", name);
    return false;
  }
  std::array<double, kDefaultRounds> render_ns{}, compiled_ns{};
  std::size_t render_bytes = 0, compiled_bytes = 0;
  for (int round = 0; round < kDefaultRounds; ++round) {
    render_ns[round] = Time(render, inputs, lines, render_bytes);
    compiled_ns[round] = Time(compiled, inputs, lines, compiled_bytes);
  }
  const double r = Median(render_ns), c = Median(compiled_ns);
  // A ratio above 1 means the compiled writer is faster: 200 ns against 50 ns prints 4.00. The
  // byte total covers every round, so it is divided by the rounds and then by the lines to give
  // the mean line length.
  std::printf("%-22s %9zu %10.1f %12.1f %7.2f %6.1f\n", name, lines, r, c, r / c,
              static_cast<double>(compiled_bytes) / kDefaultRounds / static_cast<double>(lines));
  // A second check, on the timed rounds themselves: both writers must have produced equally many
  // bytes.
  return render_bytes == compiled_bytes;
}

int Main(int argc, char** argv) {
  const double millions = argc > 1 ? std::atof(argv[1]) : 4.0;
  // atof gives 0 for text that is no number, and the negated test also turns away NaN.
  if (!(millions > 0)) return Usage("bench_lines [MILLIONS_OF_LINES]");
  const auto lines = static_cast<std::size_t>(millions * 1e6);
  XorShift64 random;
  const std::vector<ObservationInput> observations = Observations(random);
  const std::vector<EpochInput> epochs = Epochs(random);
  std::printf("ns a line, median of %d rounds of `lines` lines each way\n", kDefaultRounds);
  std::printf("%-22s %9s %10s %12s %7s %6s\n", "line", "lines", "Render", "compiled", "ratio",
              "bytes");
  // The && stops at the first layout that fails, leaving later ones untimed. Epoch lines get a
  // quarter of the count: 1,000,000 by default.
  const bool same =
      Compare("5(F14.3,\" \",I1)", RenderObservation, CompiledObservation, observations, lines) &&
      Compare("5(F14.3,A,I1)", RenderFlagObservation, CompiledFlagObservation, observations,
              lines) &&
      Compare("epoch, 8-12 satellites", RenderEpoch, CompiledEpoch, epochs, lines / 4);
  return same ? 0 : 1;
}

}  // namespace
}  // namespace kelvra::bench

int main(int argc, char** argv) { return kelvra::bench::Main(argc, argv); }
