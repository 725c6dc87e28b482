// One conversion run: the GPS week (given or asked for), the header, the
// scan of the capture, the last epoch and the frame summary. Bytes come in
// through a ByteReader and lines go out through an OutputSink and a Console,
// so a run needs no files; the caller opens them and maps the status.
#ifndef KELVRA_DRIVER_KELVRA_H_
#define KELVRA_DRIVER_KELVRA_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/byte_source.h"
#include "driver/console.h"
#include "rinex/header.h"
#include "rinex/output.h"

namespace kelvra {

inline constexpr std::string_view kVersionText = "020203";

struct RunSettings {
  std::optional<std::int32_t> week;  // nothing: ask at the console
  HeaderSettings header;             // version, interval, station
  std::string capture_name = "garbin.bin";  // for messages
  std::string output_name = "g12xl.rnx";
};

struct RunIo {
  ByteReader& capture;
  OutputSink& output;
  Console& console;
  std::function<RunTime()> clock;  // UTC, read once for the header
  // Why the capture or the output failed, for the messages; empty if unknown.
  std::function<std::string()> capture_error = [] { return std::string(); };
  std::function<std::string()> output_error = [] { return std::string(); };
  // Completes the output (close); false if that failed.
  std::function<bool()> finish_output = [] { return true; };
};

// Runs the conversion and returns the exit status. Never exits the process.
int KELVRA(RunIo& io, const RunSettings& settings);

}  // namespace kelvra

#endif  // KELVRA_DRIVER_KELVRA_H_
