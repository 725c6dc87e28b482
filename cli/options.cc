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
#include "run/week_prompt.h"
#include "text/fields.h"
#include "text/printable.h"

namespace kelvra {

// What a parse keeps beside the options: the spelling that last set the
// week and whether it gave a date, so that --week and --date conflict
// whichever comes first, and whether the output was named.
struct OptionParse {
  // The setters write into this, and ParseOptions moves it out when the arguments and the checks
  // after them have passed. The other members serve only the parse itself and are dropped with it.
  Options options;
  std::string start_text;  // --start and --end as given, for messages
  std::string end_text;
  // Doubles as the flag that a week was set: week_by_date means nothing while this is empty. It
  // holds the spelling handed to the setter, such as "-w" or "--date", so that a conflict message
  // can name the earlier option.
  std::string week_option;  // empty: no week given yet
  bool week_by_date = false;
  // Set by SetOutput and read once the loop over the arguments has ended, where a name the user
  // gave must be told from the default one before "." may take its place.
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
  // Points into the table that FindLong was given and is valid only as long as that table. It is
  // null exactly when error is filled, so a caller need test only one of the two.
  const OptionRow* row = nullptr;
  std::string error;  // when no option, or more than one, fits
};

// Collects the rows whose name begins with the spelled one and decides by their number. "--verb"
// leaves only verbose and is taken for it, while "--ver" fits verbose and version and gives an
// error that lists both. The spelling must start with "--" and have its "=value" cut off already:
// substr would throw on fewer than two characters, and a '=' would match no name.
LongMatch FindLong(std::span<const OptionRow> table, std::string_view spelled) {
  const std::string_view name = spelled.substr(2);
  std::vector<const OptionRow*> candidates;
  for (const OptionRow& row : table) {
    // A full name wins at once, whatever has been collected so far. Without this "--marker" would
    // be ambiguous, since marker-number and marker-type begin with it as well, and so would
    // "--antenna" beside antenna-delta.
    if (row.long_name == name) return {&row, {}};
    // An empty name would begin every option.
    if (!name.empty() && row.long_name.starts_with(name)) {
      candidates.push_back(&row);
    }
  }
  if (candidates.size() == 1) return {candidates.front(), {}};
  // An empty name ends here too: "--=x" is looked up as "--", gathers no candidate and is reported
  // as the unknown option '--'.
  if (candidates.empty()) return {nullptr, "unknown option " + Quote(spelled)};
  std::string error = "option " + Quote(spelled) + " is ambiguous; possibilities:";
  for (const OptionRow* row : candidates) {
    // These names come from the option table and not from the user, so they are neither shortened
    // nor passed through Quote.
    error += " '--" + std::string(row->long_name) + "'";
  }
  return {nullptr, std::move(error)};
}

// Short names are matched exactly and the first row that fits is returned, as a pointer into the
// table. Rows without a short name hold '\0'; the test for it keeps a NUL byte in an argument from
// matching the first of them.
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
  // The value passes through Quote, which limits its length, while the option and the reason go in
  // as they are and must be fit to print. The result is never empty, so a setter can return it
  // directly as its failure.
  return "invalid value " + Quote(value) + " for '" + std::string(option) +
         "': " + std::string(why);
}

// The week as the console prompt takes it: a whole number from 1 to the
// last week that two-digit years can date.
std::optional<std::int32_t> ParseWeekNumber(std::string_view text) {
  const std::optional<std::int32_t> week = ParseWholeNumber(text);
  // Text that is no number and a number outside the datable weeks give the same empty result, so
  // SetWeekNumber needs a single message for both. The order matters: the week may be read only
  // once it is known to be there.
  if (!week || !IsDatableWeek(*week)) return std::nullopt;
  return week;
}

// A decimal number of metres with an optional sign, fraction and exponent.
// Non-finite values are left for the caller to reject by name.
std::optional<double> ParseMetres(std::string_view text) {
  // from_chars takes no leading '+'; a second sign after it stays an error.
  if (!text.empty() && text.front() == '+') {
    // The plus is cut from the view only, so the caller's text stays whole for its messages. A
    // lone "+" leaves nothing, which from_chars then reports as an invalid argument.
    text.remove_prefix(1);
    // With the plus gone, from_chars would read the rest of "+-5" as a proper -5, so the second
    // sign has to be caught here.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      return std::nullopt;
    }
  }
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it can't use and still reports success, so the end
  // must be compared as well: "12.5m" yields 12.5 with ptr on the 'm' and is refused. It skips no
  // leading blank, ignores the locale, and reports a number too large for a double, such as
  // "1e999", through ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Empty when the text can stand in an A field of the given width; otherwise
// why not. A longer text would push the header label out of column 61.
std::string CheckHeaderText(std::string_view text, std::size_t columns, std::string_view what) {
  // The bytes are checked before the length for the sake of the second message: once this loop has
  // passed, each byte is one ASCII character, so size() is truly the number of characters and of
  // columns. An empty text passes both checks.
  for (char c : text) {
    if (!IsPrintableAscii(c)) {
      return "the " + std::string(what) + " holds " + Quote(std::string_view(&c, 1)) +
             ", not printable ASCII";
    }
  }
  // A text of exactly the field's width is accepted; the first one refused is a column longer.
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
  // Serves both as the limit that SetHeaderText enforces and as the number that OptionTable prints
  // in the help, so the two change together.
  std::size_t width;
  std::string_view what;
  // A pointer to the member and not to a string: the description belongs to no particular Station,
  // can be a constant, and is applied to whichever station SetHeaderText is given. Field follows
  // from the member's type, a plain string or an optional one.
  Field Station::*field;
};

// This and the constants below have static storage, which lets SetText take each by reference as a
// template argument and so become a separate setter for each text. A new header text needs a
// constant here and a row in OptionTable.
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
  // The check comes before the assignment, so a refused text leaves the station's earlier or
  // default one in place.
  std::string why = CheckHeaderText(value, text.width, text.what);
  if (!why.empty()) {
    return "invalid value for '" + std::string(option) + "': " + why;
  }
  // For a field that is an optional string this assignment also marks it as present, even with an
  // empty value: after "--marker-number=" the field holds an empty text, which differs from
  // holding none.
  station.*text.field = std::string(value);
  return {};
}

