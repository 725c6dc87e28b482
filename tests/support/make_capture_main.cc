// make_capture: writes synthetic GARMIN 12XL captures for the bundled
// sample, the benchmark and the fuzz seed corpus.
//
//   make_capture sample OUT              about five minutes of a session
//   make_capture bench OUT MEGABYTES     a capture of at least MEGABYTES MiB
//   make_capture span OUT SECONDS        the same session, SECONDS long from
//                                        second 0 of the week
//   make_capture steady OUT SECONDS      12 satellites throughout, a constant
//                                        range rate each, no noise
//   make_capture smooth OUT SECONDS      the bench session without noise
//   make_capture changing OUT SECONDS    4 to 12 satellites, the set changing
//                                        every second
//   make_capture seeds DIR               small captures and edge patterns
//   make_capture epochs OUT SECOND...    four satellites at each second of week
//   make_capture clipped OUT             a phase of -2^31 whole cycles
//   make_capture from-rinex, orbit       captures of the GPS models
//                                        (tests/support/make_capture_gnss.h)

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/capture_writer.h"
#include "tests/support/make_capture_gnss.h"

namespace {

using kelvra::testing::BenchPlan;
using kelvra::testing::ChangingPlan;
using kelvra::testing::FourSatellitesAt;
using kelvra::testing::Frame;
using kelvra::testing::KeptMeasurement;
using kelvra::testing::kSamplePlan;
using kelvra::testing::MeasurementFields;
using kelvra::testing::MeasurementFrame;
using kelvra::testing::MeasurementRecord;
using kelvra::testing::Session;
using kelvra::testing::SessionPlan;
using kelvra::testing::SessionSecond;
using kelvra::testing::SmoothPlan;
using kelvra::testing::SteadyPlan;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::size_t kMebibyte = 1024 * 1024;
constexpr long kMaxBenchMegabytes = 1000000;

constexpr const char kUsage[] =
    "usage: make_capture sample OUT\n"
    "       make_capture bench OUT MEGABYTES\n"
    "       make_capture span OUT SECONDS\n"
    "       make_capture steady|smooth|changing OUT SECONDS\n"
    "       make_capture seeds DIR\n"
    "       make_capture epochs OUT SECOND...\n"
    "       make_capture clipped OUT\n";

// A file written in binary; every failure, including at close, is reported
// once on stderr and makes the result false.
class OutputFile {
 public:
  explicit OutputFile(std::string path)
      : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb")) {
    if (file_ == nullptr) Fail();
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool Write(std::string_view bytes) {
    if (file_ == nullptr) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      Fail();
      return false;
    }
    return true;
  }

  bool Close() {
    if (file_ == nullptr) return false;
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) {
      Fail();
      return false;
    }
    return true;
  }

 private:
  void Fail() {
    std::fprintf(stderr, "make_capture: cannot write %s: %s\n", path_.c_str(),
                 std::strerror(errno));
  }

  std::string path_;
  std::FILE* file_;
};

bool WriteFile(const std::string& path, std::string_view bytes) {
  OutputFile out(path);
  return out.Write(bytes) && out.Close();
}

int WriteSample(const std::string& path) {
  return WriteFile(path, Session(kSamplePlan)) ? kExitSuccess : kExitFailure;
}

// Writes whole seconds of `plan`, a chunk at a time, until `target` bytes
// or `seconds` seconds, whichever comes first.
int WriteSession(const std::string& path, const SessionPlan& plan, std::size_t target,
                 std::int64_t seconds) {
  OutputFile out(path);
  const std::string_view start = "\x10\x03";
  if (!out.Write(start)) return kExitFailure;
  std::size_t written = start.size();
  std::string chunk;
  for (std::int64_t second = 0; written + chunk.size() < target && second < seconds; ++second) {
    chunk += SessionSecond(plan, second);
    if (chunk.size() >= kMebibyte) {
      if (!out.Write(chunk)) return kExitFailure;
      written += chunk.size();
      chunk.clear();
    }
  }
  return out.Write(chunk) && out.Close() ? kExitSuccess : kExitFailure;
}

// A frame of each satellite from `first_prn` to `last_prn` at `second` of
// the week.
std::string Satellites(double second, int first_prn, int last_prn) {
  std::string frames;
  for (int prn = first_prn; prn <= last_prn; ++prn) {
    frames += MeasurementFrame(KeptMeasurement(second, prn));
  }
  return frames;
}

