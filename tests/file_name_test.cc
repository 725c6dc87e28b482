// Names of observation files in an archive: the short RINEX 2 name and the
// long RINEX 3 name, part by part and whole.
#include "rinex/file_name.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

CivilTime At(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
             std::int64_t minute = 0, double seconds = 0.0) {
  return {year, month, day, hour, minute, seconds};
}

FileNaming Naming(RinexVersion version, const CivilTime& first, const CivilTime& last,
                  std::int32_t interval = 5) {
  // Fields not set here keep their defaults, and the expected names show what those give: marker
  // XXXX and country XXX, with neither gzip nor the compact form.
  FileNaming naming;
  naming.version = version;
  naming.first = first;
  naming.last = last;
  naming.interval = interval;
  return naming;
}

// A file from its first to its last epoch, and what part of its name that
// span must give.
struct SpanRow {
  const char* name;
  CivilTime first, last;
  std::int32_t interval;
  const char* want;
};

TEST(SiteCodeTest, FirstFourLettersAndDigitsUpperCasedAndPaddedWithZeros) {
  struct Row {
    const char* name;
    const char* marker;
    const char* want;
  };
  // Letters and digits are collected in order, anything else is skipped, and collecting stops at
  // four, so J-07 pillar gives J, 0, 7, P. What is missing is filled with zeros at the end, which
  // makes an empty or unusable marker 0000 rather than an error.
  const Row rows[] = {
      {"the default marker", "XXXX", "XXXX"},
      {"lower case", "algo", "ALGO"},
      {"mixed case and digits", "Mb7x", "MB7X"},
      {"two characters", "AB", "AB00"},
      {"one digit", "7", "7000"},
      {"empty", "", "0000"},
      {"a long site name", "ALGO00CAN", "ALGO"},
      {"a sentence", "my site", "MYSI"},
      {"punctuation skipped", "J-07 pillar", "J07P"},
      {"leading blanks skipped", "  ab", "AB00"},
      {"dots and slashes", "a/b.c\\d", "ABCD"},
      {"nothing usable", "#$%&*()", "0000"},
      {"sixty characters", "pillar 12 on the north roof of the old observatory building..", "PILL"},
  };
  for (const Row& row : rows) EXPECT_EQ(SiteCode(row.marker), row.want) << row.name;
}

TEST(CountryCodeTest, OnlyThreeCapitalLettersAreACountry) {
  struct Row {
    const char* text;
    bool want;
  };
  // A country needs exactly three characters from A to Z: a lower-case code is refused and not
  // upper-cased, unlike a marker.
  const Row rows[] = {{"CAN", true},   {"XXX", true},  {"can", false}, {"CA", false},
                      {"CANA", false}, {"C4N", false}, {"", false},    {"C N", false}};
  for (const Row& row : rows) EXPECT_EQ(IsCountryCode(row.text), row.want) << row.text;
}

TEST(FileNameTest, MarkerAndCountryInBothNames) {
  struct Row {
    const char* name;
    const char* marker;
    const char* country;
    const char* want_short;
    const char* want_long;
  };
  const Row rows[] = {
      {"defaults", "XXXX", "XXX", "xxxx090a.05o", "XXXX00XXX_R_20050900000_15M_05S_GO.rnx"},
      {"upper-case marker lower-cased in the short name", "ALGO", "CAN", "algo090a.05o",
       "ALGO00CAN_R_20050900000_15M_05S_GO.rnx"},
      {"short marker padded", "ab", "DEU", "ab00090a.05o",
       "AB0000DEU_R_20050900000_15M_05S_GO.rnx"},
      {"odd marker", "J-07 pillar", "FRA", "j07p090a.05o",
       "J07P00FRA_R_20050900000_15M_05S_GO.rnx"},
      {"lower-case country is unknown", "ALGO", "can", "algo090a.05o",
       "ALGO00XXX_R_20050900000_15M_05S_GO.rnx"},
      {"two-letter country is unknown", "ALGO", "CA", "algo090a.05o",
       "ALGO00XXX_R_20050900000_15M_05S_GO.rnx"},
  };
  for (const Row& row : rows) {
    for (const RinexVersion version : {RinexVersion::k210, RinexVersion::k304}) {
      // The span is 4 min 55 s plus one interval of 5 s, 300 s in all, so the long name says 15M
      // and the short one takes the letter a for hour 0. 31 March is day 31 + 28 + 31 = 90.
      FileNaming naming = Naming(version, At(2005, 3, 31), At(2005, 3, 31, 0, 4, 55.0));
      naming.marker = row.marker;
      // A country that IsCountryCode refuses turns into XXX in the long name; the short name has
      // no place for a country and stays the same.
      naming.country = row.country;
      EXPECT_EQ(RinexFileName(naming),
                version == RinexVersion::k210 ? row.want_short : row.want_long)
          << row.name;
    }
  }
}

