#include "tests/support/rinex_invariants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kelvra::testing {
namespace {

constexpr std::size_t kMaxViolations = 40;
constexpr std::size_t kQuotedColumns = 80;  // how much of a bad line a message shows
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Header line: 60 columns of content, then the label from column 61 at its
// own length, so at most 80 columns.
constexpr std::size_t kContentColumns = 60;
constexpr std::size_t kMaxHeaderColumns = 80;

// Labels in the order the lines are written.
constexpr std::array<std::string_view, 16> kHeaderLabels = {
    "RINEX VERSION / TYPE",
    "PGM / RUN BY / DATE",
    "MARKER NAME",
    "MARKER NUMBER",
    "OBSERVER / AGENCY",
    "REC # / TYPE / VERS",
    "ANT # / TYPE",
    "APPROX POSITION XYZ",
    "ANTENNA: DELTA H/E/N",
    "WAVELENGTH FACT L1/2",
    "# / TYPES OF OBSERV",
    "INTERVAL",
    "COMMENT",
    "COMMENT",
    "TIME OF FIRST OBS",
    "END OF HEADER",
};
constexpr std::size_t kVersionLine = 0;  // indexes into kHeaderLabels
constexpr std::size_t kTypesLine = 10;
constexpr std::size_t kFirstObsLine = 14;
constexpr std::size_t kEndOfHeaderLine = 15;

// Contents a RINEX reader goes by: the version and file type, and the two
// observation types that every observation line carries, in this order.
constexpr std::string_view kVersionContent =
    "     2.10           OBSERVATION DATA    G (GPS)             ";
constexpr std::string_view kTypesContent =
    "     2    C1    L1                                          ";
// TIME OF FIRST OBS: 5I6.2 date and time, F13.7 seconds, then the system.
constexpr std::string_view kFirstObsSystem = "     GPS         ";

// Epoch line: 5I3 (two-digit year as I3.2), F11.7 seconds, "  0" (epoch
// flag 0), I3 satellite count n, then n times "G" and I2 PRN.
constexpr std::size_t kEpochFixedColumns = 32;
constexpr std::size_t kColumnsPerSatellite = 3;
constexpr std::string_view kEpochFlag = "  0";
constexpr std::int64_t kMaxSatellites = 12;
constexpr std::int64_t kMaxPrn = 32;

// Observation line: F14.3 C1, blank loss of lock, I1 signal strength, then
// the same for L1, whose loss of lock is 1 where the phase was clipped.
constexpr std::size_t kObservationColumns = 32;

// Columns first to last (1-based, inclusive) of `line`, or less where the
// line ends before.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) {
  if (first > line.size()) return {};
  return line.substr(first - 1, last - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The line as a message shows it: quoted, bytes outside printable ASCII
// as \xHH, cut after kQuotedColumns.
std::string Quote(std::string_view line) {
  std::string text = "\"";
  for (std::size_t i = 0; i < line.size() && i < kQuotedColumns; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += kHexDigits[c >> 4];
      text += kHexDigits[c & 0xF];
    }
  }
  text += line.size() > kQuotedColumns ? "\"..." : "\"";
  return text;
}

// The value of an Iw.m field: blanks, an optional '-' and at least
// `min_digits` digits reaching the last column. Nothing for anything else,
// asterisks included.
std::optional<std::int64_t> IntegerField(std::string_view field, std::size_t min_digits) {
  constexpr std::size_t kMaxDigits = 18;  // stays inside int64
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view digits = field.substr(start);
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() < min_digits || digits.size() > kMaxDigits) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The whole part of an Fw.d field as the renderer writes it: blanks, an
// optional '-', the integer digits without leading zeros (a single "0"
// below one), '.', exactly `decimals` digits. A value that rounds to zero
// carries no '-'. Nothing for anything else.
struct FixedShown {
  bool negative;
  std::int64_t whole;
};

std::optional<FixedShown> FixedField(std::string_view field, std::size_t decimals) {
  constexpr std::size_t kMaxWholeDigits = 18;
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view text = field.substr(start);
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() - point - 1 != decimals) {
    return std::nullopt;
  }
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = text.substr(point + 1);
  if (whole.empty() || whole.size() > kMaxWholeDigits) return std::nullopt;
  if (whole.size() > 1 && whole.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (const char c : whole) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  for (const char c : fraction) {
    if (!IsDigit(c)) return std::nullopt;
  }
  if (negative && value == 0 && fraction.find_first_not_of('0') == std::string_view::npos) {
    return std::nullopt;
  }
  return FixedShown{negative, value};
}

// A civil time as a line shows it, to compare TIME OF FIRST OBS with the
// first epoch and each epoch with the one before.
struct ShownTime {
  std::int64_t year;  // four digits
  std::int64_t month;
  std::int64_t day;
  std::int64_t hour;
  std::int64_t minute;
  std::string_view seconds;  // the seconds field without its leading blanks
  FixedShown whole_seconds;