// Three comma-separated coordinates in metres, each shown by F14.4.
std::string SetTriple(std::string_view value, std::string_view option, std::string_view names,
                      std::array<double, 3>& field) {
  // `names` must be three single letters with one character between them, as in "X,Y,Z". It is
  // printed whole in this message and also indexed below to name the coordinate at fault.
  const std::string expected = "expected " + std::string(names) + " in metres";
  // The numbers gather here and reach `field` only when all three are good, so an error in the
  // third does not leave the first two changed.
  std::array<double, 3> parsed{};
  std::string_view rest = value;
  for (std::size_t k = 0; k < parsed.size(); ++k) {
    const std::size_t comma = rest.find(',');
    const bool last = k + 1 == parsed.size();
    // A comma must follow the first two numbers and must not follow the third, so both sides have
    // to agree. "1,2" fails in the second round, which finds no comma though it is not the last;
    // "1,2,3,4" fails in the third, which finds one.
    if (last != (comma == std::string_view::npos)) {
      return InvalidValue(value, option, expected);
    }
    // In the last round comma is npos, and substr then takes all that remains.
    const std::optional<double> number = ParseMetres(rest.substr(0, comma));
    if (!number) return InvalidValue(value, option, expected);
    // The letters stand at the even places of `names`: k = 0, 1, 2 read positions 0, 2 and 4, so
    // "H,E,N" gives H, E and N.
    const char name = names[2 * k];
    // ParseMetres lets "inf" and "nan" through, since from_chars reads them as numbers. They are
    // caught here, where the message can say which coordinate it was.
    if (!std::isfinite(*number)) {
      return InvalidValue(value, option, std::string(1, name) + " is not a finite number");
    }
    // A number wider than its field would shift the columns after it in the header line, so it is
    // refused now, while the message can still name the option. The same two constants feed the
    // test and the text of the message.
    if (!FitsFixed(*number, kCoordinateWidth, kCoordinateDecimals)) {
      return InvalidValue(value, option,
                          std::string(1, name) + " does not fit " +
                              std::to_string(kCoordinateWidth) + " columns with " +
                              std::to_string(kCoordinateDecimals) + " decimals");
    }
    // Stored before rest moves on. The step passes over the comma itself and is left out in the
    // last round, where there is none.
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
  // With a single slash both searches stop at the same place, so equal positions mean that the
  // value has two parts and not three.
  if (first == std::string_view::npos || first == last) {
    return InvalidValue(value, option, "expected NUMBER/TYPE/VERSION");
  }
  const std::string_view number = value.substr(0, first);
  // For "7/A/B/2.0" first is 1 and last is 5, so the type starts at 2 and has 5 - 1 - 1 = 3
  // characters: "A/B". Two slashes side by side, as in "7//2.0", give length 0 and an empty type,
  // which the check below accepts.
  const std::string_view type = value.substr(first + 1, last - first - 1);
  const std::string_view version = value.substr(last + 1);
  for (const auto& [text, what] :
       {std::pair{number, "receiver number"}, std::pair{type, "receiver type"},
        std::pair{version, "receiver version"}}) {
    // Each part is measured against the width on its own, and the first one that fails, in the
    // order number, type, version, is the one reported.
    std::string why = CheckHeaderText(text, kReceiverFieldWidth, what);
    if (!why.empty()) {
      return "invalid value for '" + std::string(option) + "': " + why;
    }
  }
  // Reached only when all three parts have passed, so the station never mixes parts of a refused
  // value with earlier ones. The parts are views into the value and are copied into strings here.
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
  // One slash is enough here, and further ones need no search: "12/AOAD/M_T" splits at position 2
  // into the number "12" and the type "AOAD/M_T".
  if (slash == std::string_view::npos) {
    return InvalidValue(value, option, "expected NUMBER/TYPE");
  }
  const std::string_view number = value.substr(0, slash);
  const std::string_view type = value.substr(slash + 1);
  for (const auto& [text, what] :
       {std::pair{number, "antenna number"}, std::pair{type, "antenna type"}}) {
    // As in SetReceiver, both parts are checked before either is stored, and an empty part is
    // accepted.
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
  // The letters are compared and shifted by hand, so the result does not depend on the locale: 'f'
  // - 'a' + 'A' is 'F', and "fra" becomes "FRA". Any other byte stays as it is and is left for
  // IsCountryCode to judge.
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!IsCountryCode(code)) {
    // The value is quoted as it was typed and not in its upper-case form, so the user recognises
    // it.
    return InvalidValue(value, option,
                        "expected three letters A to Z, an ISO 3166-1 "
                        "alpha-3 country code");
  }
  parse.options.run.country = std::move(code);
  return {};
}

// The value is compared as text and not as a number, so "2.1" and "2.10" are different values. The
// loop builds the list of accepted names as it goes; that list is complete only when nothing
// matched, which is the one case that uses it.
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

// An empty name is refused because an empty field elsewhere stands for an option not given, as
// with epochs_json_name in ParseOptions. Any other text, "-" included, is stored as it is; whether
// the file can be opened is not tested here.
std::string SetFileName(std::string_view value, std::string_view option, std::string& field) {
  if (value.empty()) return InvalidValue(value, option, "empty file name");
  field = std::string(value);
  return {};
}

// SetWeekNumber and SetDate both end here, once the week is known to be in range. Only a change of
// kind is a conflict: in "--week 5 --week 6" the last one wins, while "--date" after "--week" is
// refused even if both mean the same week.
std::string SetWeek(OptionParse& parse, bool by_date, std::string_view option, std::int32_t week) {
  if (!parse.week_option.empty() && parse.week_by_date != by_date) {
    return "options '" + parse.week_option + "' and '" + std::string(option) +
           "' cannot be used together";
  }
  // The three fields belong together and change only after the conflict test, which needs the
  // spelling and kind of the earlier option.
  parse.week_option = std::string(option);
  parse.week_by_date = by_date;
  parse.options.run.week = week;
  return {};
}

std::string SetWeekNumber(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> week = ParseWeekNumber(value);
  if (!week) {
    // The upper bound in the message comes from the constant, but the lower one and the year are
    // written out and have to be kept in step with it by hand.
    return InvalidValue(value, option,
                        "expected a whole number from 1 to " + std::to_string(kLastDatableWeek) +
                            ", the last GPS week before 2080");
  }
  // The week is passed on as a number and not as a date, which is what makes a later --date a
  // conflict.
  return SetWeek(parse, false, option, *week);
}

// Why a date or time before the first week a run can have is refused.
constexpr std::string_view kBeforeWeekOne = "before GPS week 1, which began 1980-01-13";

std::string SetDate(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> week = GpsWeekOfDate(value);
  if (!week) {
    return InvalidValue(value, option, "expected a date YYYY-MM-DD");
  }
  // The days 1980-01-06 to 1980-01-12 are real dates but lie in GPS week 0. They pass the parse
  // above and need this reason of their own, not the one about the form of a date.
  if (*week < 1) return InvalidValue(value, option, kBeforeWeekOne);
  // Whole weeks are judged here, not years: 2079-12-31 falls in week 5217, one past the last
  // accepted week 5216, and is refused although its year still has two datable digits. The message
  // therefore gives the week it found.
  if (*week > kLastDatableWeek) {
    return InvalidValue(value, option,
                        "in GPS week " + std::to_string(*week) + ", after week " +
                            std::to_string(kLastDatableWeek) + ", the last before 2080");
  }
  return SetWeek(parse, true, option, *week);
}

// The two member pointers choose where the time and its text go, so that --start and --end share
// one body and cannot come to accept different forms. Whether the start lies before the end is
// left to ParseOptions, because the other option may still follow.
template <std::optional<std::int64_t> RunSettings::*kTime, std::string OptionParse::*kText>
std::string SetTime(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int64_t> seconds = GpsSecondsOfTime(value);
  if (!seconds) {
    return InvalidValue(value, option,
                        "expected YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS");
  }
  // Every epoch of a run lies from the start of GPS week 1 to the end of
  // 2079, the weeks --date accepts and the years RINEX 2 writes: a time
  // outside them is refused as such a date is, rather than left to match
  // nothing.
  if (*seconds < static_cast<std::int64_t>(kSecondsPerWeek)) {
    return InvalidValue(value, option, kBeforeWeekOne);
  }
  // The limit is the first second that two-digit years cannot date, so that second itself is
  // refused as well.
  if (*seconds >= static_cast<std::int64_t>(UndatableFrom(0))) {
    // The parse has succeeded by now, so the value surely begins with a four-digit year and its
    // first four characters can be shown as such.
    return InvalidValue(
        value, option,
        "in " + std::string(value.substr(0, 4)) + ", after 2079-12-31, the last day before 2080");
  }
  parse.options.run.*kTime = seconds;
  // The text is kept beside the number so that the message about an empty window can show the time
  // just as it was typed.
  parse.*kText = std::string(value);
  return {};
}

// A field of the options themselves, or of the run's settings they hold.
template <typename T>
T& FieldOf(Options& options, T Options::*field) {
  return options.*field;
}
// The class that the member pointer belongs to picks the overload: &Options::force goes to the one
// above, &RunSettings::gzip to this one. SetFlag can thus serve both without being told where its
// flag lives.
template <typename T>
T& FieldOf(Options& options, T RunSettings::*field) {
  return options.run.*field;
}

// The parameter is `auto` because the flags belong to two classes and their pointers differ in
// type. The option's spelling and value are unused: ParseOptions has already refused a value for a
// flag. A flag can only be switched on, so giving it twice changes nothing.
template <auto kFlag>
std::string SetFlag(OptionParse& parse, std::string_view, std::string_view) {
  FieldOf(parse.options, kFlag) = true;
  return {};
}

// Gives SetFileName the form that the option table needs, with the field fixed at compile time.
// When the option is repeated, the last name replaces the earlier one.
template <std::string RunSettings::*kFile>
std::string SetFile(OptionParse& parse, std::string_view option, std::string_view value) {
  return SetFileName(value, option, parse.options.run.*kFile);
}

// The flag lies in the run's header, one level deeper than FieldOf reaches, so SetFlag cannot set
// it.
std::string SetMarkSlips(OptionParse& parse, std::string_view, std::string_view) {
  parse.options.run.header.marks_slips = true;
  return {};
}

// The name alone would not show whether the user gave it, since it has a default and may be typed
// the same. The flag is set even before the name is checked, which does no harm: an error ends the
// parse and its options are discarded.
std::string SetOutput(OptionParse& parse, std::string_view option, std::string_view value) {
  parse.output_given = true;
  return SetFileName(value, option, parse.options.run.output_name);
}

std::string SetInterval(OptionParse& parse, std::string_view option, std::string_view value) {
  const std::optional<std::int32_t> seconds = ParseWholeNumber(value);
  // Both limits are themselves allowed. The test for a missing number has to stand first, as the
  // other two read it.
  if (!seconds || *seconds < kShortestInterval || *seconds > kLongestInterval) {
    return InvalidValue(value, option,
                        "expected whole seconds from " + std::to_string(kShortestInterval) +
                            " to " + std::to_string(kLongestInterval));
  }
  parse.options.run.header.interval = *seconds;
  return {};
}

// PeriodSeconds alone decides which periods are valid, so nothing is checked again here. A
// positive split is also what tells ParseOptions that the program names the files itself.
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
  // Zero passes as the request to let the program choose, which is why the test is for less than 0
  // while the message counts from 1.
  if (!jobs || *jobs < 0 || *jobs > Options::kMaxJobs) {
    return InvalidValue(value, option,
                        "expected a whole number from 1 to " + std::to_string(Options::kMaxJobs) +
                            ", or 0 to let the program choose");
  }
  parse.options.run.jobs = *jobs;
  return {};
}

