/*
 * Checks CheckRinexInvariants from both sides: files that must pass without a violation, and
 * broken files that must draw a given message. Most bad files come from the 21 lines of
 * GoodLines(), which With(), Without(), Inserted() and First() alter by 1-based line number before
 * joining them with CR LF. The number in an expected message therefore follows from the helper
 * used. The last two tests give the checker what the converter itself writes, once for whole
 * sessions and once for a run stopped by too many satellites.
 */
#include "tests/support/rinex_invariants.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"
#include "tests/support/rinex_text.h"

namespace kelvra::testing {
namespace {

using Lines = std::vector<std::string>;

// The header of a run of GPS week 1157 whose first measurement is at
// 2002-03-15 00:00:05.
Lines Header() {
  Lines lines = DefaultHeaderOpening210();
  lines.push_back(
      HeaderLine("  2002    03    15    00    00    5.0000000     GPS", "TIME OF FIRST OBS"));
  lines.push_back(HeaderLine("", "END OF HEADER"));
  return lines;
}

// Header, then two epochs: lines 17 to 19 and 20 to 21.
Lines GoodLines() {
  Lines lines = Header();
  // Each observation line is 32 columns: C1 and then L1, each with 14 columns of value, one for
  // loss of lock and one for signal strength. In the last line "0.00015" is thus the value 0.000,
  // loss of lock 1 and strength 5.
  lines.insert(lines.end(), {
                                " 02  3 15  0  0  5.0000000  0  2G 5G12",
                                "  21000000.000 7    100000.500 7",
                                "  20707233.928 9  -1438495.594 9",
                                " 02  3 15  0  0 10.0000000  0  1G 5",
                                "  21000150.000 5         0.00015",
                            });
  return lines;
}

std::string Join(const Lines& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

std::string First(std::size_t n) {
  Lines lines = GoodLines();
  // n must not exceed 21, as resize() would then add empty lines rather than cut.
  lines.resize(n);
  return Join(lines);
}

// The good file with its line `number` (1-based) replaced.
std::string With(std::size_t number, std::string line) {
  Lines lines = GoodLines();
  // A number of 0 or above 21 would index outside the vector.
  lines[number - 1] = std::move(line);
  return Join(lines);
}

std::string Without(std::size_t number) {
  Lines lines = GoodLines();
  // The lines after the dropped one move up, so a row expects its error at the number of the line
  // now in its place.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(number - 1));
  return Join(lines);
}

std::string Inserted(std::size_t number, std::string line) {
  Lines lines = GoodLines();
  // The new line takes this number and the old one moves down by one.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(number - 1), std::move(line));
  return Join(lines);
}

std::string Listed(const std::vector<std::string>& violations) {
  std::string text;
  for (const std::string& v : violations) text += "\n  " + v;
  return text.empty() ? " (none)" : text;
}

bool Reports(const std::vector<std::string>& violations, std::string_view what) {
  for (const std::string& v : violations) {
    // A part of one message is enough, so a row still passes when the broken line draws further
    // violations.
    if (v.find(what) != std::string::npos) return true;
  }
  return false;
}

struct GoodRow {
  const char* name;
  std::string file;
};

TEST(RinexInvariantsTest, WellFormedFilesPass) {
  Lines year_1999 = GoodLines();
  year_1999[14] =
      HeaderLine("  1999    12    31    23    59   55.0000000     GPS", "TIME OF FIRST OBS");
  year_1999[16] = " 99 12 31 23 59 55.0000000  0  2G 5G12";
  Lines twelve = Header();
  // Twelve is the largest count allowed; the line runs to 32 + 12 * 3 = 68 columns and needs an
  // observation line per satellite.
  twelve.push_back(" 02  3 15  0  0  5.0000000  0 12G 1G 2G 3G 4G 5G 6G 7G 8G 9G10G11G32");
  for (int i = 0; i < 12; ++i) twelve.push_back("  21000000.000 6      1000.000 6");

  Lines new_year = GoodLines();
  new_year[19] = " 03  1  1  0  0  0.0000000  0  1G 5";
  const GoodRow rows[] = {
      {"two epochs, a clipped phase in the second", Join(GoodLines())},
      {"overflow before the first epoch", First(16)},
      {"year before 2000", Join(year_1999)},
      {"into the next year", Join(new_year)},
      {"twelve satellites", Join(twelve)},
  };
  for (const GoodRow& row : rows) {
    const std::vector<std::string> violations = CheckRinexInvariants(row.file);
    EXPECT_TRUE(violations.empty()) << row.name << ":" << Listed(violations);
  }
}

struct BadRow {
  const char* name;
  std::string file;
  std::string_view expected;  // part of one of the messages
};

void ExpectReported(const BadRow& row) {
  const std::vector<std::string> violations = CheckRinexInvariants(row.file);
  EXPECT_TRUE(Reports(violations, row.expected))
      << row.name << ": expected \"" << row.expected << "\", got" << Listed(violations);
}

TEST(RinexInvariantsTest, LinesEndWithCrLfOnly) {
  std::string bare_lf = Join(GoodLines());
  bare_lf.erase(bare_lf.find("\r\n"), 1);
  const BadRow rows[] = {
      {"bare LF", bare_lf, "line 1: ends with LF alone"},
      {"bare CR", With(18, "  21000000.000 7\r   100000.500 7"), "line 18: holds a CR"},
      {"no line end at the end", Join(GoodLines()) + "  21000150.000 5",
       "line 22: the file does not end with CR LF"},
      {"CR without LF at the end", First(20) + "  21000150.000 5         0.00015\r",
       "line 21: the file does not end with CR LF"},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

TEST(RinexInvariantsTest, HeaderLinesComeInOrderWithTheirLabels) {
  Lines swapped = GoodLines();
  std::swap(swapped[2], swapped[3]);
  const BadRow rows[] = {
      {"longer than 80 columns", With(1, GoodLines()[0] + " "),
       "line 1: header line of 81 columns"},
      {"label moved", With(12, "     5.0000 INTERVAL"), "line 12: header label \"INTERVAL\""},
      {"label with trailing blank", With(4, GoodLines()[3] + " "),
       "line 4: header label \"MARKER NUMBER\""},
      {"lines swapped", Join(swapped), "line 3: header label \"MARKER NAME\""},
      {"line missing", Without(12), "line 12: header label \"INTERVAL\""},
      {"other version",
       With(1,
            HeaderLine("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")),
       "line 1: not a RINEX 2.10"},
      {"other observation types", With(11, HeaderLine("     2    L1    C1", "# / TYPES OF OBSERV")),
       "line 11: observation types"},
      {"END OF HEADER with content", With(16, HeaderLine("x", "END OF HEADER")),
       "line 16: END OF HEADER with content"},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

TEST(RinexInvariantsTest, EveryFileLeftHasTheWholeHeader) {
  Lines epoch_early = Header();
  epoch_early.resize(14);
  epoch_early.push_back(GoodLines()[16]);
  const BadRow rows[] = {
      {"empty file", "", "line 1: the file ends inside the header"},
      {"ends after line 10", First(10), "line 11: the file ends inside the header"},
      {"ends after line 14, as a run keeping nothing once did", First(14),
       "line 15: the file ends inside the header, before \"TIME OF FIRST OBS\""},
      {"ends after TIME OF FIRST OBS", First(15),
       "line 16: the file ends inside the header, before \"END OF HEADER\""},
      {"epoch before END OF HEADER", Join(epoch_early),
       "line 15: header label \"TIME OF FIRST OBS\""},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

TEST(RinexInvariantsTest, TimeOfFirstObsIsAValidTimeInGps) {
  // The header pads its month with a zero, "03", where the epoch lines of the good file have " 3";
  // in the header the blank-padded form is an error.
  const BadRow rows[] = {
      {"seconds of 60",
       With(15,
            HeaderLine("  2002    03    15    00    00   60.0000000     GPS", "TIME OF FIRST OBS")),
       "line 15: seconds \"   60.0000000\""},
      {"minute 60",
       With(15,
            HeaderLine("  2002    03    15    00    60    5.0000000     GPS", "TIME OF FIRST OBS")),
       "line 15: minute"},
      {"month not zero-padded",
       With(15,
            HeaderLine("  2002     3    15    00    00    5.0000000     GPS", "TIME OF FIRST OBS")),
       "line 15: month"},
      {"no time system",
       With(15, HeaderLine("  2002    03    15    00    00    5.0000000", "TIME OF FIRST OBS")),
       "line 15: time system"},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

TEST(RinexInvariantsTest, EpochLinesAreFramedByTheirSatelliteCount) {
  // An epoch line is 32 columns plus 3 for each satellite: 38 for two, 41 for three. A wrong
  // number of observation lines shows only at the line that follows: Without(19) puts the second
  // epoch line where an observation is due, and Inserted(19) puts an observation where an epoch is
  // due.
  const BadRow rows[] = {
      {"count 13", With(17, " 02  3 15  0  0  5.0000000  0 13G 5G12"),
       "line 17: satellite count 13 is not 1 to 12"},
      {"count 0", With(17, " 02  3 15  0  0  5.0000000  0  0"), "line 17: satellite count 0"},
      {"one satellite too many listed", With(17, " 02  3 15  0  0  5.0000000  0  2G 5G12G13"),
       "line 17: epoch line of 41 columns for 2 satellites, not 38"},
      {"epoch flag 1", With(17, " 02  3 15  0  0  5.0000000  1  2G 5G12"),
       "line 17: epoch line expected"},
      {"too few observation lines", Without(19),
       "line 19: observation line of 32 columns expected"},
      {"too many observation lines", Inserted(19, "  21000000.000 7    100000.500 7"),
       "line 20: epoch line expected"},
      {"file ends inside the last epoch", First(20),
       "line 20: the epoch lists 1 satellites, but the file ends after 0"},
      {"observation line too long", With(18, "  21000000.000 7    100000.500 7 "),
       "line 18: observation line of 32 columns"},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

TEST(RinexInvariantsTest, EpochSatellitesAreDistinctGpsPrns) {
  // The number after "satellite" in a message is the place in the list, counted from 1, and the
  // quoted text is the raw three columns. PRNs run from 1 to 32 and are right-justified.
  const BadRow rows[] = {
      {"repeated PRN", With(17, " 02  3 15  0  0  5.0000000  0  2G 5G 5"),
       "line 17: satellite G5 is listed twice"},
      {"PRN 33", With(17, " 02  3 15  0  0  5.0000000  0  2G 5G33"),
       "line 17: satellite 2 \"G33\""},
      {"PRN 0", With(17, " 02  3 15  0  0  5.0000000  0  2G 0G12"), "line 17: satellite 1 \"G 0\""},
      {"GLONASS", With(17, " 02  3 15  0  0  5.0000000  0  2R 5G12"),
       "line 17: satellite 1 \"R 5\""},
      {"PRN left-justified", With(17, " 02  3 15  0  0  5.0000000  0  2G5 G12"),
       "line 17: satellite 1 \"G5 \""},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

TEST(RinexInvariantsTest, EpochTimesAreCivilTimesAndStartAtTheFirstObs) {
  // Two-digit years stand for 1980 to 2079. So 2080 cannot be a first year, and "99" is 1999,
  // which lies before 2002 although 99 is the greater number; times must be compared with the full
  // year.
  const BadRow rows[] = {
      {"seconds of 60", With(20, " 02  3 15  0  0 60.0000000  0  1G 5"),
       "line 20: seconds \" 60.0000000\""},
      {"negative seconds", With(20, " 02  3 15  0  0 -5.0000000  0  1G 5"), "line 20: seconds"},
      {"minute 60", With(20, " 02  3 15  0 60 10.0000000  0  1G 5"), "line 20: minute"},
      {"hour 24", With(20, " 02  3 15 24  0 10.0000000  0  1G 5"), "line 20: hour"},
      {"month 13", With(20, " 02 13 15  0  0 10.0000000  0  1G 5"), "line 20: month"},
      {"day 0", With(20, " 02  3  0  0  0 10.0000000  0  1G 5"), "line 20: day"},
      {"year not zero-padded", With(20, "  2  3 15  0  0 10.0000000  0  1G 5"),
       "line 20: year \"  2\""},
      {"year in asterisks", With(20, "***  3 15  0  0 10.0000000  0  1G 5"), "line 20: year"},
      {"seconds with six decimals", With(20, " 02  3 15  0  0  10.000000  0  1G 5"),
       "line 20: seconds"},
      {"first epoch at another second", With(17, " 02  3 15  0  0  0.0000000  0  2G 5G12"),
       "line 17: the first epoch is not at the time of TIME OF FIRST OBS"},
      {"first epoch in another year", With(17, " 03  3 15  0  0  5.0000000  0  2G 5G12"),
       "line 17: the first epoch is not at the time of TIME OF FIRST OBS"},
      {"first obs year of 2080",
       With(15,
            HeaderLine("  2080    03    15    00    00    5.0000000     GPS", "TIME OF FIRST OBS")),
       "line 15: year"},
      {"epoch repeats the time before", With(20, " 02  3 15  0  0  5.0000000  0  1G 5"),
       "line 20: the epoch is not later than the epoch before it"},
      {"epoch goes back", With(20, " 02  3 14 23 59 55.0000000  0  1G 5"),
       "line 20: the epoch is not later than the epoch before it"},
      {"epoch goes back a century", With(20, " 99  3 15  0  0 10.0000000  0  1G 5"),
       "line 20: the epoch is not later than the epoch before it"},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

TEST(RinexInvariantsTest, ObservationLinesHoldC1AndL1WithOneStrengthDigit) {
  // The good file shows that loss of lock 1 is allowed on L1; here 1 on C1 and 2 on L1 are not.
  // Both fields must carry the same digit, so the rows for digit 4 and for a blank change both,
  // leaving the digit itself as the error.
  const BadRow rows[] = {
      {"loss of lock set on C1", With(18, "  21000000.00017    100000.500 7"),
       "line 18: loss-of-lock column"},
      {"loss of lock 2 on L1", With(18, "  21000000.000 7    100000.50027"),
       "line 18: loss-of-lock column"},
      {"L1 in asterisks", With(18, "  21000000.000 7************** 7"), "line 18: L1"},
      {"C1 in asterisks", With(18, "************** 7    100000.500 7"), "line 18: C1"},
      {"digit 4", With(18, "  21000000.000 4    100000.500 4"), "line 18: signal strength"},
      {"digits differ", With(18, "  21000000.000 7    100000.500 8"), "line 18: signal strength"},
      {"blank digit", With(18, "  21000000.000      100000.500  "), "line 18: signal strength"},
      {"C1 with two decimals", With(18, "   21000000.00 7    100000.500 7"), "line 18: C1"},
      {"L1 negative zero", With(18, "  21000000.000 7        -0.000 7"), "line 18: L1"},
      {"L1 partly asterisks", With(18, "  21000000.000 7 ***100000.500 7"), "line 18: L1"},
  };
  for (const BadRow& row : rows) ExpectReported(row);
}

MemoryRunOptions WeekOptions(std::int32_t week) {
  MemoryRunOptions options;
  options.settings.week = week;
  return options;
}

TEST(RinexInvariantsTest, ConverterRunsPass) {
  const std::string capture = Session({345600 - 3, 120, 7, 8, 12});
  const RunOutput whole = RunInMemory(capture, WeekOptions(1157));
  ASSERT_EQ(whole.status, 0) << whole.err;
  // A file of header alone passes the checker, so without this floor a run that wrote no epochs
  // would prove nothing.
  ASSERT_GE(ObservationLines(whole.rinex), 100u) << "the run must write epochs to check";
  EXPECT_TRUE(CheckRinexInvariants(whole.rinex).empty())
      << Listed(CheckRinexInvariants(whole.rinex));

  // The last week two-digit years can date, crossing into the next.
  const RunOutput last_week = RunInMemory(Session({604800 - 60, 120, 7, 8, 12}), WeekOptions(5216));
  // Week 5216 begins on 24 December 2079; the run starts 60 s before its end and goes 60 s into 31
  // December, still year 79.
  ASSERT_EQ(last_week.status, 0) << last_week.err;
  EXPECT_TRUE(CheckRinexInvariants(last_week.rinex).empty())
      << Listed(CheckRinexInvariants(last_week.rinex));
}

TEST(RinexInvariantsTest, OverflowStopLeavesAWellFormedFile) {
  // Half a minute of an ordinary session, then 14 satellites at 345630.
  const SessionPlan crowded = {345600 - 3, 0, 7, 14, 14};
  // Second 33 counted from 345597 is 345630. Fourteen satellites are more than the twelve an epoch
  // may list, so the run stops with a status other than 0, yet the file written so far must pass
  // every check.
  const std::string capture = Session({345600 - 3, 30, 7, 8, 12}) + SessionSecond(crowded, 33);
  const RunOutput run = RunInMemory(capture, WeekOptions(1157));
  ASSERT_EQ(run.status, 23843);
  ASSERT_GE(ObservationLines(run.rinex), 30u) << "the epochs before the stop must be checked";
  EXPECT_TRUE(CheckRinexInvariants(run.rinex).empty()) << Listed(CheckRinexInvariants(run.rinex));
}

}  // namespace
}  // namespace kelvra::testing