  // Seconds fields of one width compare as text once their whole parts do.
  auto Key() const {
    return std::tuple(year, month, day, hour, minute, whole_seconds.whole, seconds);
  }
};

// The fields of a time, each as the columns it was written in.
struct TimeFields {
  std::string_view year, month, day, hour, minute, seconds;
};

// Epoch lines give the year with two digits, for 1980 to 2079.
std::int64_t FourDigitYear(std::int64_t two_digits) {
  return two_digits >= 80 ? 1900 + two_digits : 2000 + two_digits;
}

class Checker {
 public:
  std::vector<std::string> Check(std::string_view rinex) {
    SplitLines(rinex);
    if (CheckHeader()) CheckEpochs(kHeaderLabels.size());
    return std::move(violations_);
  }

 private:
  // `line` is 1-based.
  void Add(std::size_t line, const std::string& what) {
    if (violations_.size() < kMaxViolations) {
      violations_.push_back("line " + std::to_string(line) + ": " + what);
    } else if (violations_.size() == kMaxViolations) {
      violations_.push_back("further violations not listed");
    }
  }

  void SplitLines(std::string_view rinex) {
    std::size_t pos = 0;
    for (;;) {
      const std::size_t lf = rinex.find('\n', pos);
      if (lf == std::string_view::npos) break;
      std::string_view line = rinex.substr(pos, lf - pos);
      const std::size_t number = lines_.size() + 1;
      if (line.empty() || line.back() != '\r') {
        Add(number, "ends with LF alone, not CR LF");
      } else {
        line.remove_suffix(1);
      }
      if (line.find('\r') != std::string_view::npos) {
        Add(number, "holds a CR that does not end the line: " + Quote(line));
      }
      lines_.push_back(line);
      pos = lf + 1;
    }
    std::string_view tail = rinex.substr(pos);
    if (tail.empty()) return;
    const std::size_t number = lines_.size() + 1;
    Add(number, "the file does not end with CR LF");
    if (tail.back() == '\r') tail.remove_suffix(1);
    if (tail.find('\r') != std::string_view::npos) {
      Add(number, "holds a CR that does not end the line: " + Quote(tail));
    }
    lines_.push_back(tail);
  }

  // True when the header is complete and well ordered, so that epochs follow.
  bool CheckHeader() {
    for (std::size_t h = 0; h < kHeaderLabels.size(); ++h) {
      if (h >= lines_.size()) {
        Add(h + 1,
            "the file ends inside the header, before \"" + std::string(kHeaderLabels[h]) + "\"");
        return false;
      }
      const std::string_view line = lines_[h];
      if (line.size() > kMaxHeaderColumns) {
        Add(h + 1, "header line of " + std::to_string(line.size()) +
                       " columns, more than 80: " + Quote(line));
      }
      if (line.size() <= kContentColumns || line.substr(kContentColumns) != kHeaderLabels[h]) {
        Add(h + 1, "header label \"" + std::string(kHeaderLabels[h]) +
                       "\" expected from column 61, found " + Quote(line));
        return false;
      }
      const std::string_view content = line.substr(0, kContentColumns);
      if (h == kVersionLine && content != kVersionContent) {
        Add(h + 1, "not a RINEX 2.10 GPS observation file: " + Quote(line));
      }
      if (h == kTypesLine && content != kTypesContent) {
        Add(h + 1, "observation types other than C1 and L1: " + Quote(line));
      }
      if (h == kFirstObsLine) CheckFirstObs(h + 1, content);
      if (h == kEndOfHeaderLine && content.find_first_not_of(' ') != std::string_view::npos) {
        Add(h + 1, "END OF HEADER with content: " + Quote(line));
      }
    }
    return true;
  }

