/*
 * Makes new GPS navigation text out of RINEX 2 text, by way of a vector of lines. Both public
 * functions split the text, find where the header ends and step through the body in blocks of
 * eight lines, one record each. ShiftedByDays edits the date, time and week fields in place, while
 * AsRinex3 builds a second list of lines. One record that does not read makes the whole result
 * empty.
 */
#include "tests/support/nav_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nav/nav_fields.h"
#include "rinex/gps_time.h"

namespace kelvra::testing {
namespace {

constexpr std::size_t kRecordLines = 8;
constexpr std::size_t kFieldWidth = 19;
constexpr std::size_t kIndent = 3;       // RINEX 2's orbit lines: 3X,4D19.12
constexpr std::size_t kClockTerms = 22;  // RINEX 2's epoch line: its first D19.12
constexpr std::int64_t kSecondsPerWeek = 604800;
constexpr std::int64_t kSecondsPerDay = 86400;

std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The index of the first line after the header, or the line count when no header end is found,
// which leaves the callers' loops no records.
std::size_t EndOfHeader(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("END OF HEADER") != std::string::npos) return i + 1;
  }
  return lines.size();
}

// A number in Fortran's D19.12, as RINEX 2 writes them.
std::string D19(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%19.12E", value);
  std::string s(text);
  for (char& c : s) {
    if (c == 'E') c = 'D';
  }
  return s;
}

// Field `field` (0 to 3) of an orbit line, read and written back.
std::optional<double> OrbitField(const std::string& line, std::size_t field) {
  const NumberField f = NumberAt(line, kIndent + field * kFieldWidth, kFieldWidth);
  if (f.kind != NumberField::kNumber) return std::nullopt;
  return f.value;
}

void SetOrbitField(std::string& line, std::size_t field, double value) {
  const std::size_t at = kIndent + field * kFieldWidth;
  // Pads a line cut short, since replace throws when it starts past the end.
  if (line.size() < at + kFieldWidth) line.resize(at + kFieldWidth, ' ');
  line.replace(at, kFieldWidth, D19(value));
}

// The epoch line's date and time: I2,1X,I2.2,4(1X,I2),F5.1 after the PRN.
struct EpochDate {
  std::int64_t prn, year, month, day, hour, minute;
  double seconds;
};

std::optional<EpochDate> ReadEpochDate(const std::string& line) {
  const auto prn = IntegerAt(line, 0, 2), year = IntegerAt(line, 3, 2);
  const auto month = IntegerAt(line, 6, 2), day = IntegerAt(line, 9, 2);
  const auto hour = IntegerAt(line, 12, 2), minute = IntegerAt(line, 15, 2);
  const NumberField seconds = NumberAt(line, 17, 5);
  if (!prn || !year || !month || !day || !hour || !minute || seconds.kind != NumberField::kNumber) {
    return std::nullopt;
  }
  // Two-digit years from 80 up fall in the 1900s, the rest in the 2000s: 99 is 1999, 2 is 2002.
  const std::int64_t full = *year + (*year >= 80 ? 1900 : 2000);
  return EpochDate{*prn, full, *month, *day, *hour, *minute, seconds.value};
}

// The date `days` later.
EpochDate Later(EpochDate d, int days) {
  // Going through the Modified Julian Date carries month and year ends: 31 December 2002 plus one
  // day is 1 January 2003.
  const CivilTime c = MJDCIV(ModifiedJulianDate(d.year, d.month, d.day) + days, 0.0);
  d.year = c.year;
  d.month = c.month;
  d.day = c.day;
  return d;
}

