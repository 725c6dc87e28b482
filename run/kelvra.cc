#include "run/kelvra.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "decode/parallel_scan.h"
#include "output/crinex.h"
#include "output/render_queue.h"
#include "report/geometry.h"
#include "report/quality_figures.h"
#include "report/quality_json.h"
#include "report/quality_report.h"
#include "rinex/gps_time.h"
#include "rinex/header.h"
#include "rinex/misc.h"
#include "run/epoch_assembler.h"
#include "run/epoch_tee.h"
#include "run/exit_status.h"
#include "run/file_factory.h"
#include "run/first_epoch.h"
#include "run/geometry_sink.h"
#include "run/header_hold.h"
#include "run/navigation.h"
#include "run/period_router.h"
#include "run/run_end.h"
#include "run/slip_sink.h"
#include "run/week_prompt.h"
#include "text/layout.h"
#include "text/printable.h"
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

// Below this size a capture is read in one pass: threads would cost more
// than they save. Measured on 15 cores (best of seven): at 16 MiB the two
// are even, from 20 MiB on the threads win (20 against 23 ms), and at 32
// MiB they take two thirds of the time.
constexpr std::uint64_t kParallelFrom = 20 << 20;

// Threads of its own that a run in pieces keeps busy beside its pool.
constexpr unsigned kCoresOfItsOwn = 2;

