#include "run/kelvra.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "decode/measurement.h"
#include "frame/frame_scanner.h"
#include "report/quality.h"
#include "report/quality_report.h"
#include "rinex/epoch_buffer.h"
#include "rinex/file_name.h"
#include "rinex/gps_time.h"
#include "rinex/misc.h"
#include "run/decoder.h"
#include "run/exit_status.h"
#include "run/parallel_epochs.h"
#include "run/period_cutter.h"
#include "run/week_prompt.h"
#include "text/layout.h"
#include "text/printable.h"
#include "text/record.h"
#include "util/task_pool.h"

namespace kelvra {
namespace {

// Frame counts: I8. A count of 10^8 and more, which a capture of some 6 GB
// reaches, does not fit: it is written whole, in as many columns as it has
// digits.
constexpr Layout kSummaryLine = Layout::Parse("A,Z3.2,A,I8");
constexpr Layout kWideSummaryLine = Layout::Parse("A,Z3.2,A,A");
constexpr std::uint64_t kWideCount = 100000000;
// A stop: its number alone on a line of the error stream.
constexpr Layout kStopLine = Layout::Parse("I5");

// Reads a stream capture, writing out the epochs completed so far before
// each read, which may wait for the receiver: a reader of the output (or of
// the temporary file, after a crash) then lags the receiver by at most the
// epoch still being collected.
class FlushingReader : public ByteReader {
 public:
  FlushingReader(ByteReader& capture, RinexFile& rinex, const RINBUF& buffer)
      : capture_(capture), rinex_(rinex), buffer_(buffer) {}

  std::size_t Read(std::span<std::uint8_t> bytes) override {
    // Nothing goes out before the header is complete with the first epoch.
    if (buffer_.written_time >= 0.0) rinex_.Sync();
    return capture_.Read(bytes);
  }
  std::string error() const override { return capture_.error(); }
  bool is_stream() const override { return capture_.is_stream(); }
  int stop_signal() const override { return capture_.stop_signal(); }