// Moves the record that starts at `first`, whose eight lines must all exist. The fields are read
// before any is written, so a false return leaves the record unchanged. Only the transmission time
// may be missing.
bool ShiftRecord(std::vector<std::string>& lines, std::size_t first, int days) {
  std::optional<EpochDate> date = ReadEpochDate(lines[first]);
  const std::optional<double> toe = OrbitField(lines[first + 3], 0);
  const std::optional<double> week = OrbitField(lines[first + 5], 2);
  const std::optional<double> sent = OrbitField(lines[first + 7], 0);
  if (!date || !toe || !week) return false;
  const EpochDate d = Later(*date, days);
  char head[32];
  std::snprintf(head, sizeof head, "%2d %02d %2d %2d %2d %2d%5.1f", static_cast<int>(d.prn),
                static_cast<int>(d.year % 100), static_cast<int>(d.month), static_cast<int>(d.day),
                static_cast<int>(d.hour), static_cast<int>(d.minute), d.seconds);
  lines[first].replace(0, kClockTerms, head);
  // Toe and the transmission time go on by the days, carried into the
  // week; RINEX refers the transmission time to toe's week.
  const double moved = *toe + static_cast<double>(days * kSecondsPerDay);
  // Floor, not truncation, so that moving back works too. Toe 597600 plus a day is 684000: one
  // week on, toe 79200. Toe 7200 less a day is -79200: one week back, toe 525600.
  const double weeks = std::floor(moved / static_cast<double>(kSecondsPerWeek));
  const double carry = weeks * static_cast<double>(kSecondsPerWeek);
  SetOrbitField(lines[first + 3], 0, moved - carry);
  SetOrbitField(lines[first + 5], 2, *week + weeks);
  // Takes toe's carry even where the result turns negative: toe 518400 and transmission time
  // 511218, a day later, become 0 and -7182, still 7182 s apart.
  if (sent)
    SetOrbitField(lines[first + 7], 0, *sent + static_cast<double>(days * kSecondsPerDay) - carry);
  return true;
}

}  // namespace

std::optional<std::string> ShiftedByDays(std::string_view rinex2, int days) {
  std::vector<std::string> lines = LinesOf(rinex2);
  // Fewer than eight lines left at the end make no record and stay as they are.
  for (std::size_t i = EndOfHeader(lines); i + kRecordLines <= lines.size(); i += kRecordLines) {
    if (!ShiftRecord(lines, i, days)) return std::nullopt;
  }
  return Joined(lines);
}

std::optional<std::string> AsRinex3(std::string_view rinex2) {
  const std::vector<std::string> lines = LinesOf(rinex2);
  const std::size_t body = EndOfHeader(lines);
  std::vector<std::string> out = {
      "     3.04           N: GNSS NAV DATA    G: GPS              RINEX VERSION / TYPE"};
  // Starts at 1 because the version line above stands in for the first line. Header lines of kinds
  // not named below are dropped.
  for (std::size_t i = 1; i < body; ++i) {
    const std::string& line = lines[i];
    const std::string label = line.size() > 60 ? line.substr(60) : "";
    if (label.rfind("ION ALPHA", 0) == 0 || label.rfind("ION BETA", 0) == 0) {
      const std::string kind = label.rfind("ION ALPHA", 0) == 0 ? "GPSA" : "GPSB";
      // Four letters, a blank, 48 columns of coefficients and seven blanks make 60, the column
      // where the label begins.
      out.push_back(kind + " " + line.substr(2, 48) + std::string(7, ' ') + "IONOSPHERIC CORR");
    } else if (label.rfind("LEAP SECONDS", 0) == 0 || label.rfind("END OF HEADER", 0) == 0) {
      out.push_back(line);
    }
  }
  for (std::size_t i = body; i + kRecordLines <= lines.size(); i += kRecordLines) {
    const std::optional<EpochDate> d = ReadEpochDate(lines[i]);
    if (!d) return std::nullopt;
    char head[32];
    std::snprintf(head, sizeof head, "G%02d %04d %02d %02d %02d %02d %02d",
                  static_cast<int>(d->prn), static_cast<int>(d->year), static_cast<int>(d->month),
                  static_cast<int>(d->day), static_cast<int>(d->hour), static_cast<int>(d->minute),
                  static_cast<int>(d->seconds));
    // The new head takes 23 columns instead of 22, so the clock terms move right by one, as the
    // orbit lines do with their added blank. The minimum keeps substr from throwing on a short
    // line.
    out.push_back(head + lines[i].substr(std::min(lines[i].size(), kClockTerms)));
    for (std::size_t k = 1; k < kRecordLines; ++k) out.push_back(" " + lines[i + k]);
  }
  return Joined(out);
}

}  // namespace kelvra::testing
