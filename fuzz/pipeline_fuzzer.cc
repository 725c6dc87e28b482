// libFuzzer target: one whole conversion run in memory for every input.
// The first four bytes choose the run (GPS week, decimation interval, how
// many bytes the output file takes before the disk is full); the rest is
// the capture. Whatever the bytes, the run must end in one of the program's
// outcomes, with a well-formed observation file and the console texts that
// outcome prints; anything else aborts with a description on stderr.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/memory_run.h"
#include "tests/support/rinex_invariants.h"

namespace kelvra {
namespace {

using testing::CheckRinexInvariants;
using testing::MemoryRunOptions;
using testing::RinexEnding;
using testing::RunInMemory;
using testing::RunOutput;

constexpr int kStatusSuccess = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusOverflow = 23843;

constexpr std::string_view kOverflowOut = " rinex buffer overflow\n";
constexpr std::string_view kOverflowErr = "23843\n";
constexpr std::string_view kFullDiskErr =
    "kelvra: cannot write g12xl.rnx: No space left on device\n";

// Chooser bytes at the front of every input:
//   byte 0, 1  GPS week: below F0 xx an ordinary week 1 + (b0 b1) as a
//              big-endian number (04 84 is week 1157); F0..FE spread
//              over the 32-bit range; FF counts down from 2147483647.
//   byte 2     decimation interval: below C0 the usual 5 s, else one of
//              kIntervals.
//   byte 3     output limit: below C0 none, else a full disk somewhere in
//              the header, in the epochs, or around the 64 KiB writes.
constexpr std::size_t kChooserSize = 4;
constexpr std::uint8_t kBigWeeks = 0xF0;
constexpr std::uint8_t kTopWeeks = 0xFF;
constexpr std::int32_t kMaxWeek = 2147483647;
constexpr std::uint8_t kOtherSettings = 0xC0;

constexpr std::array<std::int32_t, 32> kIntervals = {
    1,     2,     3,     4,     6,     7,      10,     13,     15,     20,   30,
    59,    60,    61,    120,   300,   600,    900,    1800,   3599,   3600, 7200,
    10800, 21600, 43200, 86399, 86400, 172800, 302400, 604799, 604800, 5};

constexpr std::array<std::size_t, 4> kWriteBoundaryLimits = {65535, 65536, 65537, 131072};

struct Choice {
  std::int32_t week;
  std::int32_t interval;
  std::optional<std::size_t> output_limit;
};

Choice Choose(const std::array<std::uint8_t, kChooserSize>& b) {
  Choice c;
  if (b[0] < kBigWeeks) {
    c.week = 1 + (std::int32_t{b[0]} << 8 | b[1]);
  } else if (b[0] < kTopWeeks) {
    // At most 15 * 2^27 + 255 * 2^19 = 2146959360, inside int32.
    c.week = (std::int32_t{b[0]} - kBigWeeks + 1) * (std::int32_t{1} << 27) +
             std::int32_t{b[1]} * (std::int32_t{1} << 19);
  } else {
    c.week = kMaxWeek - b[1];
  }
  c.interval = b[2] < kOtherSettings ? 5 : kIntervals[(b[2] - kOtherSettings) % kIntervals.size()];
  if (b[3] >= kOtherSettings) {
    const std::size_t k = b[3] - kOtherSettings;  // 0..63
    if (k < 32) {
      c.output_limit = k * 40;  // through every line of the header (1233 bytes)
    } else if (k < 60) {
      c.output_limit = 1100 + (k - 32) * 2300;
    } else {
      c.output_limit = kWriteBoundaryLimits[k - 60];
    }
  }
  return c;
}

constexpr std::string_view kHex = "0123456789ABCDEF";

std::string Escaped(std::string_view text) {
  std::string s;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      s += "\\n";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += ch;
    } else {
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 0xF];
    }
  }
  return s;
}

[[noreturn]] void Fail(const Choice& c, const char* which, const RunOutput& run,
                       const std::string& what) {
  std::string text = "pipeline_fuzzer: " + what + "\n";
  text += "  week " + std::to_string(c.week) + ", interval " + std::to_string(c.interval) +
          ", output limit " +
          (c.output_limit ? std::to_string(*c.output_limit) : std::string("none")) + "\n";
  text += std::string("  ") + which + " run: status " + std::to_string(run.status) + ", " +
          std::to_string(run.rinex.size()) + " file bytes\n";
  text += "  stdout: \"" + Escaped(run.out.substr(0, 400)) + "\"\n";
  text += "  stderr: \"" + Escaped(run.err.substr(0, 400)) + "\"\n";
  std::fputs(text.c_str(), stderr);
  std::abort();
}

std::string Joined(const std::vector<std::string>& violations) {
  std::string text;
  for (const std::string& v : violations) text += "\n    " + v;
  return text;
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Lines of the file that are observation lines: the only ones of 32 columns.
std::size_t ObservationLines(std::string_view rinex) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = rinex.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    if (end - start == 32) ++count;
  }
  return count;
}