// Turns SetHeaderText, which takes its arguments in another order and needs to know the field,
// into a function of the form the table stores. Each constant it is given makes a function of its
// own.
template <const auto& kText>
std::string SetText(OptionParse& parse, std::string_view option, std::string_view value) {
  return SetHeaderText(kText, value, option, parse.options.run.header.station);
}

std::string SetPosition(OptionParse& parse, std::string_view option, std::string_view value) {
  // The flag tells a position given as 0,0,0 from the default of the same value. It is set before
  // the value is read, but a bad value ends the parse, so no caller sees the flag without a valid
  // position.
  parse.options.run.position_given = true;
  return SetTriple(value, option, "X,Y,Z", parse.options.run.header.station.position);
}

// Each --nav adds a file: a capture of several days takes one a day.
std::string SetNav(OptionParse& parse, std::string_view option, std::string_view value) {
  // The name is checked in a local string first, so that an empty one never enters the list. Files
  // stay in the order of the command line, and a name given twice is listed twice.
  std::string name;
  if (std::string error = SetFileName(value, option, name); !error.empty()) return error;
  parse.options.run.nav_names.push_back(std::move(name));
  return {};
}

std::string SetElevationMask(OptionParse& parse, std::string_view option, std::string_view value) {
  // The function for metres reads any plain decimal number, so it serves for degrees too, with the
  // same signs, fractions and exponents.
  const std::optional<double> degrees = ParseMetres(value);
  // The range is written as a negated "inside" test on purpose. ParseMetres can return NaN, for
  // which every comparison is false: this form refuses it, whereas "less than 0 or more than 90"
  // would let it pass.
  if (!degrees || !(*degrees >= 0.0 && *degrees <= 90.0)) {
    return InvalidValue(value, option, "expected degrees from 0 to 90");
  }
  parse.options.run.elevation_mask = *degrees;
  return {};
}

// The letters only name the parts in messages. The values obey the same limits as a position, and
// negative offsets are allowed.
std::string SetAntennaDelta(OptionParse& parse, std::string_view option, std::string_view value) {
  return SetTriple(value, option, "H,E,N", parse.options.run.header.station.antenna_delta);
}

