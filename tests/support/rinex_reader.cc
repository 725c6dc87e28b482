/*
 * Parses the text of a RINEX 2 or 3 observation file into a header and a list of epochs, or into
 * one message naming the first line that breaks the format. The text is cut into numbered lines,
 * the header reader consumes them up to END OF HEADER and hands on the index where it stopped, and
 * the body reader walks the same vector forward from there. The header must be read first, because
 * its version selects the column tables and its type lists say how many values belong to a
 * satellite. Field helpers take 1-based columns, return scaled integers instead of floating point,
 * and throw at the first deviation; the public function turns that into the message.
 */
#include "tests/support/rinex_reader.h"

#include <algorithm>
#include <utility>

namespace kelvra::testing {
namespace {

// Header lines: 60 columns of content, the label in columns 61 to 80.
constexpr std::size_t kLabelColumn = 61;
constexpr std::size_t kLabelWidth = 20;
constexpr std::size_t kRinex2Width = 80;  // every line of a RINEX 2 file

// An observation field: F14.3, then the loss-of-lock and signal-strength
// digits (I1, I1).
constexpr std::size_t kValueWidth = 14;
constexpr std::size_t kValueDecimals = 3;
constexpr std::size_t kFieldWidth = kValueWidth + 2;
constexpr std::size_t kRinex2FieldsPerLine = 5;  // 80 columns

// RINEX 2 satellites on the epoch line, from column 33, 12 a line (A1,I2);
// further ones on continuation lines of 32 blanks.
constexpr std::size_t kRinex2SatelliteColumn = 33;
constexpr std::size_t kRinex2SatellitesPerLine = 12;
constexpr std::size_t kSatelliteWidth = 3;

// Observation types: RINEX 2 # / TYPES OF OBSERV is I6,9(4X,A2); RINEX 3
// SYS / # / OBS TYPES is A1,2X,I3,13(1X,A3). Both continue after 6 blanks.
struct TypeColumns {
  // A slot is `stride` columns wide and the type stands at its right end, so the leading `stride -
  // width` columns must be blank. In RINEX 2 the first slot is columns 7-12 with the type in
  // 11-12; in RINEX 3 it is columns 7-10 with the type in 8-10.
  std::size_t per_line, stride, width;
};
constexpr TypeColumns kRinex2Types = {9, 6, 2};
constexpr TypeColumns kRinex3Types = {13, 4, 3};
constexpr std::size_t kFirstTypeColumn = 7;

// Two-digit years stand for 1980 to 2079.
constexpr int kFirstTwoDigitYear = 80;

constexpr std::int64_t kPicosecondsPerNanosecond = 1000;
// Sixty seconds in units of 1e-7 s, the last digit of the F11.7 and F13.7 seconds fields; used as
// an exclusive bound.
constexpr std::int64_t kSecondsE7PerMinute = 600000000;

// Thrown by the helpers and caught in ReadRinexObservations, so no reader has to pass an error
// back through its return value. `line` is 1-based.
struct Refusal {
  std::size_t line;
  std::string why;
};

// Both ends are inclusive: first 30 and width 3 give "columns 30-32".
std::string ColumnsText(std::size_t first, std::size_t width) {
  return width == 1 ? "column " + std::to_string(first)
                    : "columns " + std::to_string(first) + "-" + std::to_string(first + width - 1);
}

bool IsBlank(std::string_view text) {
  // Empty text counts as blank too.
  return text.find_first_not_of(' ') == std::string_view::npos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::string TrimRight(std::string_view text) {
  // Leading blanks stay, and text of blanks alone gives an empty string.
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

// One line of the file, read by columns counted from 1 as the RINEX tables
// count them; columns past its end read as blanks, as a line's trailing
// blanks may be left out.
class Line {
 public:
  // Keeps a view, not a copy, so the file's text must outlive every Line made from it.
  Line(std::string_view text, std::size_t number) : text_(text), number_(number) {}

  std::size_t number() const { return number_; }
  std::string_view text() const { return text_; }
  std::size_t size() const { return text_.size(); }

  // The result has exactly `width` characters even when the line is shorter, which is why callers
  // index into it without a bounds check. `first` must be at least 1, since `first - 1` is
  // unsigned.
  std::string Columns(std::size_t first, std::size_t width) const {
    std::string field(width, ' ');
    // substr throws when it starts beyond the end of the text, so a field wholly past the line's
    // end has to keep its blanks without reaching that call.
    if (first - 1 < text_.size()) {
      const std::string_view part = text_.substr(first - 1, width);
      std::copy(part.begin(), part.end(), field.begin());
    }
    return field;
  }

  // Being noreturn, it lets callers go on as if the condition held, for instance dereferencing an
  // optional they have just tested.
  [[noreturn]] void Refuse(std::string why) const { throw Refusal{number_, std::move(why)}; }

  // What stands in the columns, quoted, for messages.
  std::string Quoted(std::size_t first, std::size_t width) const {
    return "'" + Columns(first, width) + "' in " + ColumnsText(first, width);
  }

 private:
  std::string_view text_;
  std::size_t number_;
};

void ExpectBlank(const Line& line, std::size_t first, std::size_t width) {
  if (!IsBlank(line.Columns(first, width))) {
    line.Refuse("blanks expected, not " + line.Quoted(first, width));
  }
}

// Nothing but blanks after `last`.
void ExpectEnd(const Line& line, std::size_t last, std::string_view what) {
  // `last` is 1-based, so as a 0-based offset it already points at the first column after it.
  if (line.size() > last && !IsBlank(line.text().substr(last))) {
    line.Refuse("text after column " + std::to_string(last) + ", the end of " + std::string(what));
  }
}

// Fortran I: an integer right-justified in its columns. None when blank.
std::optional<std::int64_t> OptionalInteger(const Line& line, std::size_t first, std::size_t width,
                                            std::string_view what) {
  // Only leading blanks are skipped. A blank after the first digit or after the minus fails the
  // digit test, so "12 " and "- 5" are refused rather than read as 12 and -5. There is no overflow
  // check; the callers' fields are at most 6 columns wide, far inside int64.
  const std::string field = line.Columns(first, width);
  if (IsBlank(field)) return std::nullopt;
  std::size_t i = field.find_first_not_of(' ');
  const bool negative = field[i] == '-';
  if (negative) ++i;
  // A minus in the last column has no digits after it; without this test it would read as 0.
  if (i == field.size()) {
    line.Refuse(std::string(what) + " " + line.Quoted(first, width) + " is not an integer");
  }
  std::int64_t value = 0;
  for (; i < field.size(); ++i) {
    if (!IsDigit(field[i])) {
      line.Refuse(std::string(what) + " " + line.Quoted(first, width) + " is not an integer");
    }
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

// For fields that must be present: a blank one is refused here, a malformed one already in
// OptionalInteger.
std::int64_t Integer(const Line& line, std::size_t first, std::size_t width,
                     std::string_view what) {
  const std::optional<std::int64_t> value = OptionalInteger(line, first, width, what);
  if (!value) line.Refuse(std::string(what) + " missing in " + ColumnsText(first, width));
  return *value;
}

// Fortran F as it is written: right-justified, an optional minus, digits,
// the point in its place and `decimals` digits after it; the value in units
// of its last digit. None when blank.
std::optional<std::int64_t> OptionalFixed(const Line& line, std::size_t first, std::size_t width,
                                          std::size_t decimals, std::string_view what) {
  // The result is the field's digits with the point left out. As F14.3, "  20000000.123" gives
  // 20000000123, in thousandths. The widest field read here, F15.12, has 14 digits and so fits
  // int64 without a check.
  const std::string field = line.Columns(first, width);
  if (IsBlank(field)) return std::nullopt;
  const auto refuse = [&] {
    line.Refuse(std::string(what) + " " + line.Quoted(first, width) + " is not F" +
                std::to_string(width) + "." + std::to_string(decimals));
  };
  // A 0-based index into the field: for F14.3 it is 14 - 3 - 1 = 10, the eleventh character.
  const std::size_t point = width - decimals - 1;
  // With the point pinned to its place, a field of asterisks or one shifted by a column is
  // refused. It also means the first non-blank character stands no later than the point, so the
  // loop below passes over every decimal and refuses a blank among them.
  if (field[point] != '.') refuse();
  std::size_t i = field.find_first_not_of(' ');
  const bool negative = field[i] == '-';
  if (negative) ++i;
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < field.size(); ++i) {
    if (i == point) continue;
    if (!IsDigit(field[i])) refuse();
    value = value * 10 + (field[i] - '0');
    ++digits;
  }
  if (digits == 0) refuse();
  return negative ? -value : value;
}

std::int64_t Fixed(const Line& line, std::size_t first, std::size_t width, std::size_t decimals,
                   std::string_view what) {
  const std::optional<std::int64_t> value = OptionalFixed(line, first, width, decimals, what);
  if (!value) line.Refuse(std::string(what) + " missing in " + ColumnsText(first, width));
  return *value;
}

std::optional<int> OptionalDigit(const Line& line, std::size_t column, std::string_view what) {
  // Columns pads, so [0] exists even past the line's end. A blank comes back as none, which keeps
  // it distinct from a written 0.
  const char c = line.Columns(column, 1)[0];
  if (c == ' ') return std::nullopt;
  if (!IsDigit(c)) {
    line.Refuse(std::string(what) + " " + line.Quoted(column, 1) + " is not a digit");
  }
  return c - '0';
}

void CheckTime(const Line& line, const RinexTime& t) {
  // The day is held to 1 to 31 whatever the month, and the year is not tested here. Seconds stop
  // below a full minute: 59.9999999 is 599999999 and passes, 60.0000000 is refused.
  const bool valid = t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 &&
                     t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.seconds_e7 >= 0 &&
                     t.seconds_e7 < kSecondsE7PerMinute;
  if (!valid) line.Refuse("no such time of day or date");
}

// The lines of the text without their CR LF (or LF, where allowed).
std::vector<Line> SplitLines(std::string_view text, LineEnds ends) {
  // Empty text gives an empty vector, which ReadHeader refuses. `number` moves on only once a line
  // has passed its checks, so a refusal carries the number of the line at fault.
  std::vector<Line> lines;
  std::size_t number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      throw Refusal{number, ends == LineEnds::kCrLf ? "the last line does not end in CR LF"
                                                    : "the last line has no line end"};
    }
    // The test of `end` keeps the index from wrapping when the LF is the first character, that is,
    // on an empty line.
    const bool cr = end > 0 && text[end - 1] == '\r';
    if (!cr && ends == LineEnds::kCrLf) throw Refusal{number, "the line ends in LF without CR"};
    const std::string_view line = text.substr(0, cr ? end - 1 : end);
    // Searched after the CR that belongs to the line end is cut off, so a line ending in CR CR LF
    // is refused as well.
    if (line.find('\r') != std::string_view::npos) throw Refusal{number, "a CR inside the line"};
    lines.emplace_back(line, number++);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Where each version puts the fields of an epoch line.
struct EpochColumns {
  char record_mark;  // in column 1: '>' for RINEX 3, a blank for RINEX 2
  std::size_t year, year_width, month, day, hour, minute, seconds;  // each I2 but the year
  // A `reserved_width` of 0 means the version has no such columns. `clock_decimals` also tells
  // ReadEpochLine the unit of the clock offset.
  std::size_t flag, count, reserved, reserved_width, clock, clock_width, clock_decimals;
  std::size_t end;  // last column of the line
};
// The entries hang together: seconds take 11 columns, two blanks follow, then the flag, then a
// count of 3 columns. For RINEX 2 that is 16-26, 27-28, 29 and 30-32, and for RINEX 3 it is 19-29,
// 30-31, 32 and 33-35. The clock field closes the line: 69 + 12 - 1 = 80 and 42 + 15 - 1 = 56.
constexpr EpochColumns kRinex2Epoch = {' ', 2, 2, 5, 8, 11, 14, 16, 29, 30, 0, 0, 69, 12, 9, 80};
constexpr EpochColumns kRinex3Epoch = {'>', 3, 4, 8, 11, 14, 17, 19, 32, 33, 36, 6, 42, 15, 12, 56};
constexpr std::size_t kSecondsWidth = 11;  // F11.7
constexpr std::size_t kSecondsDecimals = 7;

RinexTime ReadTime(const Line& line, const EpochColumns& c) {
  // A blank before each field; the one before the year is the record's.
  for (const std::size_t column : {c.month - 1, c.day - 1, c.hour - 1, c.minute - 1}) {
    ExpectBlank(line, column, 1);
  }
  RinexTime t;
  t.year = static_cast<int>(Integer(line, c.year, c.year_width, "year"));
  if (c.year_width == 2) {
    // Must come before the century is added: "-5" would otherwise turn into 1995, and CheckTime
    // does not look at the year.
    if (t.year < 0) line.Refuse("year " + line.Quoted(c.year, 2) + " is negative");
    // 80 becomes 1980, 79 becomes 2079 and 24 becomes 2024.
    t.year += t.year >= kFirstTwoDigitYear ? 1900 : 2000;
  }
  t.month = static_cast<int>(Integer(line, c.month, 2, "month"));
  t.day = static_cast<int>(Integer(line, c.day, 2, "day"));
  t.hour = static_cast<int>(Integer(line, c.hour, 2, "hour"));
  t.minute = static_cast<int>(Integer(line, c.minute, 2, "minute"));
  t.seconds_e7 = Fixed(line, c.seconds, kSecondsWidth, kSecondsDecimals, "seconds");
  CheckTime(line, t);
  return t;
}

// The epoch line itself; the satellites are each version's own.
struct EpochLine {
  RinexEpoch epoch;
  std::int64_t count;  // satellites, or special records for an event
};

// The flag is read before the time and the count because it decides whether those may be blank.
EpochLine ReadEpochLine(const Line& line, const EpochColumns& c) {
  if (line.Columns(1, 1)[0] != c.record_mark) {
    line.Refuse(c.record_mark == '>' ? "an epoch line starts with '>'"
                                     : "an epoch line starts with a blank");
  }
  if (c.record_mark == '>') ExpectBlank(line, 2, 1);
  EpochLine e;
  e.epoch.line = line.number();
  const std::optional<int> flag = OptionalDigit(line, c.flag, "epoch flag");
  if (!flag || *flag > 6) line.Refuse("epoch flag " + line.Quoted(c.flag, 1) + " is not 0 to 6");
  e.epoch.flag = *flag;
  // Flags 2 to 5 announce special records instead of satellites. Flag 6 is not among them, so its
  // epoch is read like those of flags 0 and 1.
  const bool event = e.epoch.flag >= 2 && e.epoch.flag <= 5;
  // An event without a significant epoch may leave the time blank.
  if (!(event && IsBlank(line.Columns(c.year, c.seconds + kSecondsWidth - c.year)))) {
    e.epoch.time = ReadTime(line, c);
  }
  ExpectBlank(line, c.flag - 2, 2);
  // A blank count becomes -1 and so shares the path of a negative one: refused for an epoch with
  // satellites, taken as no records for an event.
  e.count = OptionalInteger(line, c.count, 3, "number of satellites").value_or(-1);
  if (e.count < 0 && !event) {
    line.Refuse("number of satellites missing in " + ColumnsText(c.count, 3));
  }
  // The caller casts the count to an unsigned type, where -1 would become a huge loop bound.
  e.count = std::max<std::int64_t>(e.count, 0);
  if (c.reserved_width > 0) ExpectBlank(line, c.reserved, c.reserved_width);
  if (const std::optional<std::int64_t> clock =
          OptionalFixed(line, c.clock, c.clock_width, c.clock_decimals, "receiver clock offset")) {
    // RINEX 2 gives nanoseconds (F12.9), RINEX 3 picoseconds (F15.12).
    e.epoch.clock_offset_ps = c.clock_decimals == 9 ? *clock * kPicosecondsPerNanosecond : *clock;
  }
  ExpectEnd(line, c.end, "an epoch line");
  return e;
}

// A satellite as A1,I2: the system letter and the PRN.
SatelliteObservations ReadSatellite(const Line& line, std::size_t column, bool blank_is_gps) {
  SatelliteObservations satellite;
  const char system = line.Columns(column, 1)[0];
  if (system == ' ' && blank_is_gps) {
    satellite.system = 'G';
  } else if (IsUpper(system)) {
    satellite.system = system;
  } else {
    line.Refuse("satellite system " + line.Quoted(column, 1) + " is not a letter");
  }
  // "G05" and "G 5" both give 5, while "G5 " is refused, as the number must reach its last column.
  // Two columns already limit it to 99, which leaves only the lower bound to test.
  const std::int64_t prn = Integer(line, column + 1, 2, "PRN");
  if (prn < 1) line.Refuse("PRN " + line.Quoted(column + 1, 2) + " is not 1 to 99");
  satellite.prn = static_cast<int>(prn);
  return satellite;
}

// `count` observation fields from `column` of the line.
void ReadFields(const Line& line, std::size_t column, std::size_t count,
                std::vector<ObservationValue>& values) {
  for (std::size_t i = 0; i < count; ++i, column += kFieldWidth) {
    ObservationValue value;
    value.thousandths = OptionalFixed(line, column, kValueWidth, kValueDecimals, "observation");
    value.loss_of_lock = OptionalDigit(line, column + kValueWidth, "loss-of-lock indicator");
    value.signal_strength = OptionalDigit(line, column + kValueWidth + 1, "signal strength");
    // A blank field is pushed as well, with its parts empty, so that the i-th value belongs to the
    // i-th observation type of the header.
    values.push_back(value);
  }
  // The loop leaves `column` just past the last field: two fields from column 1 leave it at 33, so
  // nothing may follow column 32.
  ExpectEnd(line, column - 1, "the observations");
}

// Each version's reading of what follows an epoch line, from lines[next].
class BodyReader {
 public:
  // Keeps references to the lines and the header, so both must outlive the reader and stay where
  // they are. `next` is the index of the first epoch line.
  BodyReader(const std::vector<Line>& lines, std::size_t next, const RinexHeader& header)
      : lines_(lines), header_(header), next_(next) {}

  bool done() const { return next_ == lines_.size(); }

  // Reads one whole epoch and leaves next_ at the following epoch line. Call it only while done()
  // is false, since the first line is taken without a check.
  RinexEpoch Read() {
    const Line& line = lines_[next_++];
    const bool rinex2 = header_.major_version == 2;
    EpochLine e = ReadEpochLine(line, rinex2 ? kRinex2Epoch : kRinex3Epoch);
    const auto count = static_cast<std::size_t>(e.count);
    if (e.epoch.flag >= 2 && e.epoch.flag <= 5) {
      for (std::size_t i = 0; i < count; ++i) {
        // The epoch line goes along so that a file ending too early is reported there, at the line
        // whose count asked for more.
        const Line& record = NextLine(line, "its special records");
        const std::string label = TrimRight(record.Columns(kLabelColumn, kLabelWidth));
        // Types that change inside the file would change how every later
        // epoch is read.
        if (label == "# / TYPES OF OBSERV" || label == "SYS / # / OBS TYPES") {
          record.Refuse("observation types changed after the header are not read");
        }
        e.epoch.special_records.emplace_back(record.text());
      }
      // The move is spelled out because a member of a local object is not moved from implicitly on
      // return; without it the epoch would be copied.
      return std::move(e.epoch);
    }
    if (rinex2) {
      ReadSatellites2(line, count, e.epoch);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        ReadSatelliteLine3(NextLine(line, "its satellites"), e.epoch);
      }
    }
    return std::move(e.epoch);
  }

 private:
  const Line& NextLine(const Line& epoch, std::string_view what) {
    if (done()) epoch.Refuse("the file ends before " + std::string(what));
    return lines_[next_++];
  }

  // Works in two passes, because RINEX 2 lists all satellites of the epoch before the first
  // observation line. The list order then decides which observation lines belong to which
  // satellite.
  void ReadSatellites2(const Line& epoch_line, std::size_t count, RinexEpoch& epoch) {
    const Line* line = &epoch_line;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t slot = i % kRinex2SatellitesPerLine;
      // With 14 satellites, 12 stand on the epoch line; i = 12 gives slot 0 and fetches the
      // continuation line for the last two.
      if (i > 0 && slot == 0) {
        line = &NextLine(epoch_line, "its satellite list");
        ExpectBlank(*line, 1, kRinex2SatelliteColumn - 1);
        // The list ends in column 32 + 12 * 3 = 68. Only continuation lines are held to that, as
        // the epoch line goes on with the clock offset in column 69.
        ExpectEnd(*line, kRinex2SatelliteColumn - 1 + kRinex2SatellitesPerLine * kSatelliteWidth,
                  "a satellite list");
      }
      epoch.satellites.push_back(
          ReadSatellite(*line, kRinex2SatelliteColumn + slot * kSatelliteWidth, true));
    }
    // No more satellites on the last list line than the count says.
    const std::size_t used = count == 0 ? 0 : (count - 1) % kRinex2SatellitesPerLine + 1;
    if (!IsBlank(line->Columns(kRinex2SatelliteColumn + used * kSatelliteWidth,
                               (kRinex2SatellitesPerLine - used) * kSatelliteWidth))) {
      line->Refuse("more satellites listed than their count of " + std::to_string(count));
    }
    // Not null here: RINEX 2 stores its single list under ' ', and ReadHeader refuses a header
    // without types.
    const std::vector<std::string>& types = *header_.TypesOf(' ');
    for (SatelliteObservations& satellite : epoch.satellites) {
      // Each satellite starts on a new line. Seven types take two lines, with 5 and 2 fields; five
      // types take exactly one, with no empty line after it.
      for (std::size_t read = 0; read < types.size(); read += kRinex2FieldsPerLine) {
        const Line& line_of_values = NextLine(epoch_line, "the observations of its satellites");
        ReadFields(line_of_values, 1, std::min(kRinex2FieldsPerLine, types.size() - read),
                   satellite.values);
      }
    }
  }

  void ReadSatelliteLine3(const Line& line, RinexEpoch& epoch) {
    // Unlike RINEX 2, a blank system letter does not stand for GPS here.
    SatelliteObservations satellite = ReadSatellite(line, 1, false);
    const std::vector<std::string>* types = header_.TypesOf(satellite.system);
    // Without a type list the number of fields on the line is unknown, so the satellite cannot be
    // skipped field by field or stored empty.
    if (types == nullptr) {
      line.Refuse(std::string("no observation types for system ") + satellite.system);
    }
    ReadFields(line, kSatelliteWidth + 1, types->size(), satellite.values);
    epoch.satellites.push_back(std::move(satellite));
  }

  const std::vector<Line>& lines_;
  const RinexHeader& header_;
  // Index of the next unread line. It only moves forward, so no line is read twice.
  std::size_t next_;
};

// The observation types of one header line: RINEX 2's list for every
// system, or one of RINEX 3's; `wanted` counts what the list still lacks.
void ReadTypes(const Line& line, RinexHeader& header, char& system, std::size_t& wanted) {
  // `system` and `wanted` belong to the caller and carry a list from one header line to the next;
  // this function sets them when a list begins and counts `wanted` down.
  const bool rinex2 = header.major_version == 2;
  const TypeColumns& c = rinex2 ? kRinex2Types : kRinex3Types;
  // Nothing outstanding means that this line opens a new list; otherwise it continues the one for
  // `system` and must leave the count columns blank.
  if (wanted == 0) {
    system = ' ';
    if (!rinex2) {
      system = line.Columns(1, 1)[0];
      if (!IsUpper(system)) {
        line.Refuse("satellite system " + line.Quoted(1, 1) + " is not a letter");
      }
      ExpectBlank(line, 2, 2);
    }
    // RINEX 2 keeps its list under ' ', so this also refuses a second RINEX 2 list.
    if (header.types.count(system) != 0) line.Refuse("a second list of observation types");
    const std::int64_t count =
        rinex2 ? Integer(line, 1, 6, "number of types") : Integer(line, 4, 3, "number of types");
    if (count < 1) line.Refuse("number of types " + std::to_string(count) + " is not 1 or more");
    wanted = static_cast<std::size_t>(count);
    header.types[system];
  } else {
    ExpectBlank(line, 1, kFirstTypeColumn - 1);
  }
  std::vector<std::string>& types = header.types[system];
  // Ten RINEX 2 types put 9 on the first line and leave `wanted` at 1, which the continuation line
  // brings to 0.
  const std::size_t on_line = std::min(wanted, c.per_line);
  // Runs over all slots, not just the used ones, so that types beyond the count are refused
  // instead of dropped.
  for (std::size_t i = 0; i < c.per_line; ++i) {
    const std::size_t column = kFirstTypeColumn + i * c.stride;
    ExpectBlank(line, column, c.stride - c.width);
    const std::size_t type_column = column + c.stride - c.width;
    const std::string type = line.Columns(type_column, c.width);
    if (i >= on_line) {
      if (!IsBlank(type)) line.Refuse("more observation types than their count");
      continue;
    }
    // A letter for the kind, a digit for the band, and in RINEX 3 a letter
    // for the attribute.
    const bool valid = IsUpper(type[0]) && IsDigit(type[1]) && (c.width == 2 || IsUpper(type[2]));
    if (!valid) {
      line.Refuse("observation type " + line.Quoted(type_column, c.width) + " is not one");
    }
    types.push_back(type);
  }
  wanted -= on_line;
}

// On return `next` is the index of the first line after END OF HEADER, which may equal the number
// of lines when no epochs follow.
RinexHeader ReadHeader(const std::vector<Line>& lines, std::size_t& next) {
  if (lines.empty()) throw Refusal{1, "an empty file"};
  RinexHeader header;
  const auto label_of = [](const Line& line) {
    if (line.size() > kRinex2Width) line.Refuse("a header line longer than 80 columns");
    if (line.size() < kLabelColumn) line.Refuse("a header line without its label in columns 61-80");
    return TrimRight(line.Columns(kLabelColumn, kLabelWidth));
  };

  // Read ahead of the loop because the version decides which label announces observation types and
  // how their columns lie.
  const Line& first = lines[0];
  if (label_of(first) != "RINEX VERSION / TYPE") {
    first.Refuse("RINEX VERSION / TYPE must come first");
  }
  const std::int64_t version = Fixed(first, 1, 9, 2, "format version");
  // The version is in hundredths: 2.10 is read as 210 and 3.04 as 304, and the division leaves 2
  // and 3.
  header.major_version = static_cast<int>(version / 100);
  if (header.major_version != 2 && header.major_version != 3) {
    first.Refuse("format version " + first.Quoted(1, 9) + " is neither 2 nor 3");
  }
  const std::string version_text = first.Columns(1, 9);
  // The search finds a character for certain, since Fixed has already refused a blank field.
  header.version = version_text.substr(version_text.find_first_not_of(' '));
  ExpectBlank(first, 10, 11);
  if (first.Columns(21, 1) != "O") first.Refuse("file type " + first.Quoted(21, 1) + " is not O");
  const char system = first.Columns(41, 1)[0];
  if (system != ' ' && !IsUpper(system)) {
    first.Refuse("satellite system " + first.Quoted(41, 1) + " is not a letter");
  }
  header.system = system == ' ' ? 'G' : system;

  bool marker = false, interval = false, first_observation = false;
  char types_system = ' ';
  std::size_t types_wanted = 0;
  for (next = 1; next < lines.size(); ++next) {
    const Line& line = lines[next];
    const std::string label = label_of(line);
    const bool types_label =
        label == (header.major_version == 2 ? "# / TYPES OF OBSERV" : "SYS / # / OBS TYPES");
    // A list must run on without a break: any other label in between, COMMENT and END OF HEADER
    // included, is refused while types are outstanding.
    if (types_wanted > 0 && !types_label) {
      line.Refuse("the observation types stop short of their count");
    }
    // Guards the lines whose values would otherwise be silently overwritten by a later one. Labels
    // that match no branch below are passed over and may repeat.
    const auto once = [&](bool& seen) {
      if (seen) line.Refuse("a second " + label);
      seen = true;
    };
    if (types_label) {
      ReadTypes(line, header, types_system, types_wanted);
    } else if (label == "MARKER NAME") {
      once(marker);
      header.marker_name = TrimRight(line.Columns(1, 60));
    } else if (label == "INTERVAL") {
      once(interval);
      header.interval_thousandths = Fixed(line, 1, 10, 3, "interval");
    } else if (label == "TIME OF FIRST OBS") {
      once(first_observation);
      RinexTime& t = header.first_observation;
      // The year is taken as written, without the two-digit rule of the epoch lines. It is not
      // range-checked, as CheckTime leaves it out.
      t.year = static_cast<int>(Integer(line, 1, 6, "year"));
      t.month = static_cast<int>(Integer(line, 7, 6, "month"));
      t.day = static_cast<int>(Integer(line, 13, 6, "day"));
      t.hour = static_cast<int>(Integer(line, 19, 6, "hour"));
      t.minute = static_cast<int>(Integer(line, 25, 6, "minute"));
      t.seconds_e7 = Fixed(line, 31, 13, kSecondsDecimals, "seconds");
      CheckTime(line, t);
      ExpectBlank(line, 44, 5);
      header.time_system = TrimRight(line.Columns(49, 3));
      ExpectBlank(line, 52, 9);
    } else if (label == "END OF HEADER") {
      if (header.types.empty()) line.Refuse("no observation types before END OF HEADER");
      if (!marker) line.Refuse("no MARKER NAME before END OF HEADER");
      if (!first_observation) line.Refuse("no TIME OF FIRST OBS before END OF HEADER");
      // Returning skips the loop's own increment; without this the body reader would take END OF
      // HEADER for the first epoch line.
      ++next;
      return header;
    }
  }
  // Reached when the lines run out. It does not return, so the function needs no value here, and
  // back() is valid because an empty file was refused at the top.
  lines.back().Refuse("the file ends before END OF HEADER");
}

}  // namespace

// For RINEX 2 the letter is ignored, as one list serves every system. Null means that the header
// has no list for that system. The pointer leads into `types` and holds only as long as that entry
// does.
const std::vector<std::string>* RinexHeader::TypesOf(char of_system) const {
  auto found = types.find(major_version == 2 ? ' ' : of_system);
  return found == types.end() ? nullptr : &found->second;
}

// Stops at the first refusal and gives no partial file. Only Refusal is caught, so other
// exceptions, such as a failed allocation, reach the caller.
RinexReading ReadRinexObservations(std::string_view text, LineEnds ends) {
  try {
    const std::vector<Line> lines = SplitLines(text, ends);
    std::size_t next = 0;
    RinexObservationFile file;
    file.header = ReadHeader(lines, next);
    // The reader refers to `lines` and `file.header`, so the file may be moved from only after the
    // last epoch has been read.
    BodyReader body(lines, next, file.header);
    while (!body.done()) file.epochs.push_back(body.Read());
    return {std::move(file), {}};
  } catch (const Refusal& refusal) {
    return {std::nullopt, "line " + std::to_string(refusal.line) + ": " + refusal.why};
  }
}

}  // namespace kelvra::testing
