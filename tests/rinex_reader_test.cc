// The tests' RINEX reader: small files of both versions built here line by
// line, read to the value; lines out of their columns refused by number;
// and the converter's own files read whole.
#include "tests/support/rinex_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"
#include "tests/support/program.h"
#include "tests/support/rinex_text.h"

namespace kelvra::testing {
namespace {

// An observation field: the value right-justified in 14 columns, then the
// loss-of-lock and signal-strength columns.
std::string Field(std::string_view value, char loss_of_lock, char strength) {
  // The min keeps the subtraction from wrapping round to a huge size when the value is longer than
  // 14 characters; such a value gets no padding and comes out too wide. A field is 16 columns in
  // all: "1.000" gets 9 blanks in front and the two indicator columns behind.
  std::string field(14 - std::min<std::size_t>(value.size(), 14), ' ');
  return field + std::string(value) + loss_of_lock + strength;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // Each line gets CR LF, the last one too, because the reader refuses a file whose last line is
  // left open.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Both small files share this line, and their first epoch has the same time.
const std::string kFirstObs =
    HeaderLine("  2005     3    31     0     0    0.0000000     GPS", "TIME OF FIRST OBS");
const std::string kEnd = HeaderLine("", "END OF HEADER");

// A RINEX 2.10 file of two epochs: G05 and G17, then G05 alone with a
// blank phase. Lines counted from 1: epochs on 7 and 10.
std::vector<std::string> Rinex2Lines() {
  // The tests replace and drop lines by number, so the layout matters: header on 1 to 6, the first
  // epoch on 7 with its satellites on 8 and 9, the second on 10 with its satellite on 11. A line
  // added here shifts the errors they expect.
  return {
      HeaderLine("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
      HeaderLine("ALGO", "MARKER NAME"),
      HeaderLine("     2    C1    L1", "# / TYPES OF OBSERV"),
      HeaderLine("     5.000", "INTERVAL"),
      kFirstObs,
      kEnd,
      " 05  3 31  0  0  0.0000000  0  2G 5G17",
      Field("22350848.009", ' ', '7') + Field("-134658103.183", ' ', '7'),
      Field("22033831.214", ' ', '5') + Field("-90749846.335", '1', '5'),
      " 05  3 31  0  0  5.0000000  0  1 05",
      Field("22350849.250", ' ', '9') + Field("", ' ', ' '),
  };
}

// The same observations in RINEX 3.04, with a third type S1C.
std::vector<std::string> Rinex3Lines() {
  // The line numbers are those of the RINEX 2 file. Here each satellite line starts with its own
  // name, and G17 stops after two of its three fields to test a line that ends early.
  return {
      HeaderLine("     3.04           OBSERVATION DATA    G", "RINEX VERSION / TYPE"),
      HeaderLine("ALGO", "MARKER NAME"),
      HeaderLine("G    3 C1C L1C S1C", "SYS / # / OBS TYPES"),
      HeaderLine("     5.000", "INTERVAL"),
      kFirstObs,
      kEnd,
      "> 2005 03 31 00 00  0.0000000  0  2",
      "G05" + Field("22350848.009", ' ', '7') + Field("-134658103.183", ' ', '7') +
          Field("45.000", ' ', ' '),
      "G17" + Field("22033831.214", ' ', '5') + Field("-90749846.335", '1', '5'),
      "> 2005 03 31 00 00  5.0000000  0  1",
      "G05" + Field("22350849.250", ' ', '9') + Field("", ' ', ' ') + Field(".500", ' ', ' '),
  };
}

// Values are whole thousandths, so they compare exactly, with no rounding of a double. An empty
// optional means a blank column, which is not the same as a 0.
ObservationValue Value(std::optional<std::int64_t> thousandths, std::optional<int> lli,
                       std::optional<int> strength) {
  return {thousandths, lli, strength};
}

// Seconds are written with seven decimals, so this unit holds each of them as a whole number.
constexpr std::int64_t kSecond = 10000000;  // in units of 1e-7 s

// The header both small files share, but for their version and types.
void ExpectHeader(const RinexHeader& header, const std::string& version,
                  const std::vector<std::string>& gps_types) {
  EXPECT_EQ(header.version, version);
  // The major version is the character before the point: '2' - '0' is 2.
  EXPECT_EQ(header.major_version, version[0] - '0');
  EXPECT_EQ(header.system, 'G');
  EXPECT_EQ(header.marker_name, "ALGO");
  EXPECT_EQ(header.interval_thousandths, 5000);
  EXPECT_EQ(header.first_observation, (RinexTime{2005, 3, 31, 0, 0, 0}));
  EXPECT_EQ(header.time_system, "GPS");
  // The pointer is null for a system without types and must be checked before it is read. A failed
  // ASSERT leaves just this helper, not the test that called it.
  ASSERT_NE(header.TypesOf('G'), nullptr);
  EXPECT_EQ(*header.TypesOf('G'), gps_types);
}

TEST(RinexReaderTest, ReadsARinex2FileToTheValue) {
  const RinexReading reading = ReadRinexObservations(Joined(Rinex2Lines()));
  ASSERT_TRUE(reading.file) << reading.error;
  const RinexObservationFile& file = *reading.file;
  ExpectHeader(file.header, "2.10", {"C1", "L1"});

  ASSERT_EQ(file.epochs.size(), 2u);
  const RinexEpoch& first = file.epochs[0];
  EXPECT_EQ(first.line, 7u);
  EXPECT_EQ(first.time, (RinexTime{2005, 3, 31, 0, 0, 0}));
  EXPECT_EQ(first.flag, 0);
  // A clock offset that is left out reads as no value, not as zero.
  EXPECT_FALSE(first.clock_offset_ps);
  // 22350848.009 becomes 22350848009 thousandths. The sign covers the whole number, so
  // -90749846.335 becomes -90749846335; its loss-of-lock column holds 1, while the other three are
  // blank.
  const std::vector<SatelliteObservations> want_first = {
      {'G', 5, {Value(22350848009, {}, 7), Value(-134658103183, {}, 7)}},
      {'G', 17, {Value(22033831214, {}, 5), Value(-90749846335, 1, 5)}},
  };
  EXPECT_EQ(first.satellites, want_first);

  const RinexEpoch& second = file.epochs[1];
  EXPECT_EQ(second.line, 10u);
  EXPECT_EQ(second.time, (RinexTime{2005, 3, 31, 0, 0, 5 * kSecond}));
  // " 05": RINEX 2's blank system is GPS.
  const std::vector<SatelliteObservations> want_second = {
      {'G', 5, {Value(22350849250, {}, 9), Value({}, {}, {})}},
  };
  EXPECT_EQ(second.satellites, want_second);
}

TEST(RinexReaderTest, ReadsARinex3FileToTheValue) {
  const RinexReading reading = ReadRinexObservations(Joined(Rinex3Lines()));
  ASSERT_TRUE(reading.file) << reading.error;
  const RinexObservationFile& file = *reading.file;
  ExpectHeader(file.header, "3.04", {"C1C", "L1C", "S1C"});
  // The header lists types for G alone, so asking for another system gives null.
  EXPECT_EQ(file.header.TypesOf('R'), nullptr);

  ASSERT_EQ(file.epochs.size(), 2u);
  EXPECT_EQ(file.epochs[0].time, (RinexTime{2005, 3, 31, 0, 0, 0}));
  // Trailing blank fields left out of a line read as blank.
  const std::vector<SatelliteObservations> want_first = {
      {'G', 5, {Value(22350848009, {}, 7), Value(-134658103183, {}, 7), Value(45000, {}, {})}},
      {'G', 17, {Value(22033831214, {}, 5), Value(-90749846335, 1, 5), Value({}, {}, {})}},
  };
  EXPECT_EQ(file.epochs[0].satellites, want_first);
  EXPECT_EQ(file.epochs[1].line, 10u);
  EXPECT_EQ(file.epochs[1].time, (RinexTime{2005, 3, 31, 0, 0, 5 * kSecond}));
  // ".500" has no digit before its point and still reads as 500 thousandths.
  const std::vector<SatelliteObservations> want_second = {
      {'G', 5, {Value(22350849250, {}, 9), Value({}, {}, {}), Value(500, {}, {})}},
  };
  EXPECT_EQ(file.epochs[1].satellites, want_second);
}

TEST(RinexReaderTest, TwoDigitYearsStandFor1980To2079) {
  struct Row {
    const char* year;
    int want;
  };
  // The rows sit on both sides of the turn: 80 is the first year of the 1900s and 79 the last of
  // the 2000s.
  const Row rows[] = {{"80", 1980}, {"99", 1999}, {"00", 2000}, {"05", 2005}, {"79", 2079}};
  for (const Row& row : rows) {
    std::vector<std::string> lines = Rinex2Lines();
    lines[6] = std::string(1, ' ').append(row.year).append("  3 31  0  0  0.0000000  0  2G 5G17");
    const RinexReading reading = ReadRinexObservations(Joined(lines));
    ASSERT_TRUE(reading.file) << row.year << ": " << reading.error;
    EXPECT_EQ(reading.file->epochs[0].time->year, row.want) << row.year;
  }
}

TEST(RinexReaderTest, Rinex2SatelliteListGoesOnAfterTwelve) {
  const std::vector<std::string> good = Rinex2Lines();
  // Just the six header lines are kept; the epoch is built anew.
  std::vector<std::string> lines(good.begin(), good.begin() + 6);
  lines.push_back(" 05  3 31  0  0  0.0000000  0 14G01G02G03G04G05G06G07G08G09G10G11G12");
  // An epoch line has room for twelve satellites, from column 33 on. The rest go on the next line
  // at the same column, hence 32 blanks in front of G13.
  lines.push_back(std::string(32, ' ') + "G13G14");
  // Fourteen satellites need fourteen lines of values, which start after the second line of the
  // list. A reader that missed that line would take it for observations.
  for (int i = 0; i < 14; ++i) lines.push_back(Field("1.000", ' ', '5') + Field("2.000", ' ', '5'));
  const RinexReading reading = ReadRinexObservations(Joined(lines));
  ASSERT_TRUE(reading.file) << reading.error;
  ASSERT_EQ(reading.file->epochs.size(), 1u);
  ASSERT_EQ(reading.file->epochs[0].satellites.size(), 14u);
  EXPECT_EQ(reading.file->epochs[0].satellites[13].prn, 14);
}

TEST(RinexReaderTest, EventsKeepTheirSpecialRecords) {
  std::vector<std::string> lines = Rinex3Lines();
  const std::string comment = HeaderLine("antenna moved", "COMMENT");
  lines.insert(lines.begin() + 9, {">" + std::string(30, ' ') + "4  1", comment});
  const RinexReading reading = ReadRinexObservations(Joined(lines));
  ASSERT_TRUE(reading.file) << reading.error;
  ASSERT_EQ(reading.file->epochs.size(), 3u);
  const RinexEpoch& event = reading.file->epochs[1];
  EXPECT_EQ(event.flag, 4);
  // The event's date columns are blank, so it has no time, where an ordinary epoch has one.
  EXPECT_FALSE(event.time);
  EXPECT_EQ(event.special_records, std::vector<std::string>{comment});
  EXPECT_EQ(reading.file->epochs[2].line, 12u);
}

// One line of a good file replaced (or, with an empty text, dropped), and
// the error that must name it.
struct Refused {
  const char* name;
  std::size_t line;      // counted from 1
  const char* replaced;  // nullptr: the line is dropped
  const char* want;
};

void ExpectRefused(const std::vector<std::string>& good, const Refused& row) {
  // The lines are copied, so each row starts from the good file and has one thing wrong.
  std::vector<std::string> lines = good;
  if (row.replaced == nullptr) {
    // Lines are numbered from 1 and the vector from 0. After a drop the later lines move up by
    // one, so the error can name a line that was good before.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(row.line - 1));
  } else {
    lines[row.line - 1] = row.replaced;
  }
  const RinexReading reading = ReadRinexObservations(Joined(lines));
  EXPECT_FALSE(reading.file) << row.name;
  EXPECT_EQ(reading.error, row.want) << row.name;
}

TEST(RinexReaderTest, Rinex2LinesOutOfTheirColumnsAreRefused) {
  // The count says 3 but two types are listed, so the reader looks for the third in columns 23-24
  // and finds blanks.
  const std::string types3 = HeaderLine("     3    C1    L1", "# / TYPES OF OBSERV");
  const std::string version4 =
      HeaderLine("     4.00           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
  const std::string navigation =
      HeaderLine("     2.10           NAVIGATION DATA     G (GPS)", "RINEX VERSION / TYPE");
  const Refused rows[] = {
      {"version 4", 1, version4.c_str(),
       "line 1: format version '     4.00' in columns 1-9 is neither 2 nor 3"},
      {"navigation file", 1, navigation.c_str(), "line 1: file type 'N' in column 21 is not O"},
      {"header line without label", 2, "ALGO",
       "line 2: a header line without its label in columns 61-80"},
      {"fewer types than counted", 3, types3.c_str(),
       "line 3: observation type '  ' in columns 23-24 is not one"},
      {"no END OF HEADER", 6, nullptr, "line 6: a header line without its label in columns 61-80"},
      {"seconds a column left", 7, " 05  3 31  0  0 0.0000000   0  2G 5G17",
       "line 7: seconds ' 0.0000000 ' in columns 16-26 is not F11.7"},
      {"year written with one digit", 7, " 5   3 31  0  0  0.0000000  0  2G 5G17",
       "line 7: year '5 ' in columns 2-3 is not an integer"},
      {"month 13", 7, " 05 13 31  0  0  0.0000000  0  2G 5G17",
       "line 7: no such time of day or date"},
      {"epoch flag x", 7, " 05  3 31  0  0  0.0000000  x  2G 5G17",
       "line 7: epoch flag 'x' in column 29 is not a digit"},
      {"epoch flag 7", 7, " 05  3 31  0  0  0.0000000  7  2G 5G17",
       "line 7: epoch flag '7' in column 29 is not 0 to 6"},
      {"more satellites counted than listed", 7, " 05  3 31  0  0  0.0000000  0  3G 5G17",
       "line 7: PRN missing in columns 40-41"},
      {"more satellites listed than counted", 7, " 05  3 31  0  0  0.0000000  0  1G 5G17",
       "line 7: more satellites listed than their count of 1"},
      {"satellite system a digit", 7, " 05  3 31  0  0  0.0000000  0  2G 5917",
       "line 7: satellite system '9' in column 36 is not a letter"},
      {"a RINEX 3 epoch line", 7, "> 2005 03 31 00 00  0.0000000  0  2",
       "line 7: an epoch line starts with a blank"},
      {"observation with two decimals", 8, "   22350848.01 7-134658103.183 7",
       "line 8: observation '   22350848.01' in columns 1-14 is not F14.3"},
      {"loss of lock a letter", 8, "  22350848.009x7-134658103.183 7",
       "line 8: loss-of-lock indicator 'x' in column 15 is not a digit"},
      {"a third field for two types", 8, "  22350848.009 7-134658103.183 7      1234.000  ",
       "line 8: text after column 32, the end of the observations"},
      {"observations of the last satellite missing", 11, nullptr,
       "line 10: the file ends before the observations of its satellites"},
  };
  for (const Refused& row : rows) ExpectRefused(Rinex2Lines(), row);
}

TEST(RinexReaderTest, Rinex3LinesOutOfTheirColumnsAreRefused) {
  // The epoch line fills columns 1-35, the six blanks are 36-41 and the clock offset of 15
  // characters is 42-56. The x is in column 58, past the end of the line's fields.
  const std::string after_clock =
      "> 2005 03 31 00 00  0.0000000  0  2" + std::string(6, ' ') + "-0.123456789012 x";
  // Three types end in column 3 + 3 * 16 = 51, so the fourth field is the text that must be
  // refused.
  const std::string four_fields = "G17" + Field("22033831.214", ' ', '5') +
                                  Field("-90749846.335", '1', '5') + Field("45.000", ' ', ' ') +
                                  Field("1.000", ' ', ' ');
  const Refused rows[] = {
      {"epoch line without its mark", 7, "  2005 03 31 00 00  0.0000000  0  2",
       "line 7: an epoch line starts with '>'"},
      {"a RINEX 2 epoch line", 7, " 05  3 31  0  0  0.0000000  0  2G 5G17",
       "line 7: an epoch line starts with '>'"},
      {"seconds with six decimals", 7, "> 2005 03 31 00 00   0.000000  0  2",
       "line 7: seconds '   0.000000' in columns 19-29 is not F11.7"},
      {"reserved columns used", 7, "> 2005 03 31 00 00  0.0000000  0  2   x",
       "line 7: blanks expected, not '   x  ' in columns 36-41"},
      {"text after the clock offset", 7, after_clock.c_str(),
       "line 7: text after column 56, the end of an epoch line"},
      {"a system without types", 8, "R05  22350848.009 7",
       "line 8: no observation types for system R"},
      {"PRN blank", 8, "G    22350848.009 7", "line 8: PRN missing in columns 2-3"},
      {"four fields for three types", 9, four_fields.c_str(),
       "line 9: text after column 51, the end of the observations"},
      {"signal strength a sign", 9, "G17  22033831.214 5 -90749846.3351-",
       "line 9: signal strength '-' in column 35 is not a digit"},
      {"a satellite line missing", 11, nullptr, "line 10: the file ends before its satellites"},
  };
  for (const Refused& row : rows) ExpectRefused(Rinex3Lines(), row);
}

TEST(RinexReaderTest, LinesMustEndInCrLf) {
  const std::string good = Joined(Rinex2Lines());
  struct Row {
    const char* name;
    std::string text;
    const char* want;
  };
  std::string lf_only = good;
  lf_only.erase(lf_only.find("\r\n", lf_only.find("MARKER NAME")), 1);
  const Row rows[] = {
      {"LF without CR", lf_only, "line 2: the line ends in LF without CR"},
      {"no line end at the end", good.substr(0, good.size() - 2),
       "line 11: the last line does not end in CR LF"},
      {"CR inside a line", "     2.10\r     " + good, "line 1: a CR inside the line"},
      {"empty", "", "line 1: an empty file"},
      {"only the header's first line", Joined({Rinex2Lines()[0]}),
       "line 1: the file ends before END OF HEADER"},
  };
  for (const Row& row : rows) {
    const RinexReading reading = ReadRinexObservations(row.text);
    // A refused text gives no file at all, not the part read up to the error.
    EXPECT_FALSE(reading.file) << row.name;
    EXPECT_EQ(reading.error, row.want) << row.name;
  }
}

// Files of other writers may end their lines in LF: read so when asked,
// mixed with CR LF too, to the same values; a CR inside a line is still
// refused.
TEST(RinexReaderTest, LfLinesReadWhenAskedAsCrLfLinesDo) {
  const std::string crlf = Joined(Rinex2Lines());
  std::string lf;
  for (const std::string& line : Rinex2Lines()) lf += line + "\n";
  std::string mixed = crlf;
  mixed.erase(mixed.find("\r\n", mixed.find("MARKER NAME")), 1);
  const RinexReading strict = ReadRinexObservations(crlf);
  ASSERT_TRUE(strict.file) << strict.error;
  // The plain CR LF text is read in this mode as well: allowing LF must not change what was
  // accepted before.
  for (const std::string& text : {lf, mixed, crlf}) {
    const RinexReading reading = ReadRinexObservations(text, LineEnds::kLfOrCrLf);
    ASSERT_TRUE(reading.file) << reading.error;
    EXPECT_EQ(reading.file->epochs.size(), strict.file->epochs.size());
    for (std::size_t i = 0; i < reading.file->epochs.size(); ++i) {
      EXPECT_EQ(reading.file->epochs[i].satellites, strict.file->epochs[i].satellites);
      EXPECT_EQ(reading.file->epochs[i].time, strict.file->epochs[i].time);
    }
  }
  // Here the message does not speak of CR LF, since either line end would have done; the last line
  // still needs one of them.
  EXPECT_EQ(ReadRinexObservations(lf.substr(0, lf.size() - 1), LineEnds::kLfOrCrLf).error,
            "line 11: the last line has no line end");
  // A CR is accepted right before an LF and nowhere else, in this mode too.
  EXPECT_EQ(ReadRinexObservations("     2.10\r     " + lf, LineEnds::kLfOrCrLf).error,
            "line 1: a CR inside the line");
}

// The converter's file of the bundled capture reads whole, the header's
// first observation is the first epoch, and every value is shown.
TEST(RinexReaderTest, ReadsTheConvertersFileOfTheSample) {
  MemoryRunOptions options;
  options.settings.week = 1316;
  const RunOutput run = RunInMemory(SampleCapture(), options);
  ASSERT_EQ(run.status, 0);
  const RinexReading reading = ReadRinexObservations(run.rinex);
  ASSERT_TRUE(reading.file) << reading.error;
  const RinexObservationFile& file = *reading.file;
  EXPECT_EQ(file.header.version, "2.10");
  // No marker name is given in the settings, so this is the converter's default.
  EXPECT_EQ(file.header.marker_name, "XXXX");
  EXPECT_EQ(file.header.interval_thousandths, 5000);
  ASSERT_EQ(file.epochs.size(), 60u);
  EXPECT_EQ(file.epochs.front().time, file.header.first_observation);
  // The sixtieth epoch is 59 steps of 5 s after the first: 295 s, or 4 min 55 s.
  EXPECT_EQ(file.epochs.back().time, (RinexTime{2005, 3, 31, 0, 4, 55 * kSecond}));
  for (const RinexEpoch& epoch : file.epochs) {
    EXPECT_EQ(epoch.flag, 0) << "line " << epoch.line;
    EXPECT_FALSE(epoch.satellites.empty()) << "line " << epoch.line;
    for (const SatelliteObservations& satellite : epoch.satellites) {
      // The version 2 file has two types, and each satellite must have a value for both.
      ASSERT_EQ(satellite.values.size(), 2u) << "line " << epoch.line;
      for (const ObservationValue& value : satellite.values) {
        // A blank field or a blank strength column reads as an empty optional, so this proves that
        // neither occurs in the file.
        EXPECT_TRUE(value.thousandths && value.signal_strength) << "line " << epoch.line;
      }
    }
  }
}

// The converter's two versions of one capture hold the same epochs and the
// same values, to the last digit: only the columns differ. A session across
// the end of a week, with a clipped phase, as well as the sample.
TEST(RinexReaderTest, BothVersionsOfTheConvertersFileHoldTheSameValues) {
  MeasurementFields clipped = KeptMeasurement(345600.0, 5);
  // The lowest 32-bit number of cycles drives the phase to the end of what can be written; both
  // versions have to clip it to the same digits.
  clipped.whole_cycles = INT32_MIN;
  // A week has 604800 s, so the session begins ten minutes before its end, and the dates must run
  // on into the next week alike in both files.
  const std::string captures[] = {
      SampleCapture(),
      Session({604800 - 600, 1200, 11, 8, 12}),
      "\x10\x03" + MeasurementFrame(clipped),
  };
  for (const std::string& capture : captures) {
    MemoryRunOptions options;
    options.settings.week = 1316;
    const RunOutput two = RunInMemory(capture, options);
    // The same options are used again with just the version changed, so a difference can come from
    // the version alone.
    options.settings.rinex_version = RinexVersion::k304;
    const RunOutput three = RunInMemory(capture, options);
    ASSERT_EQ(two.status, 0) << two.err;
    ASSERT_EQ(three.status, 0) << three.err;
    const RinexReading a = ReadRinexObservations(two.rinex);
    const RinexReading b = ReadRinexObservations(three.rinex);
    ASSERT_TRUE(a.file) << a.error;
    ASSERT_TRUE(b.file) << b.error;
    EXPECT_EQ(a.file->header.version, "2.10");
    EXPECT_EQ(b.file->header.version, "3.04");
    EXPECT_EQ(a.file->header.first_observation, b.file->header.first_observation);
    EXPECT_EQ(a.file->header.interval_thousandths, b.file->header.interval_thousandths);
    // Asserted before the loop, which uses one index for both lists.
    ASSERT_EQ(a.file->epochs.size(), b.file->epochs.size());
    for (std::size_t i = 0; i < a.file->epochs.size(); ++i) {
      const RinexEpoch& x = a.file->epochs[i];
      const RinexEpoch& y = b.file->epochs[i];
      ASSERT_EQ(x.time, y.time) << "epoch " << i;
      ASSERT_EQ(x.flag, y.flag) << "epoch " << i;
      // The comparison covers satellites, values, loss of lock and strength, blanks included.
      // ASSERT stops at the first epoch that differs, instead of reporting each one after it.
      ASSERT_EQ(x.satellites, y.satellites) << "epoch " << i;
    }
  }
}

}  // namespace
}  // namespace kelvra::testing
