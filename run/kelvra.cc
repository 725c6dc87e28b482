#include "run/kelvra.h"

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <string>
#include <utility>

#include "decode/measurement.h"
#include "run/exit_status.h"
#include "frame/frame_scanner.h"
#include "run/decoder.h"
#include "run/parallel_epochs.h"
#include "util/task_pool.h"
#include "report/quality_report.h"
#include "run/week_prompt.h"
#include "rinex/epoch_buffer.h"
#include "rinex/file_name.h"
#include "rinex/gps_time.h"
#include "rinex/misc.h"
#include "report/quality.h"
#include "text/layout.h"
#include "text/record.h"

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
  bool is_stream() const override { return capture_.is_stream(); }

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

// Threads for the scan: one for a stream, which can be read only once.
std::size_t JobsFor(const ByteReader& capture, std::int32_t jobs) {
  const std::optional<std::uint64_t> size = capture.size();
  if (capture.is_stream() || !size) return 1;
  if (jobs > 0) return static_cast<std::size_t>(jobs);
  if (*size < kParallelFrom) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

// The name the file takes in the output's directory, by the RINEX
// convention, from its first and last epoch written; empty where the output
// is named as given.
std::string FileNameFor(const RunSettings& settings, const RINBUF& buffer, std::int32_t week) {
  if (!settings.name_by_convention) return {};
  FileNaming naming;
  naming.marker = settings.header.station.marker_name;
  naming.country = settings.country;
  naming.version = settings.rinex_version;
  naming.first = SOWCIV(week, buffer.first_written_time);
  naming.last = SOWCIV(week, buffer.written_time);
  naming.interval = settings.header.interval;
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

// A name the run chose is never another file's without --force.
std::string Taken(const std::string& shown) {
  return "kelvra: " + Printable(shown) + " exists; --force replaces it\n";
}

}  // namespace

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
  const auto end = [&](int status) {
    result.status = status;
    return std::move(result);
  };
  std::optional<std::int32_t> week = settings.week;
  if (week && !IsDatableWeek(*week)) {
    io.console.Err("kelvra: GPS week " + std::to_string(*week) + " is outside 1 to " +
                   std::to_string(kLastDatableWeek) + "\n");
    return end(kExitUsage);
  }
  if (!week) week = AskWeek(io.console);
  if (!week) {
    // Abandoned at the prompt: nothing has been opened for writing.
    if (const int signal = io.console.stop_signal(); signal != 0) return end(kExitSignal + signal);
    io.console.Err("kelvra: end of input while reading the GPS week\n");
    return end(kExitFailure);
  }
  if (!io.output.Open()) {
    io.console.Err(FileMessage("cannot open", settings.output_name, io.output.error()));
    return end(kExitFailure);
  }

  const RunTime now = io.clock();
  if (settings.verbose || io.report != nullptr) {
    result.stats = std::make_unique<QualityStats>(settings.header.interval);
  }
  // A capture read in pieces has its epochs rendered on the same threads.
  const std::size_t jobs = JobsFor(io.capture, settings.jobs);
  std::optional<TaskPool> pool;
  std::optional<ParallelEpochs> parallel;
  if (jobs > 1) {
    pool.emplace(jobs);
    parallel.emplace(*pool, jobs, io.output, *week, settings.rinex_version);
  }
  OutputSink& out = parallel ? static_cast<OutputSink&>(*parallel) : io.output;
  RinexFile rinex(out, settings.flush_size);
  MISC misc{&rinex, *week, settings.rinex_version};
  EpochWriter writer(misc);
  if (parallel) {
    parallel->Attach(rinex);
    misc.listeners.push_back(&*parallel);
  } else {
    misc.listeners.push_back(&writer);
  }
  if (result.stats) misc.listeners.push_back(result.stats.get());
  RINBUF buffer;
  RININI(buffer);
  RINHDR(misc, settings.header, now);

  PayloadBuffer payload{};
  FlushingReader flushing(io.capture, rinex, buffer);
  CaptureSource capture = io.capture.is_stream()
                              ? CaptureSource(flushing, CaptureSource::kStreamReadSize)
                              : CaptureSource(io.capture, CaptureSource::kFileReadSize);
  Decoder decoder(buffer, misc, settings.header.interval);
  if (pool) {
    PieceSettings pieces = settings.pieces;
    pieces.jobs = jobs;
    ScanInPieces(io.capture, *io.capture.size(), pieces, settings.header.interval, *pool,
                 decoder, result.counters);
  } else {
    ScanFrames(capture, result.counters, payload, decoder);
  }

  // Every ending after the scan says what became of each measurement frame.
  const auto done = [&](int status) {
    result.fates = decoder.Fates(result.counters);
    return end(status);
  };
  // Takes the file back and says why; the run's counts stay for its report.
  const auto abandon = [&](const std::string& message) {
    out.Abort();
    io.console.Err(message);
  };
  const auto cannot_write_message = [&] {
    return FileMessage("cannot write", settings.output_name, out.error());
  };
  const auto fail = [&](const std::string& message) {
    abandon(message);
    return done(kExitFailure);
  };
  const auto cannot_write = [&] { return fail(cannot_write_message()); };
  // The quality report of a run that got to the end of its capture, under
  // the name the file took.
  const auto quality = [&](RunEnding ending, std::string_view shown) {
    result.fates = decoder.Fates(result.counters);
    return QualityReport{settings.capture_name, shown,        now,
                         *week,                 ending,       result.counters,
                         result.fates,          *result.stats};
  };
  // The page, written out but not yet in place; false, said, if it cannot be.
  const auto write_page = [&](const QualityReport& report) {
    OutputSink& page = *io.report;
    if (page.Open() && page.Write(QualityPage(report))) return true;
    page.Abort();
    io.console.Err(FileMessage("cannot write", settings.report_name, page.error()));
    return false;
  };
  const auto commit_page = [&] {
    OutputSink& page = *io.report;
    if (page.Commit({})) return true;
    page.Abort();
    io.console.Err(FileMessage("cannot write", settings.report_name, page.error()));
    return false;
  };
  // A run that ends without a file still tells its quality.
  const auto report_without_file = [&](RunEnding ending) {
    if (!result.stats) return true;
    const QualityReport report = quality(ending, settings.output_name);
    if (settings.verbose) io.console.Err(QualitySummary(report));
    return io.report == nullptr || (write_page(report) && commit_page());
  };

  const bool file_by_convention = settings.name_by_convention;
  if (decoder.overflow()) {
    io.console.Out(MessageLine("rinex buffer overflow"));
    std::string stop;
    const Value number[] = {static_cast<int>(kExitOverflow)};
    Render(kStopLine, number, kConsoleLineEnd, stop);
    io.console.Err(stop);
    // The stopped file keeps every epoch written before the stop; one that
    // has none is no observation file, and an earlier one stays.
    if (buffer.written_time < 0.0) {
      out.Abort();
      report_without_file(RunEnding::kOverflow);
      return done(kExitOverflow);
    }
    const std::string file_name = FileNameFor(settings, buffer, *week);
    const std::string shown = ShownName(settings, file_name);
    if (!rinex.Commit(file_name)) {
      abandon(out.name_taken() ? Taken(shown) : cannot_write_message());
    } else if (file_by_convention) {
      io.console.Err("kelvra: wrote " + Printable(shown) + "\n");
    }
    if (result.stats) {
      const QualityReport report = quality(RunEnding::kOverflow, shown);
      if (settings.verbose) io.console.Err(QualitySummary(report));
      if (io.report != nullptr && write_page(report)) commit_page();
    }
    return done(kExitOverflow);
  }
  // On a file, a stop signal abandons the run; on a stream it is how the
  // operator ends the capture, and what was read is converted.
  const int signal = io.capture.stop_signal();
  if (signal != 0 && !io.capture.is_stream()) {
    out.Abort();
    return done(kExitSignal + signal);
  }
  if (const std::string why = io.capture.error(); !why.empty()) {
    return fail(FileMessage("cannot read", settings.capture_name, why));
  }
  if (!rinex.ok()) return cannot_write();
  // A file without a single epoch is no observation file: the earlier
  // output, if any, stays as it was.
  if (buffer.epoch_time < 0.0) {
    io.console.Out(FrameSummary(result.counters));
    out.Abort();
    io.console.Err("kelvra: no observations to write from " + Printable(settings.capture_name) +
                   "\n");
    report_without_file(RunEnding::kNoObservations);
    return done(kExitFailure);
  }
  DUMPRB(buffer, misc);
  if (!rinex.Flush()) return cannot_write();
  const std::string file_name = FileNameFor(settings, buffer, *week);
  const std::string shown = ShownName(settings, file_name);

  // Everything that can fail is done before the file takes its name, so
  // that a failure leaves an earlier file as it was: the frame summary
  // reaches standard output (a closed pipe or a full disk there is a
  // failure of the run), and the page is written out.
  io.console.Out(FrameSummary(result.counters));
  if (const std::uint64_t n = buffer.tally.out_of_order; n > 0) {
    io.console.Err("kelvra: " + std::to_string(n) + (n == 1 ? " measurement" : " measurements") +
                   " out of time order dropped\n");
  }
  if (!io.console.FlushOut()) return fail("kelvra: cannot write standard output\n");
  const RunEnding ending = signal != 0 ? RunEnding::kStreamStopped : RunEnding::kComplete;
  std::optional<QualityReport> report;
  if (result.stats) report.emplace(quality(ending, shown));
  if (io.report != nullptr && !write_page(*report)) {
    out.Abort();
    return done(kExitFailure);
  }
  if (!rinex.Commit(file_name)) {
    if (io.report != nullptr) io.report->Abort();
    return fail(out.name_taken() ? Taken(shown) : cannot_write_message());
  }
  // The RINEX file stands whatever becomes of the page.
  const bool paged = io.report == nullptr || commit_page();
  if (file_by_convention) io.console.Err("kelvra: wrote " + Printable(shown) + "\n");
  if (settings.verbose) io.console.Err(QualitySummary(*report));
  return done(paged ? kExitSuccess : kExitFailure);
}

}  // namespace kelvra
