#include "tests/support/capture_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace kelvra::testing {
namespace {

constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;
constexpr std::uint8_t kMeasurementId = 0x38;
constexpr std::size_t kMaxPayload = 255;

constexpr double kSpeedOfLight = 299792458.0;                   // m/s
constexpr double kL1Frequency = 1575420000.0;                   // Hz
constexpr double kL1Wavelength = kSpeedOfLight / kL1Frequency;  // m per cycle
constexpr std::int64_t kSecondsPerWeek = 604800;

// `width` bytes of `value`, least significant first.
std::string LittleEndian(std::uint64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  return bytes;
}

// splitmix64: small, fast and fully defined, so a seed gives the same
// stream with every compiler and standard library.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15u;
    return Mix(state_);
  }
  // Uniform in [0, 1), from the top 53 bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [lo, hi).
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // Uniform in 0..n-1, n > 0; the modulo bias is irrelevant for test data.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  std::string Bytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) {
      bytes.push_back(static_cast<char>(Next() & 0xFF));
    }
    return bytes;
  }

 private:
  std::uint64_t state_;
};

// Independent streams for the session as a whole, each satellite and each
// second, so any second can be built without building the ones before it.
enum class Stream : std::uint64_t { kSession = 1, kSatellite = 2, kSecond = 3 };

SplitMix64 StreamFor(std::uint32_t seed, Stream stream, std::uint64_t index) {
  return SplitMix64(Mix(Mix(seed ^ (static_cast<std::uint64_t>(stream) << 32)) ^ index));
}

// The PRNs the session draws on, in the order they rise; PRN 1 and PRN 32
// are among them so both ends of the satellite byte occur.
constexpr std::array<std::uint8_t, 24> kPrnPool = {1, 7,  13, 4,  22, 29, 2, 17, 8,  26, 11, 31,
                                                   5, 20, 14, 27, 9,  24, 3, 32, 16, 10, 19, 28};
constexpr std::int64_t kPoolSize = static_cast<std::int64_t>(kPrnPool.size());

// The satellite count swings over kCountPeriod seconds.
constexpr double kCountPeriod = 240.0;  // s
// About half a sidereal day, the period of a GPS orbit; with a 2,600 km
// swing the range changes by at most 8 * 2.6e6 / 43082, about 480 m/s.
constexpr double kOrbitPeriod = 43082.0;   // s
constexpr double kStrengthPeriod = 600.0;  // s
// Ranges::kSteady: the fastest rate, and the most a range may move from
// its middle over the session.
constexpr double kSteadyRate = 800.0;   // m/s
constexpr double kSteadySwing = 3.0e6;  // m

// A smooth periodic wave between -1 and 1, built from two parabolas so that
// it needs only IEEE +, - and *, whose results are the same on every host
// (library sines are not). `phase` is in turns.
double Wave(double t, double period, double phase) {
  double x = t / period + phase;
  x -= std::floor(x);
  const double u = 2.0 * x - 1.0;
  return 4.0 * u * (1.0 - std::fabs(u));
}

// What a satellite keeps for the whole session.
struct SatelliteTrack {
  double range_amplitude;  // m, around a 23,000 km mean
  double range_phase;      // turns
  double phase_constant;   // whole cycles: the unknown carrier ambiguity
  double strength_phase;   // turns
  double steady_rate;      // of Ranges::kSteady, between -1 and 1 of the fastest
};

