#include "driver/kelvra.h"

#include <algorithm>
#include <array>
#include <string>

#include "decode/measurement.h"
#include "driver/exit_status.h"
#include "driver/frame_scanner.h"
#include "driver/week_prompt.h"
#include "rinex/epoch_buffer.h"
#include "rinex/misc.h"
#include "text/layout.h"
#include "text/record.h"

namespace kelvra {
namespace {

// Frame counts: I8, widened only for counts of 10^8 and more, which a
// capture of some 6 GB reaches; 64-bit counts need 20 columns at most.
constexpr std::array<Layout, 13> kSummaryLines = {
    Layout::Parse("A,Z3.2,A,I8"),  Layout::Parse("A,Z3.2,A,I9"),  Layout::Parse("A,Z3.2,A,I10"),
    Layout::Parse("A,Z3.2,A,I11"), Layout::Parse("A,Z3.2,A,I12"), Layout::Parse("A,Z3.2,A,I13"),
    Layout::Parse("A,Z3.2,A,I14"), Layout::Parse("A,Z3.2,A,I15"), Layout::Parse("A,Z3.2,A,I16"),
    Layout::Parse("A,Z3.2,A,I17"), Layout::Parse("A,Z3.2,A,I18"), Layout::Parse("A,Z3.2,A,I19"),
    Layout::Parse("A,Z3.2,A,I20")};
constexpr std::size_t kNarrowestCount = 8;
// A stop: its number alone on a line of the error stream.
constexpr Layout kStopLine = Layout::Parse("I5");

// Decodes each measurement frame into the epoch buffer.
class Decoder : public MeasurementHandler {
 public:
  Decoder(RINBUF& buffer, MISC& misc, std::int32_t interval)
      : buffer_(buffer), misc_(misc), grid_(interval) {}

  bool OnMeasurement(std::span<const std::uint8_t, kMeasurementRecordSize> record) override {
    const std::optional<Observation> obs = DO38(record, grid_);
    if (!obs) return true;
    overflow_ = PUTRIN(buffer_, misc_, *obs) == PutResult::kOverflow;
    // Past a failed write nothing more can reach the file.
    return !overflow_ && misc_.output->ok();
  }

  bool overflow() const { return overflow_; }

 private:
  RINBUF& buffer_;
  MISC& misc_;
  Decimation grid_;
  bool overflow_ = false;
};

// Completes the file; false (after saying why) if any of it was lost.
bool FinishOutput(RunIo& io, RinexFile& rinex, const RunSettings& settings) {
  const bool flushed = rinex.Flush();
  const bool closed = io.finish_output();
  if (flushed && closed) return true;
  io.console.Err(FileMessage("cannot write", settings.output_name, io.output_error()));
  return false;
}

// One line per message id met, in id order.
std::string Summary(const FrameCounters& counters) {
  std::string summary;
  for (std::size_t id = 0; id < counters.size(); ++id) {
    if (counters[id] == 0) continue;
    const std::size_t digits = std::to_string(counters[id]).size();
    const Layout& line = kSummaryLines[std::max(digits, kNarrowestCount) - kNarrowestCount];
    const Value values[] = {"id=", id, "  count=", counters[id]};
    Render(line, values, kConsoleLineEnd, summary);
  }
  return summary;
}

}  // namespace

int KELVRA(RunIo& io, const RunSettings& settings) {
  std::optional<std::int32_t> week = settings.week;
  if (week && !IsDatableWeek(*week)) {
    io.console.Err("kelvra: GPS week " + std::to_string(*week) + " is outside 1 to " +
                   std::to_string(kLastDatableWeek) + "\n");
    return kExitUsage;
  }
  if (!week) week = AskWeek(io.console);
  if (!week) {
    io.console.Err("kelvra: end of input while reading the GPS week\n");
    return kExitFailure;
  }

  RinexFile rinex(io.output);
  MISC misc{&rinex, *week};
  RINBUF buffer;
  RININI(buffer);
  RINHDR(misc, settings.header, io.clock());

  FrameCounters counters{};
  PayloadBuffer payload{};
  CaptureSource capture(io.capture);
  Decoder decoder(buffer, misc, settings.header.interval);
  ScanFrames(capture, counters, payload, decoder);

  if (decoder.overflow()) {
    io.console.Out(MessageLine("rinex buffer overflow"));
    std::string stop;
    const Value number[] = {static_cast<int>(kExitOverflow)};
    Render(kStopLine, number, kConsoleLineEnd, stop);
    io.console.Err(stop);
    FinishOutput(io, rinex, settings);
    return kExitOverflow;
  }
  if (const std::string why = io.capture_error(); !why.empty()) {
    FinishOutput(io, rinex, settings);
    io.console.Err(FileMessage("cannot read", settings.capture_name, why));
    return kExitFailure;
  }
  // A file without a single epoch is no observation file: the earlier
  // output, if any, stays as it was.
  if (buffer.epoch_time < 0.0) {
    io.console.Out(Summary(counters));
    io.console.Err("kelvra: no observations to write from " + settings.capture_name + "\n");
    return kExitFailure;
  }
  if (rinex.ok()) DUMPRB(buffer, misc);
  if (!FinishOutput(io, rinex, settings)) return kExitFailure;

  io.console.Out(Summary(counters));
  if (const std::uint64_t n = buffer.tally.out_of_order; n > 0) {
    io.console.Err("kelvra: " + std::to_string(n) + (n == 1 ? " measurement" : " measurements") +
                   " out of time order dropped\n");
  }
  return kExitSuccess;
}

}  // namespace kelvra