 private:
  ByteReader& capture_;
  RinexFile& rinex_;
  const RINBUF& buffer_;
};

// Below this size a capture is read in one pass: threads would cost more
// than they save. Measured on 15 cores (best of seven): at 16 MiB the two
// are even, from 20 MiB on the threads win (20 against 23 ms), and at 32
// MiB they take two thirds of the time.
constexpr std::uint64_t kParallelFrom = 20 << 20;

// Whether the scan goes in pieces: never for a capture that can be read
// only in order.
bool InPieces(const RandomAccessCapture* capture, std::int32_t jobs) {
  if (capture == nullptr || jobs == 1) return false;
  return jobs > 1 || capture->size() >= kParallelFrom;
}

// The name a file takes in the output's directory, by the RINEX
// convention, from its first and last epoch; empty where the output is
// named as given.
std::string FileNameFor(const RunSettings& settings, double first, double last, std::int32_t week) {
  if (!settings.name_by_convention) return {};
  FileNaming naming;
  naming.marker = settings.header.station.marker_name;
  naming.country = settings.country;
  naming.version = settings.rinex_version;
  naming.first = SOWCIV(week, first);
  naming.last = SOWCIV(week, last);
  naming.interval = settings.header.interval;
  naming.period = settings.split;
  naming.compact = settings.crx;
  naming.gzip = settings.gzip;
  return RinexFileName(naming);
}

// The file as the operator finds it: the directory and the name the run
// chose, or the name given.
std::string ShownName(const RunSettings& settings, const std::string& file_name) {
  if (!settings.name_by_convention) return settings.output_name;
  const std::string& directory = settings.output_name;
  if (directory == ".") return file_name;
  return directory.ends_with('/') ? directory + file_name : directory + "/" + file_name;
}

// The operator's window in the epoch buffer's terms: seconds from the start
// of the run's week.
TimeWindow WindowIn(std::int32_t week, const RunSettings& settings) {
  const double week_start = kSecondsPerWeek * static_cast<double>(week);
  TimeWindow window;
  if (settings.start) window.start = static_cast<double>(*settings.start) - week_start;
  if (settings.end) window.end = static_cast<double>(*settings.end) - week_start;
  return window;
}

// A name the run chose is never another file's without --force.
std::string Taken(const std::string& shown) {
  return Printable(shown) + " exists; --force replaces it";
}

// The GPS week of the run, given or asked for at the console; nothing, and
// the exit status, where the run has none.
struct WeekOutcome {
  std::optional<std::int32_t> week;
  int status = kExitSuccess;  // when there is no week
};

WeekOutcome TakeWeek(std::optional<std::int32_t> given, Console& console) {
  if (given && !IsDatableWeek(*given)) {
    console.Say("GPS week " + std::to_string(*given) + " is outside 1 to " +
                std::to_string(kLastDatableWeek));
    return {std::nullopt, kExitUsage};
  }
  if (given) return {given};
  if (const std::optional<std::int32_t> asked = AskWeek(console)) return {asked};
  // Abandoned at the prompt: nothing has been opened for writing.
  if (const int signal = console.stop_signal(); signal != 0) {
    return {std::nullopt, kExitSignal + signal};
  }
  console.Say("end of input while reading the GPS week");
  return {std::nullopt, kExitFailure};
}

// Opens the RINEX file's sink; false, said, if it cannot be.
bool OpenOutput(RunIo& io, const RunSettings& settings) {
  if (io.output.Open()) return true;
  io.console.Say(FileMessage("cannot open", settings.output_name, io.output.error()));
  return false;
}

// The name given to the commit (by the RINEX convention, or empty), and the
// file as the operator finds it.
struct OutputName {
  std::string file;
  std::string shown;
};

// One conversion once its week is known and its output open: the RINEX
// file, the epoch buffer and who is told of its epochs, the scan that feeds
// them, and the endings that follow the scan. Each ending gives the exit
// status; the counts and statistics go to the run's result.
class Conversion {
 public:
  Conversion(RunIo& io, const RunSettings& settings, std::int32_t week, RunResult& result);

  // The header's lines that the observations do not decide, then every
  // frame of the capture.
  void Scan();

  // What the run leaves once the scan has ended: the file in place, or
  // taken back, and the reports; the exit status.
  int Finish();

 private:
  // The ways a run ends after its scan, each giving the exit status.
  int Ending();
  int Overflowed();
  int NoObservations();
  int Complete(RunEnding ending);

  OutputName Name() const;
  OutputName NameOf(const std::string& file) const;
  std::string CannotWrite() const;
  std::string NotCommitted(const OutputName& name) const;
  // Every file the run committed at its end.
  void SayWritten(const OutputName& name);
  // The name a file took as it was committed: the one asked for, or the
  // one beside it where that was taken.
  void SayTaken(const std::string& file);
  // Takes the file back and says why; the run's counts stay for its report.
  void Abandon(const std::string& message);
  int Fail(const std::string& message);

  // The quality summary and page.
  QualityReport Report(RunEnding ending, std::string_view shown);
  void ReportWithoutFile(RunEnding ending);
  bool WritePage(const QualityReport& report);
  bool CommitPage();
  bool PageFailed();