TEST(FileNameTest, DayOfYearOfTheFirstEpochAcrossYearEndsAndLeapYears) {
  struct Row {
    const char* name;
    CivilTime first;
    const char* want_short;
    const char* want_long;
  };
  // Day numbers turn on the leap year rule: 1 March is 31 + 29 + 1 = 61 in 2000 but 31 + 28 + 1 =
  // 60 in 2100, a century not divisible by 400. The hour letter counts from a for 0, so 22 gives
  // w. The long name keeps hour and minute and cuts the seconds, 23:59:59 becoming 2359. In the
  // short name 2000 and 2100 share the year 00.
  const Row rows[] = {
      {"1 January", At(2021, 1, 1, 0, 0), "xxxx001a.21o", "XXXX00XXX_R_20210010000_15M_05S_GO.rnx"},
      {"31 December of a leap year", At(2020, 12, 31, 22, 10), "xxxx366w.20o",
       "XXXX00XXX_R_20203662210_15M_05S_GO.rnx"},
      {"31 December of a common year", At(2021, 12, 31, 9, 45), "xxxx365j.21o",
       "XXXX00XXX_R_20213650945_15M_05S_GO.rnx"},
      {"29 February 2000", At(2000, 2, 29, 1, 1), "xxxx060b.00o",
       "XXXX00XXX_R_20000600101_15M_05S_GO.rnx"},
      {"1 March 2000", At(2000, 3, 1), "xxxx061a.00o", "XXXX00XXX_R_20000610000_15M_05S_GO.rnx"},
      {"1 March 2100, a common century", At(2100, 3, 1), "xxxx060a.00o",
       "XXXX00XXX_R_21000600000_15M_05S_GO.rnx"},
      {"1980, first year of GPS", At(1980, 1, 6, 23, 59, 59.0), "xxxx006x.80o",
       "XXXX00XXX_R_19800062359_15M_05S_GO.rnx"},
      {"2079, last two-digit year", At(2079, 12, 31, 12, 0), "xxxx365m.79o",
       "XXXX00XXX_R_20793651200_15M_05S_GO.rnx"},
  };
  for (const Row& row : rows) {
    // One epoch only: the file spans one interval.
    EXPECT_EQ(RinexFileName(Naming(RinexVersion::k210, row.first, row.first)), row.want_short)
        << row.name;
    EXPECT_EQ(RinexFileName(Naming(RinexVersion::k304, row.first, row.first)), row.want_long)
        << row.name;
  }
}

TEST(FileNameTest, FileOverAYearEndIsNamedByItsFirstEpoch) {
  const CivilTime first = At(2020, 12, 31, 23, 30);
  const CivilTime last = At(2021, 1, 1, 0, 29, 55.0);
  // From 23:30:00 to 00:29:55 plus 5 s is exactly 3600 s, so a file over midnight still gets the
  // hour letter x and the period 01H.
  EXPECT_EQ(RinexFileName(Naming(RinexVersion::k210, first, last)), "xxxx366x.20o");
  EXPECT_EQ(RinexFileName(Naming(RinexVersion::k304, first, last)),
            "XXXX00XXX_R_20203662330_01H_05S_GO.rnx");
}