// A help text of texts and numbers.
std::string HelpPart(std::string_view text) { return std::string(text); }
// Restricted to integers, so that string literals go to the overload above by conversion to a
// string_view. A char counts as an integer and would print as its code, so single characters have
// to be passed as text.
template <std::integral Number>
std::string HelpPart(Number number) {
  return std::to_string(number);
}
// Each part becomes a string before anything is added, so the fold joins text and never adds a
// number to a pointer: Help("up to ", 60, " characters") gives "up to 60 characters". At least one
// part is needed, because a fold over + has no value for none.
template <typename... Parts>
std::string Help(const Parts&... parts) {
  return (HelpPart(parts) + ...);
}

// --help gives each option its spelling in the first 25 columns and its
// text after them; a longer spelling has a line of its own. Further lines
// of the text are indented by two columns more.
constexpr std::size_t kHelpColumn = 25;

void AppendHelp(const OptionRow& row, std::string& out) {
  // Six blanks are as wide as "  -w, ", so the long names line up whether or not an option has a
  // short one.
  std::string spelled(6, ' ');
  if (row.short_name != '\0') spelled = std::string("  -") + row.short_name + ", ";
  spelled += "--" + std::string(row.long_name);
  if (!row.argument.empty()) spelled += "=" + std::string(row.argument);
  out += spelled;
  // At least two blanks must separate the spelling from the text. "      --rinex-version=V" has 23
  // characters and just fits with 2 more, while "      --elevation-mask=DEG" has 26 and its text
  // starts on the next line.
  if (spelled.size() + 2 <= kHelpColumn) {
    out.append(kHelpColumn - spelled.size(), ' ');
  } else {
    out += '\n';
    out.append(kHelpColumn, ' ');
  }
  std::string_view text = row.usage;
  // Every pass copies one line with its line feed, indents the next to column 27 and cuts the
  // finished part off the view, so the search always starts at the front. What remains after the
  // last line feed is added below the loop, and a text of a single line never enters it.
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    out += text.substr(0, end + 1);
    out.append(kHelpColumn + 2, ' ');
    text.remove_prefix(end + 1);
  }
  out += text;
  out += '\n';
}

// The options are left at their defaults, so a failed parse hands out nothing of what was set
// before the error.
ParsedOptions Fail(std::string message) { return {{}, std::move(message)}; }

// The versions --rinex-version takes, for the shell to offer.
std::string RinexVersionWords() {
  // The words are joined by single blanks with none in front, the same form as the fixed word list
  // in the row for --split.
  std::string words;
  for (const RinexVersionName& name : kRinexVersionNames) {
    if (!words.empty()) words += ' ';
    words += name.text;
  }
  return words;
}

}  // namespace

