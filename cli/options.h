// Command-line options of kelvra, in the usual GNU short and long forms.
// ParseOptions only reads its arguments: it prints nothing and opens no file,
// and on any fault it names the problem so that the caller can stop at once.
#ifndef KELVRA_CLI_OPTIONS_H_
#define KELVRA_CLI_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rinex/file_name.h"
#include "rinex/interval.h"
#include "rinex/rinex_version.h"
#include "rinex/station.h"
#include "run/kelvra.h"

namespace kelvra {

struct Options {
  static constexpr std::int32_t kMaxJobs = 256;

  // From --week or --date; empty: ask for it on the console.
  std::optional<std::int32_t> week;
  std::string input{kDefaultCaptureName};
  // The RINEX file; with long_name, the directory it is written in, which is
  // "." unless -o names one.
  std::string output{kDefaultOutputName};
  RinexVersion rinex_version = RinexVersion::k210;
  // --long-name: the file is named by the RINEX convention of its version.
  bool long_name = false;
  // ISO 3166-1 alpha-3 code of the RINEX 3 long name, in upper case.
  std::string country{kUnknownCountry};
  // --gzip: compress the file (an output file named "*.gz" implies it, as
  // the caller decides once it knows the name is no directory).
  bool gzip = false;
  // --crx: write Compact RINEX (an output file named "*.crx", "*.yyd", or
  // either with ".gz", implies it, as for gzip).
  bool crx = false;
  // --force: a name the program chooses may replace an existing file.
  bool force = false;
  // --sync: the file reaches the disk before it takes its name.
  bool sync = false;
  // --split: one file a period of this many seconds (dividing a day), each
  // named by the RINEX convention in the output directory; 0: one file.
  std::int32_t split = 0;
  // --start and --end, GPS time in seconds since 1980-01-06 00:00: the
  // epochs kept are at or after the start and before the end.
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  // Decimation, whole seconds, kShortestInterval to kLongestInterval.
  std::int32_t interval = kDefaultInterval;
  // Jobs converting in parallel, 1 to kMaxJobs; 0: as the capture's size and
  // the machine's cores call for.
  std::int32_t jobs = 0;
  Station station;       // its MARKER TYPE goes only into RINEX 3 files
  bool verbose = false;  // -v: the quality summary on the error stream
  std::string report;    // --report: the quality page's file; empty: none
  // --help: print Usage() and exit 0; it wins when --version is given too.
  bool help = false;
  // --version: print VersionText() and exit 0.
  bool version = false;
};

struct ParsedOptions {
  Options options;
  // Empty on success. Otherwise one line naming the problem, without the
  // leading "kelvra: " and without a line end; options are then unusable.
  std::string error;
};

// The parse in progress: the options so far, and what the rules between
// options need to know of the ones already given.
struct OptionParse;

// One option: how it is spelled, what --help says of it and what it sets.
// ParseOptions, Usage() and the tests walk the same rows, in the order that
// --help lists them and an ambiguous abbreviation names its candidates.
struct OptionRow {
  std::string_view long_name;
  char short_name;            // '\0': long form only
  std::string_view argument;  // "N" of --week=N; empty: the option takes no value
  std::string usage;          // --help's text, '\n' between its lines
  // Takes the value (empty for an option without one) under `option`, the
  // spelling that messages name; empty on success, else the message.
  std::string (*set)(OptionParse& parse, std::string_view option, std::string_view value);
};

std::vector<OptionRow> OptionTable();

// Parses the arguments after the program name. A long option may be cut to
// any prefix that begins no other (a name in full always counts as itself),
// and messages then name it in full. An option given twice keeps its last
// value, but --week and --date conflict in either order. --help and
// --version only set their flags: every other argument must still parse.
ParsedOptions ParseOptions(std::span<const std::string_view> args);

// The run's settings from the options. What the output decides, whether
// the file is named by the RINEX convention and whether its name asks for
// gzip, the caller adds once the output is prepared.
RunSettings ToRunSettings(const Options& options);

// The --help text and the --version text, each ending with a line end.
std::string Usage();
std::string VersionText();

// Second line of a usage error on the error stream.
inline constexpr std::string_view kUsageHint = "Try 'kelvra --help' for more information.";

// Whether an output file's name asks for gzip: it ends in ".gz", in any case.
bool NamesGzipFile(std::string_view name);

// Whether a file name asks for Compact RINEX: it ends in ".crx" or ".yyd"
// (two digits and d), with ".gz" or without, in any case.
bool NamesCompactFile(std::string_view name);

// GPS week holding 00:00 of a Gregorian date written YYYY-MM-DD. Empty if the
// text is not such a date. Days before 1980-01-06 give negative weeks.
std::optional<std::int32_t> GpsWeekOfDate(std::string_view iso_date);

// GPS time in seconds since 1980-01-06 00:00 of "YYYY-MM-DD",
// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a space may stand for the
// T), read as GPS time; nothing for any other text.
std::optional<std::int64_t> GpsSecondsOfTime(std::string_view text);

// The seconds of a --split period: "15M", "1H", "1D", or any whole number
// of minutes (M) or hours (H) that divides a day, such as "30M", "02H" or
// "6H"; nothing for any other text.
std::optional<std::int32_t> PeriodSeconds(std::string_view text);

}  // namespace kelvra

#endif  // KELVRA_CLI_OPTIONS_H_