SatelliteTrack TrackFor(std::uint32_t seed, std::int64_t pool_slot) {
  SplitMix64 rng = StreamFor(seed, Stream::kSatellite, static_cast<std::uint64_t>(pool_slot));
  SatelliteTrack track;
  track.range_amplitude = rng.Uniform(2.2e6, 2.6e6);
  track.range_phase = rng.Uniform();
  track.phase_constant = static_cast<double>(rng.Below(80000001)) - 40000000.0;
  // Neighbours in the pool sit 7/24 of a turn apart, so the satellites in
  // view at any time spread over the whole strength range.
  track.strength_phase =
      static_cast<double>((pool_slot * 7) % kPoolSize) / static_cast<double>(kPoolSize) +
      rng.Uniform(0.0, 0.03);
  // Drawn last, so that the tracks of the other kinds of range are as
  // they always were.
  track.steady_rate = rng.Uniform(-1.0, 1.0);
  return track;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

void CheckPlan(const SessionPlan& plan) {
  if (plan.seconds < 0 || plan.min_satellites < 0 || plan.min_satellites > plan.max_satellites ||
      plan.max_satellites > static_cast<int>(kPoolSize) || plan.rise_interval < 0) {
    throw std::invalid_argument("SessionPlan out of range");
  }
}

int SatellitesInView(const SessionPlan& plan, double t) {
  const double session_phase = StreamFor(plan.seed, Stream::kSession, 0).Uniform();
  const double swing = 0.5 + 0.5 * Wave(t, kCountPeriod, session_phase);
  int spread = plan.max_satellites - plan.min_satellites;
  int extra = static_cast<int>(swing * static_cast<double>(spread + 1));
  return plan.min_satellites + std::min(extra, spread);
}

// The range of a satellite at time `t` of the session.
double Range(const SessionPlan& plan, const SatelliteTrack& track, double t) {
  if (plan.ranges != Ranges::kSteady) {
    return 23.0e6 + track.range_amplitude * Wave(t, kOrbitPeriod, track.range_phase);
  }
  const double span = std::max(1.0, static_cast<double>(plan.seconds));
  const double fastest = std::min(kSteadyRate, 2.0 * kSteadySwing / span);
  const double middle = static_cast<double>(plan.week_second_start) + 0.5 * span;
  return 23.0e6 + track.steady_rate * fastest * (t - middle);
}

// A short frame of another id with random payload bytes, dropped between
// measurement records. The 0x34 frame is 16 bytes long, so its length byte
// is stuffed.
std::string OtherFrame(SplitMix64& rng) {
  struct Kind {
    std::uint8_t id;
    std::size_t size;
  };
  constexpr std::array<Kind, 2> kShort = {{{0x34, 16}, {0x0E, 12}}};
  const Kind& kind = kShort[rng.Below(kShort.size())];
  return Frame(kind.id, rng.Bytes(kind.size));
}

}  // namespace

MeasurementFields KeptMeasurement(double receive_time, int prn) {
  MeasurementFields m;
  m.phase_word = 1024;  // half a cycle
  m.valid = 1;
  m.whole_cycles = 100000;
  m.pseudorange = 21000000.0;
  m.strength = 4500;
  m.receive_time = receive_time;
  m.satellite = static_cast<std::uint8_t>(prn - 1);
  return m;
}

std::string MeasurementRecord(const MeasurementFields& m) {
  // Offset 0 phase word, 4 validity, 5..9 unused, 10 whole cycles,
  // 14 pseudorange, 22..25 unused, 26 strength, 28 receive time, 36 satellite.
  std::string record;
  record.reserve(kMeasurementRecordSize);
  record += LittleEndian(m.phase_word, 4);
  record += LittleEndian(m.valid, 1);
  record += std::string(5, '\0');
  record += LittleEndian(static_cast<std::uint32_t>(m.whole_cycles), 4);
  record += LittleEndian(std::bit_cast<std::uint64_t>(m.pseudorange), 8);
  record += std::string(4, '\0');
  record += LittleEndian(static_cast<std::uint16_t>(m.strength), 2);
  record += LittleEndian(std::bit_cast<std::uint64_t>(m.receive_time), 8);
  record += LittleEndian(m.satellite, 1);
  return record;
}

std::string Stuff(std::string_view bytes) {
  std::string stuffed;
  stuffed.reserve(bytes.size());
  for (char byte : bytes) {
    stuffed.push_back(byte);
    if (byte == kDle) stuffed.push_back(kDle);
  }
  return stuffed;
}

