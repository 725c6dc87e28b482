// The command line is read by our own loop, not by getopt_long. Through
// getopt_long every message would still be ours to build: with opterr = 0
// it returns '?' alike for an unknown and an ambiguous long option, with no
// candidates, so they would be searched again here, and the spelling a
// message names would be dug out of argv around optind. Its state lives in
// libc globals (optind, optarg, opterr, reset only by glibc's optind = 0),
// and it wants NUL-terminated, writable argv that it permutes unless told
// not to. GNU's abbreviation rule costs a few lines in FindLong instead.
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/version.h"
#include "rinex/file_name.h"
#include "rinex/gps_time.h"
#include "rinex/time_text.h"
#include "text/printable.h"
#include "run/week_prompt.h"
#include "text/fields.h"

namespace kelvra {

// What a parse keeps beside the options: the spelling that last set the
// week and whether it gave a date, so that --week and --date conflict
// whichever comes first, and whether the output was named.
struct OptionParse {
  Options options;
  std::string start_text;  // --start and --end as given, for messages
  std::string end_text;
  std::string week_option;  // empty: no week given yet
  bool week_by_date = false;
  bool output_given = false;
};

namespace {

// Option names and the values that messages echo are short (a header text
// is never echoed): of one longer than this a message shows only the start,
// and stays readable.
constexpr std::size_t kMaxShownValue = 80;

// A value in single quotes, its bytes shown as file names are in messages.
std::string Quote(std::string_view text) { return "'" + Printable(text, kMaxShownValue) + "'"; }

// The option a long name stands for: the one named in full, else the only
// one the name begins, as GNU getopt_long abbreviates.
struct LongMatch {
  const OptionRow* row = nullptr;
  std::string error;  // when no option, or more than one, fits
};

LongMatch FindLong(std::span<const OptionRow> table, std::string_view spelled) {
  const std::string_view name = spelled.substr(2);
  std::vector<const OptionRow*> candidates;
  for (const OptionRow& row : table) {
    if (row.long_name == name) return {&row, {}};
    // An empty name would begin every option.
    if (!name.empty() && row.long_name.starts_with(name)) {
      candidates.push_back(&row);
    }
  }
  if (candidates.size() == 1) return {candidates.front(), {}};
  if (candidates.empty()) return {nullptr, "unknown option " + Quote(spelled)};
  std::string error = "option " + Quote(spelled) + " is ambiguous; possibilities:";
  for (const OptionRow* row : candidates) {
    error += " '--" + std::string(row->long_name) + "'";
  }
  return {nullptr, std::move(error)};
}

const OptionRow* FindShort(std::span<const OptionRow> table, char name) {
  for (const OptionRow& row : table) {
    if (row.short_name != '\0' && row.short_name == name) return &row;
  }
  return nullptr;
}

// The setters below (Set...) take the value of the option that messages
// name `option`, and return empty or the error message; those of the form
// (parse, option, value) are the option table's.

std::string InvalidValue(std::string_view value, std::string_view option, std::string_view why) {
  return "invalid value " + Quote(value) + " for '" + std::string(option) +
         "': " + std::string(why);
}

// The week as the console prompt takes it: a whole number from 1 to the
// last week that two-digit years can date.
std::optional<std::int32_t> ParseWeekNumber(std::string_view text) {
  const std::optional<std::int32_t> week = ParseWholeNumber(text);
  if (!week || !IsDatableWeek(*week)) return std::nullopt;
  return week;
}

// A decimal number of metres with an optional sign, fraction and exponent.
// Non-finite values are left for the caller to reject by name.
std::optional<double> ParseMetres(std::string_view text) {
  // from_chars takes no leading '+'; a second sign after it stays an error.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      return std::nullopt;
    }
  }
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Empty when the text can stand in an A field of the given width; otherwise
// why not. A longer text would push the header label out of column 61.
std::string CheckHeaderText(std::string_view text, std::size_t columns, std::string_view what) {
  for (char c : text) {
    if (!IsPrintableAscii(c)) {
      return "the " + std::string(what) + " holds " + Quote(std::string_view(&c, 1)) +
             ", not printable ASCII";
    }
  }
  if (text.size() > columns) {
    return "the " + std::string(what) + " has " + std::to_string(text.size()) +
           " characters, at most " + std::to_string(columns) + " fit";
  }
  return {};
}

// A header text that an option fills whole: its field's width, its name in
// messages and where the station keeps it.
template <typename Field>
struct HeaderText {
  std::size_t width;
  std::string_view what;
  Field Station::*field;
};

constexpr HeaderText<std::string> kMarkerName{kMarkerNameWidth, "marker name",
                                              &Station::marker_name};
// Given at all, even empty, it is written in either version.
constexpr HeaderText<std::optional<std::string>> kMarkerNumber{kMarkerNumberWidth, "marker number",
                                                               &Station::marker_number};
constexpr HeaderText<std::string> kMarkerType{kMarkerTypeWidth, "marker type",
                                              &Station::marker_type};
constexpr HeaderText<std::string> kRunBy{kRunByWidth, "run-by name", &Station::run_by};
constexpr HeaderText<std::string> kObserver{kObserverWidth, "observer", &Station::observer};
constexpr HeaderText<std::string> kAgency{kAgencyWidth, "agency", &Station::agency};

// The header texts are not echoed in these messages: they may be long or
// hold the very bytes that are being refused.
template <typename Field>
std::string SetHeaderText(const HeaderText<Field>& text, std::string_view value,
                          std::string_view option, Station& station) {
  std::string why = CheckHeaderText(value, text.width, text.what);
  if (!why.empty()) {
    return "invalid value for '" + std::string(option) + "': " + why;
  }
  station.*text.field = std::string(value);
  return {};
}

// Three comma-separated coordinates in metres, each shown by F14.4.
std::string SetTriple(std::string_view value, std::string_view option, std::string_view names,
                      std::array<double, 3>& field) {
  const std::string expected = "expected " + std::string(names) + " in metres";
  std::array<double, 3> parsed{};
  std::string_view rest = value;
  for (std::size_t k = 0; k < parsed.size(); ++k) {
    const std::size_t comma = rest.find(',');
    const bool last = k + 1 == parsed.size();
    if (last != (comma == std::string_view::npos)) {
      return InvalidValue(value, option, expected);
    }
    const std::optional<double> number = ParseMetres(rest.substr(0, comma));
    if (!number) return InvalidValue(value, option, expected);
    const char name = names[2 * k];
    if (!std::isfinite(*number)) {
      return InvalidValue(value, option, std::string(1, name) + " is not a finite number");
    }
    if (!FitsFixed(*number, kCoordinateWidth, kCoordinateDecimals)) {
      return InvalidValue(value, option,
                          std::string(1, name) + " does not fit " +
                              std::to_string(kCoordinateWidth) + " columns with " +
                              std::to_string(kCoordinateDecimals) + " decimals");
    }
    parsed[k] = *number;
    if (!last) rest.remove_prefix(comma + 1);
  }
  field = parsed;
  return {};
}

// NUMBER/TYPE/VERSION. Serial numbers and firmware versions carry no slash,
// but receiver type names may, so the type is all between the first and the
// last slash.
std::string SetReceiver(OptionParse& parse, std::string_view option, std::string_view value) {
  Station& station = parse.options.run.header.station;
  const std::size_t first = value.find('/');
  const std::size_t last = value.rfind('/');
  if (first == std::string_view::npos || first == last) {
    return InvalidValue(value, option, "expected NUMBER/TYPE/VERSION");
  }
  const std::string_view number = value.substr(0, first);
  const std::string_view type = value.substr(first + 1, last - first - 1);
  const std::string_view version = value.substr(last + 1);
  for (const auto& [text, what] :
       {std::pair{number, "receiver number"}, std::pair{type, "receiver type"},
        std::pair{version, "receiver version"}}) {
    std::string why = CheckHeaderText(text, kReceiverFieldWidth, what);
    if (!why.empty()) {
      return "invalid value for '" + std::string(option) + "': " + why;
    }
  }
  station.receiver_number = std::string(number);
  station.receiver_type = std::string(type);
  station.receiver_version = std::string(version);
  return {};
}

// NUMBER/TYPE. Antenna type names such as "AOAD/M_T" hold a slash, so the
// type is everything after the first one.
std::string SetAntenna(OptionParse& parse, std::string_view option, std::string_view value) {
  Station& station = parse.options.run.header.station;
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) {
    return InvalidValue(value, option, "expected NUMBER/TYPE");
  }
  const std::string_view number = value.substr(0, slash);
  const std::string_view type = value.substr(slash + 1);
  for (const auto& [text, what] :
       {std::pair{number, "antenna number"}, std::pair{type, "antenna type"}}) {
    std::string why = CheckHeaderText(text, kAntennaFieldWidth, what);
    if (!why.empty()) {
      return "invalid value for '" + std::string(option) + "': " + why;
    }
  }
  station.antenna_number = std::string(number);
  station.antenna_type = std::string(type);
  return {};
}