  RunIo& io_;
  const RunSettings& settings_;
  RunResult& result_;
  const std::int32_t week_;
  const RunTime now_;  // UTC, read once for the header and the reports
  // A capture read in pieces has its epochs rendered on the same threads.
  TaskPool* const pool_;
  const std::size_t jobs_;
  // In place, not on the heap: there it shared cache lines with blocks the
  // threads write, and a conversion at interval 1 took 6-10% longer.
  std::optional<ParallelEpochs> parallel_;
  OutputSink& out_;  // the RINEX file's sink: parallel_, or the output
  RinexFile rinex_;
  MISC misc_;
  EpochWriter writer_;
  RINBUF buffer_;
  Decoder decoder_;
  // With --split, ends each period's file; the first of misc_'s listeners.
  std::optional<PeriodCutter> cutter_;
  std::vector<ReportedFile> files_;  // for the report of a --split run
};

Conversion::Conversion(RunIo& io, const RunSettings& settings, std::int32_t week, RunResult& result)
    : io_(io),
      settings_(settings),
      result_(result),
      week_(week),
      now_(io.clock()),
      pool_(InPieces(io.random_access, settings.jobs) ? io.pool : nullptr),
      jobs_(pool_ ? pool_->threads() : 1),
      parallel_(pool_ ? std::optional<ParallelEpochs>(std::in_place, *pool_, jobs_, io.output, week,
                                                      settings.rinex_version)
                      : std::optional<ParallelEpochs>()),
      out_(parallel_ ? static_cast<OutputSink&>(*parallel_) : io.output),
      rinex_(out_, settings.flush_size),
      misc_{&rinex_, week, settings.rinex_version},
      writer_(misc_),
      decoder_(buffer_, misc_, settings.header.interval) {
  if (settings.verbose || io.report != nullptr) {
    result.stats = std::make_unique<QualityStats>(settings.header.interval);
  }
  if (settings.split > 0) {
    cutter_.emplace(
        misc_, settings.header, now_, settings.split,
        [this](double first, double last) { return FileNameFor(settings_, first, last, week_); },
        [this](ReportedFile& file) {
          // A stream's files take their names as their periods end.
          if (!io_.capture.is_stream()) return;
          SayTaken(file.name);
          if (const std::string kept = out_.kept_name(); !kept.empty()) file.name = kept;
        });
    misc_.listeners.push_back(&*cutter_);
  }
  if (parallel_) {
    parallel_->Attach(rinex_);
    misc_.listeners.push_back(&*parallel_);
  } else {
    misc_.listeners.push_back(&writer_);
  }
  if (result.stats) misc_.listeners.push_back(result.stats.get());
  misc_.window = WindowIn(week, settings);
  RININI(buffer_);
}

void Conversion::Scan() {
  RINHDR(misc_, settings_.header, now_);
  if (pool_) {
    PieceSettings pieces = settings_.pieces;
    pieces.jobs = jobs_;
    // Compact RINEX keeps half the threads encoding and deflating: pieces
    // scanned for the others alone are as fast, and hold 14 MB less at
    // 15 threads.
    if (settings_.crx && pieces.ahead == 0) pieces.ahead = jobs_ / 2 + 2;
    ScanInPieces(*io_.random_access, pieces, settings_.header.interval, *pool_, decoder_,
                 result_.counters);
    return;
  }
  PayloadBuffer payload{};
  FlushingReader flushing(io_.capture, rinex_, buffer_);
  CaptureSource capture = io_.capture.is_stream()
                              ? CaptureSource(flushing, CaptureSource::kStreamReadSize)
                              : CaptureSource(io_.capture, CaptureSource::kFileReadSize);
  ScanFrames(capture, result_.counters, payload, decoder_);
}

int Conversion::Finish() {
  const int status = Ending();
  // Every ending after the scan says what became of each measurement frame.
  result_.fates = decoder_.Fates(result_.counters);
  return status;
}

int Conversion::Ending() {
  if (decoder_.overflow()) return Overflowed();
  // On a file, a stop signal abandons the run; on a stream it is how the
  // operator ends the capture, and what was read is converted.
  const int signal = io_.capture.stop_signal();
  if (signal != 0 && !io_.capture.is_stream()) {
    out_.Abort();
    return kExitSignal + signal;
  }
  if (const std::string why = io_.capture.error(); !why.empty()) {
    return Fail(FileMessage("cannot read", settings_.capture_name, why));
  }
  if (!rinex_.ok()) return Fail(CannotWrite());
  // A file without a single epoch is no observation file: the earlier
  // output, if any, stays as it was.
  if (buffer_.epoch_time < 0.0) return NoObservations();
  return Complete(signal != 0 ? RunEnding::kStreamStopped : RunEnding::kComplete);
}

// A thirteenth satellite in one epoch stopped the run.
int Conversion::Overflowed() {
  io_.console.Out(MessageLine("rinex buffer overflow"));
  std::string stop;
  const Value number[] = {static_cast<int>(kExitOverflow)};
  Render(kStopLine, number, kConsoleLineEnd, stop);
  io_.console.Err(stop);
  // The stopped file keeps every epoch written before the stop; one that
  // has none is no observation file, and an earlier one stays.
  if (buffer_.written_time < 0.0) {
    out_.Abort();
    ReportWithoutFile(RunEnding::kOverflow);
    return kExitOverflow;
  }
  const OutputName name = Name();
  if (rinex_.Commit(name.file)) {
    SayWritten(name);
  } else {
    Abandon(NotCommitted(name));
  }
  if (result_.stats) {
    const QualityReport report = Report(RunEnding::kOverflow, name.shown);
    if (settings_.verbose) io_.console.Err(QualitySummary(report));
    if (io_.report != nullptr && WritePage(report)) CommitPage();
  }
  return kExitOverflow;
}

int Conversion::NoObservations() {
  io_.console.Out(FrameSummary(result_.counters));
  out_.Abort();
  io_.console.Say("no observations to write from " + Printable(settings_.capture_name));
  ReportWithoutFile(RunEnding::kNoObservations);
  return kExitFailure;
}

// The capture converted to its end: the last epoch, then the file in place.
int Conversion::Complete(RunEnding ending) {
  DUMPRB(buffer_, misc_);
  if (!rinex_.Flush()) return Fail(CannotWrite());
  const OutputName name = Name();
  // Everything that can fail is done before the file takes its name, so
  // that a failure leaves an earlier file as it was: the frame summary
  // reaches standard output (a closed pipe or a full disk there is a
  // failure of the run), and the page is written out.
  io_.console.Out(FrameSummary(result_.counters));
  if (const std::uint64_t n = buffer_.tally.out_of_order; n > 0) {
    io_.console.Say(std::to_string(n) + (n == 1 ? " measurement" : " measurements") +
                    " out of time order dropped");
  }
  if (!io_.console.FlushOut()) return Fail("cannot write standard output");
  std::optional<QualityReport> report;
  if (result_.stats) report.emplace(Report(ending, name.shown));
  if (io_.report != nullptr && !WritePage(*report)) {
    out_.Abort();
    return kExitFailure;
  }
  if (!rinex_.Commit(name.file)) {
    if (io_.report != nullptr) io_.report->Abort();
    return Fail(NotCommitted(name));
  }
  // The RINEX file stands whatever becomes of the page.
  const bool paged = io_.report == nullptr || CommitPage();
  SayWritten(name);
  if (settings_.verbose) io_.console.Err(QualitySummary(*report));
  return paged ? kExitSuccess : kExitFailure;
}

OutputName Conversion::Name() const {
  if (cutter_)
    return NameOf(FileNameFor(settings_, cutter_->current().first, cutter_->current().last, week_));
  return NameOf(FileNameFor(settings_, buffer_.first_written_time, buffer_.written_time, week_));
}

OutputName Conversion::NameOf(const std::string& file) const {
  return {file, ShownName(settings_, file)};
}

std::string Conversion::CannotWrite() const {
  return FileMessage("cannot write", settings_.output_name, out_.error());
}

std::string Conversion::NotCommitted(const OutputName& name) const {
  if (!out_.name_taken()) return CannotWrite();
  const std::string taken = out_.taken_name();
  return Taken(taken.empty() ? name.shown : NameOf(taken).shown);
}

void Conversion::SayWritten(const OutputName& name) {
  if (!settings_.name_by_convention) return;
  if (cutter_ && !io_.capture.is_stream()) {
    for (const ReportedFile& file : cutter_->ended()) {
      io_.console.Say("wrote " + Printable(NameOf(file.name).shown));
    }
  }
  SayTaken(name.file);
}

void Conversion::SayTaken(const std::string& file) {
  const std::string shown = Printable(NameOf(file).shown);
  const std::string kept = out_.kept_name();
  if (kept.empty()) {
    io_.console.Say("wrote " + shown);
  } else {
    io_.console.Say(shown + " exists; wrote " + Printable(NameOf(kept).shown));
  }
}

void Conversion::Abandon(const std::string& message) {
  out_.Abort();
  io_.console.Say(message);
}

int Conversion::Fail(const std::string& message) {
  Abandon(message);
  return kExitFailure;
}

// The quality report of a run that got to the end of its capture, under
// the name the file took.
QualityReport Conversion::Report(RunEnding ending, std::string_view shown) {
  result_.fates = decoder_.Fates(result_.counters);
  files_.clear();
  if (cutter_ && buffer_.written_time >= 0.0) {
    const auto add = [this](const ReportedFile& file, const std::string& name) {
      files_.push_back({NameOf(name).shown, file.first, file.last, file.epochs, file.observations});
    };
    for (const ReportedFile& file : cutter_->ended()) add(file, file.name);
    add(cutter_->current(), Name().file);
  }
  return QualityReport{settings_.capture_name, shown,         now_,           week_, ending,
                       result_.counters,       result_.fates, *result_.stats, files_};
}

// A run that ends without a file still tells its quality.
void Conversion::ReportWithoutFile(RunEnding ending) {
  if (!result_.stats) return;
  const QualityReport report = Report(ending, settings_.output_name);
  if (settings_.verbose) io_.console.Err(QualitySummary(report));
  if (io_.report != nullptr && WritePage(report)) CommitPage();
}

// The page, written out but not yet in place; false, said, if it cannot be.
bool Conversion::WritePage(const QualityReport& report) {
  OutputSink& page = *io_.report;
  return (page.Open() && page.Write(QualityPage(report))) || PageFailed();
}

bool Conversion::CommitPage() { return io_.report->Commit({}) || PageFailed(); }

bool Conversion::PageFailed() {
  OutputSink& page = *io_.report;
  page.Abort();
  io_.console.Say(FileMessage("cannot write", settings_.report_name, page.error()));
  return false;
}

}  // namespace

std::size_t RunThreads(const RandomAccessCapture* capture, const RunSettings& settings) {
  if (!settings.gzip && !settings.crx && !InPieces(capture, settings.jobs)) return 1;
  if (settings.jobs > 0) return static_cast<std::size_t>(settings.jobs);
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string FrameSummary(const FrameCounters& counters) {
  std::string summary;
  for (std::size_t id = 0; id < counters.size(); ++id) {
    if (counters[id] == 0) continue;
    if (counters[id] < kWideCount) {
      const Value values[] = {"id=", id, "  count=", counters[id]};
      Render(kSummaryLine, values, kConsoleLineEnd, summary);
    } else {
      const std::string count = std::to_string(counters[id]);
      const Value values[] = {"id=", id, "  count=", count};
      Render(kWideSummaryLine, values, kConsoleLineEnd, summary);
    }
  }
  return summary;
}

RunResult RunConversion(RunIo& io, const RunSettings& settings) {
  RunResult result;
  const WeekOutcome week = TakeWeek(settings.week, io.console);
  if (!week.week) {
    result.status = week.status;
    return result;
  }
  if (!OpenOutput(io, settings)) {
    result.status = kExitFailure;
    return result;
  }
  Conversion conversion(io, settings, *week.week, result);
  conversion.Scan();
  result.status = conversion.Finish();
  return result;
}

}  // namespace kelvra
