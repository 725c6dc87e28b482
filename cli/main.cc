// kelvra: a GARMIN 12XL capture to a RINEX 2.10 or 3.04 observation file.
// This file only reads the command line, opens the files, wires them to the
// run and returns its exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "host/output_files.h"
#include "host/output_plan.h"
#include "host/std_console.h"
#include "host/stop_signal.h"
#include "host/utc_clock.h"
#include "host/whole_file.h"
#include "rinex/file_name.h"
#include "run/exit_status.h"
#include "run/kelvra.h"
#include "text/printable.h"

namespace kelvra {
namespace {

// The stop signal that arrived, for the run to see: the one mutable global.
StopFlag g_stop_signal = 0;

extern "C" void OnStopSignal(int signal) { g_stop_signal = signal; }

// A closed standard descriptor would be taken by the next file opened, and
// console lines would land in it: such a descriptor leads to /dev/null.
void KeepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return;
  }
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
  if (capture.is_standard_input() && !settings.week && settings.nav_names.empty()) {
    return UsageError(
        "the capture is standard input, so the week must be given with "
        "--week or --date");
  }
  return std::nullopt;
}

// How the files of an output are written and committed, as the options
// and the capture ask.
HostFiles::Rules RulesFor(const Options& options, const CaptureFile& capture, bool periods) {
  HostFiles::Rules rules;
  // On a stream the file is the only copy of what the receiver sent.
  rules.durable = options.sync || capture.is_stream();
  rules.named_while_written = capture.is_stream();
  rules.force = options.force;
  // A name the program chose that another file has keeps both: from a
  // stream the file is the only copy of its data.
  rules.keep_both = capture.is_stream();
  rules.periods = periods;
  // The files of a capture file's periods wait for the run's end closed.
  rules.park = periods && !capture.is_stream();
  return rules;
}

std::optional<Stop> PrepareOutput(OutputFile& file) {
  switch (file.Prepare()) {
    case OutputFile::Check::kUsable: break;
    case OutputFile::Check::kIsCapture:
      return Failure(Printable(file.name()) + " is the capture itself");
    case OutputFile::Check::kUnusable:
      return Failure(FileMessage("cannot open", file.name(), file.error()));
  }
  return std::nullopt;
}

// A report asked for beside the RINEX file: prepared before the week is
// asked for, then written like the RINEX file, at the end.
struct ReportOutput {
  ReportOutput(std::string_view what_, const std::string& name, const CaptureFile& capture,
               const StandardFiles& standard)
      : what(what_), prepared(name, CurrentUmask(), capture.identity(), standard.output) {}
  std::string_view what;  // as messages name it
  OutputFile prepared;
  std::optional<HostFiles> files;
};
using Reports = std::vector<std::unique_ptr<ReportOutput>>;

