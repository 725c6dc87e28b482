/*
 * Feeds argument lists to the command-line parser and checks either the options that come out or
 * the exact error text. Most tests are tables: an accepted row pairs arguments with a function
 * that edits default options, and both sides are printed to text and compared, while a rejected
 * row pairs arguments with the whole expected message. The other tests write the defaults out,
 * hold the position check against the F14.4 renderer, and walk the option table to see that its
 * names are unique, parse, and appear in the help text. Each row is parsed afresh, so rows share
 * no state and their order is free.
 */
#include "cli/options.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/append_field.h"
#include "text/fields.h"

namespace kelvra {
namespace {

std::string RinexVersionText(RinexVersion version) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a version is added. Until it gets a case, such a version prints as "unknown", and two
  // different ones would then compare equal in Describe.
  switch (version) {
    case RinexVersion::k210: return "2.10";
    case RinexVersion::k304: return "3.04";
  }
  return "unknown";
}

ParsedOptions Parse(const std::vector<std::string>& args) {
  // The views borrow the characters of args, which stays alive until ParseOptions has returned.
  // Building them here lets the tables hold plain strings, including ones computed at run time
  // such as a 61-character marker.
  const std::vector<std::string_view> views(args.begin(), args.end());
  return ParseOptions(views);
}

std::string Number(double value) {
  // The longest result is 24 characters, as in a minus sign, 17 digits, a point and e-308, so 40
  // bytes leave room for it and the terminating null.
  char text[40];
  // Seventeen significant digits tell any two different doubles apart. The stream's default of six
  // would print 999999999.9999 and 1000000000 alike as 1e+09, and a wrong position could pass.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Every field, one a line, so that a mismatch shows which one differs and
// that an option touched nothing but its own field.
std::string Describe(const Options& options) {
  std::ostringstream out;
  // An absent optional prints as "none", so a week that was never set differs from every number.
  // Flags print as 0 or 1.
  out << "week=" << (options.run.week ? std::to_string(*options.run.week) : "none")
      << "\ninput=" << options.run.capture_name << "\noutput=" << options.run.output_name
      << "\nrinex_version=" << RinexVersionText(options.run.rinex_version)
      << "\nlong_name=" << options.long_name << "\ncountry=" << options.run.country
      << "\nstart=" << (options.run.start ? std::to_string(*options.run.start) : "none")
      << "\nend=" << (options.run.end ? std::to_string(*options.run.end) : "none")
      << "\ngzip=" << options.run.gzip << "\ncrx=" << options.run.crx
      << "\ninterval=" << options.run.header.interval << "\njobs=" << options.run.jobs
      << "\nmarker_type=" << options.run.header.station.marker_type;
  const Station& s = options.run.header.station;
  // The quotes keep an empty marker number apart from an absent one: --marker-number= gives ''
  // while leaving the option out gives none. The bars between the receiver and antenna parts show
  // where the text was split, so 1/TYPE/WITH/SLASH/2 must come out as 1|TYPE/WITH/SLASH|2.
  out << "\nmarker_name=" << s.marker_name
      << "\nmarker_number=" << (s.marker_number ? "'" + *s.marker_number + "'" : "none")
      << "\nrun_by=" << s.run_by << "\nobserver=" << s.observer << "\nagency=" << s.agency
      << "\nreceiver=" << s.receiver_number << "|" << s.receiver_type << "|" << s.receiver_version
      << "\nantenna=" << s.antenna_number << "|" << s.antenna_type;
  out << "\nposition=";
  for (double v : s.position) out << Number(v) << " ";
  out << "\nantenna_delta=";
  for (double v : s.antenna_delta) out << Number(v) << " ";
  out << "\nposition_given=" << options.run.position_given << "\nnav=";
  // A bar follows each name, so two files a.n and b.rnx.gz print as a.n|b.rnx.gz| and cannot be
  // mistaken for one file with a longer name. No files print as nothing.
  for (const std::string& name : options.run.nav_names) out << name << "|";
  out << "\nelevation_mask=" << Number(options.run.elevation_mask)
      << "\nepochs_json=" << options.run.epochs_json_name;
  out << "\nverbose=" << options.run.verbose << "\nreport=" << options.run.report_name
      << "\nhelp=" << options.help << "\nversion=" << options.version;
  return out.str();
}

// A command line that must parse. The function is a plain pointer, so a row's lambda cannot
// capture anything; a value it needs, such as a string of 60 letters, has to be built again inside
// it.
struct AcceptedRow {
  std::vector<std::string> args;
  void (*expect)(Options&);  // turns the defaults into the expected options
};

void CheckAccepted(const std::vector<AcceptedRow>& rows) {
  for (const AcceptedRow& row : rows) {
    std::string name;
    // Each argument gets its own brackets, so the trace tells [--week][1316] from [--week=1316]
    // and shows an empty argument as [].
    for (const std::string& arg : row.args) name += "[" + arg + "]";
    SCOPED_TRACE(name);
    const ParsedOptions parsed = Parse(row.args);
    // The EXPECT forms do not stop the loop, so one failing row still lets the following rows run,
    // and a row that fails to parse also shows how its options differ.
    EXPECT_EQ(parsed.error, "");
    // Starting from defaults means a row states just what its arguments change. It also means that
    // a default edited in Options moves both sides together and goes unnoticed here, which is why
    // NoArgumentsKeepTheBuiltInRun spells values out.
    Options expected;
    row.expect(expected);
    EXPECT_EQ(Describe(parsed.options), Describe(expected));
  }
}

// A command line that must fail, with the complete message and not a part of it. Rewording a
// message in the parser therefore means changing the rows that expect it.
struct RejectedRow {
  std::vector<std::string> args;
  std::string error;
};

void CheckRejected(const std::vector<RejectedRow>& rows) {
  for (const RejectedRow& row : rows) {
    std::string name;
    for (const std::string& arg : row.args) name += "[" + arg + "]";
    SCOPED_TRACE(name);
    // Only the message is compared. What the options hold after a failed parse is left open, so
    // callers should not read a promise about them into these tests.
    EXPECT_EQ(Parse(row.args).error, row.error);
  }
}

// Writes the defaults down as literals, since the tables take theirs from Options itself. An
// absent week and 0 jobs mean that nothing was chosen on the command line; for jobs, the parser's
// own message says that 0 lets the program choose.
TEST(OptionsTest, NoArgumentsKeepTheBuiltInRun) {
  const ParsedOptions parsed = Parse({});
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.options.run.week.has_value());
  EXPECT_EQ(parsed.options.run.capture_name, "garbin.bin");
  EXPECT_EQ(parsed.options.run.output_name, "g12xl.rnx");
  EXPECT_EQ(parsed.options.run.header.interval, 5);
  EXPECT_EQ(parsed.options.run.header.station.marker_name, "XXXX");
  EXPECT_FALSE(parsed.options.run.header.station.marker_number.has_value());
  EXPECT_EQ(parsed.options.run.rinex_version, RinexVersion::k210);
  EXPECT_FALSE(parsed.options.long_name);
  EXPECT_EQ(parsed.options.run.country, "XXX");
  EXPECT_FALSE(parsed.options.run.gzip);
  EXPECT_EQ(parsed.options.run.jobs, 0);
  EXPECT_EQ(parsed.options.run.header.station.marker_type, "NON_GEODETIC");
}

// A value may follow as the next argument, after an equals sign, or directly behind the short
// letter. A plus sign and leading zeros are allowed, the ends 1 and 5216 are both included, and of
// two weeks the later wins. A closing "--" with nothing behind it is harmless.
TEST(OptionsTest, WeekIsTakenInEveryGnuForm) {
  CheckAccepted({
      {{"--week", "1316"}, [](Options& o) { o.run.week = 1316; }},
      {{"--week=1316"}, [](Options& o) { o.run.week = 1316; }},
      {{"-w", "1316"}, [](Options& o) { o.run.week = 1316; }},
      {{"-w1316"}, [](Options& o) { o.run.week = 1316; }},
      {{"--week=+1316"}, [](Options& o) { o.run.week = 1316; }},
      {{"--week=0001316"}, [](Options& o) { o.run.week = 1316; }},
      {{"--week=1"}, [](Options& o) { o.run.week = 1; }},
      {{"--week=5216"}, [](Options& o) { o.run.week = 5216; }},
      {{"--week=1", "-w", "2"}, [](Options& o) { o.run.week = 2; }},
      {{"--week=1316", "--"}, [](Options& o) { o.run.week = 1316; }},
  });
}

TEST(OptionsTest, MalformedWeekIsRejected) {
  // The text starts with the quote that closes the option name, so each row can put its own
  // spelling in front: "for '--week" or "for '-w" plus this gives the full message. The other
  // tables split their messages the same way.
  const std::string why =
      "': expected a whole number from 1 to 5216, the last GPS week before 2080";
  // The number must fill the whole value: a leading space, a trailing letter or a second sign
  // spoils it. In "-w", "-3" the second argument is taken as the value although it starts with a
  // dash, and fails on range. The values with ten and more digits lie at or beyond the limits of a
  // 32-bit int and must be refused, not wrapped into the range.
  CheckRejected({
      {{"--week=abc"}, "invalid value 'abc' for '--week" + why},
      {{"--week=11.5"}, "invalid value '11.5' for '--week" + why},
      {{"--week=1150x"}, "invalid value '1150x' for '--week" + why},
      {{"--week= 1150"}, "invalid value ' 1150' for '--week" + why},
      {{"--week=1150,7"}, "invalid value '1150,7' for '--week" + why},
      {{"--week=2*1150"}, "invalid value '2*1150' for '--week" + why},
      {{"--week="}, "invalid value '' for '--week" + why},
      {{"--week=+"}, "invalid value '+' for '--week" + why},
      {{"--week=+-5"}, "invalid value '+-5' for '--week" + why},
      {{"--week=0"}, "invalid value '0' for '--week" + why},
      {{"-w", "-3"}, "invalid value '-3' for '-w" + why},
      {{"-w-2147483648"}, "invalid value '-2147483648' for '-w" + why},
      {{"--week=5217"}, "invalid value '5217' for '--week" + why},
      {{"--week=13160"}, "invalid value '13160' for '--week" + why},
      {{"-w2147483648"}, "invalid value '2147483648' for '-w" + why},
      {{"-w99999999999999999999"}, "invalid value '99999999999999999999' for '-w" + why},
  });
}

// GPS weeks run from Sunday to Saturday, counted from 1980-01-06. Week 1316 begins 1316 * 7 = 9212
// days later, on 2005-03-27, so Saturday 2005-04-02 is its last day and 2005-04-03 opens week
// 1317. In the same way 2079-12-30 is the last day of week 5216. The option stores the week alone;
// the day within it is not kept.
TEST(OptionsTest, DateGivesTheGpsWeekOfThatDay) {
  CheckAccepted({
      {{"--date", "2005-04-02"}, [](Options& o) { o.run.week = 1316; }},
      {{"--date=2005-04-03"}, [](Options& o) { o.run.week = 1317; }},
      {{"-d1980-01-13"}, [](Options& o) { o.run.week = 1; }},
      {{"--date=2079-12-30"}, [](Options& o) { o.run.week = 5216; }},
      {{"-d", "2005-04-02", "--date", "2005-04-03"}, [](Options& o) { o.run.week = 1317; }},
  });
}

TEST(OptionsTest, BadOrEarlyDateIsRejected) {
  const std::string why = "': expected a date YYYY-MM-DD";
  // A date goes through two checks with different messages. One that is not a real calendar day in
  // the form YYYY-MM-DD, such as 2005-02-29 or 2005-4-2, gets the format message. A real day
  // outside weeks 1 to 5216 is told why: 1980-01-12 is the last day of week 0, and 2079-12-31 is
  // day 5217 * 7 = 36519, the first of week 5217.
  CheckRejected({
      {{"--date=1980-01-12"},
       "invalid value '1980-01-12' for '--date': before GPS week 1, which "
       "began 1980-01-13"},
      {{"-d", "1970-01-01"},
       "invalid value '1970-01-01' for '-d': before GPS week 1, which began "
       "1980-01-13"},
      {{"--date=2079-12-31"},
       "invalid value '2079-12-31' for '--date': in GPS week 5217, after week "
       "5216, the last before 2080"},
      {{"--date=9999-12-31"},
       "invalid value '9999-12-31' for '--date': in GPS week 418462, after week "
       "5216, the last before 2080"},
      {{"--date=2005-02-29"}, "invalid value '2005-02-29' for '--date" + why},
      {{"--date=2005-13-01"}, "invalid value '2005-13-01' for '--date" + why},
      {{"--date=2005-4-2"}, "invalid value '2005-4-2' for '--date" + why},
      {{"--date="}, "invalid value '' for '--date" + why},
  });
}

// Both options set the same week, so giving both is an error even when they agree, as 1316 and
// 2005-04-02 do. The message names them in the order they were given and in the spelling used, and
// a repeated --date after the clash does not change it.
TEST(OptionsTest, WeekAndDateConflictInEitherOrder) {
  CheckRejected({
      {{"--week", "1316", "--date", "2005-04-02"},
       "options '--week' and '--date' cannot be used together"},
      {{"-d2005-04-02", "-w1316"}, "options '-d' and '-w' cannot be used together"},
      {{"--date=2005-04-02", "--week=1", "--date=2005-04-02"},
       "options '--date' and '--week' cannot be used together"},
  });
}

TEST(OptionsTest, TimeWindowIsTwoGpsTimesInOrder) {
  // GPS week 1 begins at second 604800, 1980-01-13 00:00; 2080-01-01 is
  // day 36520 of GPS time, second 3155328000.
  CheckAccepted({
      {{"--start=1980-01-13T00:00:01"}, [](Options& o) { o.run.start = 604801; }},
      {{"--end", "1980-01-14"}, [](Options& o) { o.run.end = 604800 + 86400; }},
      {{"--start=1980-01-13", "--end=1980-01-13T00:00:01"},
       [](Options& o) { o.run.start = 604800, o.run.end = 604801; }},
      // The last second that two-digit years date.
      {{"--end=2079-12-31T23:59:59"}, [](Options& o) { o.run.end = 3155327999; }},
      {{"--start=2079-12-31 23:59:59"}, [](Options& o) { o.run.start = 3155327999; }},
  });
  const std::string expected = "': expected YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS";
  const std::string early = "': before GPS week 1, which began 1980-01-13";
  const std::string late = ", after 2079-12-31, the last day before 2080";
  // Text that is not a time gets the format message, while a readable time outside the range is
  // told which end it passed. Even 1980-01-06, where GPS time starts, is too early because it lies
  // in week 0. A window needs start strictly before end, so equal times count as empty. That check
  // works with the options in either order and quotes both texts as they were typed.
  CheckRejected({
      {{"--start=yesterday"}, "invalid value 'yesterday' for '--start" + expected},
      {{"--end=2005-03-28T25:00"}, "invalid value '2005-03-28T25:00' for '--end" + expected},
      // Times no epoch can have, as --date refuses the weeks of their days.
      {{"--end=0000-01-01"}, "invalid value '0000-01-01' for '--end" + early},
      {{"--start=1980-01-06"}, "invalid value '1980-01-06' for '--start" + early},
      {{"--end=1980-01-12T23:59:59"}, "invalid value '1980-01-12T23:59:59' for '--end" + early},
      {{"--start=2080-01-01"}, "invalid value '2080-01-01' for '--start': in 2080" + late},
      {{"--end=2080-01-01T00:00"}, "invalid value '2080-01-01T00:00' for '--end': in 2080" + late},
      {{"--start=9999-12-31T23:59:59"},
       "invalid value '9999-12-31T23:59:59' for '--start': in 9999" + late},
      {{"--start=2005-03-28", "--end=2005-03-28"},
       "the time window is empty: --start '2005-03-28' is not before --end '2005-03-28'"},
      {{"--end=2005-03-28T06:00", "--start=2005-03-28 06:00:01"},
       "the time window is empty: --start '2005-03-28 06:00:01' is not before --end "
       "'2005-03-28T06:00'"},
  });
}

TEST(OptionsTest, FilesAndIntervalAreSet) {
  // File names are kept as given, spaces included, and "-" is accepted as a value even though it
  // is refused as an argument of its own. The upper interval limit of 604800 seconds is one week.
  CheckAccepted({
      {{"-i", "cap.bin", "-o", "out.rnx"},
       [](Options& o) { o.run.capture_name = "cap.bin", o.run.output_name = "out.rnx"; }},
      {{"--input=a b", "--output", "-"},
       [](Options& o) { o.run.capture_name = "a b", o.run.output_name = "-"; }},
      {{"-icap.bin"}, [](Options& o) { o.run.capture_name = "cap.bin"; }},
      {{"--interval", "30"}, [](Options& o) { o.run.header.interval = 30; }},
      {{"--interval=1"}, [](Options& o) { o.run.header.interval = 1; }},
      {{"--interval=+604800"}, [](Options& o) { o.run.header.interval = 604800; }},
  });
}

TEST(OptionsTest, BadFileNameOrIntervalIsRejected) {
  const std::string why = "': expected whole seconds from 1 to 604800";
  // An empty value is caught whether it comes after an equals sign or as an empty argument of its
  // own. The interval follows the rules of the week number, so 5.0 is refused although it is a
  // whole amount, and 2147483648, one more than a 32-bit int holds, must not wrap.
  CheckRejected({
      {{"--input="}, "invalid value '' for '--input': empty file name"},
      {{"-o", ""}, "invalid value '' for '-o': empty file name"},
      {{"--interval=0"}, "invalid value '0' for '--interval" + why},
      {{"--interval=-5"}, "invalid value '-5' for '--interval" + why},
      {{"--interval=604801"}, "invalid value '604801' for '--interval" + why},
      {{"--interval=5.0"}, "invalid value '5.0' for '--interval" + why},
      {{"--interval=2147483648"}, "invalid value '2147483648' for '--interval" + why},
  });
}

TEST(OptionsTest, HeaderTextsFillTheirStationFields) {
  // Header texts may be empty and may hold spaces and punctuation, and the rows with repeated
  // letters sit exactly on each length limit. A required value is taken whatever it looks like, so
  // "--marker", "--observer" names the marker and does not start a second option.
  CheckAccepted({
      {{"--marker", "ZIMM"}, [](Options& o) { o.run.header.station.marker_name = "ZIMM"; }},
      {{"--marker=" + std::string(60, 'M')},
       [](Options& o) { o.run.header.station.marker_name = std::string(60, 'M'); }},
      {{"--marker="}, [](Options& o) { o.run.header.station.marker_name = ""; }},
      {{"--marker", "--observer"},
       [](Options& o) { o.run.header.station.marker_name = "--observer"; }},
      {{"--marker-number=" + std::string(20, '9')},
       [](Options& o) { o.run.header.station.marker_number = std::string(20, '9'); }},
      {{"--marker-number="}, [](Options& o) { o.run.header.station.marker_number = ""; }},
      {{"--run-by", "Kelvra Survey Office"},
       [](Options& o) { o.run.header.station.run_by = "Kelvra Survey Office"; }},
      {{"--run-by=" + std::string(20, 'r')},
       [](Options& o) { o.run.header.station.run_by = std::string(20, 'r'); }},
      {{"--run-by="}, [](Options& o) { o.run.header.station.run_by = ""; }},
      {{"--observer", "A. Surveyor ~{}"},
       [](Options& o) { o.run.header.station.observer = "A. Surveyor ~{}"; }},
      {{"--observer=" + std::string(20, 'o')},
       [](Options& o) { o.run.header.station.observer = std::string(20, 'o'); }},
      {{"--agency=" + std::string(40, 'a')},
       [](Options& o) { o.run.header.station.agency = std::string(40, 'a'); }},
      {{"--receiver=81234567/GARMIN 12XL/4.60"},
       [](Options& o) {
         o.run.header.station.receiver_number = "81234567";
         o.run.header.station.receiver_type = "GARMIN 12XL";
         o.run.header.station.receiver_version = "4.60";
       }},
      {{"--receiver=1/TYPE/WITH/SLASH/2"},
       [](Options& o) {
         // The first slash ends the number and the last one begins the version, so slashes between
         // them stay in the type. Two slashes are therefore the minimum, and "//" gives three
         // empty parts.
         o.run.header.station.receiver_number = "1";
         o.run.header.station.receiver_type = "TYPE/WITH/SLASH";
         o.run.header.station.receiver_version = "2";
       }},
      {{"--receiver=//"},
       [](Options& o) {
         o.run.header.station.receiver_number = "";
         o.run.header.station.receiver_type = "";
         o.run.header.station.receiver_version = "";
       }},
      {{"--antenna", "123/AOAD/M_T"},
       [](Options& o) {
         // Only the first slash splits an antenna, because there is no third part: 123/AOAD/M_T
         // has the number 123 and the type AOAD/M_T.
         o.run.header.station.antenna_number = "123";
         o.run.header.station.antenna_type = "AOAD/M_T";
       }},
      {{"--antenna=" + std::string(20, 'n') + "/" + std::string(20, 't')},
       [](Options& o) {
         o.run.header.station.antenna_number = std::string(20, 'n');
         o.run.header.station.antenna_type = std::string(20, 't');
       }},
  });
}

TEST(OptionsTest, HeaderTextThatDoesNotFitIsRejectedNotCut) {
  // Messages about header text leave out the value and name the field instead, unlike the "invalid
  // value 'N/T'" form, which is used when the slashes are missing. The limits are 60 characters
  // for the marker name, 40 for the agency and 20 for the other fields tested here.
  const std::string m = "invalid value for '--marker': ";
  const std::string r = "invalid value for '--receiver': ";
  const std::string a = "invalid value for '--antenna': ";
  // A value that is too long is refused, so nobody finds a shortened name in the header
  // afterwards. Unprintable bytes are looked for before the length is judged: 61 letters followed
  // by 0x7F report the byte and not the 62 characters. Only the first bad byte is named, so the
  // two-byte é of UTF-8 is reported as \xC3 alone. For receivers and antennas each part has its
  // own limit.
  CheckRejected({
      {{"--marker=" + std::string(61, 'M')},
       m + "the marker name has 61 characters, at most 60 fit"},
      {{"--marker-number=" + std::string(21, '9')},
       "invalid value for '--marker-number': the marker number has 21 "
       "characters, at most 20 fit"},
      {{"--observer=" + std::string(21, 'o')},
       "invalid value for '--observer': the observer has 21 characters, at "
       "most 20 fit"},
      {{"--run-by=" + std::string(21, 'r')},
       "invalid value for '--run-by': the run-by name has 21 characters, at "
       "most 20 fit"},
      {{"--run-by=caf\xC3\xA9"},
       "invalid value for '--run-by': the run-by name holds '\\xC3', not "
       "printable ASCII"},
      {{"--agency=" + std::string(41, 'a')},
       "invalid value for '--agency': the agency has 41 characters, at most "
       "40 fit"},
      {{"--marker=BELL\a"}, m + "the marker name holds '\\x07', not printable ASCII"},
      {{"--observer=a\tb"},
       "invalid value for '--observer': the observer holds '\\x09', not "
       "printable ASCII"},
      {{"--agency=Z\xC3\xBCrich"},
       "invalid value for '--agency': the agency holds '\\xC3', not "
       "printable ASCII"},
      {{"--marker=" + std::string(61, 'M') + "\x7F"},
       m + "the marker name holds '\\x7F', not printable ASCII"},
      {{"--receiver=" + std::string(21, 'n') + "/T/V"},
       r + "the receiver number has 21 characters, at most 20 fit"},
      {{"--receiver=N/" + std::string(21, 't') + "/V"},
       r + "the receiver type has 21 characters, at most 20 fit"},
      {{"--receiver=N/T/" + std::string(21, 'v')},
       r + "the receiver version has 21 characters, at most 20 fit"},
      {{"--receiver=N/T\n/V"}, r + "the receiver type holds '\\x0A', not printable ASCII"},
      {{"--receiver=N/T"}, "invalid value 'N/T' for '--receiver': expected NUMBER/TYPE/VERSION"},
      {{"--receiver=NTV"}, "invalid value 'NTV' for '--receiver': expected NUMBER/TYPE/VERSION"},
      {{"--antenna=" + std::string(21, 'n') + "/T"},
       a + "the antenna number has 21 characters, at most 20 fit"},
      {{"--antenna=N/" + std::string(21, 't')},
       a + "the antenna type has 21 characters, at most 20 fit"},
      {{"--antenna=NT"}, "invalid value 'NT' for '--antenna': expected NUMBER/TYPE"},
  });
}

TEST(OptionsTest, PositionsTakeThreeMetreValues) {
  // Values may have a plus sign, an exponent or no digit before the point. A list that begins with
  // a minus sign still works as a separate argument, since --position takes whatever comes next.
  // Giving a position also sets position_given, which an antenna delta leaves alone.
  CheckAccepted({
      {{"--position", "-2694892.46,-4297418.2,3854579.48"},
       [](Options& o) {
         o.run.header.station.position = {-2694892.46, -4297418.2, 3854579.48};
         o.run.position_given = true;
       }},
      {{"--position=+1e3,0.5,-.25"},
       [](Options& o) {
         o.run.header.station.position = {1000.0, 0.5, -0.25};
         o.run.position_given = true;
       }},
      // The widest values F14.4 still shows.
      {{"--position=999999999.9999,-99999999.9999,-0.00004"},
       [](Options& o) {
         o.run.header.station.position = {999999999.9999, -99999999.9999, -0.00004};
         o.run.position_given = true;
       }},
      {{"--antenna-delta=1.5,0,-0.02"},
       [](Options& o) {
         o.run.header.station.antenna_delta = {1.5, 0.0, -0.02};
       }},
  });
}

TEST(OptionsTest, PositionThatIsMalformedOrTooWideIsRejected) {
  const std::string xyz = "': expected X,Y,Z in metres";
  // Exactly three numbers with no spaces are needed, in decimal notation. 1e400 is too large for a
  // double and counts as malformed, while inf and nan are read as numbers and then refused as not
  // finite. The width check looks at the rounded value: 999999999.99996 becomes 1000000000.0000
  // with four decimals, which needs 15 columns. The message names the axis, X, Y, Z or H, E, N.
  CheckRejected({
      {{"--position=1,2"}, "invalid value '1,2' for '--position" + xyz},
      {{"--position=1,2,3,4"}, "invalid value '1,2,3,4' for '--position" + xyz},
      {{"--position=1,,3"}, "invalid value '1,,3' for '--position" + xyz},
      {{"--position="}, "invalid value '' for '--position" + xyz},
      {{"--position=1 ,2,3"}, "invalid value '1 ,2,3' for '--position" + xyz},
      {{"--position=a,b,c"}, "invalid value 'a,b,c' for '--position" + xyz},
      {{"--position=0x10,0,0"}, "invalid value '0x10,0,0' for '--position" + xyz},
      {{"--position=+-1,0,0"}, "invalid value '+-1,0,0' for '--position" + xyz},
      {{"--position=1e400,0,0"}, "invalid value '1e400,0,0' for '--position" + xyz},
      {{"--position=inf,0,0"},
       "invalid value 'inf,0,0' for '--position': X is not a finite number"},
      {{"--position=0,nan,0"},
       "invalid value '0,nan,0' for '--position': Y is not a finite number"},
      {{"--position=1e10,0,0"},
       "invalid value '1e10,0,0' for '--position': X does not fit 14 columns "
       "with 4 decimals"},
      {{"--position=999999999.99996,0,0"},
       "invalid value '999999999.99996,0,0' for '--position': X does not fit "
       "14 columns with 4 decimals"},
      {{"--position=0,-99999999.99996,0"},
       "invalid value '0,-99999999.99996,0' for '--position': Y does not fit "
       "14 columns with 4 decimals"},
      {{"--position=0,0,-100000000"},
       "invalid value '0,0,-100000000' for '--position': Z does not fit 14 "
       "columns with 4 decimals"},
      {{"--antenna-delta=1,2"},
       "invalid value '1,2' for '--antenna-delta': expected H,E,N in metres"},
      {{"--antenna-delta=0,0,1e10"},
       "invalid value '0,0,1e10' for '--antenna-delta': N does not fit 14 "
       "columns with 4 decimals"},
  });
}

// The position check and the header's F14.4 rendering must agree on what
// fits, or an accepted position would still come out as asterisks.
TEST(OptionsTest, PositionIsAcceptedExactlyWhenF14Point4ShowsIt) {
  // The values come in pairs just inside and just outside the limit. 999999999.99994 rounds to
  // 999999999.9999 and fills the 14 columns, while 999999999.99996 rounds up to ten digits and
  // needs 15. A negative number loses one digit to its sign, so its limit is ten times smaller.
  for (std::string_view x :
       {"999999999.9999", "999999999.99994", "999999999.99996", "-99999999.9999", "-99999999.99994",
        "-99999999.99996", "1000000000", "-100000000", "-0.00004", "9999999999.5"}) {
    std::string rendered;
    AppendFixed(rendered, std::stod(std::string(x)), 14, 4);
    // AppendFixed marks a number that does not fit with asterisks, so their absence is the
    // renderer's own verdict, and no width is worked out a second time here.
    const bool shown = rendered.find('*') == std::string::npos;
    // Y and Z are zero, which fits, so the outcome depends on X alone.
    const ParsedOptions parsed = Parse({"--position=" + std::string(x) + ",0,0"});
    EXPECT_EQ(parsed.error.empty(), shown) << x << " renders as " << rendered;
  }
}

TEST(OptionsTest, RinexVersionIsOneThatCanBeWritten) {
  // The later of two versions wins, even when it goes back to the default 2.10.
  CheckAccepted({
      {{"--rinex-version=2.10"}, [](Options& o) { o.run.rinex_version = RinexVersion::k210; }},
      {{"--rinex-version", "3.04"}, [](Options& o) { o.run.rinex_version = RinexVersion::k304; }},
      {{"--rinex-version=3.04", "--rinex-version=2.10"},
       [](Options& o) { o.run.rinex_version = RinexVersion::k210; }},
  });
  const std::string why = "': expected 2.10 or 3.04";
  // The version is matched as text and not as a number: 2.1 has the same value as 2.10 and is
  // still refused, and so is 3.04 with a space behind it.
  CheckRejected({
      {{"--rinex-version=3"}, "invalid value '3' for '--rinex-version" + why},
      {{"--rinex-version=3.4"}, "invalid value '3.4' for '--rinex-version" + why},
      {{"--rinex-version=2.1"}, "invalid value '2.1' for '--rinex-version" + why},
      {{"--rinex-version=2.11"}, "invalid value '2.11' for '--rinex-version" + why},
      {{"--rinex-version=3.05"}, "invalid value '3.05' for '--rinex-version" + why},
      {{"--rinex-version=3.04 "}, "invalid value '3.04 ' for '--rinex-version" + why},
      {{"--rinex-version="}, "invalid value '' for '--rinex-version" + why},
      {{"--rinex-version"}, "option '--rinex-version' requires a value"},
  });
}

TEST(OptionsTest, MarkerTypeIsAHeaderTextOfTwentyColumns) {
  // The marker type obeys the rules of the other header texts, with 20 characters as its limit and
  // an empty text allowed. It is stored whichever RINEX version is chosen, so the two options can
  // come in any order.
  CheckAccepted({
      {{"--marker-type=GEODETIC"},
       [](Options& o) { o.run.header.station.marker_type = "GEODETIC"; }},
      {{"--marker-type", std::string(20, 'T')},
       [](Options& o) { o.run.header.station.marker_type = std::string(20, 'T'); }},
      {{"--marker-type="}, [](Options& o) { o.run.header.station.marker_type = ""; }},
      // Taken with 2.10 too, where no line shows it.
      {{"--marker-type=GEODETIC", "--rinex-version=2.10"},
       [](Options& o) { o.run.header.station.marker_type = "GEODETIC"; }},
  });
  const std::string t = "invalid value for '--marker-type': the marker type ";
  CheckRejected({
      {{"--marker-type=" + std::string(21, 'T')}, t + "has 21 characters, at most 20 fit"},
      {{"--marker-type=NON\tGEODETIC"}, t + "holds '\\x09', not printable ASCII"},
  });
}

TEST(OptionsTest, CountryIsThreeLettersKeptInUpperCase) {
  // Lower case is accepted and stored as upper case, so later code sees one form. Only the shape
  // is tested here; AZZ passes because it is three letters.
  CheckAccepted({
      {{"--country=CHE"}, [](Options& o) { o.run.country = "CHE"; }},
      {{"--country", "che"}, [](Options& o) { o.run.country = "CHE"; }},
      {{"--country=aZz"}, [](Options& o) { o.run.country = "AZZ"; }},
  });
  const std::string why = "': expected three letters A to Z, an ISO 3166-1 alpha-3 country code";
  // The characters @ and [ stand directly before A and after Z in ASCII, and ` and { do the same
  // for a to z, so these rows catch a range check that is off by one. Bytes above 127 are not
  // letters either, and the message shows them escaped: CH followed by the byte 0xC3 is three
  // bytes long but still fails.
  CheckRejected({
      {{"--country=CH"}, "invalid value 'CH' for '--country" + why},
      {{"--country=CHEE"}, "invalid value 'CHEE' for '--country" + why},
      {{"--country="}, "invalid value '' for '--country" + why},
      {{"--country=C1E"}, "invalid value 'C1E' for '--country" + why},
      {{"--country=C E"}, "invalid value 'C E' for '--country" + why},
      {{"--country=CH@"}, "invalid value 'CH@' for '--country" + why},
      {{"--country=CH["}, "invalid value 'CH[' for '--country" + why},
      {{"--country=ch`"}, "invalid value 'ch`' for '--country" + why},
      {{"--country=ch{"}, "invalid value 'ch{' for '--country" + why},
      {{"--country=\xC3\x84"}, "invalid value '\\xC3\\x84' for '--country" + why},
      {{"--country=CH\xC3"}, "invalid value 'CH\\xC3' for '--country" + why},
  });
}

TEST(OptionsTest, LongNameMakesTheOutputTheFilesDirectory) {
  // With --long-name the output names a directory, and "." replaces the default file name unless
  // -o was given. As -o may come before or after, the choice cannot be made when --long-name is
  // read; it has to wait until the whole command line is known.
  CheckAccepted({
      {{"--long-name"}, [](Options& o) { o.long_name = true, o.run.output_name = "."; }},
      {{"--long-name", "-o", "rinex"},
       [](Options& o) { o.long_name = true, o.run.output_name = "rinex"; }},
      {{"-o", "rinex/", "--long-name"},
       [](Options& o) { o.long_name = true, o.run.output_name = "rinex/"; }},
      // A directory given with -o is kept, even one named like the default.
      {{"-o", "g12xl.rnx", "--long-name"},
       [](Options& o) { o.long_name = true, o.run.output_name = "g12xl.rnx"; }},
      {{"--long-name", "--long-name"},
       [](Options& o) { o.long_name = true, o.run.output_name = "."; }},
  });
  CheckRejected({
      {{"--long-name=yes"}, "option '--long-name' takes no value"},
  });
}

TEST(OptionsTest, GzipIsAskedForAndForceAndSyncAreFlags) {
  // A .gz ending in the output name leaves the gzip flag off at this stage, so code that uses the
  // options must look at the name itself as well as at the flag.
  CheckAccepted({
      {{"--gzip"}, [](Options& o) { o.run.gzip = true; }},
      // Whether the name implies it waits until the name is known to be
      // a file's.
      {{"-o", "trip.05o.gz"}, [](Options& o) { o.run.output_name = "trip.05o.gz"; }},
      {{"--long-name", "--gzip"},
       [](Options& o) { o.long_name = true, o.run.output_name = ".", o.run.gzip = true; }},
      {{"-f"}, [](Options& o) { o.force = true; }},
      {{"--force"}, [](Options& o) { o.force = true; }},
      {{"--sync"}, [](Options& o) { o.sync = true; }},
  });
  // A flag refuses any value after an equals sign, even one that sounds like consent, such as
  // --force=yes.
  CheckRejected({
      {{"--gzip=9"}, "option '--gzip' takes no value"},
      {{"--force=yes"}, "option '--force' takes no value"},
  });
}

TEST(OptionsTest, CrxAsksForCompactRinex) {
  CheckAccepted({{{"--crx"}, [](Options& o) { o.run.crx = true; }}});
}

TEST(OptionsTest, JobsAreAutomaticOrOneTo256) {
  // Zero is a valid value with a meaning of its own, so --jobs=8 followed by --jobs=0 returns to
  // the automatic choice.
  CheckAccepted({
      {{"--jobs=0"}, [](Options& o) { o.run.jobs = 0; }},
      {{"--jobs", "1"}, [](Options& o) { o.run.jobs = 1; }},
      {{"--jobs=256"}, [](Options& o) { o.run.jobs = 256; }},
      {{"--jobs=+008"}, [](Options& o) { o.run.jobs = 8; }},
      {{"--jobs=8", "--jobs=0"}, [](Options& o) { o.run.jobs = 0; }},
  });
  const std::string why =
      "': expected a whole number from 1 to 256, or 0 to let the program "
      "choose";
  // 4294967297 is 2^32 + 1, which would turn into a valid 1 if it were cut to 32 bits, so the
  // range has to be checked before any narrowing.
  CheckRejected({
      {{"--jobs=257"}, "invalid value '257' for '--jobs" + why},
      {{"--jobs=-1"}, "invalid value '-1' for '--jobs" + why},
      {{"--jobs=4.0"}, "invalid value '4.0' for '--jobs" + why},
      {{"--jobs=four"}, "invalid value 'four' for '--jobs" + why},
      {{"--jobs="}, "invalid value '' for '--jobs" + why},
      {{"--jobs=4294967297"}, "invalid value '4294967297' for '--jobs" + why},
      {{"--jobs"}, "option '--jobs' requires a value"},
  });
}

TEST(OptionsTest, NavigationFilesAddUpAndTheMaskIsDegrees) {
  // Here a repeated option adds to a list in the order given, where a repeated --week or --jobs
  // replaces the earlier value. The mask may have decimals and includes 0.
  CheckAccepted({
      {{"--nav", "a.n", "--nav=b.rnx.gz"},
       [](Options& o) {
         o.run.nav_names = {"a.n", "b.rnx.gz"};
       }},
      {{"--elevation-mask=0"}, [](Options& o) { o.run.elevation_mask = 0.0; }},
      {{"--elevation-mask", "12.5"}, [](Options& o) { o.run.elevation_mask = 12.5; }},
      {{"--nav=a.n", "--epochs-json", "e.json"},
       [](Options& o) { o.run.nav_names = {"a.n"}, o.run.epochs_json_name = "e.json"; }},
      {{"--position=1,2,3"},
       [](Options& o) {
         o.run.header.station.position = {1, 2, 3}, o.run.position_given = true;
       }},
  });
  const std::string degrees = "': expected degrees from 0 to 90";
  // The mask check must also catch nan, which compares false with both limits and would slip past
  // a test that only asks whether the value is below 0 or above 90. The last row depends on two
  // options together: --epochs-json is well formed but cannot stand without --nav.
  CheckRejected({
      {{"--nav="}, "invalid value '' for '--nav': empty file name"},
      {{"--elevation-mask=90.5"}, "invalid value '90.5' for '--elevation-mask" + degrees},
      {{"--elevation-mask=-1"}, "invalid value '-1' for '--elevation-mask" + degrees},
      {{"--elevation-mask=nan"}, "invalid value 'nan' for '--elevation-mask" + degrees},
      {{"--epochs-json=e.json"}, "--epochs-json needs the broadcast ephemeris: give it with --nav"},
  });
}

TEST(OptionsTest, HelpAndVersionOnlySetTheirFlags) {
  // Help and version are recorded and parsing goes on, so a week given before or after them is
  // still stored. In -hw1316 the h takes no value, so the next letter is read as another option
  // and the rest is its value.
  CheckAccepted({
      {{"-h"}, [](Options& o) { o.help = true; }},
      {{"--help"}, [](Options& o) { o.help = true; }},
      {{"--version"}, [](Options& o) { o.version = true; }},
      {{"-hw1316"}, [](Options& o) { o.help = true, o.run.week = 1316; }},
      {{"--week", "7", "--help", "--version"},
       [](Options& o) { o.run.week = 7, o.help = true, o.version = true; }},
  });
}

TEST(OptionsTest, CommandLineFaultsAreNamed) {
  // An unknown name is reported without its value, and names are case-sensitive. In a group such
  // as -hx or -hd the message names the one letter at fault. An empty value, as in --version=, is
  // still a value. After "--" everything is an argument, even --week=1316. The escape byte in --fo
  // comes back as the visible text \x1B, so the message carries no raw control byte.
  CheckRejected({
      {{"--foo"}, "unknown option '--foo'"},
      {{"--foo=1"}, "unknown option '--foo'"},
      {{"--Week=1"}, "unknown option '--Week'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-x'"},
      {{"--fo\x1B[2J"}, "unknown option '--fo\\x1B[2J'"},
      {{"--week"}, "option '--week' requires a value"},
      {{"-w"}, "option '-w' requires a value"},
      {{"--marker"}, "option '--marker' requires a value"},
      {{"-hd"}, "option '-d' requires a value"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"--version="}, "option '--version' takes no value"},
      {{"capture.bin"}, "unexpected argument 'capture.bin'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      {{"--week=1316", "extra"}, "unexpected argument 'extra'"},
      {{"--", "--week=1316"}, "unexpected argument '--week=1316'"},
      // --help wins only over a command line that parses.
      {{"--help", "--foo"}, "unknown option '--foo'"},
      {{"--version", "--week=0"},
       "invalid value '0' for '--week': expected a whole number from 1 to "
       "5216, the last GPS week before 2080"},
  });
}

TEST(OptionsTest, LongArgumentsInMessagesShowTheirFirstEightyBytes) {
  const std::string week =
      "' for '--week': expected a whole number from 1 to 5216, the last GPS week before 2080";
  // The limit counts bytes before they are escaped, so 80 bytes of 0x01 give 80 * 4 = 320
  // characters in the message.
  std::string escaped;
  for (int i = 0; i < 80; ++i) escaped += "\\x01";
  // Exactly 80 bytes are shown whole, and from 81 on the first 80 are followed by three dots, so
  // even a 100 KiB argument gives a short message. For a value the count begins after the equals
  // sign. For an unknown option the two dashes count as well, which leaves 78 of its letters.
  CheckRejected({
      {{"--week=" + std::string(80, '9')}, "invalid value '" + std::string(80, '9') + week},
      {{"--week=" + std::string(81, '9')}, "invalid value '" + std::string(80, '9') + "..." + week},
      {{"--week=" + std::string(100 * 1024, '9')},
       "invalid value '" + std::string(80, '9') + "..." + week},
      {{"--week=" + std::string(81, '\x01')}, "invalid value '" + escaped + "..." + week},
      {{"--" + std::string(100 * 1024, 'x')}, "unknown option '--" + std::string(78, 'x') + "...'"},
      {{"-w1", std::string(81, 'c')}, "unexpected argument '" + std::string(80, 'c') + "...'"},
  });
}

TEST(OptionsTest, LongOptionsTakeUnambiguousAbbreviations) {
  // A beginning is enough once a single option fits it, so the length needed depends on the other
  // names: --w will do for week, but --verb and --vers need their fourth letter to part verbose
  // from version. Adding an option can therefore make an abbreviation ambiguous that worked
  // before, and these rows would show it.
  CheckAccepted({
      {{"--wee", "1"}, [](Options& o) { o.run.week = 1; }},
      {{"--w=1316"}, [](Options& o) { o.run.week = 1316; }},
      {{"--da=2005-04-02"}, [](Options& o) { o.run.week = 1316; }},
      {{"--inter=30"}, [](Options& o) { o.run.header.interval = 30; }},
      {{"--inp", "cap.bin"}, [](Options& o) { o.run.capture_name = "cap.bin"; }},
      {{"--marker-n=7"},
       [](Options& o) { o.run.header.station.marker_number = std::string(1, '7'); }},
      {{"--ag=A"}, [](Options& o) { o.run.header.station.agency = std::string(1, 'A'); }},
      {{"--antenna-=1,2,3"},
       [](Options& o) {
         o.run.header.station.antenna_delta = {1.0, 2.0, 3.0};
       }},
      {{"--verb"}, [](Options& o) { o.run.verbose = true; }},
      {{"--vers"}, [](Options& o) { o.version = true; }},
      {{"--h"}, [](Options& o) { o.help = true; }},
      {{"--rep=q.html"}, [](Options& o) { o.run.report_name = "q.html"; }},
      {{"--ru=X"}, [](Options& o) { o.run.header.station.run_by = std::string(1, 'X'); }},
      {{"--ri=3.04"}, [](Options& o) { o.run.rinex_version = RinexVersion::k304; }},
      {{"--marker-t=GEODETIC"}, [](Options& o) { o.run.header.station.marker_type = "GEODETIC"; }},
      {{"--l"}, [](Options& o) { o.long_name = true, o.run.output_name = "."; }},
      {{"--co=che"}, [](Options& o) { o.run.country = "CHE"; }},
      {{"--g"}, [](Options& o) { o.run.gzip = true; }},
      {{"--j", "4"}, [](Options& o) { o.run.jobs = 4; }},
      // A name given in full is taken although longer names begin with it.
      {{"--marker", "ZIMM"}, [](Options& o) { o.run.header.station.marker_name = "ZIMM"; }},
      {{"--antenna=1/T"},
       [](Options& o) {
         o.run.header.station.antenna_number = "1";
         o.run.header.station.antenna_type = "T";
       }},
      // The abbreviation names a value of its own, and a later one wins.
      {{"--marker", "--ob", "--ob=X"},
       [](Options& o) {
         o.run.header.station.marker_name = "--ob";
         o.run.header.station.observer = "X";
       }},
  });
}

TEST(OptionsTest, AbbreviationsThatFitNoneOrSeveralAreRejected) {
  // An ambiguous name is an error even if the value would suit just one of the candidates. The
  // expected texts also fix the order in which candidates are listed, which is not alphabetical:
  // --rinex-version stands before --receiver. A name longer than the option, like --weeks, is no
  // abbreviation of it.
  CheckRejected({
      {{"--ma=X"},
       "option '--ma' is ambiguous; possibilities: '--mark-slips' '--marker' "
       "'--marker-number' '--marker-type'"},
      {{"--marker-=X"},
       "option '--marker-' is ambiguous; possibilities: '--marker-number' "
       "'--marker-type'"},
      {{"--r=x"},
       "option '--r' is ambiguous; possibilities: '--rinex-version' "
       "'--run-by' '--receiver' '--report'"},
      {{"--an", "1/T"},
       "option '--an' is ambiguous; possibilities: '--antenna' "
       "'--antenna-delta'"},
      {{"--ve"}, "option '--ve' is ambiguous; possibilities: '--verbose' '--version'"},
      {{"--i=x"}, "option '--i' is ambiguous; possibilities: '--input' '--interval'"},
      {{"--weeks=1"}, "unknown option '--weeks'"},
      {{"--Wee=1"}, "unknown option '--Wee'"},
      // An empty name begins every option but abbreviates none.
      {{"--=1"}, "unknown option '--'"},
      // Later faults name the option in full.
      {{"--wee"}, "option '--week' requires a value"},
      {{"--hel=yes"}, "option '--help' takes no value"},
      {{"--inter=0"},
       "invalid value '0' for '--interval': expected whole seconds from 1 to "
       "604800"},
      {{"--rec=N/T"}, "invalid value 'N/T' for '--receiver': expected NUMBER/TYPE/VERSION"},
      {{"--wee=1", "--da=2005-04-02"}, "options '--week' and '--date' cannot be used together"},
  });
}

// The spelling --help gives a row: "-w, --week=N", "--gzip".
std::string HelpSpelling(const OptionRow& row) {
  // The dash has to be a std::string before the letter is added. A string literal plus a char
  // would move a pointer and not join the two. A null short name means the row has none.
  std::string spelled = row.short_name != '\0' ? std::string("-") + row.short_name + ", " : "";
  spelled += "--" + std::string(row.long_name);
  if (!row.argument.empty()) spelled += "=" + std::string(row.argument);
  return spelled;
}

TEST(OptionTableTest, EveryNameIsTheOnlyOneOfItsSpelling) {
  const std::vector<OptionRow> table = OptionTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a row with itself.
    for (std::size_t k = i + 1; k < table.size(); ++k) {
      EXPECT_NE(table[i].long_name, table[k].long_name);
      // Several rows may lack a short name, so the null character is left out of the comparison;
      // otherwise two such rows would count as a clash.
      if (table[i].short_name != '\0') {
        EXPECT_NE(table[i].short_name, table[k].short_name) << table[i].long_name;
      }
    }
  }
}

