/*
 * Compares the lines that RINHDR and RINHD2 write with exact text, down to the column. The helpers
 * Rinhdr and Rinhd2 put a case's values into a MISC, let the writer fill one string and split that
 * string into lines. A test then picks a line by its position, so the line count is asserted
 * before the result is indexed. RINHDR gives the opening lines up to the decimation comment,
 * RINHD2 the time of first observation and the end of the header.
 */
#include "rinex/header.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "rinex/misc.h"
#include "tests/support/rinex_text.h"

namespace kelvra {
namespace {

using testing::DefaultHeaderOpening210;
using testing::HeaderLine;
using testing::SplitLines;

// The run time is passed in rather than read from a clock, and the week is the same for every
// call, so the result can be compared with fixed text. Cases that name no version get 2.10.
std::vector<std::string> Rinhdr(const HeaderSettings& settings, const RunTime& now,
                                RinexVersion version = RinexVersion::k210) {
  MISC misc;
  misc.week = 1160;
  misc.version = version;
  misc.header = settings;
  std::string lines;
  RINHDR(HeaderFacts{misc, now}, lines);
  return SplitLines(lines);
}

// Settings and run time stay at their defaults here, since the cases vary only the week and the
// seconds into it.
std::vector<std::string> Rinhd2(std::int32_t week, double tow) {
  MISC misc;
  misc.week = week;
  std::string lines;
  RINHD2(HeaderFacts{misc, {}}, tow, lines);
  return SplitLines(lines);
}

// Month, day, minute and second have one digit each, so a missing leading zero would show: the
// date must come out as 20020405 and the time as 14:07:09.
constexpr RunTime kRunTime = {2002, 4, 5, 14, 7, 9};

TEST(HeaderTest, DefaultLinesOneToFourteenToTheColumn) {
  const std::vector<std::string> want = DefaultHeaderOpening210();
  // Pins the first expected line to literal text, so that the comparison below does not rest on
  // the support helper alone.
  ASSERT_EQ(want[0],
            "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE");
  const std::vector<std::string> got = Rinhdr(HeaderSettings{}, kRunTime);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  }
}

// Program and version take columns 1 to 20, the run-by name 21 to 40, date and time 41 to 60, and
// the label starts at 61. The year 10000 does not fit its four columns, which are then filled with
// asterisks as Fortran does. Month and day keep their places behind it, giving ****0101.
TEST(HeaderTest, RunDateAndTimeAreZeroPaddedInLineTwo) {
  struct Row {
    const char* name;
    RunTime now;
    std::string_view version;
    const char* want;
  } rows[] = {
      {"afternoon", kRunTime, "020203",
       "kelvra   020203     your name here      20020405 14:07:09UTCPGM / RUN BY / DATE"},
      {"just after midnight, single digits",
       {2003, 1, 2, 0, 3, 4},
       "020203",
       "kelvra   020203     your name here      20030102 00:03:04UTCPGM / RUN BY / DATE"},
      {"last second of a year",
       {1999, 12, 31, 23, 59, 59},
       "020203",
       "kelvra   020203     your name here      19991231 23:59:59UTCPGM / RUN BY / DATE"},
      {"another version", kRunTime, "1.0.0 ",
       "kelvra   1.0.0      your name here      20020405 14:07:09UTCPGM / RUN BY / DATE"},
      {"five-digit year overflows I4",
       {10000, 1, 1, 0, 0, 0},
       "020203",
       "kelvra   020203     your name here      ****0101 00:00:00UTCPGM / RUN BY / DATE"},
  };
  for (const Row& row : rows) {
    HeaderSettings settings;
    // The version brings its own padding: "1.0.0 " has six characters, as 020203 has, so the
    // columns behind it do not move.
    settings.version = row.version;
    const std::vector<std::string> got = Rinhdr(settings, row.now);
    ASSERT_GE(got.size(), 2u) << row.name;
    EXPECT_EQ(got[1], row.want) << row.name;
  }
}

// "Kelvra Survey Office" is exactly twenty characters, so the date follows it with no blank
// between, while shorter names and the empty one are filled up with blanks. The date field is
// twenty columns in both versions but written differently: 14:07:09UTC in 2.10, and 140709 UTC
// with a closing blank in 3.04.
TEST(HeaderTest, RunByFillsColumns21To40InBothVersions) {
  struct Row {
    const char* name;
    RinexVersion version;
    std::string run_by;
    const char* want;
  } rows[] = {
      {"2.10, the default", RinexVersion::k210, "your name here",
       "kelvra   020203     your name here      20020405 14:07:09UTCPGM / RUN BY / DATE"},
      {"2.10, given", RinexVersion::k210, "Kelvra Survey Office",
       "kelvra   020203     Kelvra Survey Office20020405 14:07:09UTCPGM / RUN BY / DATE"},
      {"2.10, short", RinexVersion::k210, "JD",
       "kelvra   020203     JD                  20020405 14:07:09UTCPGM / RUN BY / DATE"},
      {"2.10, empty", RinexVersion::k210, "",
       "kelvra   020203                         20020405 14:07:09UTCPGM / RUN BY / DATE"},
      {"3.04, the default", RinexVersion::k304, "your name here",
       "kelvra   020203     your name here      20020405 140709 UTC PGM / RUN BY / DATE"},
      {"3.04, given", RinexVersion::k304, "Kelvra Survey Office",
       "kelvra   020203     Kelvra Survey Office20020405 140709 UTC PGM / RUN BY / DATE"},
      {"3.04, short", RinexVersion::k304, "JD",
       "kelvra   020203     JD                  20020405 140709 UTC PGM / RUN BY / DATE"},
  };
  for (const Row& row : rows) {
    HeaderSettings settings;
    settings.station.run_by = row.run_by;
    const std::vector<std::string> got = Rinhdr(settings, kRunTime, row.version);
    ASSERT_GE(got.size(), 2u) << row.name;
    EXPECT_EQ(got[1], row.want) << row.name;
  }
}

// Text fields are left-justified in their columns, the second field of a line starting at column
// 21. The three coordinates and the three antenna offsets are right-justified in 14 columns with
// four decimals, so -2430601.828 becomes one blank and -2430601.8280.
TEST(HeaderTest, StationMetadataFillsItsColumns) {
  HeaderSettings settings;
  settings.station.marker_name = "KELVRA ROOF PILLAR 1";
  settings.station.marker_number = "10302M001";
  settings.station.observer = "J. Doe";
  settings.station.agency = "Kelvra Survey Office";
  settings.station.receiver_number = "3811442";
  settings.station.receiver_type = "GARMIN 12XL";
  settings.station.receiver_version = "4.60";
  settings.station.antenna_number = "EXT-01";
  settings.station.antenna_type = "GA 27C";
  settings.station.position = {-2430601.828, -4702442.723, 3546587.352};
  settings.station.antenna_delta = {1.5, -0.25, 0.0125};
  const std::vector<std::string> got = Rinhdr(settings, kRunTime);
  ASSERT_EQ(got.size(), 14u);
  struct Row {
    std::size_t line;
    std::string want;
  } rows[] = {
      {3, HeaderLine("KELVRA ROOF PILLAR 1", "MARKER NAME")},
      {4, HeaderLine("10302M001", "MARKER NUMBER")},
      {5, HeaderLine("J. Doe              Kelvra Survey Office", "OBSERVER / AGENCY")},
      {6, HeaderLine("3811442             GARMIN 12XL         4.60", "REC # / TYPE / VERS")},
      {7, HeaderLine("EXT-01              GA 27C", "ANT # / TYPE")},
      {8, HeaderLine(" -2430601.8280 -4702442.7230  3546587.3520", "APPROX POSITION XYZ")},
      {9, HeaderLine("        1.5000       -0.2500        0.0125", "ANTENNA: DELTA H/E/N")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(got[row.line - 1], row.want) << "line " << row.line;
  }
  // The rest of the header does not depend on the station.
  const std::vector<std::string> plain = Rinhdr(HeaderSettings{}, kRunTime);
  for (std::size_t line : {1, 2, 10, 11, 12, 13, 14}) {
    EXPECT_EQ(got[line - 1], plain[line - 1]) << "line " << line;
  }
}

// An absent number and an empty one are different cases. In 2.10 the line is there either way,
// with 0002 when no number is given, so the header keeps 14 lines. In 3.04 an absent number drops
// the line and leaves 13, while an empty string still writes it with blank content.
TEST(HeaderTest, MarkerNumberFollowsMarkerNameInRinex3OnlyWhenGiven) {
  struct Row {
    const char* name;
    RinexVersion version;
    std::optional<std::string> number;
    std::size_t lines;
    std::string after_name;
  } rows[] = {
      {"2.10, none given: its default", RinexVersion::k210, std::nullopt, 14,
       HeaderLine("0002", "MARKER NUMBER")},
      {"2.10, given", RinexVersion::k210, "40104M002", 14,
       HeaderLine("40104M002", "MARKER NUMBER")},
      {"3.04, none given: no line", RinexVersion::k304, std::nullopt, 13,
       HeaderLine("NON_GEODETIC", "MARKER TYPE")},
      {"3.04, given", RinexVersion::k304, "40104M002", 14,
       HeaderLine("40104M002", "MARKER NUMBER")},
      {"3.04, given empty", RinexVersion::k304, "", 14, HeaderLine("", "MARKER NUMBER")},
      {"3.04, twenty columns", RinexVersion::k304, std::string(20, '9'), 14,
       HeaderLine(std::string(20, '9'), "MARKER NUMBER")},
  };
  for (const Row& row : rows) {
    HeaderSettings settings;
    settings.station.marker_number = row.number;
    const std::vector<std::string> got = Rinhdr(settings, kRunTime, row.version);
    ASSERT_EQ(got.size(), row.lines) << row.name;
    EXPECT_EQ(got[2], HeaderLine("XXXX", "MARKER NAME")) << row.name;
    EXPECT_EQ(got[3], row.after_name) << row.name;
    // With the number's line present, the marker type moves down by one, from the fourth line to
    // the fifth.
    if (row.version == RinexVersion::k304 && row.number) {
      EXPECT_EQ(got[4], HeaderLine("NON_GEODETIC", "MARKER TYPE")) << row.name;
    }
  }
}

// The interval is right-justified with four decimals in eleven columns, so 5 has five blanks
// before it and 3600 has two. The comment uses the bare integer and says "seconds" even for 1.
TEST(HeaderTest, DecimationIntervalShowsInIntervalAndComment) {
  struct Row {
    std::int32_t interval;
    const char* interval_content;
    const char* comment;
  } rows[] = {
      {5, "     5.0000", "Forced Modulo Decimation to 5 seconds"},
      {1, "     1.0000", "Forced Modulo Decimation to 1 seconds"},
      {30, "    30.0000", "Forced Modulo Decimation to 30 seconds"},
      {3600, "  3600.0000", "Forced Modulo Decimation to 3600 seconds"},
  };
  for (const Row& row : rows) {
    HeaderSettings settings;
    settings.interval = row.interval;
    const std::vector<std::string> got = Rinhdr(settings, kRunTime);
    ASSERT_EQ(got.size(), 14u) << "interval " << row.interval;
    EXPECT_EQ(got[11], HeaderLine(row.interval_content, "INTERVAL")) << "interval " << row.interval;
    EXPECT_EQ(got[12], HeaderLine(row.comment, "COMMENT")) << "interval " << row.interval;
  }
}

// Weeks are counted on past 1023, and each starts on Sunday. Week 1157 starts on 2002-03-10, and
// 432005 s is five days and 5 s, which gives Friday 15 March, 00:00:05. In the last row, 12345.5 s
// is 3 h, 25 min and 45.5 s, so the fraction must survive the split into hours and minutes.
TEST(HeaderTest, FirstObservationTimeAndEndOfHeader) {
  struct Row {
    const char* name;
    std::int32_t week;
    double tow;
    const char* want;
  } rows[] = {
      {"Friday 00:00:05", 1157, 432005.0,
       "  2002    03    15    00    00    5.0000000     GPS         TIME OF FIRST OBS"},
      {"start of the week", 1157, 0.0,
       "  2002    03    10    00    00    0.0000000     GPS         TIME OF FIRST OBS"},
      {"one minute into the week", 1158, 60.0,
       "  2002    03    17    00    01    0.0000000     GPS         TIME OF FIRST OBS"},
      {"whole hour", 1160, 25200.0,
       "  2002    03    31    07    00    0.0000000     GPS         TIME OF FIRST OBS"},
      {"start of 2000", 1042, 518400.0,
       "  2000    01    01    00    00    0.0000000     GPS         TIME OF FIRST OBS"},
      {"last second of a day", 1160, 86399.0,
       "  2002    03    31    23    59   59.0000000     GPS         TIME OF FIRST OBS"},
      {"fraction kept", 1157, 12345.5,
       "  2002    03    10    03    25   45.5000000     GPS         TIME OF FIRST OBS"},
  };
  for (const Row& row : rows) {
    const std::vector<std::string> got = Rinhd2(row.week, row.tow);
    ASSERT_EQ(got.size(), 2u) << row.name;
    EXPECT_EQ(got[0], row.want) << row.name;
    // The label starts at column 61 behind sixty blanks, and the line ends with it, without
    // trailing blanks.
    EXPECT_EQ(got[1], std::string(60, ' ') + "END OF HEADER") << row.name;
  }
}

}  // namespace
}  // namespace kelvra