// RINEX 3 long names carry the country in upper case.
std::string SetCountry(OptionParse& parse, std::string_view option, std::string_view value) {
  // Lower case is taken as upper case.
  std::string code(value);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!IsCountryCode(code)) {
    return InvalidValue(value, option,
                        "expected three letters A to Z, an ISO 3166-1 "
                        "alpha-3 country code");
  }
  parse.options.run.country = std::move(code);
  return {};
}

std::string SetRinexVersion(OptionParse& parse, std::string_view option, std::string_view value) {
  std::string expected;
  for (const RinexVersionName& name : kRinexVersionNames) {
    if (name.text == value) {
      parse.options.run.rinex_version = name.version;
      return {};
    }
    expected += (expected.empty() ? "expected " : " or ") + std::string(name.text);
  }
  return InvalidValue(value, option, expected);
}

std::string SetFileName(std::string_view value, std::string_view option, std::string& field) {
  if (value.empty()) return InvalidValue(value, option, "empty file name");
  field = std::string(value);
  return {};
}

std::string SetWeek(OptionParse& parse, bool by_date, std::string_view option, std::int32_t week) {
  if (!parse.week_option.empty() && parse.week_by_date != by_date) {
    return "options '" + parse.week_option + "' and '" + std::string(option) +
           "' cannot be used together";
  }
  parse.week_option = std::string(option);
  parse.week_by_date = by_date;
  parse.options.run.week = week;
  return {};
}

