// kelvra: converts a GARMIN 12XL capture into a RINEX 2.10 observation file.
// This file only reads the command line, opens the files, wires them to the
// run and returns its exit status.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/exit_status.h"
#include "driver/file_io.h"
#include "driver/kelvra.h"
#include "driver/options.h"

namespace {

// The C calendar counts years from 1900 and months from 0: March 2024 arrives as 124 and 2 and
// leaves as 2024 and 3.
kelvra::RunTime UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

// Writing the RINEX file over the capture would destroy it before it is read.
bool SameFile(const std::string& a, const std::string& b) {
  // Asks the file system, so two spellings of one file, or a link to it, compare equal. Taking the
  // error code keeps the call from throwing, and an output that does not exist yet gives false.
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

int RealMain(std::span<const std::string_view> args) {
  using namespace kelvra;
  StdConsole console;
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    console.Err("kelvra: " + parsed.error + "\n" + std::string(kUsageHint) + "\n");
    return kExitUsage;
  }
  const Options& options = parsed.options;
  // Help wins when both are asked for. The status follows the flush, so text that could not be
  // written does not count as success.
  if (options.help || options.version) {
    console.Out(options.help ? Usage() : VersionText());
    return console.FlushOut() ? kExitSuccess : kExitFailure;
  }

  RunSettings settings;
  settings.week = options.week;
  settings.header.version = kVersionText;
  settings.header.interval = options.interval;
  settings.header.station = options.station;
  settings.capture_name = options.input;
  settings.output_name = options.output;

  FileReader capture;
  if (!capture.Open(settings.capture_name)) {
    console.Err(FileMessage("cannot open", settings.capture_name, capture.error()));
    return kExitFailure;
  }
  if (SameFile(settings.capture_name, settings.output_name)) {
    console.Err("kelvra: " + settings.output_name + " is the capture itself\n");
    return kExitFailure;
  }
  FileSink output;
  if (!output.Check(settings.output_name)) {
    console.Err(FileMessage("cannot open", settings.output_name, output.error()));
    return kExitFailure;
  }
  // The run borrows the reader, sink and console by reference, so they must live until it returns.
  RunIo io{capture, output, console, UtcNow};
  io.capture_error = [&] { return capture.error(); };
  io.output_error = [&] { return output.error(); };
  io.finish_output = [&] { return output.Close(); };
  const int status = KELVRA(io, settings);
  // The flush is tried whatever the run returned; a failed run keeps its own status.
  if (!console.FlushOut() && status == kExitSuccess) {
    console.Err("kelvra: cannot write standard output\n");
    return kExitFailure;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and the list is empty.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RealMain(args);
}
