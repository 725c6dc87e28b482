#include "driver/kelvra.h"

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

constexpr Layout kSummaryLine = Layout::Parse("A,Z3.2,A,I8");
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

}  // namespace

int KELVRA(RunIo& io, const RunSettings& settings) {
  std::optional<std::int32_t> week = settings.week;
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
  if (rinex.ok()) DUMPRB(buffer, misc);
  if (!FinishOutput(io, rinex, settings)) return kExitFailure;

  std::string summary;
  for (std::size_t id = 0; id < counters.size(); ++id) {
    if (counters[id] == 0) continue;
    const Value values[] = {"id=", id, "  count=", counters[id]};
    Render(kSummaryLine, values, kConsoleLineEnd, summary);
  }
  io.console.Out(summary);
  return kExitSuccess;
}

}  // namespace kelvra