std::string SetWeekNumber(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> week = ParseWeekNumber(value);
  if (!week) {
    return InvalidValue(value, option,
                        "expected a whole number from 1 to " + std::to_string(kLastDatableWeek) +
                            ", the last GPS week before 2080");
  }
  return SetWeek(parse, false, option, *week);
}

std::string SetDate(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> week = GpsWeekOfDate(value);
  if (!week) {
    return InvalidValue(value, option, "expected a date YYYY-MM-DD");
  }
  if (*week < 1) {
    return InvalidValue(value, option, "before GPS week 1, which began 1980-01-13");
  }
  if (*week > kLastDatableWeek) {
    return InvalidValue(value, option,
                        "in GPS week " + std::to_string(*week) + ", after week " +
                            std::to_string(kLastDatableWeek) + ", the last before 2080");
  }
  return SetWeek(parse, true, option, *week);
}

template <std::optional<std::int64_t> RunSettings::*kTime, std::string OptionParse::*kText>
std::string SetTime(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int64_t> seconds = GpsSecondsOfTime(value);
  if (!seconds) {
    return InvalidValue(value, option,
                        "expected YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS");
  }
  parse.options.run.*kTime = seconds;
  parse.*kText = std::string(value);
  return {};
}

// A field of the options themselves, or of the run's settings they hold.
template <typename T>
T& FieldOf(Options& options, T Options::*field) {
  return options.*field;
}
template <typename T>
T& FieldOf(Options& options, T RunSettings::*field) {
  return options.run.*field;
}

