// kelvra: a GARMIN 12XL capture to a RINEX 2.10 or 3.04 observation file.
// This file only reads the command line, opens the files, wires them to the
// run and returns its exit status.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/version.h"
#include "host/capture_file.h"
#include "host/output_file.h"
#include "host/output_plan.h"
#include "host/period_files.h"
#include "host/std_console.h"
#include "host/stop_signal.h"
#include "output/crinex_sink.h"
#include "output/gzip_sink.h"
#include "rinex/file_name.h"
#include "run/exit_status.h"
#include "run/kelvra.h"

namespace kelvra {
namespace {

// The stop signal that arrived, for the run to see: the one mutable global.
StopFlag g_stop_signal = 0;

extern "C" void OnStopSignal(int signal) { g_stop_signal = signal; }

RunTime UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

// A closed standard descriptor would be taken by the next file opened, and
// console lines would land in it: such a descriptor leads to /dev/null.
void KeepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return;
  }
}

// A run of files by period from a capture file holds every file open until
// its end: as many descriptors as the system lets it have.
void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Which files standard input and output are, taken before any other is
// opened; nothing for one that is closed.
struct StandardFiles {
  std::optional<FileIdentity> input;
  std::optional<FileIdentity> output;
};

// How the program ends before it converts: its exit status, the message
// the error stream is told and, for a command-line error, the usage hint.
struct Stop {
  int status;
  std::string message;
  bool hint = false;
};

Stop UsageError(const std::string& why) { return {kExitUsage, why, true}; }

Stop Failure(std::string message) { return {kExitFailure, std::move(message)}; }

int End(StdConsole& console, const Stop& stop) {
  console.Say(stop.message);
  if (stop.hint) console.Err(std::string(kUsageHint) + std::string(kConsoleLineEnd));
  return stop.status;
}

int PrintHelpOrVersion(StdConsole& console, const Options& options) {
  console.Out(options.help ? Usage() : VersionText());
  return console.FlushOut() ? kExitSuccess : kExitFailure;
}

std::optional<Stop> OpenCapture(CaptureFile& capture, const RunSettings& settings,
                                const StandardFiles& standard) {
  if (!capture.Open(settings.capture_name, standard.input)) {
    return Failure(FileMessage("cannot open", settings.capture_name, capture.error()));
  }
  // The operator's answers would be read out of the capture itself.
  if (capture.is_standard_input() && !settings.week) {
    return UsageError(
        "the capture is standard input, so the week must be given with "
        "--week or --date");
  }
  return std::nullopt;
}

// How an output file is written and committed, as the options and the
// capture ask.
void Configure(OutputFile& file, const Options& options, const CaptureFile& capture) {
  // On a stream the file is the only copy of what the receiver sent.
  file.set_durable(options.sync || capture.is_stream());
  file.set_named_while_written(capture.is_stream());
  file.set_force(options.force);
}

std::optional<Stop> PrepareOutput(OutputFile& file, const Options& options,
                                  const CaptureFile& capture) {
  switch (file.Prepare()) {
    case OutputFile::Check::kUsable: break;
    case OutputFile::Check::kIsCapture:
      return Failure(Printable(file.name()) + " is the capture itself");
    case OutputFile::Check::kUnusable:
      return Failure(FileMessage("cannot open", file.name(), file.error()));
  }
  Configure(file, options, capture);
  return std::nullopt;
}

// Prepares the RINEX file and the quality page, checks that neither takes
// the place of the capture, of standard output or of the other, and sends
// the console's output to the error stream when a file takes standard output.
std::optional<Stop> PrepareOutputs(OutputFile& output, OutputFile* report, const Options& options,
                                   const CaptureFile& capture, const StandardFiles& standard,
                                   StdConsole& console) {
  for (OutputFile* file : {&output, report}) {
    if (file == nullptr) continue;
    if (std::optional<Stop> stop = PrepareOutput(*file, options, capture)) return stop;
  }
  RunOutputs outputs{capture.identity(), capture.is_device(), standard.output, output.plan(),
                     std::nullopt};
  if (report) outputs.report = report->plan();
  if (const std::string why = CheckOutputs(outputs); !why.empty()) {
    return Failure(why);
  }
  if (report) {
    // Nor at the commit, where the RINEX file's name may first be known.
    report->set_never_replace(&output);
    if (report->to_standard_output()) console.SendOutToErrorStream();
  }
  if (output.to_standard_output()) console.SendOutToErrorStream();
  return std::nullopt;
}