// A table: one row an option, its texts and setter; long as the options are many.
std::vector<OptionRow> OptionTable() {  // NOLINT(readability-function-size)
  // Only the help texts for --marker-type and --run-by read this. The manual texts are plain
  // literals that spell the defaults out, so a changed default in Station reaches the help by
  // itself but must be changed by hand in the manual text.
  const Station station;                // whose texts are the defaults
  // The fields go by position: long name, short name or '\0', argument, help text, setter, manual
  // text and, for some, how the shell completes the value. An empty argument makes the option a
  // flag, which is how ParseOptions decides whether to look for a value. The order of rows is the
  // order in the help and in the list of an ambiguous name, and a long name that begins another
  // stays usable, since a full match wins.
  return {
      {"week", 'w', "N", Help("GPS week of the capture's first epoch, 1 to ", kLastDatableWeek),
       SetWeekNumber,
       R"(The GPS week of the capture's first epoch: an optional sign and decimal
digits only, with a value from 1 to 5216.
No prompt is written and standard input is not read.
Cannot be used with
.BR \-\-date .)"},
      {"date", 'd', "YYYY-MM-DD", "UTC date of the capture's first day; sets the week", SetDate,
       R"(The UTC date of the capture's first day; the program uses the GPS week that
holds it.
GPS week 0 began on Sunday 1980\-01\-06, so 1980\-01\-13 gives week 1 and
2005\-04\-02 gives week 1316; an earlier date than 1980\-01\-13, a date from
2079\-12\-31 on (week 5217), or a day that does not exist, is an error.
Cannot be used with
.BR \-\-week .)"},
      {"input", 'i', "FILE", Help("capture to read (default ", kDefaultCaptureName, ")"),
       SetFile<&RunSettings::capture_name>,
       R"(The capture to read; \fB\-\fR reads standard input.
A pipe, a FIFO or a serial device can be read while the receiver logs (see
SIGNALS).
When the capture is standard input (by \fB\-\fR or by a name such as
/dev/stdin), the week must be given with
.B \-\-week
or
.BR \-\-date .
Default:
.IR garbin.bin .)",
       ValueCompletion::kFile},
      {"output", 'o', "FILE",
       Help("RINEX file to write (default ", kDefaultOutputName,
            "); a directory\n"
            "takes the file under its RINEX name (with\n"
            "--long-name the default is .)"),
       SetOutput,
       R"(The RINEX file to write; \fB\-\fR writes standard output.
A regular file is written as a temporary file in its directory, without a
name, and takes the file's name only when the run has a file to leave, with
the mode the earlier file had (less any set\-user\-ID or set\-group\-ID
bit), and its owner and group where the user may set them (root always,
anyone else the group if they belong to it; otherwise the file is the
user's); on every other end, however the process ends, nothing of it is
left and an earlier file stays exactly as it was.
In a sticky directory such as
.I /tmp
another user's file cannot be replaced, and the message says why.
Where the file system has no unnamed files, and always when the capture is
a stream, the temporary file has a name that starts with a dot and the
file's name (or
.I .kelvra.
for a name too long for that): what came from a stream then survives a
crash there.
A link typed as
.I FILE
is followed, even one that leads to no file yet: the file it leads to is
written and the link stays.
A name the program chooses in a directory never follows a link: any entry
of that name, a link included, dangling or not, is another file's.
Standard output, a FIFO or a device is opened once, after the prompt, and
written directly.
When the RINEX file goes to standard output, the frame summary and every
other console line go to standard error.
The output can never be the capture itself, by whatever name or link.
A directory takes the file under the name the RINEX convention gives it (see
.BR \-\-long\-name ),
with or without that option; with
.BR \-\-long\-name ,
.I FILE
must be a directory, and defaults to the working directory.
A name the program chose never replaces an existing file unless
.B \-\-force
is given: from a capture file the run then ends with status 1 and
.BR "\(dqkelvra: \fINAME\fB exists; \-\-force replaces it\(dq" ,
and no file is left; the test is made as the file takes its name, so two
runs at once cannot both get it.
From a stream, the only copy of what the receiver sent, both are kept: the
file takes the name with
.BR \-1 ", " \-2 ", ..."
before its extension, and one line on standard error says so.
From a stream the files take their names as soon as they are whole, and
stay whatever fails after (standard output, the page), with status 1.
When the program chose the name, the run ends with one line on standard
error that tells it, such as
.BR "\(dqkelvra: wrote rinex/algo0900.05o\(dq" .
A name given with
.B \-o
is replaced, as the operator asked.
Default:
.IR g12xl.rnx .)",
       ValueCompletion::kDirectoryOrFile},
      {"rinex-version", '\0', "V", "RINEX version to write: 2.10 (default) or 3.04",
       SetRinexVersion,
       R"(The RINEX version to write:
.B 2.10
or
.BR 3.04 .
Default: 2.10.)",
       ValueCompletion::kWords, RinexVersionWords()},
      {"long-name", '\0', "",
       "name the file by the RINEX convention: the long\n"
       "name for 3.04, ssssdddf.yyo for 2.10",
       SetFlag<&Options::long_name>,
       R"(Name the RINEX file by the convention of its version: the long name of
RINEX 3 for 3.04, the short name
.I ssssdddf.yyo
for 2.10.
.B \-\-output
then names the directory it goes in.
Both name the day of the first epoch in GPS time; the long name adds its
hour and minute, its period (PPU) and its interval.
A name claims no more than the file holds: the short name's session
.I f
is the hour letter
.BR a \(en x
of the first epoch for a file of an hour or less,
.B 0
(all the data of the day) for a file within one GPS day, and
.B 1
(the day's first file) for one that runs on into later days; the long
name's period is
.BR 15M " or " 01H
for a file of a quarter or a whole hour or less,
.B 01D
for a file within one day, and otherwise the hours (up to
.BR 24H )
or days
.RB ( 02D
to
.BR 99D )
it covers, rounded up.)"},
      {"country", '\0', "CCC",
       Help("ISO 3166-1 alpha-3 country code of the long name\n"
            "(default ",
            kUnknownCountry, ")"),
       SetCountry,
       R"(The country of the site as an ISO 3166\-1 alpha\-3 code, three letters,
which the RINEX 3 long name carries; lower case is taken as upper case.
Default: XXX.)"},
      {"gzip", '\0', "",
       "write the file gzip-compressed; an output file name\n"
       "ending in .gz implies it",
       SetFlag<&RunSettings::gzip>,
       R"(Write the RINEX file compressed by gzip: one gzip member, which
.B gzip \-d
restores to exactly the file a plain run writes.
An output file name ending in
.I .gz
(in any case) implies it; a directory's name does not.)"},
      {"mark-slips", '\0', "",
       "set L1's loss-of-lock bit 0 on the first observation\n"
       "after each cycle slip or break found",
       SetMarkSlips,
       R"(Set bit 0 of L1's loss-of-lock indicator on the first observation after each
cycle slip or break the converter finds (a gap in the satellite's arc, a
change of the phase's 10^9\-cycle clipping, a jump of the phase against the
other satellites, or of the code less the carrier), in every format, and say
so in a COMMENT of the header. With
.BR \-\-nav ,
the phases are tested against the broadcast geometry from the header's
position. Without the option the observations are written as they came and
the slips are only counted in the reports.)"},
      {"crx", '\0', "",
       "write Compact RINEX (Hatanaka); an output file name\n"
       "ending in .crx or .yyd, .gz or not, implies it",
       SetFlag<&RunSettings::crx>,
       R"(Write the file as Compact RINEX (Hatanaka): CRINEX 1.0 for RINEX 2.10,
CRINEX 3.0 for 3.04, as
.B rnx2crx
writes it from the plain file, but for the CRINEX PROG / DATE line.
Files named by the convention are
.I ..._GO.crx
and
.IR ssssdddf.yyd ,
with
.I .gz
under
.BR \-\-gzip ,
which then compresses with its own deflate encoder for Compact RINEX
(long matches, and zlib's search where the text repeats itself): files
within 0.1% of what
.B rnx2crx | gzip \-6
makes on every kind of text measured, and smaller on most, in a fraction
of its time where the ranges are noisy.
An output file name ending in
.IR .crx ,
.I .yyd
(two digits and d), or either with
.IR .gz ,
implies it.
.B crx2rnx
restores the plain file with LF line ends, and a value below 1 in
magnitude without its leading zero.)"},
      {"force", 'f', "",
       "let a name the program chooses replace an existing\n"
       "file (a name given with -o always does)",
       SetFlag<&Options::force>,
       R"(Let a name the program chose (a directory output,
.BR \-\-long\-name " or " \-\-split )
replace an existing entry of that name, keeping a file's mode; a link there
is replaced itself, never what it leads to.
No file of a run ever replaces another of the same run.)"},
      {"sync", '\0', "",
       "put the file on the disk before it takes its name\n"
       "(always done for a stream capture)",
       SetFlag<&Options::sync>,
       R"(Have the file reach the disk before it takes its name, and the directory
entry after (as
.B gzip \-\-synchronous
does), so that a file left by a run survives a power failure.
This is always done when the capture is a stream, where the file is the
only copy of what the receiver sent.)"},
      {"interval", '\0', "S",
       Help("keep epochs at whole multiples of S seconds\n"
            "(",
            kShortestInterval, " to ", kLongestInterval, ", default ", kDefaultInterval, ")"),
       SetInterval,
       R"(Keep only epochs at whole multiples of
.I S
seconds of the GPS week, a whole number from 1 to 604800.
The header's INTERVAL line and its decimation comment show
.IR S .
Default: 5.)"},
      {"split", '\0', "PERIOD",
       "one file a period, 15M, 1H or 1D (or minutes or\n"
       "hours that divide a day), from 00:00 GPS time, each\n"
       "named by the convention in the -o directory",
       SetSplit,
       R"(Write one file a period instead of one file: a complete header in each,
TIME OF FIRST OBS its own first epoch, in the version asked for, compressed
when asked, named by the convention of its version in the
.B \-\-output
directory (the working directory by default; a file or
.B \-
is a command-line error).
.I PERIOD
is
.BR 15M ", " 1H " or " 1D ,
or any whole number of minutes
.RB ( M )
or hours
.RB ( H )
that divides a day, such as
.BR 30M ", " 2H ", " 6H " or " 90M ;
periods run from 00:00 GPS time of each day, and a period without an epoch
has no file.
The long name's period field is
.I PERIOD
.RB ( 15M ", " 01H ", " 01D ", " 06H ", " 90M ),
its start field the file's first epoch (normally the period's start).
The short name's session is
.B 0
for daily files, the hour letter
.BR a \(en x
of the first epoch for periods of whole hours, and for any other period
(shorter, or such as 90 minutes, whose files may start within an hour) the
high\-rate form
.IR ssssdddhmm.yyo ,
hour letter and minute of the first epoch: no two files of a run share a
name.
From a capture file every file takes its name at the end of the run, all
or none: where a name is taken (and no
.BR \-\-force ),
or cannot be taken for any other reason, even when another process takes
it meanwhile, nothing of the run is left and the run ends with status 1
naming it; files already in place are taken back (each only if it is still
the run's), and files that
.B \-\-force
moved aside are put back.
While that happens another process may see part of the set.
An interrupted run leaves the directory as it was.
A finished period's file waits closed until the end, as a hidden
.I .kelvra.XXXXXX
in the directory (which only SIGKILL or a crash leaves behind), so that
days of periods need a handful of open files.
From a stream each file is on the disk and takes its name as soon as the
first epoch of a later period is written; a stop signal commits the open
period's file.
Where a stream's file finds its name taken (a stream restarted within a
period), both are kept: the new file takes the name with
.BR \-1 ", " \-2 ", ..."
before its extension
.RI ( base086k\-1.05o.gz ),
and one line on standard error says so.
The frame summary and
.B \-v
cover the whole run, and
.B \-v
and the page list the files written.)",
       ValueCompletion::kWords, "15M 30M 1H 2H 6H 1D"},
      {"start", '\0', "TIME",
       "keep epochs at or after TIME, GPS time: YYYY-MM-DD,\n"
       "YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS",
       SetTime<&RunSettings::start, &OptionParse::start_text>,
       R"(Keep only epochs at or after
.IR TIME ,
in GPS time, the time of the file's epochs:
.IR YYYY\-MM\-DD ,
.I YYYY\-MM\-DDTHH:MM
or
.I YYYY\-MM\-DDTHH:MM:SS
(a space may stand for the T).
A time before 1980\-01\-13, where GPS week 1 begins, or from 2080 on, which
two\-digit years cannot date, is an error, as it is for
.BR \-\-date .
The GPS week still comes from
.BR \-\-week ,
.B \-\-date
or the prompt.
The window is a filter of the whole run: the rules of time order, of the 12
satellites of an epoch and of the week's end run over every record of the
capture as they do without a window, and the file (and each file of
.BR \-\-split )
holds exactly the epochs of the run without a window whose time is in it,
dated as that run dates them, with the same lines.
A record a rule drops keeps that rule's fate in the quality summary and
page; the frames of epochs outside the window have a fate of their own,
"outside the time window".
A stop before the window's end (a thirteenth satellite, a read error, a
signal) ends the run as it ends the run without a window.
Once an epoch at or after the end has closed, no later one can be in the
window: the capture, a stream too, is read no further, the run ends as a
complete one, and the frame summary and the quality report count the frames
read up to there.
A window that keeps no epoch is a run without observations (exit status 1,
no file).)"},
      {"end", '\0', "TIME", "keep epochs before TIME, as for --start",
       SetTime<&RunSettings::end, &OptionParse::end_text>,
       R"(Keep only epochs before
.IR TIME ,
as for
.BR \-\-start .
Either may come alone; a start at or after the end is a command-line error.)"},
      {"jobs", '\0', "N",
       Help("parallel jobs, 1 to ", Options::kMaxJobs,
            "; 0 (default): chosen by the\n"
            "capture's size and the machine's cores"),
       SetJobs,
       R"(How many jobs convert the capture in parallel, a whole number from 1 to 256;
0 leaves it to the program, which converts a regular capture file of 20 MiB
or more in parallel: on all the machine's cores with
.BR \-\-gzip ,
whose compression gains from every one, and otherwise, on a machine of more
than four, on two fewer, which the conversion's own threads then have to
themselves.
1 converts in a single pass on one thread, compression included.
Every number of jobs writes the same file, the same console lines and the
same exit status; a pipe, FIFO or device is always read in one pass.
Default: 0.)"},
      {"marker", '\0', "NAME", Help("MARKER NAME, up to ", kMarkerName.width, " characters"),
       SetText<kMarkerName>,
       R"(MARKER NAME, up to 60 characters.
Default: XXXX.)"},
      {"marker-number", '\0', "TEXT",
       Help("MARKER NUMBER, up to ", kMarkerNumber.width, " characters (2.10: default\n",
            kDefaultMarkerNumber210, "; 3.04: written only when given)"),
       SetText<kMarkerNumber>,
       R"(MARKER NUMBER, up to 20 characters, on the line after MARKER NAME.
A RINEX 2.10 file always has the line, with 0002 when the option is not
given; a RINEX 3.04 file has it only when the option is given.)"},
      {"marker-type", '\0', "TYPE",
       Help("MARKER TYPE, up to ", kMarkerType.width,
            " characters, written only\n"
            "in RINEX 3 files (default ",
            station.marker_type, ")"),
       SetText<kMarkerType>,
       R"(MARKER TYPE, up to 20 characters, such as GEODETIC.
RINEX 2.10 has no such line: the marker type is written only in RINEX 3
files, and with 2.10 it is taken and has no effect.
Default: NON_GEODETIC.)"},
      {"run-by", '\0', "TEXT",
       Help("RUN BY of PGM / RUN BY / DATE, up to ", kRunBy.width,
            " characters\n"
            "(default ",
            station.run_by, ")"),
       SetText<kRunBy>,
       R"(RUN BY of PGM / RUN BY / DATE, columns 21 to 40: the person or agency that
ran the program, up to 20 characters, in both versions.
Default: your name here.)"},
      {"observer", '\0', "NAME", Help("OBSERVER, up to ", kObserver.width, " characters"),
       SetText<kObserver>, R"(The observer of OBSERVER / AGENCY, up to 20 characters.)"},
      {"agency", '\0', "NAME", Help("AGENCY, up to ", kAgency.width, " characters"),
       SetText<kAgency>, R"(The agency of OBSERVER / AGENCY, up to 40 characters.)"},
      {"receiver", '\0', "NUMBER/TYPE/VERSION",
       Help("REC # / TYPE / VERS, up to ", kReceiverFieldWidth, " characters each"), SetReceiver,
       R"(REC # / TYPE / VERS, up to 20 characters each.
The type is everything between the first and the last slash, so it may hold
a slash itself; the number and the version cannot.
Default: nnnnnnnn/GARMIN 12XL/4.57.)"},
      {"antenna", '\0', "NUMBER/TYPE",
       Help("ANT # / TYPE, up to ", kAntennaFieldWidth, " characters each"), SetAntenna,
       R"(ANT # / TYPE, up to 20 characters each.
The type is everything after the first slash, so a type such as AOAD/M_T
can be given.
Default: GARMIN 12XL/Internal Antenna.)"},
      {"position", '\0', "X,Y,Z", "APPROX POSITION XYZ, metres", SetPosition,
       R"(APPROX POSITION XYZ: the Earth\-centred coordinates of the site in metres.
Default: 0,0,0.)"},
      {"antenna-delta", '\0', "H,E,N", "ANTENNA: DELTA H/E/N, metres", SetAntennaDelta,
       R"(ANTENNA: DELTA H/E/N: the height of the antenna above the marker and its
eastern and northern offsets, in metres.
Default: 0,0,0.)"},
      {"verbose", 'v', "", "print a quality summary on standard error",
       SetFlag<&RunSettings::verbose>,
       R"(At the end of the run, write a quality summary to standard error, in fixed
columns that fit 80: a heading with the capture, the RINEX file, the GPS
week, the run's UTC time and how the run ended; what became of every
measurement frame (id 0x38), one line for each fate (cut short, too short
to decode, off the decimation grid, not valid, each implausible value,
repeated, out of time order, after 2079, in the overflowing epoch, written)
with its count and its share of those frames, and their total, which is
the count of frames with id 0x38; the first and last epoch in GPS time
.RB ( "2005\-03\-31 00:04:55" ),
the epochs written, the epochs the interval gives between the first and the
last and the share of them present, the number of gaps longer than one
interval and the twenty longest (the last epoch before each, its length in
seconds and the epochs missing), and the fewest, mean and most satellites
per epoch; and one line for each satellite seen, with its first and last
epoch (month, day and GPS time), its observations, its tracking arcs (an
arc ends where the satellite misses more than one interval) and its
observations with each signal\-strength digit 5 to 9.
With
.BR \-\-nav ,
a section follows on the navigation files, the run's position and its
spread, the header's position, the receiver clock and each satellite's
geometry.
The summary follows a run that converted its capture, one that stopped at
an overflow, and one that kept nothing; a run that wrote no epoch ends it
after the fates, which say why, with the line
.BR "\(dqNo epochs were written: the fates above say why nothing was kept.\(dq" .
A run abandoned by a signal or a read or write failure prints none.)"},
      {"report", '\0', "FILE", "write a quality report as an HTML page",
       SetFile<&RunSettings::report_name>,
       R"(Write the quality report to
.I FILE
as one HTML page that needs nothing from elsewhere (inline style and SVG
pictures, no script, no font, image or link to fetch), so that it opens
offline in any browser and can be mailed: the tables of the summary of
.BR \-v ,
a chart of the tracking of each satellite over GPS time, shaded by the mean
signal\-strength digit, a chart of the satellites per epoch over time, and
the signal\-strength digits of each satellite.
The charts are drawn at a fixed resolution, at most 1200 columns across
whatever the capture's length, so that the page stays small: some 20 kB for
the five minutes of the bundled sample.
The page is UTF\-8: a file name shows its UTF\-8 characters as themselves,
and its other bytes and control characters as \fB\exNN\fR, as messages do.
The page is written after the same runs as the summary, and like the RINEX
file, through a temporary file in its directory that takes its name once
the page is whole; \fB\-\fR writes standard output.
.I FILE
can never be the RINEX file or the capture, by whatever name or link, nor a
directory; this is checked before the run, and again before the files take
their names (where a chosen name is first known): from a capture file the
run then ends with status 1 and no file is left,
.BR "\(dqkelvra: cannot write \fINAME\fB: it is the name of a report\(dq" ;
from a stream, whose periods take their names as they end, the RINEX file
yields and is kept beside the page, as for any taken name.
Two devices such as
.I /dev/null
keep nothing and may be both.
The page is written out before the RINEX file takes its name: when it
cannot be written (its directory cannot take it, the disk is full), the run
ends with status 1, a message names it, and neither file is left.
Only when the page cannot take its name after the RINEX file has taken its
own (a rare failure of the file system) is the RINEX file left complete
with status 1.)",
       ValueCompletion::kFile},
      {"summary-json", '\0', "FILE", "write every figure of -v as JSON",
       SetFile<&RunSettings::summary_json_name>,
       R"(Write every figure of the summary of
.B \-v
to
.I FILE
as one JSON object, for scripts: the capture and the files written (each
with its first and last epoch, epochs and observations), how the run
ended, the frames by id, the fate of every measurement frame, the epoch
statistics, the longest gaps and each satellite's figures, and with
.B \-\-nav
the navigation files, the solutions, the position, the receiver clock and
each satellite's geometry, in the layout
that docs/summary\-json.md documents (format
.BR kelvra\-summary ,
version 1; a later version only adds members).
Times are GPS times as the RINEX epochs show them,
.BR 2005\-03\-31T00:04:55 ;
names keep their UTF\-8 characters and show any other byte as
.BR \exNN .
It is written after the same runs as the summary, and as the quality page
is (see
.BR \-\-report ),
through a temporary file that takes its name with the page's;
.B \-
writes standard output.)",
       ValueCompletion::kFile},
      {"nav", '\0', "FILE", "a broadcast ephemeris (RINEX navigation file)", SetNav,
       R"(Read the GPS broadcast ephemeris from
.IR FILE ,
a RINEX 2.10, 2.11 or 3.0x navigation file, plain or gzip (the GPS records
of a mixed file; the other systems are skipped), such as the IGS daily
files
.B brdcDDD0.YYn
or
.BR BRDC00IGS_R_YYYYDDD0000_01D_MN.rnx ,
which the IGS data centres (CDDIS, BKG, IGN) publish for every day.
Give it once for each day a capture spans.
With it, every epoch written is solved for a single\-point position from
its C1, with the models of RTKLIB's single mode (broadcast orbits and
clocks, the Klobuchar ionosphere of the file's coefficients, or RTKLIB's
fixed set when none is given, which a message says; the Saastamoinen
troposphere of a standard atmosphere; the elevation mask; weights by
elevation; at least four satellites; an epoch that fails the chi\-square
test or whose geometry is too weak is left unsolved), and:
without
.B \-\-week
or
.BR \-\-date ,
the week is the one that puts the first epoch nearest to a time of
ephemeris, within 4 hours, and no week is asked for, so that a capture
can be read from standard input; a file of another day is then refused
with status 1 and the days each file covers; a given week that puts the
first epoch farther than 4 hours from every ephemeris is a warning;
without
.BR \-\-position ,
APPROX POSITION XYZ is the median of the solutions of the first five
epochs that solve, the same in every file of the run, with a COMMENT that
says so (the header and the epochs before it wait in memory until then:
the only epochs a crash could lose);
and
.BR \-v ,
.B \-\-report
and
.B \-\-summary\-json
show the run's position and spread, the receiver clock and its
millisecond steps, each satellite's highest elevation, observations below
the mask and code residuals, and on the page a skyplot, elevations over
time, the digit against elevation, the clock and the position scatter.
A record that does not read is counted and skipped; a file that does not
read or holds no GPS record ends the run with status 1, and a file that
covers none of the epochs written is told of.)",
       ValueCompletion::kFile},
      {"elevation-mask", '\0', "DEG", "lowest elevation a solution uses (default 15)",
       SetElevationMask,
       R"(With
.BR \-\-nav ,
satellites below
.I DEG
degrees of elevation are left out of the solutions and counted as below
the mask.
Default: 15.)"},
      {"epochs-json", '\0', "FILE", "with --nav, each epoch's solution as JSON lines",
       SetFile<&RunSettings::epochs_json_name>,
       R"(With
.BR \-\-nav ,
write one line of JSON for each epoch written to
.IR FILE :
its time, whether it solved and why not, its position and receiver clock,
and each observation's azimuth, elevation and residual, in the layout
that docs/summary\-json.md documents.
It is written as the run goes, through a temporary file that takes its
name with the reports;
.B \-
writes standard output.)",
       ValueCompletion::kFile},
      {"help", 'h', "", "show this help and exit", SetFlag<&Options::help>,
       R"(Print a summary of the options on standard output and exit with status 0.)"},
      {"version", '\0', "", "show the version and exit", SetFlag<&Options::version>,
       R"(Print the program name and version on standard output and exit with status
0.)"},
  };
}