// The summary of a normal end: one line "id= XX  count=NNNNNNNN" (A "id=",
// Z3.2, A "  count=", I8) per id met, ids ascending. Returns what is wrong,
// or nothing.
std::string SummaryProblem(std::string_view out, std::size_t capture_size,
                           std::size_t observation_lines) {
  constexpr std::size_t kLineColumns = 22;
  int previous_id = -1;
  std::uint64_t frames = 0;
  std::uint64_t measurement_frames = 0;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    if (end == std::string_view::npos) return "summary does not end with a line end";
    const std::string_view line = out.substr(0, end);
    out.remove_prefix(end + 1);
    if (line.size() != kLineColumns || line.substr(0, 4) != "id= " || !IsUpperHex(line[4]) ||
        !IsUpperHex(line[5]) || line.substr(6, 8) != "  count=") {
      return "summary line \"" + std::string(line) + "\" is not \"id= XX  count=NNNNNNNN\"";
    }
    const int id = std::stoi(std::string(line.substr(4, 2)), nullptr, 16);
    if (id <= previous_id) return "summary ids out of order at \"" + std::string(line) + "\"";
    previous_id = id;
    const std::string_view count = line.substr(14);
    const std::size_t first_digit = count.find_first_not_of(' ');
    if (first_digit == std::string_view::npos ||
        count.substr(first_digit).find_first_not_of("0123456789") != std::string_view::npos ||
        count[first_digit] == '0') {
      return "summary count \"" + std::string(count) + "\" is not a positive I8";
    }
    const std::uint64_t n = std::stoull(std::string(count.substr(first_digit)));
    frames += n;
    if (id == 0x38) measurement_frames = n;
  }
  // A frame start takes its five-byte window, and the next one at least
  // four more bytes (a DLE ETX inside the frame, then three new bytes).
  if (frames * 4 > capture_size) {
    return std::to_string(frames) + " frame starts counted in " + std::to_string(capture_size) +
           " capture bytes";
  }
  // Every observation line comes from a 0x38 frame of its own.
  if (observation_lines > measurement_frames) {
    return std::to_string(observation_lines) + " observation lines from " +
           std::to_string(measurement_frames) + " frames of id 38";
  }
  return {};
}

// A run with no output limit: it ends normally or at the overflow stop.
void CheckWholeRun(const Choice& c, const RunOutput& run, std::size_t capture_size) {
  if (!run.output_written) Fail(c, "unlimited", run, "the header was never written");
  const std::vector<std::string> violations = CheckRinexInvariants(run.rinex);
  if (!violations.empty()) {
    Fail(c, "unlimited", run, "the observation file is malformed:" + Joined(violations));
  }
  const std::size_t observation_lines = ObservationLines(run.rinex);
  switch (run.status) {
    case kStatusSuccess: {
      if (!run.err.empty()) Fail(c, "unlimited", run, "a normal end wrote to stderr");
      const std::string problem = SummaryProblem(run.out, capture_size, observation_lines);
      if (!problem.empty()) Fail(c, "unlimited", run, problem);
      // Once a measurement has completed the header, the last epoch is
      // written at the end of the capture.
      const bool header_complete = run.rinex.find("END OF HEADER\r\n") != std::string::npos;
      if (header_complete != (observation_lines > 0)) {
        Fail(c, "unlimited", run, "END OF HEADER without a last epoch, or epochs without it");
      }
      return;
    }
    case kStatusOverflow:
      if (run.out != kOverflowOut) Fail(c, "unlimited", run, "overflow stop with other stdout");
      if (run.err != kOverflowErr) Fail(c, "unlimited", run, "overflow stop with other stderr");
      return;
    default:
      Fail(c, "unlimited", run, "unexpected exit status");
  }
}

// The same run onto a disk that fills after `limit` bytes: the file holds
// exactly the first bytes of the whole run's file, and the run says that it
// could not write the rest.
void CheckCutRun(const Choice& c, const RunOutput& cut, const RunOutput& whole, std::size_t limit) {
  if (whole.rinex.size() <= limit) {
    if (cut.status != whole.status || cut.rinex != whole.rinex || cut.out != whole.out ||
        cut.err != whole.err) {
      Fail(c, "limited", cut, "a disk with room for the whole file changed the run");
    }
    return;
  }
  if (cut.rinex != std::string_view(whole.rinex).substr(0, limit)) {
    Fail(c, "limited", cut, "the file on a full disk is not the start of the whole file");
  }
  const std::vector<std::string> violations =
      CheckRinexInvariants(cut.rinex, RinexEnding::kCutShort);
  if (!violations.empty()) {
    Fail(c, "limited", cut, "the cut observation file is malformed:" + Joined(violations));
  }
  if (cut.status == kStatusFailure) {
    if (!cut.out.empty() || cut.err != kFullDiskErr) {
      Fail(c, "limited", cut, "a full disk with other console texts");
    }
    return;
  }
  // The overflow may come before the write that finds the disk full.
  if (cut.status == kStatusOverflow && whole.status == kStatusOverflow) {
    if (cut.out != kOverflowOut ||
        cut.err != std::string(kOverflowErr) + std::string(kFullDiskErr)) {
      Fail(c, "limited", cut, "an overflow stop on a full disk with other console texts");
    }
    return;
  }
  Fail(c, "limited", cut, "a full disk did not fail the run");
}

}  // namespace
}  // namespace kelvra

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvra;
  // Inputs shorter than the chooser run the usual settings on no capture.
  std::array<std::uint8_t, kChooserSize> chooser{};
  const std::size_t chooser_size = size < kChooserSize ? size : kChooserSize;
  for (std::size_t i = 0; i < chooser_size; ++i) chooser[i] = data[i];
  const std::string_view capture(reinterpret_cast<const char*>(data) + chooser_size,
                                 size - chooser_size);
  const Choice c = Choose(chooser);

  MemoryRunOptions options;
  options.settings.week = c.week;
  options.settings.header.interval = c.interval;
  const RunOutput whole = RunInMemory(capture, options);
  CheckWholeRun(c, whole, capture.size());

  if (c.output_limit) {
    options.output_limit = *c.output_limit;
    CheckCutRun(c, RunInMemory(capture, options), whole, *c.output_limit);
  }
  return 0;
}