// Whether the scan goes in pieces: never for a capture that can be read
// only in order.
bool InPieces(const RandomAccessCapture* capture, std::int32_t jobs) {
  if (capture == nullptr || jobs == 1) return false;
  return jobs > 1 || capture->size() >= kParallelFrom;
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

MISC MiscOf(const RunSettings& settings, std::int32_t week) {
  return {settings.output_name, week, settings.rinex_version, WindowIn(week, settings),
          settings.header};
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

// The first observation's seconds of the week, read without using up the
// capture: at its offsets, or from a stream that gives it again.
std::optional<double> FirstTime(RunIo& io, ReplayReader& replay, const RunSettings& settings) {
  if (io.random_access != nullptr) {
    return FirstObservationTime(*io.random_access, settings.header.interval);
  }
  return replay.FirstObservationTime(settings.header.interval);
}

// "Thursday 00:04:55": a time of week.
std::string WeekdayTime(double seconds) {
  static constexpr std::array<std::string_view, 7> kDays = {
      "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const EpochClock clock = EpochClockOf(0, seconds);
  const auto day = static_cast<std::size_t>(std::clamp(seconds / 86400.0, 0.0, 6.0));
  std::string text(kDays[day]);
  std::string time;
  AppendDateTime(time, clock);
  return text + time.substr(10);
}

// The week of a run with the broadcast ephemeris: the one given, with a
// warning where it puts the first epoch far from every ephemeris, or the
// one the ephemerides put it in.
WeekOutcome WeekOfNavigation(const RunNavigation& navigation, std::optional<double> first,
                             std::optional<std::int32_t> given, Console& console) {
  if (given) {
    const WeekOutcome week = TakeWeek(given, console);
    if (!week.week || !first) return week;
    const std::optional<double> distance =
        DistanceToEphemerides(navigation.set, Normalised({*week.week, *first}));
    if (distance && *distance > kWeekReach) {
      const std::optional<WeekMatch> match = WeekOfEphemerides(navigation.set, *first);
      std::string message = "GPS week " + std::to_string(*week.week) +
                            " puts the first epoch more than 4 hours from every ephemeris";
      if (match && match->distance <= kWeekReach) {
        message += "; the navigation files date it in week " + std::to_string(match->week);
      }
      console.Say(message);
    }
    return week;
  }
  // Nothing to date: nothing will be written either.
  if (!first) return {navigation.set.records().front().toe.week};
  const std::optional<WeekMatch> match = WeekOfEphemerides(navigation.set, *first);
  if (match && match->distance <= kWeekReach && IsDatableWeek(match->week)) return {match->week};
  console.Say(
      "the navigation files are of another day: no ephemeris is within 4 hours of the "
      "first epoch, " +
      WeekdayTime(*first) + " GPS time");
  for (std::size_t i = 0; i < navigation.files.size(); ++i) {
    console.Say(CoverageText(navigation, i));
  }
  return {std::nullopt, kExitFailure};
}

RunEnding ReportedEnding(ScanEnding ending, bool window_ended) {
  switch (ending) {
    case ScanEnding::kOverflow: return RunEnding::kOverflow;
    case ScanEnding::kStreamStopped: return RunEnding::kStreamStopped;
    case ScanEnding::kNothingKept: return RunEnding::kNoObservations;
    default: return window_ended ? RunEnding::kWindowEnded : RunEnding::kComplete;
  }
}

class Conversion;

// Reads a stream capture, writing out the epochs completed so far before
// each read, which may wait for the receiver: a reader of the output (or of
// the temporary file, after a crash) then lags the receiver by at most the
// epoch still being collected.
class FlushingReader : public ByteReader {
 public:
  FlushingReader(ByteReader& capture, Conversion& conversion)
      : capture_(capture), conversion_(conversion) {}

  std::size_t Read(std::span<std::uint8_t> bytes) override;
  std::string error() const override { return capture_.error(); }
  bool is_stream() const override { return capture_.is_stream(); }
  int stop_signal() const override { return capture_.stop_signal(); }

 private:
  ByteReader& capture_;
  Conversion& conversion_;
};

// One conversion once its week is known: the pipeline from the frames to
// the files, the scan that feeds it, and the steps that follow the scan.
class Conversion {
 public:
  // `navigation`: the run's broadcast ephemeris, if any, which outlives
  // the conversion.
  Conversion(RunIo& io, const RunSettings& settings, std::int32_t week, RunResult& result,
             const RunNavigation* navigation);
  // Takes back whatever is left of the files' rendering, and a report
  // that was being written.
  ~Conversion() {
    if (queue_) queue_->Abort();
    for (ReportFile& report : reports_) {
      if (report.sink != nullptr) report.files->Abort(*report.sink);
    }
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // The first file, before the capture is read; false, said, if it
  // cannot be made.
  bool Open();
  // Every frame of the capture.
  void Scan();
  // What the run leaves once the scan has ended; the exit status.
  int Finish();

  // Between the reads of a stream: the epochs so far out, and the files
  // that took their names told.
  void BetweenReads() {
    Head().Sync();
    TellCommitted();
  }

 private:
  EndFacts FactsOfScan() const;
  bool Do(Step step);
  bool EndFiles();
  bool WritePage();
  bool CommitPage();
  void SayWritten();
  void Tell(const PeriodFile& file);
  void TellCommitted();
  std::string WriteError() const;
  std::string FailedFile() const;
  const QualityReport& Report();
  // The sink the epochs of the files go to first.
  EpochSink& Head() { return hold_ ? static_cast<EpochSink&>(*hold_) : AfterHold(); }
  // The sink behind the header's hold: the slip detector, or the files.
  EpochSink& AfterHold() {
    if (tee_) return *tee_;
    return slips_ ? static_cast<EpochSink&>(*slips_) : router_;
  }
  bool OpenEpochLines();
  void FinishGeometry();
  void SayUncovered() const;
  HeaderPosition HeaderPositionOfRun() const;

  RunIo& io_;
  const RunSettings& settings_;
  RunResult& result_;
  const MISC misc_;
  const RunTime now_;  // UTC, read once for the headers and the reports
  const HeaderFacts facts_;
  // A capture read in pieces has its epochs rendered on the same threads.
  TaskPool* const pool_;
  const std::size_t jobs_;
  std::optional<RenderQueue> queue_;
  FileFactory factory_;
  PeriodRouter router_;
  const RunNavigation* const navigation_;
  const GeometryContext context_;
  DiscardingSink discarded_;
  // --mark-slips: before the files; for the reports alone: beside them.
  const std::unique_ptr<SlipSink> slips_;
  const std::unique_ptr<EpochTee> tee_;
  const std::unique_ptr<HeaderHold> hold_;         // --nav without --position
  const std::unique_ptr<GeometryStats> geometry_;  // --nav, for the reports
  const std::unique_ptr<GeometrySink> geometry_sink_;
  const std::vector<EpochSink*> sinks_;
  EpochAssembler assembler_;
  ScanEnding ending_ = ScanEnding::kComplete;
  CommitResult commit_;  // of the files, at the run's commit
  // The quality page and the JSON summary, as asked for: written and
  // committed together, after the RINEX files.
  struct ReportFile {
    OutputFiles* files;
    std::string_view name;  // as the operator gave it, for messages
    std::string (*render)(const QualityReport&);
    OutputSink* sink = nullptr;  // being written
  };
  std::vector<ReportFile> reports_;
  std::string_view failed_report_;  // the report that could not be written
  std::string page_error_;
  std::size_t told_ = 0;  // files told of, in order
  std::optional<QualityReport> report_;
  std::string shown_;  // the file the report names
  std::vector<ReportedFile> reported_files_;
  std::vector<NavigationFileFacts> navigation_files_;
  std::optional<NavigationFacts> navigation_facts_;
};

bool WantsReport(const RunSettings& settings, const RunIo& io) {
  return settings.verbose || io.report != nullptr || io.summary != nullptr;
}

// The quality figures are gathered only for a report or -v.
EpochSink* StatsFor(const RunSettings& settings, const RunIo& io, RunResult& result) {
  if (!WantsReport(settings, io)) return nullptr;
  result.stats = std::make_unique<QualityStats>(settings.header.interval);
  return result.stats.get();
}

GeometryContext ContextOf(const RunNavigation* navigation, const RunSettings& settings,
                          const RunIo& io, std::int32_t week) {
  GeometryContext context;
  if (navigation == nullptr) return context;
  context.set = &navigation->set;
  context.ionosphere = &navigation->ionosphere;
  context.solver.elevation_mask = settings.elevation_mask;
  context.week = week;
  context.lines = io.epochs != nullptr;
  return context;
}

// The slips are found for --mark-slips, before the files, or for a report,
// beside them: behind the header's hold, which gives them the header's
// position.
std::unique_ptr<SlipSink> SlipsFor(const RunNavigation* navigation, const RunSettings& settings,
                                   const RunIo& io, std::int32_t week, EpochSink& files,
                                   RunResult& result) {
  const bool mark = settings.header.marks_slips;
  if (!mark && !WantsReport(settings, io)) return {};
  const SlipGeometry geometry{navigation ? &navigation->set : nullptr, week,
                              navigation ? &navigation->ionosphere : nullptr};
  const std::optional<Ecef> given = settings.position_given
                                        ? std::optional<Ecef>(settings.header.station.position)
                                        : std::nullopt;
  result.slips = std::make_unique<SlipTally>();
  return std::make_unique<SlipSink>(files, settings.header.interval, geometry, given, mark,
                                    *result.slips, io.pool);
}

std::unique_ptr<GeometryStats> GeometryFor(const RunNavigation* navigation,
                                           const RunSettings& settings, const RunIo& io) {
  if (navigation == nullptr || (!WantsReport(settings, io) && io.epochs == nullptr)) return {};
  return std::make_unique<GeometryStats>(settings.header.interval);
}

// The files first (the header's position may hold them), then the
// figures, in the order the epochs come.
std::vector<EpochSink*> SinksOf(EpochSink& files, EpochSink* stats, EpochSink* geometry) {
  std::vector<EpochSink*> sinks{&files};
  for (EpochSink* sink : {stats, geometry}) {
    if (sink != nullptr) sinks.push_back(sink);
  }
  return sinks;
}

std::size_t FlushingReader::Read(std::span<std::uint8_t> bytes) {
  conversion_.BetweenReads();
  return capture_.Read(bytes);
}

Conversion::Conversion(RunIo& io, const RunSettings& settings, std::int32_t week, RunResult& result,
                       const RunNavigation* navigation)
    : io_(io),
      settings_(settings),
      result_(result),
      misc_(MiscOf(settings, week)),
      now_(io.clock.Now()),
      facts_{misc_, now_, settings.program_version},
      pool_(InPieces(io.random_access, settings.jobs) ? io.pool : nullptr),
      jobs_(pool_ ? pool_->threads() : 1),
      queue_(pool_ ? std::optional<RenderQueue>(std::in_place, *pool_, jobs_,
                                                CompactRinex::kInTurn && settings.crx)
                   : std::optional<RenderQueue>()),
      factory_(settings, misc_, io.files, io.pool, queue_ ? &*queue_ : nullptr),
      router_(factory_, settings.split, io.capture.is_stream()),
      navigation_(navigation),
      context_(ContextOf(navigation, settings, io, week)),
      slips_(SlipsFor(navigation, settings, io, week,
                      settings.header.marks_slips ? static_cast<EpochSink&>(router_) : discarded_,
                      result)),
      tee_(slips_ && !settings.header.marks_slips ? std::make_unique<EpochTee>(router_, *slips_)
                                                  : nullptr),
      hold_(navigation && !settings.position_given
                ? std::make_unique<HeaderHold>(AfterHold(), context_)
                : nullptr),
      geometry_(GeometryFor(navigation, settings, io)),
      geometry_sink_(geometry_ ? std::make_unique<GeometrySink>(context_, *geometry_, io.pool)
                               : nullptr),
      sinks_(SinksOf(Head(), StatsFor(settings, io, result), geometry_sink_.get())),
      assembler_(misc_, sinks_) {
  if (io.report != nullptr) reports_.push_back({io.report, settings.report_name, &QualityPage});
  if (io.summary != nullptr) {
    reports_.push_back({io.summary, settings.summary_json_name, &QualityJson});
  }
  // Written as the epochs are solved, committed with the reports.
  if (io.epochs != nullptr && geometry_sink_) {
    reports_.push_back({io.epochs, settings.epochs_json_name, nullptr});
  }
}

bool Conversion::Open() {
  if (!OpenEpochLines()) return false;
  if (result_.stats) result_.stats->Begin(facts_);
  if (router_.Prepare() && Head().Begin(facts_)) return true;
  io_.console.Say(FileMessage("cannot open", settings_.output_name, router_.error()));
  return false;
}

void Conversion::Scan() {
  if (pool_) {
    PieceSettings pieces = settings_.pieces;
    pieces.jobs = jobs_;
    // Compact RINEX keeps half the threads encoding and deflating: pieces
    // scanned for the others alone are as fast, and hold 14 MB less at
    // 15 threads.
    if (settings_.crx && pieces.ahead == 0) pieces.ahead = jobs_ / 2 + 2;
    ScanInPieces(*io_.random_access, pieces, settings_.header.interval, *pool_, assembler_,
                 result_.counters);
    return;
  }
  PayloadBuffer payload{};
  FlushingReader flushing(io_.capture, *this);
  CaptureSource capture = io_.capture.is_stream()
                              ? CaptureSource(flushing, CaptureSource::kStreamReadSize)
                              : CaptureSource(io_.capture, CaptureSource::kFileReadSize);
  ScanFrames(capture, result_.counters, payload, assembler_);
}

EndFacts Conversion::FactsOfScan() const {
  ScanFacts scan;
  scan.overflow = assembler_.overflow();
  scan.signal = io_.capture.stop_signal();
  scan.stream = io_.capture.is_stream();
  // Once the window has passed, nothing read after it counts: an error
  // there (in a piece read ahead) is not the run's.
  scan.read_failed = !io_.capture.error().empty() && !assembler_.window_ended();
  scan.write_failed = !WriteError().empty();
  scan.kept = assembler_.any_kept();
  EndFacts facts;
  facts.ending = EndingOf(scan);
  facts.epochs_written = assembler_.any_written();
  facts.signal = scan.signal;
  facts.summary = settings_.verbose;
  facts.page = !reports_.empty();
  facts.stream = scan.stream;
  return facts;
}

int Conversion::Finish() {
  EndFacts facts = FactsOfScan();
  ending_ = facts.ending;
  EndPlan plan = PlanEnd(facts);
  for (std::size_t next = 0; next < plan.steps.size();) {
    const Step step = plan.steps[next++];
    if (Do(step)) continue;
    facts.failed = step;
    plan = PlanEnd(facts);
    next = 0;
  }
  // Every ending after the scan says what became of each measurement frame.
  result_.fates = assembler_.Fates(result_.counters);
  SayUncovered();
  return plan.status;
}

bool Conversion::Do(Step step) {
  Console& console = io_.console;
  switch (step) {
    case Step::kSayOverflow: {
      console.Out(MessageLine("rinex buffer overflow"));
      std::string stop;
      const Value number[] = {static_cast<int>(kExitOverflow)};
      Render(kStopLine, number, kConsoleLineEnd, stop);
      console.Err(stop);
      return true;
    }
    case Step::kLastEpoch: return assembler_.PutLast();
    case Step::kEndFiles: return EndFiles();
    case Step::kFrameSummary: console.Out(FrameSummary(result_.counters)); return true;
    case Step::kSayDropped:
      if (const std::uint64_t n = assembler_.epoch_tally().out_of_order; n > 0) {
        console.Say(std::to_string(n) + (n == 1 ? " measurement" : " measurements") +
                    " out of time order dropped");
      }
      return true;
    case Step::kFlushOut: return console.FlushOut();
    case Step::kWritePage: return WritePage();
    case Step::kCommitFiles: return (commit_ = router_.Commit()).ok;
    case Step::kCommitPage: return CommitPage();
    case Step::kSayWritten: SayWritten(); return true;
    case Step::kQualitySummary: console.Err(QualitySummary(Report())); return true;
    case Step::kAbortFiles:
      // Nothing more is written into them first.
      if (queue_) queue_->Abort();
      router_.Abort();
      return true;
    case Step::kAbortPage:
      for (ReportFile& report : reports_) {
        if (report.sink != nullptr) report.files->Abort(*report.sink);
        report.sink = nullptr;
      }
      return true;
    case Step::kSayNothingKept:
      console.Say("no observations to write from " + Printable(settings_.capture_name));
      return true;
    case Step::kSayReadFailed:
      console.Say(FileMessage("cannot read", settings_.capture_name, io_.capture.error()));
      return true;
    case Step::kSayWriteFailed:
      console.Say(FileMessage("cannot write", FailedFile(), WriteError()));
      return true;
    case Step::kSayNotCommitted:
      console.Say(commit_.taken
                      ? Printable(factory_.Shown(commit_.name)) + " exists; --force replaces it"
                      : FileMessage("cannot write", factory_.Shown(commit_.name), commit_.error));
      return true;
    case Step::kSayOutputLost: console.Say("cannot write standard output"); return true;
    case Step::kSayPageFailed:
      console.Say(FileMessage("cannot write", failed_report_, page_error_));
      return true;
  }
  return true;
}

// The last file ended, and every byte of every file written.
bool Conversion::EndFiles() {
  bool written = Head().End();
  FinishGeometry();
  if (queue_) written = queue_->Close() && written;
  return written && WriteError().empty();
}

// The file a write failed in, as the operator finds it: the file of the
// period being written, named as its epochs so far name it.
std::string Conversion::FailedFile() const {
  const std::optional<std::size_t> failed = router_.FailedFile();
  if (!failed) return settings_.output_name;
  return factory_.Shown(router_.NameOf(*failed));
}

std::string Conversion::WriteError() const {
  if (std::string why = router_.error(); !why.empty()) return why;
  return queue_ && !queue_->ok() ? queue_->error() : std::string();
}

// Every report written out, none yet in place.
bool Conversion::WritePage() {
  FinishGeometry();
  for (ReportFile& report : reports_) {
    failed_report_ = report.name;
    if (report.render == nullptr) {  // the epochs' lines, written as they were solved
      page_error_ = geometry_sink_->lines_error();
      if (!page_error_.empty()) return false;
      continue;
    }
    report.sink = report.files->Create();
    if (report.sink == nullptr) {
      page_error_ = report.files->error();
      return false;
    }
    if (!report.sink->Write(report.render(Report()))) {
      page_error_ = report.sink->error();
      return false;
    }
  }
  return true;
}

bool Conversion::CommitPage() {
  for (ReportFile& report : reports_) {
    failed_report_ = report.name;
    const CommitResult committed = report.files->Commit(*report.sink, {});
    report.sink = nullptr;
    if (!committed.ok) {
      page_error_ = committed.error;
      return false;
    }
  }
  return true;
}

// A file that took the name the program chose, or one beside it.
void Conversion::Tell(const PeriodFile& file) {
  const std::string shown = Printable(factory_.Shown(file.name));
  if (file.committed && file.committed->kept_beside) {
    io_.console.Say(shown + " exists; wrote " + Printable(factory_.Shown(file.committed->name)));
  } else {
    io_.console.Say("wrote " + shown);
  }
}

void Conversion::TellCommitted() {
  if (!settings_.name_by_convention) return;
  for (const std::size_t i : router_.TakeCommitted()) {
    const PeriodFile& file = router_.files()[i];
    if (file.committed && file.committed->ok) Tell(file);
    told_ = i + 1;
  }
}

void Conversion::SayWritten() {
  TellCommitted();
  if (!settings_.name_by_convention) return;
  const std::span<const PeriodFile> files = router_.files();
  for (; told_ < files.size(); ++told_) Tell(files[told_]);
}

// The quality report of a run that got to the end of its capture, under
// the name its file took; built once, when first told.
const QualityReport& Conversion::Report() {
  if (report_) return *report_;
  result_.fates = assembler_.Fates(result_.counters);
  const std::span<const PeriodFile> files = router_.files();
  const bool any = assembler_.any_written() && !files.empty();
  if (settings_.split > 0 && any) {
    for (const PeriodFile& file : files) {
      reported_files_.push_back({factory_.Shown(file.taken_name()), file.first, file.last,
                                 file.epochs, file.observations});
    }
  }
  // A run of files by period names its directory; the files are listed.
  shown_ = any && settings_.split == 0 ? factory_.Shown(files.back().taken_name())
                                       : settings_.output_name;
  report_.emplace(QualityReport{settings_.capture_name, shown_, now_, misc_.week,
                                ReportedEnding(ending_, assembler_.window_ended()),
                                result_.counters, result_.fates, *result_.stats, reported_files_});
  report_->slips = result_.slips.get();
  if (geometry_) {
    FinishGeometry();
    geometry_->Settle();
    navigation_files_ = FileFacts(*navigation_, misc_.week);
    navigation_facts_.emplace(NavigationFacts{
        *geometry_, HeaderPositionOfRun(), settings_.elevation_mask,
        navigation_->ionosphere.source == IonosphereSource::kDefault, navigation_files_});
    report_->navigation = &*navigation_facts_;
  }
  return *report_;
}

// The lines of --epochs-json go to a file made before the capture is read.
bool Conversion::OpenEpochLines() {
  for (ReportFile& report : reports_) {
    if (report.render != nullptr) continue;
    report.sink = report.files->Create();
    if (report.sink == nullptr) {
      io_.console.Say(FileMessage("cannot open", report.name, report.files->error()));
      return false;
    }
    geometry_sink_->SendLinesTo(report.sink);
  }
  return true;
}

// Every epoch written solved and gathered.
void Conversion::FinishGeometry() {
  if (geometry_sink_) geometry_sink_->End();
}

// A navigation file that reaches none of the epochs written is told of: it
// was of another day.
void Conversion::SayUncovered() const {
  const std::span<const PeriodFile> files = router_.files();
  if (navigation_ == nullptr || !assembler_.any_written() || files.empty()) return;
  const GpsInstant first = Normalised({misc_.week, files.front().first});
  const GpsInstant last = Normalised({misc_.week, files.back().last});
  for (std::size_t i = 0; i < navigation_->files.size(); ++i) {
    const std::optional<Coverage> coverage = CoverageOf(navigation_->files[i].ephemerides);
    if (coverage && SecondsBetween(coverage->last, first) >= 0.0 &&
        SecondsBetween(last, coverage->first) >= 0.0) {
      continue;
    }
    io_.console.Say(CoverageText(*navigation_, i) + ", none of the epochs written");
  }
}

HeaderPosition Conversion::HeaderPositionOfRun() const {
  const std::array<double, 3>& station = settings_.header.station.position;
  if (settings_.position_given) return {HeaderPosition::Source::kGiven, station, 0};
  if (hold_ && hold_->position() && hold_->position()->solutions > 0) {
    return {HeaderPosition::Source::kComputed, hold_->position()->xyz,
            hold_->position()->solutions};
  }
  return {HeaderPosition::Source::kFixed, station, 0};
}

}  // namespace

std::size_t RunThreads(const RandomAccessCapture* capture, const RunSettings& settings) {
  // The epochs' solutions for the reports take some 4 us each: a day at 1 s
  // is a third of a second of a core, which the pool shares out.
  const bool solves = !settings.nav_names.empty() && settings.jobs != 1 &&
                      (settings.verbose || !settings.report_name.empty() ||
                       !settings.summary_json_name.empty() || !settings.epochs_json_name.empty());
  if (!settings.gzip && !solves && !InPieces(capture, settings.jobs)) return 1;
  if (settings.jobs > 0) return static_cast<std::size_t>(settings.jobs);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // gzip deflates on every core it is given. Without it, the run's own
  // threads, the one that assembles the epochs and the writer, want cores
  // of their own on a larger machine: on 15 cores, 13 jobs took 0.84 times
  // as long as 15 at interval 5 and 0.98 at interval 1 (README.md); on 8
  // cores, 6 took 0.87 times as long as 8.
  if (settings.gzip || cores <= kCoresOfItsOwn + 2) return cores;
  return std::max<std::size_t>(kCoresOfItsOwn + 2, cores - kCoresOfItsOwn);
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
  std::optional<RunNavigation> navigation;
  if (!io.navigation.empty()) {
    navigation = ReadNavigation(io.navigation, io.console);
    if (!navigation) {
      result.status = kExitFailure;
      return result;
    }
  }
  // A stream's first observation, read to date the run, is read again.
  ReplayReader replay(io.capture);
  RunIo run_io{navigation && io.random_access == nullptr ? replay : io.capture,
               io.files,
               io.console,
               io.clock,
               io.report,
               io.summary,
               io.epochs,
               io.random_access,
               io.pool,
               io.navigation};
  const WeekOutcome week = navigation
                               ? WeekOfNavigation(*navigation, FirstTime(io, replay, settings),
                                                  settings.week, io.console)
                               : TakeWeek(settings.week, io.console);
  if (!week.week) {
    result.status = week.status;
    return result;
  }
  Conversion conversion(run_io, settings, *week.week, result, navigation ? &*navigation : nullptr);
  if (!conversion.Open()) {
    result.status = kExitFailure;
    return result;
  }
  conversion.Scan();
  result.status = conversion.Finish();
  return result;
}

}  // namespace kelvra