template <auto kFlag>
std::string SetFlag(OptionParse& parse, std::string_view, std::string_view) {
  FieldOf(parse.options, kFlag) = true;
  return {};
}

template <std::string RunSettings::*kFile>
std::string SetFile(OptionParse& parse, std::string_view option, std::string_view value) {
  return SetFileName(value, option, parse.options.run.*kFile);
}

std::string SetOutput(OptionParse& parse, std::string_view option, std::string_view value) {
  parse.output_given = true;
  return SetFileName(value, option, parse.options.run.output_name);
}

std::string SetInterval(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> seconds = ParseWholeNumber(value);
  if (!seconds || *seconds < kShortestInterval || *seconds > kLongestInterval) {
    return InvalidValue(value, option,
                        "expected whole seconds from " + std::to_string(kShortestInterval) +
                            " to " + std::to_string(kLongestInterval));
  }
  parse.options.run.header.interval = *seconds;
  return {};
}

std::string SetSplit(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> seconds = PeriodSeconds(value);
  if (!seconds) {
    return InvalidValue(value, option,
                        "expected 15M, 1H, 1D, or minutes or hours that divide a day");
  }
  parse.options.run.split = *seconds;
  return {};
}

std::string SetJobs(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> jobs = ParseWholeNumber(value);
  if (!jobs || *jobs < 0 || *jobs > Options::kMaxJobs) {
    return InvalidValue(value, option,
                        "expected a whole number from 1 to " + std::to_string(Options::kMaxJobs) +
                            ", or 0 to let the program choose");
  }
  parse.options.run.jobs = *jobs;
  return {};
}

template <const auto& kText>
std::string SetText(OptionParse& parse, std::string_view option, std::string_view value) {
  return SetHeaderText(kText, value, option, parse.options.run.header.station);
}

std::string SetPosition(OptionParse& parse, std::string_view option, std::string_view value) {
  return SetTriple(value, option, "X,Y,Z", parse.options.run.header.station.position);
}

std::string SetAntennaDelta(OptionParse& parse, std::string_view option, std::string_view value) {
  return SetTriple(value, option, "H,E,N", parse.options.run.header.station.antenna_delta);
}

// A help text of texts and numbers.
std::string HelpPart(std::string_view text) { return std::string(text); }
template <std::integral Number>
std::string HelpPart(Number number) {
  return std::to_string(number);
}
template <typename... Parts>
std::string Help(const Parts&... parts) {
  return (HelpPart(parts) + ...);
}

// --help gives each option its spelling in the first 25 columns and its
// text after them; a longer spelling has a line of its own. Further lines
// of the text are indented by two columns more.
constexpr std::size_t kHelpColumn = 25;

void AppendHelp(const OptionRow& row, std::string& out) {
  std::string spelled(6, ' ');
  if (row.short_name != '\0') spelled = std::string("  -") + row.short_name + ", ";
  spelled += "--" + std::string(row.long_name);
  if (!row.argument.empty()) spelled += "=" + std::string(row.argument);
  out += spelled;
  if (spelled.size() + 2 <= kHelpColumn) {
    out.append(kHelpColumn - spelled.size(), ' ');
  } else {
    out += '\n';
    out.append(kHelpColumn, ' ');
  }
  std::string_view text = row.usage;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    out += text.substr(0, end + 1);
    out.append(kHelpColumn + 2, ' ');
    text.remove_prefix(end + 1);
  }
  out += text;
  out += '\n';
}

ParsedOptions Fail(std::string message) { return {{}, std::move(message)}; }

}  // namespace

