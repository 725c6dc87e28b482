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
#include <cstddef>
#include <system_error>
#include <utility>
#include <vector>

#include "run/console.h"
#include "cli/version.h"
#include "run/week_prompt.h"
#include "rinex/file_name.h"
#include "rinex/gps_time.h"
#include "text/fields.h"

namespace kelvra {
namespace {

enum class OptionId {
  kWeek,
  kDate,
  kInput,
  kOutput,
  kRinexVersion,
  kLongName,
  kCountry,
  kGzip,
  kForce,
  kSync,
  kInterval,
  kJobs,
  kMarker,
  kMarkerNumber,
  kMarkerType,
  kRunBy,
  kObserver,
  kAgency,
  kReceiver,
  kAntenna,
  kPosition,
  kAntennaDelta,
  kVerbose,
  kReport,
  kHelp,
  kVersion,
};

struct KnownOption {
  std::string_view long_name;
  char short_name;  // '\0': long form only
  bool takes_value;
  OptionId id;
};

constexpr std::array<KnownOption, 26> kKnownOptions = {{
    {"week", 'w', true, OptionId::kWeek},
    {"date", 'd', true, OptionId::kDate},
    {"input", 'i', true, OptionId::kInput},
    {"output", 'o', true, OptionId::kOutput},
    {"rinex-version", '\0', true, OptionId::kRinexVersion},
    {"long-name", '\0', false, OptionId::kLongName},
    {"country", '\0', true, OptionId::kCountry},
    {"gzip", '\0', false, OptionId::kGzip},
    {"force", 'f', false, OptionId::kForce},
    {"sync", '\0', false, OptionId::kSync},
    {"interval", '\0', true, OptionId::kInterval},
    {"jobs", '\0', true, OptionId::kJobs},
    {"marker", '\0', true, OptionId::kMarker},
    {"marker-number", '\0', true, OptionId::kMarkerNumber},
    {"marker-type", '\0', true, OptionId::kMarkerType},
    {"run-by", '\0', true, OptionId::kRunBy},
    {"observer", '\0', true, OptionId::kObserver},
    {"agency", '\0', true, OptionId::kAgency},
    {"receiver", '\0', true, OptionId::kReceiver},
    {"antenna", '\0', true, OptionId::kAntenna},
    {"position", '\0', true, OptionId::kPosition},
    {"antenna-delta", '\0', true, OptionId::kAntennaDelta},
    {"verbose", 'v', false, OptionId::kVerbose},
    {"report", '\0', true, OptionId::kReport},
    {"help", 'h', false, OptionId::kHelp},
    {"version", '\0', false, OptionId::kVersion},
}};

// Option names and the values that messages echo are short (a header text
// is never echoed): of one longer than this a message shows only the start,
// and stays readable.
constexpr std::size_t kMaxShownValue = 80;

// A value in single quotes, its bytes shown as file names are in messages.
std::string Quote(std::string_view text) {
  return "'" + Printable(text, kMaxShownValue) + "'";
}

// The option a long name stands for: the one named in full, else the only
// one the name begins, as GNU getopt_long abbreviates.
struct LongMatch {
  const KnownOption* known = nullptr;
  std::string error;  // when no option, or more than one, fits
};

LongMatch FindLong(std::string_view spelled) {
  const std::string_view name = spelled.substr(2);
  std::vector<const KnownOption*> candidates;
  for (const KnownOption& known : kKnownOptions) {
    if (known.long_name == name) return {&known, {}};
    // An empty name would begin every option.
    if (!name.empty() && known.long_name.starts_with(name)) {
      candidates.push_back(&known);
    }
  }
  if (candidates.size() == 1) return {candidates.front(), {}};
  if (candidates.empty()) return {nullptr, "unknown option " + Quote(spelled)};
  std::string error =
      "option " + Quote(spelled) + " is ambiguous; possibilities:";
  for (const KnownOption* known : candidates) {
    error += " '--" + std::string(known->long_name) + "'";
  }
  return {nullptr, std::move(error)};
}

const KnownOption* FindShort(char name) {
  for (const KnownOption& known : kKnownOptions) {
    if (known.short_name != '\0' && known.short_name == name) return &known;
  }
  return nullptr;
}

std::string InvalidValue(std::string_view value, std::string_view option,
                         std::string_view why) {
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
std::string CheckHeaderText(std::string_view text, std::size_t columns,
                            std::string_view what) {
  for (char c : text) {
    if (!IsPrintableAscii(c)) {
      return "the " + std::string(what) + " holds " +
             Quote(std::string_view(&c, 1)) + ", not printable ASCII";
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
constexpr HeaderText<std::optional<std::string>> kMarkerNumber{
    kMarkerNumberWidth, "marker number", &Station::marker_number};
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
std::string SetTriple(std::string_view value, std::string_view option,
                      std::string_view names, std::array<double, 3>& field) {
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
      return InvalidValue(value, option,
                          std::string(1, name) + " is not a finite number");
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
std::string SetReceiver(std::string_view value, std::string_view option,
                        Station& station) {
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
std::string SetAntenna(std::string_view value, std::string_view option,
                       Station& station) {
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
std::string SetCountry(std::string_view value, std::string_view option,
                       std::string& field) {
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
  field = std::move(code);
  return {};
}

std::string SetRinexVersion(std::string_view value, std::string_view option,
                            RinexVersion& field) {
  std::string expected;
  for (const RinexVersionName& name : kRinexVersionNames) {
    if (name.text == value) {
      field = name.version;
      return {};
    }
    expected += (expected.empty() ? "expected " : " or ") +
                std::string(name.text);
  }
  return InvalidValue(value, option, expected);
}

std::string SetFileName(std::string_view value, std::string_view option,
                        std::string& field) {
  if (value.empty()) return InvalidValue(value, option, "empty file name");
  field = std::string(value);
  return {};
}

// Parsing state beyond the options themselves: which spelling last set the
// week, so that --week and --date conflict whichever comes first, and
// whether the output was named.
struct Parser {
  Options options;
  std::optional<OptionId> week_source;
  std::string week_option;
  bool output_given = false;

  std::string SetWeek(OptionId source, std::string_view option,
                      std::int32_t week) {
    if (week_source && *week_source != source) {
      return "options '" + week_option + "' and '" + std::string(option) +
             "' cannot be used together";
    }
    week_source = source;
    week_option = std::string(option);
    options.week = week;
    return {};
  }

  // Empty on success, else the error message.
  std::string Apply(OptionId id, std::string_view option,
                    std::string_view value) {
    Station& station = options.station;
    switch (id) {
      case OptionId::kWeek: {
        const std::optional<std::int32_t> week = ParseWeekNumber(value);
        if (!week) {
          return InvalidValue(value, option,
                              "expected a whole number from 1 to " +
                                  std::to_string(kLastDatableWeek) +
                                  ", the last GPS week before 2080");
        }
        return SetWeek(id, option, *week);
      }
      case OptionId::kDate: {
        const std::optional<std::int32_t> week = GpsWeekOfDate(value);
        if (!week) {
          return InvalidValue(value, option, "expected a date YYYY-MM-DD");
        }
        if (*week < 1) {
          return InvalidValue(value, option,
                              "before GPS week 1, which began 1980-01-13");
        }
        if (*week > kLastDatableWeek) {
          return InvalidValue(value, option,
                              "in GPS week " + std::to_string(*week) +
                                  ", after week " + std::to_string(kLastDatableWeek) +
                                  ", the last before 2080");
        }
        return SetWeek(id, option, *week);
      }
      case OptionId::kInput:
        return SetFileName(value, option, options.input);
      case OptionId::kOutput:
        output_given = true;
        return SetFileName(value, option, options.output);
      case OptionId::kRinexVersion:
        return SetRinexVersion(value, option, options.rinex_version);
      case OptionId::kLongName:
        options.long_name = true;
        return {};
      case OptionId::kCountry:
        return SetCountry(value, option, options.country);
      case OptionId::kGzip:
        options.gzip = true;
        return {};
      case OptionId::kForce:
        options.force = true;
        return {};
      case OptionId::kSync:
        options.sync = true;
        return {};
      case OptionId::kInterval: {
        const std::optional<std::int32_t> seconds = ParseWholeNumber(value);
        if (!seconds || *seconds < kShortestInterval || *seconds > kLongestInterval) {
          return InvalidValue(value, option,
                              "expected whole seconds from " +
                                  std::to_string(kShortestInterval) + " to " +
                                  std::to_string(kLongestInterval));
        }
        options.interval = *seconds;
        return {};
      }
      case OptionId::kJobs: {
        const std::optional<std::int32_t> jobs = ParseWholeNumber(value);
        if (!jobs || *jobs < 0 || *jobs > Options::kMaxJobs) {
          return InvalidValue(value, option,
                              "expected a whole number from 1 to " +
                                  std::to_string(Options::kMaxJobs) +
                                  ", or 0 to let the program choose");
        }
        options.jobs = *jobs;
        return {};
      }
      case OptionId::kMarker:
        return SetHeaderText(kMarkerName, value, option, station);
      case OptionId::kMarkerNumber:
        return SetHeaderText(kMarkerNumber, value, option, station);
      case OptionId::kMarkerType:
        return SetHeaderText(kMarkerType, value, option, station);
      case OptionId::kRunBy:
        return SetHeaderText(kRunBy, value, option, station);
      case OptionId::kObserver:
        return SetHeaderText(kObserver, value, option, station);
      case OptionId::kAgency:
        return SetHeaderText(kAgency, value, option, station);
      case OptionId::kReceiver:
        return SetReceiver(value, option, station);
      case OptionId::kAntenna:
        return SetAntenna(value, option, station);
      case OptionId::kPosition:
        return SetTriple(value, option, "X,Y,Z", station.position);
      case OptionId::kAntennaDelta:
        return SetTriple(value, option, "H,E,N", station.antenna_delta);
      case OptionId::kVerbose:
        options.verbose = true;
        return {};
      case OptionId::kReport:
        return SetFileName(value, option, options.report);
      case OptionId::kHelp:
        options.help = true;
        return {};
      case OptionId::kVersion:
        options.version = true;
        return {};
    }
    return {};
  }
};

ParsedOptions Fail(std::string message) { return {{}, std::move(message)}; }

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
  Parser parser;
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
      const LongMatch match = FindLong(arg.substr(0, equals));
      if (match.known == nullptr) return Fail(match.error);
      const KnownOption* known = match.known;
      // Messages name the option in full, however it was abbreviated.
      const std::string spelled = "--" + std::string(known->long_name);
      std::string_view value;
      if (!known->takes_value) {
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
      std::string error = parser.Apply(known->id, spelled, value);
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
      const KnownOption* known = FindShort(arg[k]);
      if (known == nullptr) return Fail("unknown option " + Quote(spelled));
      std::string_view value;
      if (known->takes_value) {
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return Fail("option " + Quote(spelled) + " requires a value");
        }
      }
      std::string error = parser.Apply(known->id, spelled, value);
      if (!error.empty()) return Fail(std::move(error));
      if (known->takes_value) break;
    }
  }
  Options& options = parser.options;
  // The convention names the file, so the output can only be where it goes.
  if (options.long_name && !parser.output_given) options.output = ".";
  return {std::move(options), {}};
}

bool NamesGzipFile(std::string_view name) {
  constexpr std::string_view kSuffix = ".gz";
  if (name.size() < kSuffix.size()) return false;
  const std::string_view end = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    const char c = end[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kSuffix[i]) return false;
  }
  return true;
}

std::optional<std::int32_t> GpsWeekOfDate(std::string_view iso_date) {
  if (iso_date.size() != 10 || iso_date[4] != '-' || iso_date[7] != '-') {
    return std::nullopt;
  }
  const auto number = [&](std::size_t pos,
                          std::size_t len) -> std::optional<std::int64_t> {
    std::int64_t value = 0;
    for (char c : iso_date.substr(pos, len)) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  const std::optional<std::int64_t> year = number(0, 4);
  const std::optional<std::int64_t> month = number(5, 2);
  const std::optional<std::int64_t> day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  if (!IsGregorianDate(*year, *month, *day)) return std::nullopt;
  // Four year digits keep the week far inside 32 bits.
  return static_cast<std::int32_t>(GpsWeekOfDay(ModifiedJulianDate(*year, *month, *day)));
}

std::string Usage() {
  return "Usage: kelvra [OPTION]...\n"
         "Convert a GARMIN 12XL capture into a RINEX 2.10 or 3.04 observation file.\n"
         "Without --week or --date the GPS week is asked for on the console.\n"
         "\n"
         "  -w, --week=N           GPS week of the capture's first epoch, 1 to"
         " 5216\n"
         "  -d, --date=YYYY-MM-DD  UTC date of the capture's first day; sets"
         " the week\n"
         "  -i, --input=FILE       capture to read (default garbin.bin)\n"
         "  -o, --output=FILE      RINEX file to write (default g12xl.rnx); a"
         " directory\n"
         "                           takes the file under its RINEX name (with\n"
         "                           --long-name the default is .)\n"
         "      --rinex-version=V  RINEX version to write: 2.10 (default) or"
         " 3.04\n"
         "      --long-name        name the file by the RINEX convention: the"
         " long\n"
         "                           name for 3.04, ssssdddf.yyo for 2.10\n"
         "      --country=CCC      ISO 3166-1 alpha-3 country code of the long"
         " name\n"
         "                           (default XXX)\n"
         "      --gzip             write the file gzip-compressed; an output"
         " file name\n"
         "                           ending in .gz implies it\n"
         "  -f, --force            let a name the program chooses replace an"
         " existing\n"
         "                           file (a name given with -o always does)\n"
         "      --sync             put the file on the disk before it takes its"
         " name\n"
         "                           (always done for a stream capture)\n"
         "      --interval=S       keep epochs at whole multiples of S"
         " seconds\n"
         "                           (1 to 604800, default 5)\n"
         "      --jobs=N           parallel jobs, 1 to 256; 0 (default):"
         " chosen by the\n"
         "                           capture's size and the machine's cores\n"
         "      --marker=NAME      MARKER NAME, up to 60 characters\n"
         "      --marker-number=TEXT\n"
         "                         MARKER NUMBER, up to 20 characters (2.10:"
         " default\n"
         "                           0002; 3.04: written only when given)\n"
         "      --marker-type=TYPE\n"
         "                         MARKER TYPE, up to 20 characters, written"
         " only\n"
         "                           in RINEX 3 files (default NON_GEODETIC)\n"
         "      --run-by=TEXT      RUN BY of PGM / RUN BY / DATE, up to 20"
         " characters\n"
         "                           (default your name here)\n"
         "      --observer=NAME    OBSERVER, up to 20 characters\n"
         "      --agency=NAME      AGENCY, up to 40 characters\n"
         "      --receiver=NUMBER/TYPE/VERSION\n"
         "                         REC # / TYPE / VERS, up to 20 characters"
         " each\n"
         "      --antenna=NUMBER/TYPE\n"
         "                         ANT # / TYPE, up to 20 characters each\n"
         "      --position=X,Y,Z   APPROX POSITION XYZ, metres\n"
         "      --antenna-delta=H,E,N\n"
         "                         ANTENNA: DELTA H/E/N, metres\n"
         "  -v, --verbose          print a quality summary on standard error\n"
         "      --report=FILE      write a quality report as an HTML page\n"
         "  -h, --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Header texts must be printable ASCII and fit their columns.\n";
}

std::string VersionText() {
  std::string text = "kelvra ";
  text += kVersion;
  text += '\n';
  return text;
}

}  // namespace kelvra
