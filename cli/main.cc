// kelvra: converts a GARMIN 12XL capture into a RINEX 2.10 observation file.
// This file only reads the command line, opens the files, wires them to the
// run and returns its exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture_file.h"
#include "run/exit_status.h"
#include "output/gzip_sink.h"
#include "run/kelvra.h"
#include "cli/options.h"
#include "host/output_file.h"
#include "host/output_plan.h"
#include "host/std_console.h"
#include "host/stop_signal.h"

namespace {

// The stop signal that arrived, for the run to see: the one mutable global.
kelvra::StopFlag g_stop_signal = 0;

extern "C" void OnStopSignal(int signal) { g_stop_signal = signal; }

kelvra::RunTime UtcNow() {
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

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

int RealMain(std::span<const std::string_view> args) {
  using namespace kelvra;
  // Which files standard input and output are, before any other is opened.
  const std::optional<FileIdentity> standard_input = IdentityOf(STDIN_FILENO);
  const std::optional<FileIdentity> standard_output = IdentityOf(STDOUT_FILENO);
  KeepStandardDescriptorsOpen();

  StdConsole console(g_stop_signal);
  const auto usage_error = [&](const std::string& message) {
    console.Err("kelvra: " + message + "\n" + std::string(kUsageHint) + "\n");
    return kExitUsage;
  };
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.error.empty()) return usage_error(parsed.error);
  const Options& options = parsed.options;
  if (options.help || options.version) {
    console.Out(options.help ? Usage() : VersionText());
    return console.FlushOut() ? kExitSuccess : kExitFailure;
  }
  InstallStopHandler(OnStopSignal);

  RunSettings settings;
  settings.week = options.week;
  settings.header.version = kVersionText;
  settings.header.interval = options.interval;
  settings.header.station = options.station;
  settings.rinex_version = options.rinex_version;
  settings.jobs = options.jobs;
  settings.gzip = options.gzip;
  settings.country = options.country;
  if (options.long_name && options.output == "-") {
    return usage_error("--long-name names a file in a directory, not standard output");
  }
  settings.capture_name = options.input;
  settings.output_name = options.output;
  settings.verbose = options.verbose;
  settings.report_name = options.report;

  CaptureFile capture(g_stop_signal);
  if (!capture.Open(settings.capture_name, standard_input)) {
    console.Err(FileMessage("cannot open", settings.capture_name, capture.error()));
    return kExitFailure;
  }
  // The operator's answers would be read out of the capture itself.
  if (capture.is_standard_input() && !settings.week) {
    return usage_error("the capture is standard input, so the week must be given with "
                       "--week or --date");
  }
  OutputFile output(settings.output_name, CurrentUmask(), capture.identity(), standard_output);
  // The quality page is written like the RINEX file, at the end; what can
  // be told of it is told before the conversion.
  std::optional<OutputFile> report;
  if (!settings.report_name.empty()) {
    report.emplace(settings.report_name, CurrentUmask(), capture.identity(), standard_output);
  }
  for (OutputFile* file : {&output, report ? &*report : nullptr}) {
    if (file == nullptr) continue;
    switch (file->Prepare()) {
      case OutputFile::Check::kUsable:
        break;
      case OutputFile::Check::kIsCapture:
        console.Err("kelvra: " + Printable(file->name()) + " is the capture itself\n");
        return kExitFailure;
      case OutputFile::Check::kUnusable:
        console.Err(FileMessage("cannot open", file->name(), file->error()));
        return kExitFailure;
    }
    // On a stream the file is the only copy of what the receiver sent.
    file->set_durable(options.sync || capture.is_stream());
    file->set_named_while_written(capture.is_stream());
    file->set_force(options.force);
  }
  RunOutputs outputs{capture.identity(), capture.is_device(), standard_output, output.plan(),
                     std::nullopt};
  if (report) outputs.report = report->plan();
  if (const std::string why = CheckOutputs(outputs); !why.empty()) {
    console.Err("kelvra: " + why + "\n");
    return kExitFailure;
  }
  if (report) {
    // Nor at the commit, where the RINEX file's name may first be known.
    report->set_never_replace(&output);
    if (report->to_standard_output()) console.SendOutToErrorStream();
  }
  if (output.to_standard_output()) console.SendOutToErrorStream();
  // A directory takes a file named by the RINEX convention; its own name
  // says nothing of how that file is written.
  settings.name_by_convention = output.into_directory();
  if (options.long_name && !settings.name_by_convention) {
    return usage_error("--long-name needs a directory for --output, and " +
                       Printable(settings.output_name) + " is not one");
  }
  if (!settings.name_by_convention && NamesGzipFile(settings.output_name)) settings.gzip = true;
  // One pool for the run: --jobs=N scans and compresses on N threads
  // (--jobs=1 keeps the run on one); by default on all cores.
  std::optional<TaskPool> pool;
  if (const std::size_t threads = RunThreads(capture.random_access(), settings); threads > 1) {
    pool.emplace(threads);
  }
  std::optional<GzipSink> gzip;
  if (settings.gzip) gzip.emplace(output, GzipSink::kDefaultLevel, pool ? &*pool : nullptr);
  OutputSink& rinex = gzip ? static_cast<OutputSink&>(*gzip) : output;

  RunIo io{capture, rinex, console, UtcNow, report ? &*report : nullptr,
           capture.random_access(), pool ? &*pool : nullptr};
  const int status = KELVRA(io, settings);
  if (!console.FlushOut() && status == kExitSuccess) {
    console.Err("kelvra: cannot write standard output\n");
    return kExitFailure;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RealMain(args);
}