// Prepares the RINEX file and the reports, checks that none takes the
// place of the capture, of standard output or of another, and sends the
// console's output to the error stream when a file takes standard output.
std::optional<Stop> PrepareOutputs(OutputFile& output, Reports& reports, const CaptureFile& capture,
                                   const StandardFiles& standard, StdConsole& console) {
  if (std::optional<Stop> stop = PrepareOutput(output)) return stop;
  for (const std::unique_ptr<ReportOutput>& report : reports) {
    if (std::optional<Stop> stop = PrepareOutput(report->prepared)) return stop;
  }
  RunOutputs outputs{capture.identity(), capture.is_device(), standard.output, output.plan(), {}};
  for (const std::unique_ptr<ReportOutput>& report : reports) {
    outputs.reports.push_back({report->what, report->prepared.plan()});
  }
  if (const std::string why = CheckOutputs(outputs); !why.empty()) {
    return Failure(why);
  }
  for (const std::unique_ptr<ReportOutput>& report : reports) {
    if (report->prepared.to_standard_output()) console.SendOutToErrorStream();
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

// The reports' files, as asked for.
struct ReportFiles {
  HostFiles* page = nullptr;
  HostFiles* summary = nullptr;
  HostFiles* epochs = nullptr;
};

// A broadcast ephemeris file is some megabytes at most, gzip or not.
constexpr std::size_t kMostNavigationBytes = std::size_t{256} << 20;

// Every --nav file read whole before the run.
std::optional<Stop> ReadNavigationFiles(const RunSettings& settings,
                                        std::vector<NavigationBytes>& files) {
  for (const std::string& name : settings.nav_names) {
    WholeFile file = ReadWholeFile(name, kMostNavigationBytes);
    if (!file.error.empty()) return Failure(FileMessage("cannot read", name, file.error));
    files.push_back({name, std::move(file.bytes)});
  }
  return std::nullopt;
}

// Runs the conversion into the prepared files and ends with its status,
// or with a failure if standard output lost a byte.
int Convert(CaptureFile& capture, HostFiles& files, const ReportFiles& reports,
            std::span<const NavigationBytes> navigation, StdConsole& console,
            const RunSettings& settings) {
  // One pool for the run: --jobs=N scans, renders and compresses on N
  // threads (--jobs=1 keeps the run on one); by default on all cores.
  std::optional<TaskPool> pool;
  if (const std::size_t threads = RunThreads(capture.random_access(), settings); threads > 1) {
    pool.emplace(threads);
  }
  const UtcClock clock;
  RunIo io{capture,
           files,
           console,
           clock,
           reports.page,
           reports.summary,
           reports.epochs,
           capture.random_access(),
           pool ? &*pool : nullptr,
           navigation};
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
  settings.program_version = kVersion;

  CaptureFile capture(g_stop_signal);
  if (const std::optional<Stop> stop = OpenCapture(capture, settings, standard)) {
    return End(console, *stop);
  }
  // The outputs as they are now, for what can be told before the
  // conversion.
  OutputFile output(settings.output_name, CurrentUmask(), capture.identity(), standard.output);
  Reports reports;
  ReportOutput* page = nullptr;
  ReportOutput* summary = nullptr;
  if (!settings.report_name.empty()) {
    page = reports
               .emplace_back(std::make_unique<ReportOutput>("the report", settings.report_name,
                                                            capture, standard))
               .get();
  }
  if (!settings.summary_json_name.empty()) {
    summary = reports
                  .emplace_back(std::make_unique<ReportOutput>(
                      "the JSON summary", settings.summary_json_name, capture, standard))
                  .get();
  }
  ReportOutput* epochs = nullptr;
  if (!settings.epochs_json_name.empty()) {
    epochs = reports
                 .emplace_back(std::make_unique<ReportOutput>(
                     "the epochs' JSON lines", settings.epochs_json_name, capture, standard))
                 .get();
  }
  if (const std::optional<Stop> stop =
          PrepareOutputs(output, reports, capture, standard, console)) {
    return End(console, *stop);
  }
  if (const std::optional<Stop> stop = NameTheFile(options, output, settings)) {
    return End(console, *stop);
  }
  const bool periods = settings.split > 0;
  const mode_t mask = CurrentUmask();
  HostFiles files(settings.output_name, mask, capture.identity(), standard.output,
                  RulesFor(options, capture, periods));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    ReportOutput& report = *reports[i];
    report.files.emplace(report.prepared.name(), mask, capture.identity(), standard.output,
                         RulesFor(options, capture, false));
    // Nor at the commit, where the RINEX file's name may first be known;
    // and a name the program chooses is never a report's.
    report.files->NeverReplace(&files);
    for (std::size_t j = 0; j < i; ++j) report.files->NeverReplace(&*reports[j]->files);
    if (report.prepared.plan().kind == OutputPlan::Kind::kFile) {
      files.Reserve(report.prepared.plan().target);
    }
  }
  std::vector<NavigationBytes> navigation;
  if (const std::optional<Stop> stop = ReadNavigationFiles(settings, navigation)) {
    return End(console, *stop);
  }
  const ReportFiles report_files{page ? &*page->files : nullptr,
                                 summary ? &*summary->files : nullptr,
                                 epochs ? &*epochs->files : nullptr};
  return Convert(capture, files, report_files, navigation, console, settings);
}

}  // namespace
}  // namespace kelvra

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kelvra::RealMain(args);
}
