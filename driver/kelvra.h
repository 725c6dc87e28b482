// One conversion run: the GPS week (given or asked for), the header, the
// scan of the capture, the last epoch and the frame summary. Bytes come in
// through a ByteReader and lines go out through an OutputSink and a Console,
// so a run needs no files. The run commits the output only when it has a
// file to leave and aborts it on every other end.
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
};

// Runs the conversion and returns the exit status. Never exits the process.
// A stop signal ends a run on a stream capture as the end of the capture
// would; on any other capture it abandons the run with 128 + the signal.
int KELVRA(RunIo& io, const RunSettings& settings);

}  // namespace kelvra

#endif  // KELVRA_DRIVER_KELVRA_H_