TEST(FileSpanTest, RunsFromTheFirstEpochToOneIntervalAfterTheLast) {
  struct Row {
    const char* name;
    CivilTime first, last;
    std::int32_t interval;
    double want;
  };
  // The last epoch is taken to last one interval, so an hour at 5 s ends at 59:55 and still spans
  // 3600 s. The interval is first held to the range 1 to 604800: 0 counts as 1 and 700000 as a
  // week.
  const Row rows[] = {
      {"one epoch", At(2005, 3, 31, 10), At(2005, 3, 31, 10), 30, 30.0},
      {"an hour at 5 s", At(2005, 3, 31), At(2005, 3, 31, 0, 59, 55.0), 5, 3600.0},
      {"over midnight", At(2005, 3, 31, 23, 59, 59.0), At(2005, 4, 1, 0, 0, 1.0), 1, 3.0},
      {"over a leap day", At(2004, 2, 28), At(2004, 3, 1), 1, 2 * 86400.0 + 1.0},
      {"over a year end", At(2020, 12, 31), At(2021, 1, 1), 1, 86401.0},
      {"an interval out of range is held to 1 s", At(2005, 3, 31), At(2005, 3, 31), 0, 1.0},
      {"and to a week", At(2005, 3, 31), At(2005, 3, 31), 700000, 604800.0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FileSpan(row.first, row.last, row.interval), row.want) << row.name;
  }
}

// A file named by its span claims no more than it holds: a day only for a
// file within one day, else the hours or days it runs over.
TEST(PeriodCodeTest, SpansRoundUpToQuarterHourHourDayOrWhatTheyCover) {
  // Up to 900 s gives 15M and up to 3600 s gives 01H, even over midnight. Beyond that a file
  // within one calendar day is 01D, while one that crosses midnight counts hours rounded up to
  // 24H, then days to 99D, and past that 00U. So 20:00 to 04:00 plus 30 s is 28830 s, over eight
  // hours, and gives 09H; a day from noon is 24H and not 01D.
  const SpanRow rows[] = {
      {"a single epoch", At(2012, 6, 8, 10), At(2012, 6, 8, 10), 30, "15M"},
      {"a 15-minute file", At(2012, 6, 8, 10), At(2012, 6, 8, 10, 14, 55.0), 5, "15M"},
      {"just over 15 minutes", At(2012, 6, 8, 10), At(2012, 6, 8, 10, 15, 0.0), 5, "01H"},
      {"an hour", At(2012, 6, 8, 10), At(2012, 6, 8, 10, 59, 59.0), 1, "01H"},
      {"just over an hour", At(2012, 6, 8, 10), At(2012, 6, 8, 11), 1, "01D"},
      {"two hours", At(2012, 6, 8, 10), At(2012, 6, 8, 11, 59, 30.0), 30, "01D"},
      {"a day", At(2012, 6, 8), At(2012, 6, 8, 23, 59, 55.0), 5, "01D"},
      {"an hour over midnight", At(2012, 6, 8, 23, 30), At(2012, 6, 9, 0, 29, 30.0), 30, "01H"},
      {"eight hours over midnight", At(2012, 6, 8, 20), At(2012, 6, 9, 3, 59, 30.0), 30, "08H"},
      {"just over eight hours", At(2012, 6, 8, 20), At(2012, 6, 9, 4), 30, "09H"},
      {"a day starting at noon", At(2012, 6, 8, 12), At(2012, 6, 9, 11, 59, 30.0), 30, "24H"},
      {"a day and one interval", At(2012, 6, 8), At(2012, 6, 9), 5, "02D"},
      {"four days", At(2005, 3, 27), At(2005, 3, 30, 23, 59, 59.0), 1, "04D"},
      {"three weeks over a month end", At(2012, 6, 20), At(2012, 7, 10, 23, 59, 55.0), 5, "21D"},
      {"99 days", At(2012, 1, 1), At(2012, 4, 8, 23, 59, 59.0), 1, "99D"},
      {"99 days and one interval", At(2012, 1, 1), At(2012, 4, 9), 1, "00U"},
  };
  for (const SpanRow& row : rows) {
    FileNaming naming = Naming(RinexVersion::k304, row.first, row.last, row.interval);
    const std::string name = RinexFileName(naming);
    ASSERT_EQ(name.size(), 38u) << row.name << ": " << name;
    // Nine characters of site, then _R_, 11 of start time and an underscore put the period code at
    // offset 24. The length is asserted first, because substr throws for an offset past the end.
    EXPECT_EQ(name.substr(24, 3), row.want) << row.name << ": " << name;
  }
}