  // TIME OF FIRST OBS: 5I6.2, F13.7, then the time system.
  void CheckFirstObs(std::size_t number, std::string_view content) {
    const TimeFields fields = {Columns(content, 1, 6),   Columns(content, 7, 12),
                               Columns(content, 13, 18), Columns(content, 19, 24),
                               Columns(content, 25, 30), Columns(content, 31, 43)};
    first_obs_ = ReadTime(number, fields, 2, 4);
    if (Columns(content, 44, 60) != kFirstObsSystem) {
      Add(number, "time system \"GPS\" expected in columns 47-49: " + Quote(content));
    }
  }

  // Reads and range-checks a time; nothing (after saying why) if any field
  // cannot be read. `min_digits` is the zero padding of month to minute;
  // the year has `year_digits` digits, two standing for 1980 to 2079.
  std::optional<ShownTime> ReadTime(std::size_t number, const TimeFields& f, std::size_t min_digits,
                                    std::size_t year_digits) {
    ShownTime t{};
    bool ok = true;
    const std::optional<std::int64_t> year = IntegerField(f.year, year_digits);
    const std::int64_t shown_year =
        year && year_digits == 2 ? FourDigitYear(*year) : year.value_or(0);
    if (!year || shown_year < 1980 || shown_year > 2079 ||
        (year_digits == 2 && (*year < 0 || *year > 99))) {
      Add(number, "year " + Quote(f.year) + " is not a year from 1980 to 2079 in " +
                      std::to_string(year_digits) + " digits");
      ok = false;
    }
    t.year = shown_year;
    struct Part {
      std::string_view name, field;
      std::int64_t low, high;
      std::int64_t* value;
    };
    const Part parts[] = {{"month", f.month, 1, 12, &t.month},
                          {"day", f.day, 1, 31, &t.day},
                          {"hour", f.hour, 0, 23, &t.hour},
                          {"minute", f.minute, 0, 59, &t.minute}};
    for (const Part& p : parts) {
      const std::optional<std::int64_t> v = IntegerField(p.field, min_digits);
      if (!v || *v < p.low || *v > p.high) {
        Add(number, std::string(p.name) + " " + Quote(p.field) + " is not a number from " +
                        std::to_string(p.low) + " to " + std::to_string(p.high) +
                        (min_digits > 1 ? " written with two digits or more" : ""));
        ok = false;
        continue;
      }
      *p.value = *v;
    }
    const std::optional<FixedShown> s = FixedField(f.seconds, 7);
    if (!s || s->negative || s->whole >= 60) {
      Add(number, "seconds " + Quote(f.seconds) + " are not a number of 0 to below 60");
      ok = false;
    } else {
      t.whole_seconds = *s;
    }
    const std::size_t start = f.seconds.find_first_not_of(' ');
    t.seconds = start == std::string_view::npos ? std::string_view() : f.seconds.substr(start);
    if (!ok) return std::nullopt;
    return t;
  }

  // The epochs from line index `next` to the end of the file.
  void CheckEpochs(std::size_t next) {
    while (next < lines_.size()) {
      const std::size_t epoch_number = next + 1;
      const std::string_view line = lines_[next++];
      const std::optional<std::int64_t> count = CheckEpochLine(epoch_number, line);
      // Without a count the next epoch line cannot be found.
      if (!count) return;
      for (std::int64_t k = 0; k < *count; ++k) {
        if (next >= lines_.size()) {
          Add(epoch_number, "the epoch lists " + std::to_string(*count) +
                                " satellites, but the file ends after " + std::to_string(k) +
                                " observation lines");
          return;
        }
        const std::size_t number = next + 1;
        if (!CheckObservationLine(number, lines_[next++])) return;
      }
    }
  }