// Small captures for the fuzzer to start from: short sessions, the
// patterns at which frame synchronisation takes its other branches, and
// records in the orders that the time window must filter as the whole run.
std::vector<std::pair<std::string, std::string>> Seeds() {
  const std::string start = "\x10\x03";
  const MeasurementFields prn7 = KeptMeasurement(345600.0009765625, 7);
  const std::string first = MeasurementFrame(prn7);
  const std::string second = MeasurementFrame(KeptMeasurement(345600.0009765625, 12));
  std::string stuffed_payload(16, '\x55');
  stuffed_payload[3] = '\x10';
  return {
      {"session_sample.bin", Session({345600 - 3, 4, 1, 8, 12})},
      {"session_week_end.bin", Session({604800 - 2, 4, 2, 12, 12})},
      // The capture ends inside a payload on a byte that is not a DLE.
      {"truncated_frame.bin", start + first + second.substr(0, 20)},
      // The capture ends right after a DLE inside a payload.
      {"ends_after_dle.bin", start + first + std::string("\x10\x38\x25\x01\x02\x10", 6)},
      // An unstuffed DLE ETX cuts a frame short; the next frame follows at
      // once.
      {"etx_in_payload.bin",
       start + std::string("\x10\x38\x25\x01\x02\x03\x04\x05\x10\x03", 10) + first},
      {"stuffed_length.bin", start + Frame(0x34, stuffed_payload) + first},
      // Junk after a frame: the frame right after it is lost, the next found.
      {"junk_between_frames.bin",
       start + first + std::string("\x00\x10\xff\x03\x10\x10", 6) + second + first},
      // Short 0x38 frames are decoded over what earlier frames left behind.
      {"short_measurement.bin",
       start + first + Frame(0x38, std::string(8, '\x01')) + Frame(0x38, "")},
      // A checksum of 0x10 is stuffed like any other byte.
      {"checksum_dle.bin", start + Frame(0x38, MeasurementRecord(prn7), 0x10) + second},
      // For the time windows of the chooser (fuzz/pipeline_checks.h), which
      // must hold the whole run's epochs in them. The time of week wraps
      // after Saturday 22:13:25, and 601000 is then the next Saturday: a
      // window to 23:13 of the first must not date it a week early.
      {"week_carry.bin", FourSatellitesAt({598400, 598405, 1000, 1005, 601000, 601005})},
      // Records that go back in time, which the whole run drops: a window
      // that ends before the first epoch holds none of them.
      {"back_in_time.bin", FourSatellitesAt({4000, 4005, 4010, 500, 505, 510})},
      // A jump ahead, held and discarded, between records of one epoch that
      // the whole run drops as out of time order: fourteen satellites in
      // all at 1000 s, which a window must not collect into one epoch.
      {"held_jump.bin", start + Satellites(1000, 1, 6) + Satellites(9000, 1, 1) +
                            Satellites(1000, 7, 13) + Satellites(1005, 1, 3)},
  };
}

int WriteSeeds(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "make_capture: cannot create %s: %s\n", dir.c_str(),
                 error.message().c_str());
    return kExitFailure;
  }
  for (const auto& [name, bytes] : Seeds()) {
    if (!WriteFile((std::filesystem::path(dir) / name).string(), bytes)) {
      return kExitFailure;
    }
  }
  return kExitSuccess;
}

// A whole number 1..kMaxBenchMegabytes, or 0 when `text` is not one.
long ParseMegabytes(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kMaxBenchMegabytes) {
    return 0;
  }
  return value;
}

// Four satellites at each of `seconds`: for readers that must follow a
// capture across the end of a week.
int WriteEpochs(const std::string& path, const std::vector<double>& seconds) {
  return WriteFile(path, FourSatellitesAt(seconds)) ? kExitSuccess : kExitFailure;
}

// Two epochs in which PRN 5 has -2^31 whole cycles of phase, which F14.3
// can show only clipped by whole 1e9 cycles.
int WriteClipped(const std::string& path) {
  std::string capture = "\x10\x03";
  for (const double second : {345600.0, 345605.0}) {
    MeasurementFields m = KeptMeasurement(second, 5);
    m.whole_cycles = INT32_MIN;
    capture += MeasurementFrame(m) + MeasurementFrame(KeptMeasurement(second, 11));
  }
  return WriteFile(path, capture) ? kExitSuccess : kExitFailure;
}

// Seconds of week, each a number.
std::optional<std::vector<double>> ParseSeconds(const std::vector<std::string>& args) {
  std::vector<double> seconds;
  for (const std::string& arg : args) {
    double value = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
    if (error != std::errc() || end != arg.data() + arg.size()) return std::nullopt;
    seconds.push_back(value);
  }
  return seconds;
}

// The sessions written for a number of seconds, by mode.
struct SessionMode {
  std::string_view name;
  SessionPlan (*plan)(std::int32_t seconds);
};
constexpr std::array<SessionMode, 4> kSessionModes = {{{"span", BenchPlan},
                                                       {"steady", SteadyPlan},
                                                       {"smooth", SmoothPlan},
                                                       {"changing", ChangingPlan}}};

int Usage() {
  std::fputs(kUsage, stderr);
  std::fputs(kelvra::testing::kGnssCaptureUsage, stderr);
  return kExitUsage;
}

int RealMain(const std::vector<std::string>& args) {
  if (const std::optional<int> status = kelvra::testing::RunGnssCapture(args)) return *status;
  if (args.size() == 2 && args[0] == "sample") return WriteSample(args[1]);
  if (args.size() == 2 && args[0] == "seeds") return WriteSeeds(args[1]);
  if (args.size() == 2 && args[0] == "clipped") return WriteClipped(args[1]);
  if (args.size() >= 3 && args[0] == "epochs") {
    const auto seconds = ParseSeconds({args.begin() + 2, args.end()});
    if (!seconds) return Usage();
    return WriteEpochs(args[1], *seconds);
  }
  if (args.size() == 3 && args[0] == "bench") {
    const long megabytes = ParseMegabytes(args[2]);
    if (megabytes == 0) {
      std::fprintf(stderr, "make_capture: MEGABYTES must be a whole number from 1 to %ld\n",
                   kMaxBenchMegabytes);
      return Usage();
    }
    return WriteSession(args[1], BenchPlan(0), static_cast<std::size_t>(megabytes) * kMebibyte,
                        INT64_MAX);
  }
  const auto mode = std::find_if(kSessionModes.begin(), kSessionModes.end(),
                                 [&](const SessionMode& m) { return m.name == args[0]; });
  if (args.size() == 3 && mode != kSessionModes.end()) {
    const auto seconds = ParseSeconds({args.begin() + 2, args.end()});
    if (!seconds || seconds->size() != 1 || !(seconds->front() >= 1 && seconds->front() <= 1e8)) {
      return Usage();
    }
    const auto span = static_cast<std::int32_t>(seconds->front());
    return WriteSession(args[1], mode->plan(span), SIZE_MAX, span);
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  return RealMain(std::vector<std::string>(argv + 1, argv + argc));
}