std::vector<OptionRow> OptionTable() {
  const Station station;  // whose texts are the defaults
  return {
      {"week", 'w', "N", Help("GPS week of the capture's first epoch, 1 to ", kLastDatableWeek),
       SetWeekNumber},
      {"date", 'd', "YYYY-MM-DD", "UTC date of the capture's first day; sets the week", SetDate},
      {"input", 'i', "FILE", Help("capture to read (default ", kDefaultCaptureName, ")"),
       SetFile<&RunSettings::capture_name>},
      {"output", 'o', "FILE",
       Help("RINEX file to write (default ", kDefaultOutputName,
            "); a directory\n"
            "takes the file under its RINEX name (with\n"
            "--long-name the default is .)"),
       SetOutput},
      {"rinex-version", '\0', "V", "RINEX version to write: 2.10 (default) or 3.04",
       SetRinexVersion},
      {"long-name", '\0', "",
       "name the file by the RINEX convention: the long\n"
       "name for 3.04, ssssdddf.yyo for 2.10",
       SetFlag<&Options::long_name>},
      {"country", '\0', "CCC",
       Help("ISO 3166-1 alpha-3 country code of the long name\n"
            "(default ",
            kUnknownCountry, ")"),
       SetCountry},
      {"gzip", '\0', "",
       "write the file gzip-compressed; an output file name\n"
       "ending in .gz implies it",
       SetFlag<&RunSettings::gzip>},
      {"crx", '\0', "",
       "write Compact RINEX (Hatanaka); an output file name\n"
       "ending in .crx or .yyd, .gz or not, implies it",
       SetFlag<&RunSettings::crx>},
      {"force", 'f', "",
       "let a name the program chooses replace an existing\n"
       "file (a name given with -o always does)",
       SetFlag<&Options::force>},
      {"sync", '\0', "",
       "put the file on the disk before it takes its name\n"
       "(always done for a stream capture)",
       SetFlag<&Options::sync>},
      {"interval", '\0', "S",
       Help("keep epochs at whole multiples of S seconds\n"
            "(",
            kShortestInterval, " to ", kLongestInterval, ", default ", kDefaultInterval, ")"),
       SetInterval},
      {"split", '\0', "PERIOD",
       "one file a period, 15M, 1H or 1D (or minutes or\n"
       "hours that divide a day), from 00:00 GPS time, each\n"
       "named by the convention in the -o directory",
       SetSplit},
      {"start", '\0', "TIME",
       "keep epochs at or after TIME, GPS time: YYYY-MM-DD,\n"
       "YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS",
       SetTime<&RunSettings::start, &OptionParse::start_text>},
      {"end", '\0', "TIME", "keep epochs before TIME, as for --start",
       SetTime<&RunSettings::end, &OptionParse::end_text>},
      {"jobs", '\0', "N",
       Help("parallel jobs, 1 to ", Options::kMaxJobs,
            "; 0 (default): chosen by the\n"
            "capture's size and the machine's cores"),
       SetJobs},
      {"marker", '\0', "NAME", Help("MARKER NAME, up to ", kMarkerName.width, " characters"),
       SetText<kMarkerName>},
      {"marker-number", '\0', "TEXT",
       Help("MARKER NUMBER, up to ", kMarkerNumber.width, " characters (2.10: default\n",
            kDefaultMarkerNumber210, "; 3.04: written only when given)"),
       SetText<kMarkerNumber>},
      {"marker-type", '\0', "TYPE",
       Help("MARKER TYPE, up to ", kMarkerType.width,
            " characters, written only\n"
            "in RINEX 3 files (default ",
            station.marker_type, ")"),
       SetText<kMarkerType>},
      {"run-by", '\0', "TEXT",
       Help("RUN BY of PGM / RUN BY / DATE, up to ", kRunBy.width,
            " characters\n"
            "(default ",
            station.run_by, ")"),
       SetText<kRunBy>},
      {"observer", '\0', "NAME", Help("OBSERVER, up to ", kObserver.width, " characters"),
       SetText<kObserver>},
      {"agency", '\0', "NAME", Help("AGENCY, up to ", kAgency.width, " characters"),
       SetText<kAgency>},
      {"receiver", '\0', "NUMBER/TYPE/VERSION",
       Help("REC # / TYPE / VERS, up to ", kReceiverFieldWidth, " characters each"), SetReceiver},
      {"antenna", '\0', "NUMBER/TYPE",
       Help("ANT # / TYPE, up to ", kAntennaFieldWidth, " characters each"), SetAntenna},
      {"position", '\0', "X,Y,Z", "APPROX POSITION XYZ, metres", SetPosition},
      {"antenna-delta", '\0', "H,E,N", "ANTENNA: DELTA H/E/N, metres", SetAntennaDelta},
      {"verbose", 'v', "", "print a quality summary on standard error",
       SetFlag<&RunSettings::verbose>},
      {"report", '\0', "FILE", "write a quality report as an HTML page",
       SetFile<&RunSettings::report_name>},
      {"help", 'h', "", "show this help and exit", SetFlag<&Options::help>},
      {"version", '\0', "", "show the version and exit", SetFlag<&Options::version>},
  };
}

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
  const std::vector<OptionRow> table = OptionTable();
  OptionParse parse;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      // Everything after "--" is an operand, and the program takes none.
      if (i + 1 < args.size()) {
        return Fail("unexpected argument " + Quote(args[i + 1]));
      }
      break;
    }
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const LongMatch match = FindLong(table, arg.substr(0, equals));
      if (match.row == nullptr) return Fail(match.error);
      const OptionRow& row = *match.row;
      // Messages name the option in full, however it was abbreviated.
      const std::string spelled = "--" + std::string(row.long_name);
      std::string_view value;
      if (row.argument.empty()) {
        if (equals != std::string_view::npos) {
          return Fail("option " + Quote(spelled) + " takes no value");
        }
      } else if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return Fail("option " + Quote(spelled) + " requires a value");
      }
      std::string error = row.set(parse, spelled, value);
      if (!error.empty()) return Fail(std::move(error));
      continue;
    }
    if (arg.size() < 2 || arg.front() != '-') {
      return Fail("unexpected argument " + Quote(arg));
    }
    // A group of short options such as "-hw1316": flags may be followed by
    // more options, and an option with a value takes the rest of the group
    // or else the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string spelled = std::string("-") + arg[k];
      const OptionRow* row = FindShort(table, arg[k]);
      if (row == nullptr) return Fail("unknown option " + Quote(spelled));
      const bool takes_value = !row->argument.empty();
      std::string_view value;
      if (takes_value) {
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return Fail("option " + Quote(spelled) + " requires a value");
        }
      }
      std::string error = row->set(parse, spelled, value);
      if (!error.empty()) return Fail(std::move(error));
      if (takes_value) break;
    }
  }
  Options& options = parse.options;
  RunSettings& run = options.run;
  if (run.start && run.end && *run.start >= *run.end) {
    return Fail("the time window is empty: --start " + Quote(parse.start_text) +
                " is not before --end " + Quote(parse.end_text));
  }
  // The convention names the file, so the output can only be where it goes.
  if ((options.long_name || run.split > 0) && !parse.output_given) run.output_name = ".";
  return {std::move(options), {}};
}

std::string Usage() {
  std::string text =
      "Usage: kelvra [OPTION]...\n"
      "Convert a GARMIN 12XL capture into a RINEX 2.10 or 3.04 observation file.\n"
      "Without --week or --date the GPS week is asked for on the console.\n"
      "\n";
  for (const OptionRow& row : OptionTable()) AppendHelp(row, text);
  text += "\nHeader texts must be printable ASCII and fit their columns.\n";
  return text;
}

std::string VersionText() {
  std::string text = "kelvra ";
  text += kVersion;
  text += '\n';
  return text;
}

}  // namespace kelvra