std::uint8_t Checksum(std::uint8_t id, std::string_view payload) {
  unsigned sum = id + static_cast<unsigned>(payload.size());
  for (char byte : payload) sum += static_cast<std::uint8_t>(byte);
  return static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

std::string Frame(std::uint8_t id, std::string_view payload) {
  return Frame(id, payload, Checksum(id, payload));
}

std::string Frame(std::uint8_t id, std::string_view payload, std::uint8_t checksum) {
  if (payload.size() > kMaxPayload) {
    throw std::length_error("frame payload longer than 255 bytes");
  }
  std::string frame;
  frame.push_back(kDle);
  frame.push_back(static_cast<char>(id));
  frame += Stuff(std::string(1, static_cast<char>(payload.size())));
  frame += Stuff(payload);
  frame += Stuff(std::string(1, static_cast<char>(checksum)));
  frame.push_back(kDle);
  frame.push_back(kEtx);
  return frame;
}

std::string MeasurementFrame(const MeasurementFields& m) {
  return Frame(kMeasurementId, MeasurementRecord(m));
}

std::string SmallCapture() {
  return std::string{kDle, kEtx} + MeasurementFrame(KeptMeasurement(345600.0, 7));
}

std::string FourSatellitesAt(const std::vector<double>& seconds) {
  std::string capture{kDle, kEtx};
  for (const double second : seconds) {
    for (const int prn : {3, 9, 17, 28}) capture += MeasurementFrame(KeptMeasurement(second, prn));
  }
  return capture;
}

std::string OverflowingFirstEpoch() {
  std::string capture{kDle, kEtx};
  for (int prn = 1; prn <= 13; ++prn) capture += MeasurementFrame(KeptMeasurement(345600.0, prn));
  return capture;
}

// The bench capture's seed: the number of seconds in a week.
constexpr std::uint32_t kBenchSeed = 604800;

SessionPlan BenchPlan(std::int32_t seconds) { return {0, seconds, kBenchSeed, 12, 12}; }

SessionPlan SteadyPlan(std::int32_t seconds) {
  return {0, seconds, kBenchSeed, 12, 12, Ranges::kSteady, 0};
}

SessionPlan SmoothPlan(std::int32_t seconds) {
  return {0, seconds, kBenchSeed, 12, 12, Ranges::kSmooth};
}

SessionPlan ChangingPlan(std::int32_t seconds) {
  return {0, seconds, kBenchSeed, 4, 12, Ranges::kNoisy, 1};
}

std::string SessionSecond(const SessionPlan& plan, std::int64_t index) {
  CheckPlan(plan);
  const std::int64_t elapsed = plan.week_second_start + index;
  const double t = static_cast<double>(elapsed);
  const std::int64_t second = FloorMod(elapsed, kSecondsPerWeek);
  SplitMix64 rng = StreamFor(plan.seed, Stream::kSecond, static_cast<std::uint64_t>(elapsed));

  // The receiver samples a fraction of a millisecond off the whole second,
  // usually late, sometimes early; every satellite of the second shares it.
  double offset = rng.Uniform(0.0001, 0.0009);
  if (rng.Below(8) == 0) offset = -offset;
  double receive_time = static_cast<double>(second) + offset;
  if (receive_time < 0.0) receive_time += static_cast<double>(kSecondsPerWeek);
  // The same dt that referring to the whole second computes; the difference
  // of two nearby doubles is exact.
  const double clock_offset = receive_time - std::round(receive_time);

  // Each second opens with a position-like 0x33 frame and closes with a
  // satellite-data-like 0x72 frame; random payloads carry 0x10 bytes at their
  // natural rate, so stuffing happens.
  std::string bytes = Frame(0x33, rng.Bytes(64));
  const std::int64_t first_slot =
      plan.rise_interval == 0 ? 0 : FloorDiv(elapsed, plan.rise_interval);
  const bool noisy = plan.ranges == Ranges::kNoisy;
  const int in_view = SatellitesInView(plan, t);
  for (int i = 0; i < in_view; ++i) {
    const std::int64_t slot = FloorMod(first_slot + i, kPoolSize);
    const SatelliteTrack track = TrackFor(plan.seed, slot);
    const double range = Range(plan, track, t);
    // The receiver clock error dt lengthens the pseudorange by c*dt and adds
    // f1*dt cycles, which is what referring to the whole second removes.
    // The phase grows with the range, as RINEX counts it, a whole number of
    // cycles away from it, with millimetres of noise to the range's metres.
    // The noise is drawn whether it is added or not, so that the rest of
    // the second is the same.
    const double range_noise = rng.Uniform(-3.0, 3.0);
    const double phase_noise = rng.Uniform(-0.02, 0.02);
    const double pseudorange = range + clock_offset * kSpeedOfLight + (noisy ? range_noise : 0.0);
    const double phase = range / kL1Wavelength + track.phase_constant +
                         clock_offset * kL1Frequency + (noisy ? phase_noise : 0.0);
    const double whole = std::floor(phase);
    const double strength = 6000.0 + 4200.0 * Wave(t, kStrengthPeriod, track.strength_phase) +
                            rng.Uniform(-150.0, 150.0);

    MeasurementFields m;
    m.whole_cycles = static_cast<std::int32_t>(whole);
    m.phase_word = std::min(static_cast<std::uint32_t>((phase - whole) * 2048.0), 2047u);
    // A satellite now and then is not yet locked.
    const bool unlocked = rng.Below(128) == 0;
    m.valid = unlocked && plan.ranges != Ranges::kSteady ? 0 : 1;
    m.pseudorange = pseudorange;
    m.strength = static_cast<std::int16_t>(std::clamp(strength, 2000.0, 10000.0));
    m.receive_time = receive_time;
    m.satellite = static_cast<std::uint8_t>(kPrnPool[slot] - 1);
    bytes += MeasurementFrame(m);
    if (rng.Below(6) == 0) bytes += OtherFrame(rng);
  }
  bytes += Frame(0x72, rng.Bytes(84));
  return bytes;
}

std::string Session(const SessionPlan& plan) {
  CheckPlan(plan);
  std::string capture = {kDle, kEtx};
  for (std::int32_t i = 0; i < plan.seconds; ++i) {
    capture += SessionSecond(plan, i);
  }
  return capture;
}

}  // namespace kelvra::testing