// Each row's spellings reach its setter, which asks for a value exactly when
// the row names an argument.
TEST(OptionTableTest, EveryRowIsParsedByItsLongAndShortNames) {
  // Reads the rows from the table itself, so a new option is covered here without editing the
  // test. It also demands that every option without an argument is accepted when it stands alone.
  for (const OptionRow& row : OptionTable()) {
    std::vector<std::string> spellings = {"--" + std::string(row.long_name)};
    if (row.short_name != '\0') spellings.push_back(std::string("-") + row.short_name);
    for (const std::string& spelled : spellings) {
      if (row.argument.empty()) {
        EXPECT_EQ(Parse({spelled}).error, "") << spelled;
      } else {
        // The spelling is the last argument, so there is nothing left to take as its value. The
        // message must repeat the name as it was used, the short form included.
        EXPECT_EQ(Parse({spelled}).error, "option '" + spelled + "' requires a value");
      }
    }
  }
}

TEST(UsageTest, ListsEveryOptionWithinEightyColumns) {
  const std::string usage = Usage();
  for (const OptionRow& row : OptionTable()) {
    EXPECT_NE(usage.find(HelpSpelling(row)), std::string::npos) << row.long_name;
    // Only the part of the row's description before its first line break is searched for. If there
    // is no break, find returns npos and substr takes the whole text.
    const std::string_view first_line = std::string_view(row.usage).substr(0, row.usage.find('\n'));
    EXPECT_NE(usage.find(first_line), std::string::npos) << row.long_name;
  }
  // getline removes the line break, so the limit of 80 applies to the visible characters of each
  // line.
  std::istringstream lines(usage);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
  // getline treats a last line with and without a line break alike, so the closing one needs its
  // own check.
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace kelvra
