// What a conversion is told: the settings the options give, and what the
// output turned out to be. The run turns them into MISC once the week is
// known.
#ifndef KELVRA_RUN_RUN_SETTINGS_H_
#define KELVRA_RUN_RUN_SETTINGS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/parallel_scan.h"
#include "output/epoch_writers.h"
#include "output/render_queue.h"
#include "rinex/file_name.h"
#include "rinex/misc.h"
#include "rinex/rinex_version.h"

namespace kelvra {

// The files a run reads and writes unless the operator names others.
inline constexpr std::string_view kDefaultCaptureName = "garbin.bin";
inline constexpr std::string_view kDefaultOutputName = "g12xl.rnx";

struct RunSettings {
  std::optional<std::int32_t> week;  // nothing: ask at the console
  HeaderSettings header;             // version, interval, station
  RinexVersion rinex_version = RinexVersion::k210;
  std::string capture_name{kDefaultCaptureName};  // for messages
  std::string output_name{kDefaultOutputName};
  // The release that CRINEX PROG / DATE names.
  std::string program_version = "1.0.0";
  // A file's lines reach its sink in writes of this size.
  std::size_t flush_size = kDefaultFlushSize;
  // Threads for a capture that can be read at any offset: 0 decides by the
  // capture's size and the machine's cores; 1 is a single pass. Every
  // count gives the same results.
  std::int32_t jobs = 0;
  PieceSettings pieces;  // how a parallel scan cuts the capture
  // Epochs rendered apart at a time in a parallel scan.
  std::size_t batch_epochs = RenderQueue::kBatch;
  double elevation_mask = 15.0;  // --elevation-mask, degrees, for the solutions of --nav
  // --start and --end: the epochs kept, in seconds of GPS time since
  // 1980-01-06 00:00; nothing: open on that side.
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  // The output names a directory: each file is named by the RINEX
  // convention from its epochs (ending in .gz when `gzip`), in `country`.
  bool name_by_convention = false;
  // --split: one file a period of this many seconds, which divides a day,
  // each named by the convention; 0: one file.
  std::int32_t split = 0;
  bool gzip = false;
  bool crx = false;  // Compact RINEX, named .crx or .yyd
  std::string country{kUnknownCountry};
  bool verbose = false;           // the quality summary on the error stream
  bool position_given = false;    // --position: the header's position wins
  std::string report_name;        // for messages about the quality page
  std::string summary_json_name;  // --summary-json, for messages
  // --nav: the broadcast ephemeris files, as the operator named them; with
  // any, the run solves its epochs and may take its week from them.
  std::vector<std::string> nav_names;
  std::string epochs_json_name;  // --epochs-json, for messages
};

}  // namespace kelvra

#endif  // KELVRA_RUN_RUN_SETTINGS_H_