// What the prepared output tells of the file's name: a directory takes a
// file named by the RINEX convention, and its own name says nothing of how
// that file is written; a file's own name may ask for gzip.
std::optional<Stop> NameTheFile(const Options& options, const OutputFile& output,
                                RunSettings& settings) {
  settings.name_by_convention = output.into_directory();
  for (const auto& [asked, option] :
       {std::pair{options.long_name, "--long-name"}, std::pair{options.run.split > 0, "--split"}}) {
    if (asked && !settings.name_by_convention) {
      return UsageError(std::string(option) + " needs a directory for --output, and " +
                        Printable(settings.output_name) + " is not one");
    }
  }
  if (!settings.name_by_convention && NamesGzipFile(settings.output_name)) settings.gzip = true;
  if (!settings.name_by_convention && NamesCompactFile(settings.output_name)) settings.crx = true;
  return std::nullopt;
}

// Runs the conversion into the prepared files, through gzip if asked, and
// ends with its status, or with a failure if standard output lost a byte.
int Convert(CaptureFile& capture, OutputSink& output, OutputFile* report, StdConsole& console,
            const RunSettings& settings) {
  // One pool for the run: --jobs=N scans and compresses on N threads
  // (--jobs=1 keeps the run on one); by default on all cores.
  std::optional<TaskPool> pool;
  if (const std::size_t threads = RunThreads(capture.random_access(), settings); threads > 1) {
    pool.emplace(threads);
  }
  // The run's clock, read once: the RINEX header and Compact RINEX's
  // program line tell the same time.
  const RunTime now = UtcNow();
  std::optional<GzipSink> gzip;
  if (settings.gzip) {
    gzip.emplace(output, GzipSink::kDefaultLevel, pool ? &*pool : nullptr,
                 settings.crx ? GzipSink::Deflater::kSparse : GzipSink::Deflater::kZlib);
  }
  OutputSink& compressed = gzip ? static_cast<OutputSink&>(*gzip) : output;
  std::optional<CrinexSink> crinex;
  if (settings.crx) crinex.emplace(compressed, kVersion, now, pool ? &*pool : nullptr);
  OutputSink& rinex = crinex ? static_cast<OutputSink&>(*crinex) : compressed;

  RunIo io{capture,
           rinex,
           console,
           [now] { return now; },
           report,
           capture.random_access(),
           pool ? &*pool : nullptr};
  const int status = KELVRA(io, settings);
  if (!console.FlushOut() && status == kExitSuccess) {
    console.Say("cannot write standard output");
    return kExitFailure;
  }
  return status;
}

int RealMain(std::span<const std::string_view> args) {
  const StandardFiles standard{IdentityOf(STDIN_FILENO), IdentityOf(STDOUT_FILENO)};
  KeepStandardDescriptorsOpen();

  StdConsole console(g_stop_signal);
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.error.empty()) return End(console, UsageError(parsed.error));
  const Options& options = parsed.options;
  if (options.help || options.version) return PrintHelpOrVersion(console, options);
  InstallStopHandler(OnStopSignal);
  if (options.long_name && options.run.output_name == "-") {
    return End(console, UsageError("--long-name names a file in a directory, not standard output"));
  }
  if (options.run.split > 0 && options.run.output_name == "-") {
    return End(console, UsageError("--split writes files in a directory, not standard output"));
  }
  RunSettings settings = options.run;

  CaptureFile capture(g_stop_signal);
  if (const std::optional<Stop> stop = OpenCapture(capture, settings, standard)) {
    return End(console, *stop);
  }
  OutputFile output(settings.output_name, CurrentUmask(), capture.identity(), standard.output);
  // The quality page is written like the RINEX file, at the end; what can
  // be told of it is told before the conversion.
  std::optional<OutputFile> report;
  if (!settings.report_name.empty()) {
    report.emplace(settings.report_name, CurrentUmask(), capture.identity(), standard.output);
  }
  OutputFile* const report_file = report ? &*report : nullptr;
  if (const std::optional<Stop> stop =
          PrepareOutputs(output, report_file, options, capture, standard, console)) {
    return End(console, *stop);
  }
  if (const std::optional<Stop> stop = NameTheFile(options, output, settings)) {
    return End(console, *stop);
  }
  if (settings.split == 0) return Convert(capture, output, report_file, console, settings);

  // One file a period, each prepared as the output was.
  RaiseOpenFileLimit();
  const mode_t mask = CurrentUmask();
  PeriodFiles periods(
      settings.output_name,
      [&]() -> std::unique_ptr<OutputFile> {
        // The directory was prepared as the output; each file's Open looks
        // at it again.
        auto file = std::make_unique<OutputFile>(settings.output_name, mask, capture.identity(),
                                                 standard.output);
        Configure(*file, options, capture);
        file->set_keep_both(capture.is_stream());
        if (report_file != nullptr) report_file->add_never_replace(file.get());
        return file;
      },
      capture.is_stream(), options.force);
  return Convert(capture, periods, report_file, console, settings);
}

}  // namespace
}  // namespace kelvra

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kelvra::RealMain(args);
}