// Takes the arguments without the program's name, for the loop starts at the first one. It goes
// through them once, lets each option's setter act in the order given, and stops at the first
// error. Rules that involve two options come after the loop, so that they hold in whatever order
// the options were typed.
ParsedOptions ParseOptions(std::span<const std::string_view> args) {
  // Built once and kept for the whole parse, because the rows that FindLong and FindShort return
  // point into it.
  const std::vector<OptionRow> table = OptionTable();
  OptionParse parse;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      // Everything after "--" is an operand, and the program takes none.
      if (i + 1 < args.size()) {
        // Only the first operand is named, and the options before "--" are dropped with it. A "--"
        // at the very end is accepted and simply ends the loop.
        return Fail("unexpected argument " + Quote(args[i + 1]));
      }
      break;
    }
    if (arg.starts_with("--")) {
      // The first '=' separates name and value, so a value may contain more of them:
      // "--report=a=b" gives "a=b". Without one, equals is npos and the whole argument is the
      // name.
      const std::size_t equals = arg.find('=');
      const LongMatch match = FindLong(table, arg.substr(0, equals));
      if (match.row == nullptr) return Fail(match.error);
      const OptionRow& row = *match.row;
      // Messages name the option in full, however it was abbreviated.
      const std::string spelled = "--" + std::string(row.long_name);
      // Stays empty for a flag, whose setter is called in the same way and ignores it.
      std::string_view value;
      if (row.argument.empty()) {
        // The position of the '=' is tested and not the value, so that "--help=" is refused
        // although nothing follows the sign.
        if (equals != std::string_view::npos) {
          return Fail("option " + Quote(spelled) + " takes no value");
        }
      } else if (equals != std::string_view::npos) {
        // May be empty, as in "--marker=". That counts as a given value and goes to the setter,
        // which decides whether it will do; the next argument is not used in its place.
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, so that "--position -1,2,3" works. It
        // follows that "--output --force" names a file "--force". Advancing i here keeps the loop
        // from reading the value again as an option.
        value = args[++i];
      } else {
        return Fail("option " + Quote(spelled) + " requires a value");
      }
      // The setter gets the full name and not what was typed, so "--wee 0" is reported for
      // '--week'. Its return value is the only sign of failure.
      std::string error = row.set(parse, spelled, value);
      if (!error.empty()) return Fail(std::move(error));
      continue;
    }
    // Refuses plain words, the empty argument and a lone "-". After this the argument has a dash
    // and at least one letter, so the loop below runs at least once.
    if (arg.size() < 2 || arg.front() != '-') {
      return Fail("unexpected argument " + Quote(arg));
    }
    // A group of short options such as "-hw1316": flags may be followed by
    // more options, and an option with a value takes the rest of the group
    // or else the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      // Messages name a short option by its letter, unlike the long form, so a conflict may read
      // as one between '-w' and '--date'.
      const std::string spelled = std::string("-") + arg[k];
      const OptionRow* row = FindShort(table, arg[k]);
      if (row == nullptr) return Fail("unknown option " + Quote(spelled));
      const bool takes_value = !row->argument.empty();
      std::string_view value;
      if (takes_value) {
        // In "-hw1316" the h at k = 1 is a flag and the loop goes on; the w at k = 2 finds more
        // characters and takes "1316" from position 3. No '=' is removed in this form: "-w=5"
        // hands "=5" to the setter.
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          // Moves the outer loop past the value. The inner loop goes on with `arg`, which still
          // views the group, and leaves it at the break below.
          value = args[++i];
        } else {
          return Fail("option " + Quote(spelled) + " requires a value");
        }
      }
      std::string error = row->set(parse, spelled, value);
      if (!error.empty()) return Fail(std::move(error));
      // The rest of the group, if there was any, was the value and must not be read again as
      // option letters.
      if (takes_value) break;
    }
  }
  Options& options = parse.options;
  RunSettings& run = options.run;
  // The start belongs to the window and the end does not, so equal times leave nothing in it and
  // are refused too. If only one of them was given there is nothing to compare.
  if (run.start && run.end && *run.start >= *run.end) {
    return Fail("the time window is empty: --start " + Quote(parse.start_text) +
                " is not before --end " + Quote(parse.end_text));
  }
  // The name is empty only when the option was not given, because SetFileName accepts no empty
  // one. Checked here and not in the setter, since --nav may follow later on the command line.
  if (!run.epochs_json_name.empty() && run.nav_names.empty()) {
    return Fail("--epochs-json needs the broadcast ephemeris: give it with --nav");
  }
  // The convention names the file, so the output can only be where it goes.
  if ((options.long_name || run.split > 0) && !parse.output_given) run.output_name = ".";
  // An empty error string is the mark of success, as a message from Fail has text in it. `run` and
  // `options` refer to the object being moved from and are of no use after this line.
  return {std::move(options), {}};
}

std::string Usage() {
  std::string text =
      "Usage: kelvra [OPTION]...\n"
      "Convert a GARMIN 12XL capture into a RINEX 2.10 or 3.04 observation file.\n"
      "Without --week, --date or --nav the GPS week is asked for on the console.\n"
      "\n";
  // The rows appear in the order of the table, so an option added there shows up here without
  // further work. The loop keeps the returned vector alive until it ends.
  for (const OptionRow& row : OptionTable()) AppendHelp(row, text);
  text += "\nHeader texts must be printable ASCII and fit their columns.\n";
  return text;
}

// Ends with a line feed of its own, as the text from Usage does, so it forms a complete line as
// returned.
std::string VersionText() {
  std::string text = "kelvra ";
  text += kVersion;
  text += '\n';
  return text;
}

}  // namespace kelvra