TEST(PeriodCodeTest, NotANumberIsUnspecified) {
  for (const bool within_one_day : {false, true}) {
    // A NaN compares false with any limit, so a chain of comparisons could end in a real period by
    // default, and converting it to an integer is undefined in C++. The code 00U is demanded
    // whatever the flag says.
    EXPECT_EQ(PeriodCode(std::numeric_limits<double>::quiet_NaN(), within_one_day), "00U");
  }
}

// The short name's session: the hour for an hour or less, all of a day for
// a file within it, the day's first file for one that runs on past it.
TEST(FileNameTest, ShortSessionSaysWhatTheFileHolds) {
  // Past an hour, session 0 stands for a file that stays in its day and 1 for one that runs past
  // it: 20:00 to 03:59:30 spans eight hours and gives 0861, while a morning gives 0860.
  const SpanRow rows[] = {
      {"an hour", At(2005, 3, 27, 10), At(2005, 3, 27, 10, 59, 30.0), 30, "xxxx086k.05o"},
      {"a morning", At(2005, 3, 27, 6), At(2005, 3, 27, 11, 59, 30.0), 30, "xxxx0860.05o"},
      {"a day", At(2005, 3, 27), At(2005, 3, 27, 23, 59, 30.0), 30, "xxxx0860.05o"},
      {"eight hours over midnight", At(2005, 3, 27, 20), At(2005, 3, 28, 3, 59, 30.0), 30,
       "xxxx0861.05o"},
      {"four days", At(2005, 3, 27), At(2005, 3, 30, 23, 59, 30.0), 30, "xxxx0861.05o"},
  };
  for (const SpanRow& row : rows) {
    EXPECT_EQ(RinexFileName(Naming(RinexVersion::k210, row.first, row.last, row.interval)),
              row.want)
        << row.name;
  }
}

// Files of a --split run are named by their period, whatever they hold.
TEST(FileNameTest, FilesOfAPeriodAreNamedByIt) {
  // With a period set, the actual span no longer matters: a day begun at 06:10 is still 01D,
  // though the long name keeps the true start 0610. In the short name a day gives 0, a period of
  // whole hours below that gives the letter of the starting hour, and one that isn't whole hours
  // adds two digits for the minute, as in a30 or x45.
  const struct {
    const char* name;
    std::int32_t period;
    CivilTime first, last;
    const char* want_short;
    const char* want_long;
  } rows[] = {
      {"a day", 86400, At(2005, 3, 27), At(2005, 3, 27, 23, 59, 30.0), "algo0860.05o",
       "ALGO00CAN_R_20050860000_01D_30S_GO.rnx"},
      {"a day begun late", 86400, At(2005, 3, 27, 6, 10), At(2005, 3, 27, 23, 59, 30.0),
       "algo0860.05o", "ALGO00CAN_R_20050860610_01D_30S_GO.rnx"},
      {"an hour", 3600, At(2005, 3, 27, 13), At(2005, 3, 27, 13, 59, 30.0), "algo086n.05o",
       "ALGO00CAN_R_20050861300_01H_30S_GO.rnx"},
      {"six hours", 21600, At(2005, 3, 27, 18), At(2005, 3, 27, 23, 59, 30.0), "algo086s.05o",
       "ALGO00CAN_R_20050861800_06H_30S_GO.rnx"},
      {"a quarter hour", 900, At(2005, 3, 27, 23, 45), At(2005, 3, 27, 23, 59, 30.0),
       "algo086x45.05o", "ALGO00CAN_R_20050862345_15M_30S_GO.rnx"},
      {"half an hour", 1800, At(2005, 3, 27, 0, 30), At(2005, 3, 27, 0, 59, 30.0), "algo086a30.05o",
       "ALGO00CAN_R_20050860030_30M_30S_GO.rnx"},
      // Periods of 90 minutes start at 01:30 and 03:00: the minute keeps
      // the 01:00 and 01:30 files of one day apart.
      {"90 minutes on the hour", 5400, At(2005, 3, 27, 0, 0), At(2005, 3, 27, 1, 29, 30.0),
       "algo086a00.05o", "ALGO00CAN_R_20050860000_90M_30S_GO.rnx"},
      {"90 minutes within an hour", 5400, At(2005, 3, 27, 1, 30), At(2005, 3, 27, 2, 59, 30.0),
       "algo086b30.05o", "ALGO00CAN_R_20050860130_90M_30S_GO.rnx"},
  };
  for (const auto& row : rows) {
    for (const RinexVersion version : {RinexVersion::k210, RinexVersion::k304}) {
      FileNaming naming = Naming(version, row.first, row.last, 30);
      naming.marker = "ALGO";
      naming.country = "CAN";
      naming.period = row.period;
      EXPECT_EQ(RinexFileName(naming),
                version == RinexVersion::k210 ? row.want_short : row.want_long)
          << row.name;
    }
  }
}

