/*
 * Turns the first bytes of a fuzz input into settings, converts the rest in memory and aborts when
 * the outcome breaks a rule of the program. RunPlain does the splitting, running and first check;
 * its output then serves as the reference to which runs with a limit, a window, marks, compact
 * text or split files are compared. These comparisons lean on the reference having passed
 * CheckWholeRun, so that check comes first. A broken rule ends in Fail, which prints the settings
 * and the run and does not return. The functions share no changing state, only the constants for
 * statuses, texts and chooser ranges.
 */
#include "fuzz/pipeline_checks.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "output/sparse_deflate.h"
#include "tests/support/crinex_decoder.h"
#include "tests/support/epoch_filter.h"
#include "tests/support/inflate.h"
#include "tests/support/rinex_invariants.h"

namespace kelvra::fuzzing {
namespace {

using testing::CheckRinexInvariants;
using testing::ObservationLines;

constexpr int kStatusSuccess = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusOverflow = 23843;

// The overflow stop must give these console texts byte for byte, the first on stdout and the
// second on stderr. CheckCutRun expects kFullDiskErr directly after kOverflowErr when the disk is
// full as well.
constexpr std::string_view kOverflowOut = " rinex buffer overflow\n";
constexpr std::string_view kOverflowErr = "23843\n";
constexpr std::string_view kFullDiskErr =
    "kelvra: cannot write g12xl.rnx: No space left on device\n";
constexpr std::string_view kNothingErr = "kelvra: no observations to write from garbin.bin\n";

// A first byte from here up picks a refused week. The next three constants are the other bounds:
// the last datable week, and the byte values from which the later chooser bytes leave the usual
// settings.
constexpr std::uint8_t kBadWeeks = 0xF0;
constexpr std::int32_t kDatableWeeks = 5216;
constexpr std::uint8_t kOtherSettings = 0xC0;
constexpr std::uint8_t kWindows = 0x80;

// Choose indexes this table modulo its size, so entries may be added or moved, but doing so
// changes what existing inputs mean.
constexpr std::array<std::int32_t, 32> kIntervals = {
    1,     2,     3,     4,     6,     7,      10,     13,     15,     20,   30,
    59,    60,    61,    120,   300,   600,    900,    1800,   3599,   3600, 7200,
    10800, 21600, 43200, 86399, 86400, 172800, 302400, 604799, 604800, 5};

// The file goes on in writes of 4 KiB, so that a small input crosses
// several.
constexpr std::size_t kFlushSize = 4096;
// One byte short of the first write's end, exactly at it, one byte past it, and at the end of the
// second write: 4095, 4096, 4097 and 8192 bytes.
constexpr std::array<std::size_t, 4> kWriteBoundaryLimits = {kFlushSize - 1, kFlushSize,
                                                             kFlushSize + 1, 2 * kFlushSize};

// Maps every byte combination to some choice, so no input is rejected here. The optional fields
// stay empty unless their byte reaches its range.
Choice Choose(const std::array<std::uint8_t, kChooserSize>& b) {
  Choice c;
  if (b[0] < kBadWeeks) {
    // The modulo gives 0 to 5215 and the added 1 makes that a week from 1 to 5216. Bytes 14 5F
    // give 5215 and so week 5216; 14 60 wraps round to week 1.
    c.week = 1 + (std::int32_t{b[0]} << 8 | b[1]) % kDatableWeeks;
  } else {
    // Both neighbours of the datable range, a negative week and the largest 32-bit value. These
    // must stay outside what IsDatable accepts, or CheckWholeRun would no longer expect a refusal.
    constexpr std::array<std::int32_t, 4> kRefused = {0, -1, kDatableWeeks + 1, 2147483647};
    c.week = kRefused[b[1] % kRefused.size()];
  }
  // C7 picks entry 7, which is 13 s. The 64 byte values cover the 32 entries twice, so E7 picks 13
  // s as well.
  c.interval = b[2] < kOtherSettings ? 5 : kIntervals[(b[2] - kOtherSettings) % kIntervals.size()];
  if (b[3] >= kOtherSettings) {
    const std::size_t k = b[3] - kOtherSettings;  // 0..63
    if (k < 32) {
      // Limits 0, 40, 80 up to 1240 bytes; with k = 0 the disk takes nothing at all.
      c.output_limit = k * 40;  // through every line of the header (1233 bytes)
    } else if (k < 60) {
      // From 1100 bytes for k = 32 to 63200 for k = 59, in steps of 2300.
      c.output_limit = 1100 + (k - 32) * 2300;
    } else {
      // k is 60 to 63 here, which matches the four entries exactly; a longer table would need a
      // wider range of k.
      c.output_limit = kWriteBoundaryLimits[k - 60];
    }
  }
  if (b[4] >= kOtherSettings) {
    // At most 63, so the signal comes before the end of a capture that is not empty. One byte
    // decides both, so an input has a signal or a window but not both.
    c.signal_64ths = b[4] - kOtherSettings;
  } else if (b[4] >= kWindows) {
    // Starts through the week and a little beyond; an hour to five, or open.
    const std::int64_t k = b[4] - kWindows;  // 0..63
    // The week has 604800 seconds: k = 60 starts at 598380, still inside, while 61 to 63 start
    // after its end. For k = 2 the start is 19946 and the length 3 hours, so the end is 30746; k =
    // 3 has no end.
    c.window_start = k * 9973;
    if (k % 2 == 0) c.window_end = *c.window_start + 3600 * (1 + k % 5);
  }
  return c;
}

constexpr std::string_view kHex = "0123456789ABCDEF";

// Makes console text printable on one line. The backslash itself is written as \x5C, so an escape
// in the message cannot be confused with the same characters in the run's output.
std::string Escaped(std::string_view text) {
  std::string s;
  for (const char ch : text) {
    // Where char is signed, a byte from 80 up would be negative and the shift below would index
    // before the start of kHex.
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

// The abort is what the fuzzer records as a crash. Callers rely on its not returning:
// CheckCompactRun, for one, dereferences the decoded text right after a Fail for its absence.
[[noreturn]] void Fail(const Choice& c, const char* which, const RunOutput& run,
                       const std::string& what) {
  std::string text = "pipeline check: " + what + "\n";
  text += "  week " + std::to_string(c.week) + ", interval " + std::to_string(c.interval) +
          ", output limit " +
          (c.output_limit ? std::to_string(*c.output_limit) : std::string("none")) + ", window " +
          (c.window_start ? std::to_string(*c.window_start) : std::string("none")) + " to " +
          (c.window_end ? std::to_string(*c.window_end) : std::string("none")) + "\n";
  text += std::string("  ") + which + " run: status " + std::to_string(run.status) + ", " +
          std::to_string(run.rinex.size()) + " file bytes\n";
  // Cut to 400 bytes before escaping, so that a long output does not bury the message; the printed
  // form can be up to four times as long.
  text += "  stdout: \"" + Escaped(run.out.substr(0, 400)) + "\"\n";
  text += "  stderr: \"" + Escaped(run.err.substr(0, 400)) + "\"\n";
  std::fputs(text.c_str(), stderr);
  std::abort();
}

// Each violation starts with its own line end, so the list can directly follow a message that ends
// in a colon.
std::string Joined(const std::vector<std::string>& violations) {
  std::string text;
  for (const std::string& v : violations) text += "\n    " + v;
  return text;
}

// Lower case is refused on purpose: the summary prints its ids in capitals, so "3a" counts as a
// malformed line.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The summary of a normal end: one line "id= XX  count=NNNNNNNN" (A "id=",
// Z3.2, A "  count=", I8) per id met, ids ascending. Returns what is wrong,
// or nothing.
std::string SummaryProblem(std::string_view out, std::size_t capture_size,
                           std::size_t observation_lines) {
  // 4 columns for "id= ", 2 for the id, 8 for "  count=" and 8 for the number.
  constexpr std::size_t kLineColumns = 22;
  // Below every id, so that a first line with id 00 passes the order test.
  int previous_id = -1;
  std::uint64_t frames = 0;
  std::uint64_t measurement_frames = 0;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    if (end == std::string_view::npos) return "summary does not end with a line end";
    const std::string_view line = out.substr(0, end);
    out.remove_prefix(end + 1);
    // The length is tested first; the indexing and substr calls after it need all 22 columns.
    if (line.size() != kLineColumns || line.substr(0, 4) != "id= " || !IsUpperHex(line[4]) ||
        !IsUpperHex(line[5]) || line.substr(6, 8) != "  count=") {
      return "summary line \"" + std::string(line) + "\" is not \"id= XX  count=NNNNNNNN\"";
    }
    const int id = std::stoi(std::string(line.substr(4, 2)), nullptr, 16);
    // Equal ids fail too, so an id may have one line only.
    if (id <= previous_id) return "summary ids out of order at \"" + std::string(line) + "\"";
    previous_id = id;
    const std::string_view count = line.substr(14);
    const std::size_t first_digit = count.find_first_not_of(' ');
    // Refuses a blank field, anything but digits after the leading blanks, and a leading zero. The
    // last also refuses a count of 0, since an id is listed only when it was met.
    if (first_digit == std::string_view::npos ||
        count.substr(first_digit).find_first_not_of("0123456789") != std::string_view::npos ||
        count[first_digit] == '0') {
      return "summary count \"" + std::string(count) + "\" is not a positive I8";
    }
    // Eight columns hold at most 99999999, so stoull can neither throw nor overflow.
    const std::uint64_t n = std::stoull(std::string(count.substr(first_digit)));
    frames += n;
    // Stays 0 when the summary has no line for id 38; then a single observation line is already
    // too many.
    if (id == 0x38) measurement_frames = n;
  }
  // A frame start takes its five-byte window, and the next one at least
  // four more bytes (a DLE ETX inside the frame, then three new bytes).
  if (frames * 4 > capture_size) {
    // Reached, for example, with 3 frame starts in 11 bytes, since 12 > 11; in 12 bytes they pass.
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

// The one line a normal end may write to the error stream.
bool IsDropLine(std::string_view err) {
  constexpr std::string_view kStart = "kelvra: ";
  constexpr std::string_view kOne = " measurement out of time order dropped\n";
  constexpr std::string_view kMany = " measurements out of time order dropped\n";
  if (!err.starts_with(kStart)) return false;
  err.remove_prefix(kStart.size());
  // npos means that nothing follows the digits, or that the line ends after the prefix. Testing it
  // before err[0] keeps that access off an empty view.
  const std::size_t digits = err.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos || err[0] == '0') return false;
  const std::string_view rest = err.substr(digits);
  // Only the count 1 takes the singular: "1 measurement" and "10 measurements" pass, "1
  // measurements" does not.
  return digits == 1 && err[0] == '1' ? rest == kOne : rest == kMany;
}

// The chooser and the capture of an input.
std::pair<Choice, std::string_view> Split(const std::uint8_t* data, std::size_t size) {
  // Zeroed, so bytes a short input lacks read as 0: an empty input gives week 1, 5 s, no limit and
  // no window.
  std::array<std::uint8_t, kChooserSize> chooser{};
  const std::size_t chooser_size = size < kChooserSize ? size : kChooserSize;
  for (std::size_t i = 0; i < chooser_size; ++i) chooser[i] = data[i];
  // The capture is a view into `data`, not a copy, and is empty when the input is no longer than
  // the chooser.
  return {Choose(chooser), std::string_view(reinterpret_cast<const char*>(data) + chooser_size,
                                            size - chooser_size)};
}

// Sets the week, interval, write size and window only. The output limit and the signal are not
// applied, which leaves RunPlain's run unlimited and uncut.
MemoryRunOptions Options(const Choice& c) {
  MemoryRunOptions options;
  options.settings.week = c.week;
  options.settings.header.interval = c.interval;
  options.settings.flush_size = kFlushSize;
  // Widened before multiplying: week 5216 starts at second 3154636800, more than 32 signed bits
  // hold.
  const std::int64_t week_start = std::int64_t{c.week} * 604800;
  if (c.window_start) options.settings.start = week_start + *c.window_start;
  if (c.window_end) options.settings.end = week_start + *c.window_end;
  return options;
}

// The fates of the measurement frames add up to the frames met.
void CheckFates(const Choice& c, const char* which, const RunOutput& run) {
  // Each frame of id 38 must end in one fate; a sum that is too low means a frame lost without
  // account, one too high a frame counted twice.
  if (run.result.fates.Total() != run.result.counters[0x38]) {
    Fail(c, which, run,
         "the fates add up to " + std::to_string(run.result.fates.Total()) + ", not to the " +
             std::to_string(run.result.counters[0x38]) + " measurement frames");
  }
}

}  // namespace

bool IsDatable(const Choice& c) { return c.week >= 1 && c.week <= kDatableWeeks; }

PlainRun RunPlain(const std::uint8_t* data, std::size_t size) {
  const auto [choice, capture] = Split(data, size);
  // The capture still points into the caller's bytes, so a PlainRun must not be used after they
  // are gone.
  PlainRun plain{choice, capture, Options(choice), {}};
  plain.output = RunInMemory(capture, plain.options);
  CheckWholeRun(choice, plain.output, capture.size());
  return plain;
}

void CheckWholeRun(const Choice& c, const RunOutput& run, std::size_t capture_size) {
  // Such a run must stop before it opens the file or prints to stdout. It returns here because the
  // fates and the summary have no meaning for it.
  if (!IsDatable(c)) {
    if (run.status != kStatusUsage || run.opened || !run.out.empty()) {
      Fail(c, "unlimited", run, "a week outside 1 to 5216 was not refused");
    }
    return;
  }
  CheckFates(c, "unlimited", run);
  // Done before the switch, so that the partial file of an overflow stop is held to the same
  // format rules as a complete one.
  if (run.file_left) {
    const std::vector<std::string> violations = CheckRinexInvariants(run.rinex);
    if (!violations.empty()) {
      Fail(c, "unlimited", run, "the observation file is malformed:" + Joined(violations));
    }
  }
  const std::size_t observation_lines = ObservationLines(run.rinex);
  switch (run.status) {
    case kStatusSuccess: {
      if (!run.file_left || observation_lines == 0) {
        Fail(c, "unlimited", run, "a normal end without a file of epochs");
      }
      // Dropped measurements do not make the run fail; their count is the one message allowed.
      if (!run.err.empty() && !IsDropLine(run.err)) {
        Fail(c, "unlimited", run, "a normal end wrote more than the drop count to stderr");
      }
      const std::string problem = SummaryProblem(run.out, capture_size, observation_lines);
      if (!problem.empty()) Fail(c, "unlimited", run, problem);
      return;
    }
    // With no output limit the disk cannot fill, so the only failure accepted is a capture that
    // yields no observations.
    case kStatusFailure: {
      if (run.file_left || run.err != kNothingErr) {
        Fail(c, "unlimited", run, "a failed run left a file or did not say it kept nothing");
      }
      // The summary is still printed when nothing was kept. With no file there are no observation
      // lines to account for, hence 0.
      const std::string problem = SummaryProblem(run.out, capture_size, 0);
      if (!problem.empty()) Fail(c, "unlimited", run, problem);
      return;
    }
    case kStatusOverflow:
      // The stopped file keeps the epochs written before the stop; with
      // none, there is no file.
      if (run.file_left != (run.result.fates[Fate::kWritten] > 0)) {
        Fail(c, "unlimited", run,
             run.file_left ? "the overflow stop left a file without epochs"
                           : "the overflow stop left no file of its epochs");
      }
      if (run.out != kOverflowOut) Fail(c, "unlimited", run, "overflow stop with other stdout");
      if (run.err != kOverflowErr) Fail(c, "unlimited", run, "overflow stop with other stderr");
      return;
    default: Fail(c, "unlimited", run, "unexpected exit status");
  }
}

// `whole` must be the unlimited run of the same input and settings, and `limit` the one `cut` ran
// with. Which outcomes are allowed follows from comparing the two sizes.
void CheckCutRun(const Choice& c, const RunOutput& cut, const RunOutput& whole, std::size_t limit) {
  // A file that fills the disk exactly still fits: with 4096 bytes written, limit 4096 must change
  // nothing and 4095 must fail. A run that opened no file cannot notice the disk.
  if (whole.written <= limit || !whole.opened) {
    if (cut.status != whole.status || cut.rinex != whole.rinex || cut.out != whole.out ||
        cut.err != whole.err) {
      Fail(c, "limited", cut, "a disk with room for the whole file changed the run");
    }
    return;
  }
  if (cut.file_left) Fail(c, "limited", cut, "a full disk left a file");
  if (cut.status == kStatusFailure) {
    // The failed run prints no summary, so stdout must be empty.
    if (!cut.out.empty() || cut.err != kFullDiskErr) {
      Fail(c, "limited", cut, "a full disk with other console texts");
    }
    return;
  }
  // The overflow may come before the write that finds the disk full.
  if (cut.status == kStatusOverflow && whole.status == kStatusOverflow) {
    // Before its first epoch the stop keeps nothing, and the full disk
    // does not matter.
    if (!whole.file_left) {
      // There is no file to save in this case, so the message about the full disk must not appear.
      if (cut.out != whole.out || cut.err != whole.err) {
        Fail(c, "limited", cut, "an overflow stop before any epoch changed by a full disk");
      }
      return;
    }
    // Both causes are reported, the overflow first, and the status stays that of the overflow.
    if (cut.out != kOverflowOut ||
        cut.err != std::string(kOverflowErr) + std::string(kFullDiskErr)) {
      Fail(c, "limited", cut, "an overflow stop on a full disk with other console texts");
    }
    return;
  }
  // Left over are a normal end despite the short disk, an overflow the whole run did not have, and
  // any other status.
  Fail(c, "limited", cut, "a full disk did not fail the run");
}

void CheckDetailedRuns(const Choice& c, const RunOutput& one, const RunOutput& many,
                       const RunOutput& plain) {
  // Comparing everything here, counters and fates included, lets the checks below look at `one`
  // alone.
  if (many.status != one.status || many.rinex != one.rinex || many.file_left != one.file_left ||
      many.out != one.out || many.err != one.err || many.report != one.report ||
      many.result.counters != one.result.counters ||
      many.result.fates.counts != one.result.fates.counts) {
    Fail(c, "parallel", many, "a run in pieces differs from the run in one pass");
  }
  if (one.status != plain.status || one.rinex != plain.rinex || one.out != plain.out) {
    Fail(c, "detailed", one, "the quality summary changed the run");
  }
  CheckFates(c, "detailed", one);
}

// Builds the expected body by filtering the whole run's file, then derives from it the status, the
// presence of a file and the header the windowed run must have.
void CheckWindowRun(const Choice& c, const RunOutput& windowed, const RunOutput& whole) {
  const std::int64_t week_start = std::int64_t{c.week} * 604800;
  // An open side becomes the extreme value, so one comparison serves windows with and without
  // bounds. With no end, no epoch of the whole run can lie beyond it, and an overflow of the whole
  // run is expected in the window too.
  const std::int64_t from = c.window_start ? week_start + *c.window_start : INT64_MIN;
  const std::int64_t to = c.window_end ? week_start + *c.window_end : INT64_MAX;
  const std::string_view whole_body = testing::BodyOf(whole.rinex);
  const std::string want = testing::EpochsIn(whole_body, from, to);
  // The whole run stopped before the window had passed: so does the window.
  const bool stopped = whole.status == kStatusOverflow && !testing::AnyEpochFrom(whole_body, to);
  // An expected overflow takes precedence over an empty window; otherwise an empty window must end
  // as a failure for want of observations.
  const int status = stopped ? kStatusOverflow : want.empty() ? kStatusFailure : kStatusSuccess;
  // The file depends on the epochs alone: a window that overflows before its first epoch leaves
  // none.
  if (windowed.status != status || windowed.file_left != !want.empty()) {
    Fail(c, "windowed", windowed,
         "the window ends otherwise than the whole run filtered to it (status " +
             std::to_string(status) + ", the whole run's " + std::to_string(whole.status) + ")");
  }
  if (testing::BodyOf(windowed.rinex) != want) {
    Fail(c, "windowed", windowed, "the window's epochs are not the whole run's epochs in it");
  }
  // The time of first observation is left out because the window's first epoch may be later than
  // the whole run's.
  if (windowed.file_left && testing::WithoutFirstObs(testing::HeaderOf(windowed.rinex)) !=
                                testing::WithoutFirstObs(testing::HeaderOf(whole.rinex))) {
    Fail(c, "windowed", windowed, "the window's header is not the whole run's");
  }
}

void CheckStoppedStream(const Choice& c, const RunOutput& stopped, const RunOutput& cut) {
  if (stopped.status != cut.status || stopped.rinex != cut.rinex || stopped.out != cut.out ||
      stopped.err != cut.err || stopped.file_left != cut.file_left) {
    Fail(c, "stopped", stopped, "a stream stopped by a signal differs from the cut capture");
  }
}

namespace {

// The lines after END OF HEADER.
std::string_view Body(std::string_view rinex) {
  constexpr std::string_view kEnd = "END OF HEADER\r\n";
  // Text without a complete header gives an empty body, so a missing header shows up as missing
  // epochs in the comparison.
  const std::size_t end = rinex.find(kEnd);
  return end == std::string_view::npos ? std::string_view() : rinex.substr(end + kEnd.size());
}

}  // namespace

namespace {

// The plain file as Compact RINEX restores it: LF line ends, and an
// observation below 1 in magnitude without its leading zero ("0.318" is
// " .318"), for the compact form keeps the integer of thousandths only.
std::string AsRestored(std::string_view rinex) {
  std::string text(rinex);
  // Removed first, since the search below expects the header's last line to end in LF alone.
  std::erase(text, '\r');
  const std::size_t body = text.find("END OF HEADER\n");
  if (body == std::string::npos) return text;
  // False past the end of the text, so the look-ahead below needs no bounds of its own.
  const auto digit = [&](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  // Starts after the header data, whose numbers keep their zeros. Changes replace characters in
  // place, so columns and length stay as they were.
  for (std::size_t i = body; (i = text.find("0.", i)) != std::string::npos; ++i) {
    // In "10.250" a digit stands before "0.", so that zero belongs to a larger number and stays.
    const bool alone = i > 0 && (text[i - 1] == ' ' || text[i - 1] == '-');
    // Exactly three decimals mark an observation; the seconds "0.0000000" of an epoch line have
    // more and are left alone.
    if (alone && digit(i + 2) && digit(i + 3) && digit(i + 4) && !digit(i + 5)) {
      // "-0.250" becomes " -.250": the sign moves up to the point.
      if (text[i - 1] == '-') {
        text[i] = '-';
        text[i - 1] = ' ';
      } else {
        text[i] = ' ';
      }
    }
  }
  return text;
}

}  // namespace

// Compares the ends first, then decodes the compact file and compares it with the plain one
// brought to the form that decoding yields.
void CheckCompactRun(const Choice& c, const RunOutput& compact, const RunOutput& plain) {
  if (compact.status != plain.status || compact.file_left != plain.file_left ||
      compact.out != plain.out || compact.err != plain.err) {
    Fail(c, "compact", compact, "Compact RINEX changed the run");
  }
  // The plain run left no file either, as just checked, so there is nothing to decode.
  if (!compact.file_left) return;
  const testing::CrinexDecoding decoded = testing::DecodeCrinex(compact.rinex);
  if (!decoded.rinex) Fail(c, "compact", compact, "the compact text is refused: " + decoded.error);
  if (*decoded.rinex != AsRestored(plain.rinex)) {
    Fail(c, "compact", compact, "the compact text does not decode to the plain file");
  }
  CheckSparseDeflate(c, "compact", compact, compact.rinex);
}

// Cuts the two added COMMENT lines out of a copy, after which the marked file must match the plain
// one byte for byte except for bits that were set.
void CheckMarkedRun(const Choice& c, const RunOutput& marked, const RunOutput& plain) {
  if (marked.status != plain.status || marked.file_left != plain.file_left ||
      marked.out != plain.out || marked.err != plain.err) {
    Fail(c, "marked", marked, "--mark-slips changed the run");
  }
  if (!marked.file_left) return;
  std::string text = marked.rinex;
  const std::size_t comment = text.find("L1 LLI bit 0 set by the converter");
  if (comment == std::string::npos) Fail(c, "marked", marked, "no COMMENT of the marks");
  const std::size_t second = text.find('\n', comment);
  // `second` is the end of the first COMMENT line and `end` that of the second; a missing line end
  // carries npos through to the test below.
  const std::size_t end = second == std::string::npos ? second : text.find('\n', second + 1);
  if (end == std::string::npos) Fail(c, "marked", marked, "the COMMENT of the marks is cut");
  text.erase(comment, end + 1 - comment);
  // Equal lengths are also what allows the loop to index both texts with the same i.
  if (text.size() != plain.rinex.size()) Fail(c, "marked", marked, "the marks moved the lines");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char was = plain.rinex[i], is = text[i];
    if (was == is) continue;
    // A blank may become 1, and an even digit the next odd one, such as 4 to 5. An odd digit has
    // bit 0 set already and may not change, and no mark may be taken away.
    const bool set = (was == ' ' && is == '1') ||
                     (was >= '0' && was <= '8' && (was - '0') % 2 == 0 && is == was + 1);
    if (!set) Fail(c, "marked", marked, "a byte other than a loss-of-lock bit changed");
  }
}

void CheckSparseDeflate(const Choice& c, const char* which, const RunOutput& run,
                        std::string_view text) {
  // For 1000 bytes the pieces are 400 and 600. Texts of up to 2 bytes give a cut of 0, which tries
  // an empty first piece.
  const std::size_t cut = text.size() * 2 / 5;
  SparseDeflater deflater;
  const std::optional<std::string> first =
      testing::InflateBlocks(deflater.Deflate(text.substr(0, cut), 0), {});
  // The deflater gets the whole text with the offset where new data starts, so it can refer back;
  // the inflater therefore needs the first piece as its history.
  const std::optional<std::string> second =
      testing::InflateBlocks(deflater.Deflate(text, cut), text.substr(0, cut));
  if (!first || !second || *first + *second != text) {
    Fail(c, which, run, "SparseDeflate's blocks do not inflate to the text");
  }
}

// Checks pieces against one pass first, then uses only the one-pass run for the comparison with
// the unsplit file.
void CheckSplitRuns(const Choice& c, const RunOutput& one, const RunOutput& many,
                    const RunOutput& plain) {
  if (many.status != one.status || many.files != one.files || many.out != one.out ||
      many.err != one.err || many.file_left != one.file_left) {
    Fail(c, "split parallel", many, "a split run in pieces differs from the one in one pass");
  }
  if (one.status != plain.status || one.file_left != plain.file_left || one.out != plain.out) {
    Fail(c, "split", one, "splitting changed the run");
  }
  // Joined in the order of `files`, which must be the order of time for the bodies to add up to
  // the plain one. An epoch lost, repeated or put in the wrong file at a boundary breaks the
  // equality.
  std::string bodies;
  for (const auto& [name, text] : one.files) {
    const std::vector<std::string> violations = CheckRinexInvariants(text);
    if (!violations.empty()) Fail(c, "split", one, name + " is malformed:" + Joined(violations));
    bodies += Body(text);
  }
  if (one.file_left && bodies != Body(plain.rinex)) {
    Fail(c, "split", one, "the split files do not hold the epochs of the unsplit file");
  }
}

}  // namespace kelvra::fuzzing