  // The satellite count of a well-framed epoch line; nothing (after saying
  // why) when the line cannot be an epoch line.
  std::optional<std::int64_t> CheckEpochLine(std::size_t number, std::string_view line) {
    const std::optional<std::int64_t> count = IntegerField(Columns(line, 30, 32), 1);
    if (line.size() < kEpochFixedColumns || Columns(line, 27, 29) != kEpochFlag || !count) {
      Add(number,
          "epoch line expected (epoch flag 0 in column 29, satellite count in "
          "columns 30-32), found " +
              Quote(line));
      return std::nullopt;
    }
    if (*count < 1 || *count > kMaxSatellites) {
      Add(number, "satellite count " + std::to_string(*count) + " is not 1 to 12");
      return std::nullopt;
    }
    const std::size_t expected =
        kEpochFixedColumns + kColumnsPerSatellite * static_cast<std::size_t>(*count);
    if (line.size() != expected) {
      Add(number, "epoch line of " + std::to_string(line.size()) + " columns for " +
                      std::to_string(*count) + " satellites, not " + std::to_string(expected));
    }
    std::array<bool, kMaxPrn + 1> seen{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(*count); ++i) {
      const std::size_t column = kEpochFixedColumns + 1 + kColumnsPerSatellite * i;
      const std::string_view satellite = Columns(line, column, column + 2);
      const bool framed = satellite.size() == 3 && satellite[0] == 'G';
      const std::optional<std::int64_t> prn =
          framed ? IntegerField(satellite.substr(1), 1) : std::nullopt;
      if (!prn || *prn < 1 || *prn > kMaxPrn) {
        Add(number, "satellite " + std::to_string(i + 1) + " " + Quote(satellite) +
                        " is not G and a PRN from 1 to 32");
        continue;
      }
      if (seen[static_cast<std::size_t>(*prn)]) {
        Add(number, "satellite G" + std::to_string(*prn) + " is listed twice");
      }
      seen[static_cast<std::size_t>(*prn)] = true;
    }
    const TimeFields fields = {Columns(line, 1, 3),   Columns(line, 4, 6),   Columns(line, 7, 9),
                               Columns(line, 10, 12), Columns(line, 13, 15), Columns(line, 16, 26)};
    const std::optional<ShownTime> time = ReadTime(number, fields, 1, 2);
    if (time && !compared_first_ && first_obs_ && time->Key() != first_obs_->Key()) {
      Add(number, "the first epoch is not at the time of TIME OF FIRST OBS (line 15)");
    }
    compared_first_ = true;
    // RINEX epochs increase; readers drop or mistake any that do not.
    if (time && previous_ && time->Key() <= previous_->Key()) {
      Add(number, "the epoch is not later than the epoch before it");
    }
    if (time) previous_ = time;
    return count;
  }

  // False when the line is not an observation line at all, so that the
  // epochs after it cannot be found.
  bool CheckObservationLine(std::size_t number, std::string_view line) {
    if (line.size() != kObservationColumns) {
      Add(number, "observation line of 32 columns expected, found " + Quote(line));
      return false;
    }
    const std::string_view c1 = Columns(line, 1, 14);
    const std::string_view l1 = Columns(line, 17, 30);
    // Asterisks would be a value no reader can use.
    if (!FixedField(c1, 3)) Add(number, "C1 " + Quote(c1) + " is not an F14.3 number");
    if (!FixedField(l1, 3)) Add(number, "L1 " + Quote(l1) + " is not an F14.3 number");
    if (line[14] != ' ' || (line[30] != ' ' && line[30] != '1')) {
      Add(number, "loss-of-lock column 15 is not blank, or 31 neither blank nor 1: " + Quote(line));
    }
    const char digit = line[15];
    if (digit < '5' || digit > '9' || line[31] != digit) {
      Add(number,
          "signal strength in columns 16 and 32 is not the same digit 5 to 9: " + Quote(line));
    }
    return true;
  }

  std::vector<std::string_view> lines_;
  std::vector<std::string> violations_;
  std::optional<ShownTime> first_obs_;
  std::optional<ShownTime> previous_;
  bool compared_first_ = false;
};

}  // namespace

std::vector<std::string> CheckRinexInvariants(std::string_view rinex) {
  return Checker().Check(rinex);
}

std::size_t ObservationLines(std::string_view rinex) {
  std::size_t count = 0;
  for (std::size_t start = 0, end; (end = rinex.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    if (end - start == kObservationColumns) ++count;
  }
  return count;
}

}  // namespace kelvra::testing