TEST(FrequencyCodeTest, IntervalInTheLargestUnitHoldingItWhole) {
  struct Row {
    std::int32_t interval;
    const char* want;
  };
  // The interval is first held to 1 to 604800 s. Then the largest of day, hour, minute and second
  // that divides it is used, and a count above 99 gives 00U, since a smaller unit would need still
  // more digits: 6000 s is 100 minutes. 90000 s isn't whole days and becomes 25H, and 90 s isn't
  // whole minutes and stays 90S.
  const Row rows[] = {
      {1, "01S"},      {5, "05S"},     {30, "30S"},    {59, "59S"},      {60, "01M"},
      {90, "90S"},     {99, "99S"},    {100, "00U"},   {120, "02M"},     {150, "00U"},
      {900, "15M"},    {3600, "01H"},  {5400, "90M"},  {5940, "99M"},    {6000, "00U"},
      {7200, "02H"},   {86400, "01D"}, {90000, "25H"}, {356400, "99H"},  {360000, "00U"},
      {604800, "07D"}, {0, "01S"},     {-5, "01S"},    {1000000, "07D"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FrequencyCode(row.interval), row.want) << "interval " << row.interval;
  }
}

TEST(FileNameTest, SessionCharacterIsTheHourForFilesOfAnHourOrLess) {
  // The span counts and not the clock hour: 09:30:00 to 10:29:59 at 1 s is 3600 s and keeps the
  // letter of its starting hour, j. From 09:00:00 to 10:00:00 at 1 s is 3601 s, one too many, and
  // turns to session 0.
  const SpanRow rows[] = {
      {"hour 0", At(2005, 3, 31, 0), At(2005, 3, 31, 0, 30), 30, "xxxx090a.05o"},
      {"hour 1", At(2005, 3, 31, 1, 5), At(2005, 3, 31, 1, 6), 1, "xxxx090b.05o"},
      {"hour 12", At(2005, 3, 31, 12), At(2005, 3, 31, 12, 0, 10.0), 5, "xxxx090m.05o"},
      {"hour 23", At(2005, 3, 31, 23), At(2005, 3, 31, 23, 59, 55.0), 5, "xxxx090x.05o"},
      {"a whole hour from the half hour", At(2005, 3, 31, 9, 30), At(2005, 3, 31, 10, 29, 59.0), 1,
       "xxxx090j.05o"},
      {"an hour and one interval", At(2005, 3, 31, 9), At(2005, 3, 31, 10), 1, "xxxx0900.05o"},
      {"a long file", At(2005, 3, 31, 6), At(2005, 3, 31, 18), 30, "xxxx0900.05o"},
      {"a day", At(2005, 3, 31), At(2005, 3, 31, 23, 59, 30.0), 30, "xxxx0900.05o"},
  };
  for (const SpanRow& row : rows) {
    EXPECT_EQ(RinexFileName(Naming(RinexVersion::k210, row.first, row.last, row.interval)),
              row.want)
        << row.name;
  }
}

// Names as the RINEX 3 format's own examples give them, and the same files
// named for RINEX 2.
TEST(FileNameTest, WholeNamesOfBothVersionsWithAndWithoutGzip) {
  struct Row {
    const char* name;
    RinexVersion version;
    CivilTime first, last;
    std::int32_t interval;
    bool gzip;
    const char* want;
  };
  // 8 June 2012 is day 31 + 29 + 31 + 30 + 31 + 8 = 160, and hour 10 gives the letter k. Gzip adds
  // .gz at the end and changes nothing else in either version.
  const Row rows[] = {
      {"15 minutes at 1 s", RinexVersion::k304, At(2012, 6, 8, 10), At(2012, 6, 8, 10, 14, 59.0), 1,
       false, "ALGO00CAN_R_20121601000_15M_01S_GO.rnx"},
      {"15 minutes at 1 s, gzip", RinexVersion::k304, At(2012, 6, 8, 10),
       At(2012, 6, 8, 10, 14, 59.0), 1, true, "ALGO00CAN_R_20121601000_15M_01S_GO.rnx.gz"},
      {"a day at 30 s, gzip", RinexVersion::k304, At(2012, 6, 8), At(2012, 6, 8, 23, 59, 30.0), 30,
       true, "ALGO00CAN_R_20121600000_01D_30S_GO.rnx.gz"},
      {"short, 15 minutes at 1 s", RinexVersion::k210, At(2012, 6, 8, 10),
       At(2012, 6, 8, 10, 14, 59.0), 1, false, "algo160k.12o"},
      {"short, gzip", RinexVersion::k210, At(2012, 6, 8, 10), At(2012, 6, 8, 10, 14, 59.0), 1, true,
       "algo160k.12o.gz"},
      {"short, a day at 30 s, gzip", RinexVersion::k210, At(2012, 6, 8),
       At(2012, 6, 8, 23, 59, 30.0), 30, true, "algo1600.12o.gz"},
  };
  for (const Row& row : rows) {
    FileNaming naming = Naming(row.version, row.first, row.last, row.interval);
    naming.marker = "ALGO";
    naming.country = "CAN";
    naming.gzip = row.gzip;
    EXPECT_EQ(RinexFileName(naming), row.want) << row.name;
  }
}

TEST(FileNameTest, CompactRinexNamesEndInCrxOrD) {
  const struct {
    RinexVersion version;
    bool gzip;
    const char* want;
  } rows[] = {
      {RinexVersion::k304, false, "ALGO00CAN_R_20121600000_01D_30S_GO.crx"},
      {RinexVersion::k304, true, "ALGO00CAN_R_20121600000_01D_30S_GO.crx.gz"},
      {RinexVersion::k210, false, "algo1600.12d"},
      {RinexVersion::k210, true, "algo1600.12d.gz"},
  };
  for (const auto& row : rows) {
    FileNaming naming = Naming(row.version, At(2012, 6, 8), At(2012, 6, 8, 23, 59, 30.0), 30);
    naming.marker = "ALGO";
    naming.country = "CAN";
    // The compact form changes the end of the name, rnx to crx and the o after the year to d; .gz
    // still goes last.
    naming.compact = true;
    naming.gzip = row.gzip;
    EXPECT_EQ(RinexFileName(naming), row.want);
  }
}

// The dot is part of the ending, so gz alone or .05ogz doesn't count, while .gz with nothing
// before it does. Text after the ending, as in trip.gz.05o, rules it out.
TEST(FileNameTest, AFileNameEndingInGzInAnyCaseAsksForGzip) {
  const struct {
    const char* name;
    bool gzip;
  } rows[] = {
      {"trip.05o.gz", true}, {"trip.gz", true},   {"trip.05o.GZ", true},
      {"trip.Gz", true},     {".gz", true},       {"trip.gz.05o", false},
      {"trip.05ogz", false}, {"trip.05o", false}, {"gz", false},
      {"", false},           {"trip.g", false},
  };
  for (const auto& row : rows) EXPECT_EQ(NamesGzipFile(row.name), row.gzip) << row.name;
}

// A final .gz is set aside first, but .bz2 and .zip are not, so trip.crx.gz counts and
// trip.crx.bz2 doesn't. The d must follow a dot and two digits: .5d, .0xd and .d are refused. Case
// is ignored.
TEST(FileNameTest, AFileNameEndingInCrxOrYydAsksForCompactRinex) {
  const struct {
    const char* name;
    bool compact;
  } rows[] = {
      {"trip.crx", true},      {"trip.crx.gz", true},  {"TRIP.CRX.GZ", true},
      {"algo0900.05d", true},  {"algo0900.05D", true}, {"a.05d.gz", true},
      {".crx", true},          {"trip.05o", false},    {"trip.rnx", false},
      {"trip.5d", false},      {"trip.0xd", false},    {"trip.05d.zip", false},
      {"trip.crx.bz2", false}, {"crx", false},         {"", false},
      {"trip.d", false},
  };
  for (const auto& row : rows) EXPECT_EQ(NamesCompactFile(row.name), row.compact) << row.name;
}

}  // namespace
}  // namespace kelvra
