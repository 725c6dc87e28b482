/*
 * Checks what ReadNavigationFile makes of GPS navigation files, in plain text and in gzip. Apart
 * from two tests on real files, which are skipped where those files are absent, the input is built
 * here: WithField and WithEpochLine alter copies of two sound records, FileOf puts them under a
 * header, and Gzipped compresses the result. ReadOrFail then reads text that must be accepted,
 * while tests of refusals call the reader directly and look at its error. Since a case usually
 * differs from a sound file in one place, the outcome can be put down to that change.
 */
#include "nav/navigation_file.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "nav/gunzip.h"
#include "tests/support/nav_text.h"
#include "tests/support/program.h"

namespace kelvra {
namespace {

using testing::ReadFile;

// KELVRA_SOURCE_DIR has to be defined as a string literal by the build, because it is joined here
// to the literal that follows it.
const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";

// The real files, or a skip where they are not beside the source tree.
#define REAL_FILE(name, text)                        \
  const std::string text = ReadFile(kData / (name)); \
  if (text.empty()) GTEST_SKIP() << "no " << (kData / (name)).string() << " here"

// The header and first two records of 07590920.05n, as RINEX 2 writes them:
// PRN 1 of 2005-04-02 02:00 (toe 525600 of week 1316, transmitted at
// 519576) and PRN 3 of 00:00.
constexpr std::array<std::string_view, 5> kHeader = {
    "     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE",
    "    1.1180D-08  1.4900D-08 -5.9600D-08 -5.9600D-08          ION ALPHA",
    "    8.8060D+04  1.6380D+04 -1.9660D+05 -1.3110D+05          ION BETA",
    "    13                                                      LEAP SECONDS",
    "                                                            END OF HEADER"};
using Record = std::array<std::string, 8>;
const Record kPrn1 = {
    " 1 05  4  2  2  0  0.0 3.966595977540D-04 1.705302565820D-12 0.000000000000D+00",
    "    1.400000000000D+02-5.218750000000D+01 4.026596389650D-09 2.871534990340D+00",
    "   -2.676621079440D-06 5.957618006510D-03 4.174187779430D-06 5.153636478420D+03",
    "    5.256000000000D+05 1.061707735060D-07-2.493184817740D+00-9.313225746150D-08",
    "    9.833919144490D-01 3.093750000000D+02-1.650496813270D+00-7.889971342930D-09",
    "   -8.571785642400D-12 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00",
    "    1.000000000000D+00 0.000000000000D+00-3.259629011150D-09 3.960000000000D+02",
    "    5.195760000000D+05"};
// Often the sound neighbour that must still be read beside a damaged PRN 1. It is also the base
// for the week and time cases, as its toe of 518400 s is exactly six days, Saturday 00:00.
const Record kPrn3 = {
    " 3 05  4  2  0  0  0.0 9.673088788990D-05 3.069544618480D-12 0.000000000000D+00",
    "    8.300000000000D+01 1.968750000000D+01 5.376652456590D-09 2.471116819930D+00",
    "    1.018866896630D-06 6.735791102980D-03 7.564201951030D-06 5.153730749130D+03",
    "    5.184000000000D+05-1.005828380580D-07 5.354931929380D-01-6.519258022310D-08",
    "    9.274337998890D-01 2.158750000000D+02 6.038989687590D-01-8.278916219240D-09",
    "   -1.525063547670D-10 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00",
    "    0.000000000000D+00 0.000000000000D+00-4.190951585770D-09 5.950000000000D+02",
    "    5.112180000000D+05"};

// Field `field` (0 to 3) of orbit line `line` (1 to 7) set to `text`,
// right-justified in its 19 columns.
Record WithField(Record r, std::size_t line, std::size_t field, std::string_view text) {
  // Field 2, for example, starts at offset 3 + 38 = 41. A line that ends before the field does is
  // padded first, as the last line of a record has only one field. The text may have at most 19
  // characters, because the unsigned difference below would wrap for a longer one; an empty text
  // blanks the field.
  std::string& l = r[line];
  const std::size_t at = 3 + 19 * field;
  if (l.size() < at + 19) l.resize(at + 19, ' ');
  l.replace(at, 19, std::string(19 - text.size(), ' ') + std::string(text));
  return r;
}

// The head must be exactly 22 characters, PRN through seconds. Any other length would shift the
// three clock fields behind it out of their columns.
Record WithEpochLine(Record r, std::string_view head) {
  r[0].replace(0, 22, head);
  return r;
}

// An empty header list gives bare records, which lets a test append them to a file that already
// has its header. Every line ends in LF alone; a test that wants CR LF adds the CR itself.
std::string FileOf(const std::vector<Record>& records,
                   const std::vector<std::string_view>& header = {kHeader.begin(), kHeader.end()}) {
  std::string text;
  for (std::string_view line : header) text += std::string(line) + "\n";
  for (const Record& r : records) {
    for (const std::string& line : r) text += line + "\n";
  }
  return text;
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one. A refused file is therefore reported together with its reason, and the caller
// goes on with an empty NavigationFile.
NavigationFile ReadOrFail(std::string_view bytes) {
  NavigationReading reading = ReadNavigationFile(bytes);
  EXPECT_TRUE(reading.file) << reading.error;
  return reading.file ? *reading.file : NavigationFile{};
}

// `text` as a gzip member, as gzip -c writes one.
std::string Gzipped(std::string_view text) {
  // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of its own. The
  // buffer is sized from deflateBound, so one call with Z_FINISH can take all the input and must
  // return Z_STREAM_END. The string is then cut to the bytes really written.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Numbers are compared for exact equality, so the reader's conversion of a D exponent must give
// the same double as the compiler gives for the literal. The equal counts of records and
// ephemerides show that none was dropped as a repeat.
TEST(NavigationFileTest, ReadsTheStationsFileWithItsIonosphereAndFullTimes) {
  REAL_FILE("07590920.05n", text);
  const NavigationFile file = ReadOrFail(text);
  EXPECT_EQ(file.version, "2.10");
  EXPECT_EQ(file.major_version, 2);
  ASSERT_TRUE(file.klobuchar);
  EXPECT_EQ(file.klobuchar->alpha,
            (std::array<double, 4>{1.118e-08, 1.49e-08, -5.96e-08, -5.96e-08}));
  EXPECT_EQ(file.klobuchar->beta, (std::array<double, 4>{88060.0, 16380.0, -196600.0, -131100.0}));
  EXPECT_EQ(file.leap_seconds, 13);
  EXPECT_EQ(file.ephemerides.size(), 162u);
  EXPECT_EQ(file.counts.gps_records, 162u);
  EXPECT_EQ(file.counts.malformed, 0u);
  // PRN 1 of 02:00, Saturday of week 1316: its toc, toe and transmission
  // time as full instants, its numbers as written.
  const Ephemeris& e = file.ephemerides.front();
  EXPECT_EQ(e.prn, 1);
  EXPECT_EQ(e.toc, (GpsInstant{1316, 525600.0}));
  EXPECT_EQ(e.toe, (GpsInstant{1316, 525600.0}));
  EXPECT_EQ(e.transmission, (GpsInstant{1316, 519576.0}));
  EXPECT_EQ(e.af0, 3.966595977540e-04);
  EXPECT_EQ(e.sqrt_a, 5.153636478420e+03);
  EXPECT_EQ(e.iode, 140);
  EXPECT_EQ(e.iodc, 396);
  EXPECT_EQ(e.tgd, -3.259629011150e-09);
  EXPECT_EQ(e.accuracy, 1.0);
  EXPECT_TRUE(e.healthy());
}

// The input order 3, 1, 3 must come out as 1, 3. The second PRN 3 is identical to the first: it
// still counts as a record read, and is counted once more as repeated.
TEST(NavigationFileTest, RecordsComeOutByPrnThenToe) {
  const NavigationFile file = ReadOrFail(FileOf({kPrn3, kPrn1, kPrn3}));
  ASSERT_EQ(file.ephemerides.size(), 2u);
  EXPECT_EQ(file.ephemerides[0].prn, 1);
  EXPECT_EQ(file.ephemerides[1].prn, 3);
  EXPECT_EQ(file.counts.gps_records, 3u);
  EXPECT_EQ(file.counts.repeated, 1u);
}

TEST(NavigationFileTest, OfRepeatedIssuesTheEarliestTransmittedIsKept) {
  // The same PRN, toe and IODE as received by two stations at different
  // times, and a new upload of the same toe (another IODE), kept beside.
  const Record later = WithField(kPrn1, 7, 0, "5.196060000000D+05");
  // IODE goes from 140 to 141 while PRN and toe stay the same, which is enough to make this a
  // separate ephemeris rather than a repeat.
  const Record upload =
      WithField(WithField(kPrn1, 1, 0, "1.410000000000D+02"), 7, 0, "5.199000000000D+05");
  // The copy sent at 519606 s comes first and has to give way to the one sent at 519576 s, so
  // keeping whichever was read first would not pass. The last copy is dropped in turn, which makes
  // two repeats.
  const NavigationFile file = ReadOrFail(FileOf({later, kPrn1, upload, later}));
  ASSERT_EQ(file.ephemerides.size(), 2u);
  EXPECT_EQ(file.counts.repeated, 2u);
  EXPECT_EQ(file.ephemerides[0].iode, 140);
  EXPECT_EQ(file.ephemerides[0].transmission.seconds, 519576.0);
  EXPECT_EQ(file.ephemerides[1].iode, 141);
}

// Every case is a full record of eight lines with one field or date spoiled, followed by a sound
// PRN 3. The reader must refuse the whole record, count it once and go on at the right line.
TEST(NavigationFileTest, ARecordThatDoesNotReadIsCountedAndSkipped) {
  struct Row {
    const char* name;
    Record record;
  };
  // Several rows sit on or near a limit. A toe of 604800 s is one whole week and already too much,
  // and an IODC of 1396 is above 1023, the largest 10-bit value. Week 2340 is 1316 + 1024, so
  // agreeing modulo 1024 does not excuse a full week number that contradicts the date. Blank Crs
  // and clock bias must not pass as zero.
  const Row rows[] = {
      {"a number with a letter in it", WithField(kPrn1, 1, 1, "-5.21875000000XD+01")},
      {"not a number", WithField(kPrn1, 2, 1, "NaN")},
      {"an infinity", WithField(kPrn1, 2, 1, "inf")},
      {"an exponent beyond binary64", WithField(kPrn1, 2, 1, "5.957618006510D+999")},
      {"a blank Crs", WithField(kPrn1, 1, 1, "")},
      {"eccentricity 1", WithField(kPrn1, 2, 1, "1.000000000000D+00")},
      {"negative eccentricity", WithField(kPrn1, 2, 1, "-5.957618006510D-03")},
      {"sqrt(A) of 0", WithField(kPrn1, 2, 3, "0.000000000000D+00")},
      {"negative sqrt(A)", WithField(kPrn1, 2, 3, "-5.153636478420D+03")},
      {"no GPS orbit's sqrt(A)", WithField(kPrn1, 2, 3, "5.153636478420D+05")},
      {"a negative week", WithField(kPrn1, 5, 2, "-1.316000000000D+03")},
      {"a week far from the date", WithField(kPrn1, 5, 2, "2.340000000000D+03")},
      {"toe beyond the week", WithField(kPrn1, 3, 0, "6.048000000000D+05")},
      {"a negative IODE", WithField(kPrn1, 1, 0, "-1.400000000000D+02")},
      {"IODC beyond 10 bits", WithField(kPrn1, 6, 3, "1.396000000000D+03")},
      {"negative health", WithField(kPrn1, 6, 1, "-1.000000000000D+00")},
      {"negative SV accuracy", WithField(kPrn1, 6, 0, "-1.000000000000D+00")},
      {"month 13", WithEpochLine(kPrn1, " 1 05 13  2  2  0  0.0")},
      {"31 April", WithEpochLine(kPrn1, " 1 05  4 31  2  0  0.0")},
      {"hour 24", WithEpochLine(kPrn1, " 1 05  4  2 24  0  0.0")},
      {"PRN 33", WithEpochLine(kPrn1, "33 05  4  2  2  0  0.0")},
      {"PRN 0", WithEpochLine(kPrn1, " 0 05  4  2  2  0  0.0")},
      {"a blank clock bias",
       [] {
         // On the epoch line the clock bias is the first field after the 22 columns of PRN and
         // date.
         Record r = kPrn1;
         r[0].replace(22, 19, std::string(19, ' '));
         return r;
       }()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NavigationFile file = ReadOrFail(FileOf({row.record, kPrn3}));
    EXPECT_EQ(file.counts.malformed, 1u);
    // Lines are counted from 1 over the whole file, header included, and the number is that of the
    // record's first line, wherever in the record the bad field is. With five header lines that is
    // 6.
    EXPECT_EQ(file.counts.first_malformed_line, kHeader.size() + 1);
    ASSERT_EQ(file.ephemerides.size(), 1u);
    EXPECT_EQ(file.ephemerides[0].prn, 3);
  }
}

// With a line gone, PRN 3's epoch line stands where the eighth line of PRN 1 should be. The reader
// has to see a new record starting there; taking eight lines at a time would swallow it and lose
// both records.
TEST(NavigationFileTest, ARecordCutShortIsSkippedAndTheNextStillRead) {
  std::string text = FileOf({kPrn1, kPrn3});
  // PRN 1 without its BROADCAST ORBIT 4, then PRN 3 whole.
  text.erase(text.find(kPrn1[4]), kPrn1[4].size() + 1);
  const NavigationFile cut = ReadOrFail(text);
  EXPECT_EQ(cut.counts.malformed, 1u);
  ASSERT_EQ(cut.ephemerides.size(), 1u);
  EXPECT_EQ(cut.ephemerides[0].prn, 3);
  // The file's last record cut short by its end.
  std::string ended = FileOf({kPrn3, kPrn1});
  // Removes the last two lines and their two line ends, so the file stops cleanly after the sixth
  // line of PRN 1.
  ended.resize(ended.size() - kPrn1[7].size() - kPrn1[6].size() - 2);
  const NavigationFile at_end = ReadOrFail(ended);
  EXPECT_EQ(at_end.counts.malformed, 1u);
  EXPECT_EQ(at_end.ephemerides.size(), 1u);
}

TEST(NavigationFileTest, BlankOptionalFieldsAndEitherExponentLetterRead) {
  // The fit interval and spares left out, codes on L2 blank, exponents in
  // E and e, CR LF line ends, blank lines between records.
  Record r = WithField(WithField(kPrn1, 5, 1, ""), 2, 3, "5.153636478420e+03");
  r = WithField(r, 1, 1, "-5.218750000000E+01");
  std::string text;
  // The second FileOf call has an empty header list, so its record follows the first after two
  // blank lines, without a second header. Each LF gets a CR before it, in the header as well as in
  // the records.
  for (char c : FileOf({r}) + "\n\n" + FileOf({kPrn3}, {})) {
    if (c == '\n') text += '\r';
    text += c;
  }
  const NavigationFile file = ReadOrFail(text);
  EXPECT_EQ(file.counts.malformed, 0u);
  ASSERT_EQ(file.ephemerides.size(), 2u);
  EXPECT_EQ(file.ephemerides[0].sqrt_a, 5.153636478420e+03);
  EXPECT_EQ(file.ephemerides[0].crs, -52.1875);
  // The unaltered record has 1 in this field, so 0 shows that the blank itself was read. A blank
  // is accepted here but makes a record malformed in a required field such as Crs.
  EXPECT_EQ(file.ephemerides[0].codes_on_l2, 0.0);
}

// The date of the record decides the full week, and the written week only has to be reconcilable
// with it. In the modulo case 292 is 1316 - 1024 and must come back as 1316.
TEST(NavigationFileTest, RecordsCarryTheWeekOfTheirDate) {
  struct Row {
    const char* name;
    Record record;
    GpsInstant toc, toe;
  };
  // PRN 3's record of Saturday 00:00 moved about: to the end of the week,
  // with its week written modulo 1024 and with two-digit years of both
  // centuries.
  const Record modulo = WithField(kPrn3, 5, 2, "2.920000000000D+02");
  // 604784 s is 16 s before the week's end, which matches the date's 23:59:44 on Saturday.
  const Record at_week_end =
      WithField(WithEpochLine(kPrn3, " 3 05  4  2 23 59 44.0"), 3, 0, "6.047840000000D+05");
  // Sunday 3 April 2005 starts week 1317, so both toc and toe are second 0 of that week.
  const Record next_week_toe = WithField(
      WithField(WithEpochLine(kPrn3, " 3 05  4  3  0  0  0.0"), 3, 0, "0.000000000000D+00"), 5, 2,
      "1.317000000000D+03");
  // Toe at the start of the next week, written with the week of toc.
  const Record toe_a_week_back = WithField(
      WithField(WithEpochLine(kPrn3, " 3 05  4  2 23 59 44.0"), 3, 0, "0.000000000000D+00"), 5, 2,
      "1.316000000000D+03");
  // The two-digit year 99 has to be read as 1999 where 05 is read as 2005. 28 August 1999 is the
  // Saturday of week 1024, the first week whose number no longer fits in 10 bits.
  const Record year_1999 = WithField(
      WithField(WithEpochLine(kPrn3, " 3 99  8 28  0  0  0.0"), 3, 0, "5.184000000000D+05"), 5, 2,
      "1.024000000000D+03");
  // Second 60.0 of the week's last minute, which F5.1 can write.
  const Record sixty = WithField(
      WithField(WithEpochLine(kPrn3, " 3 05  4  2 23 59 60.0"), 3, 0, "0.000000000000D+00"), 5, 2,
      "1.317000000000D+03");
  // Expected times are normalised, with seconds below 604800. Second 60 of 23:59 on Saturday
  // therefore becomes second 0 of week 1317. In the row with toe's week one too few, toe as
  // written would lie almost a week before toc; moved to 1317 it is 16 s after it.
  const Row rows[] = {
      {"as written", kPrn3, {1316, 518400.0}, {1316, 518400.0}},
      {"second 60", sixty, {1317, 0.0}, {1317, 0.0}},
      {"week modulo 1024", modulo, {1316, 518400.0}, {1316, 518400.0}},
      {"at the week's end", at_week_end, {1316, 604784.0}, {1316, 604784.0}},
      {"toe in the next week", next_week_toe, {1317, 0.0}, {1317, 0.0}},
      {"toe's week one too few", toe_a_week_back, {1316, 604784.0}, {1317, 0.0}},
      {"1999", year_1999, {1024, 518400.0}, {1024, 518400.0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NavigationFile file = ReadOrFail(FileOf({row.record}));
    ASSERT_EQ(file.ephemerides.size(), 1u);
    EXPECT_EQ(file.ephemerides[0].toc, row.toc);
    EXPECT_EQ(file.ephemerides[0].toe, row.toe);
  }
}

TEST(NavigationFileTest, TransmissionTimesGoWithTheirRecordsWeek) {
  // Of a record of Sunday 00:00, sent shortly before midnight and written
  // negative as RINEX asks; and not known (RINEX 3's 0.9999E9, or blank):
  // taken as toe.
  const Record sunday = WithField(
      WithField(WithEpochLine(kPrn3, " 3 05  4  3  0  0  0.0"), 3, 0, "0.000000000000D+00"), 5, 2,
      "1.317000000000D+03");
  // Eighteen seconds before the start of week 1317 is 604800 - 18 = 604782 s of week 1316, so the
  // borrow has to lower the week too.
  const Record negative = WithField(sunday, 7, 0, "-1.800000000000D+01");
  const Record unknown = WithField(kPrn3, 7, 0, "9.999999999990D+08");
  const Record blank = WithField(kPrn3, 7, 0, "");
  EXPECT_EQ(ReadOrFail(FileOf({negative})).ephemerides[0].transmission,
            (GpsInstant{1316, 604782.0}));
  // PRN 3 as written was sent at 511218 s, so a result of 518400 can only come from toe.
  EXPECT_EQ(ReadOrFail(FileOf({unknown})).ephemerides[0].transmission,
            (GpsInstant{1316, 518400.0}));
  EXPECT_EQ(ReadOrFail(FileOf({blank})).ephemerides[0].transmission, (GpsInstant{1316, 518400.0}));
}

TEST(NavigationFileTest, IonosphereIsThereOnlyWithBothLinesWhole) {
  struct Row {
    const char* name;
    std::vector<std::string_view> header;
    bool klobuchar;
  };
  // One character in the exponent is wrong, and that costs the whole model, not just the one
  // coefficient.
  const std::string_view broken_beta =
      "    8.8060D+04  1.6380D+04 -1.9660D+0X -1.3110D+05          ION BETA";
  const std::string_view short_alpha = "    1.1180D-08  1.4900D-08 -5.9600D-08          ION ALPHA";
  const Row rows[] = {
      {"both", {kHeader.begin(), kHeader.end()}, true},
      {"neither", {kHeader[0], kHeader[4]}, false},
      {"alpha alone", {kHeader[0], kHeader[1], kHeader[4]}, false},
      {"a broken number", {kHeader[0], kHeader[1], broken_beta, kHeader[4]}, false},
      {"three numbers", {kHeader[0], short_alpha, kHeader[2], kHeader[4]}, false},
  };
  // Only the ionosphere is lost in the false rows. ReadOrFail would report a refusal, so the file
  // and its record must still be accepted, also where the header has no leap seconds.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadOrFail(FileOf({kPrn1}, row.header)).klobuchar.has_value(), row.klobuchar);
  }
}

// The full messages are compared, so a change of wording must be made here too. The rows holding
// only a first line also lack END OF HEADER, yet the error must name the file type: the first line
// is judged before the rest of the header is.
TEST(NavigationFileTest, WhatIsNoGpsNavigationFileIsRefusedWithItsReason) {
  struct Row {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::string records = FileOf({kPrn1}, {});
  const Row rows[] = {
      {"empty", "", "an empty file"},
      {"not RINEX", "hello\n", "not a RINEX file: it does not open with RINEX VERSION / TYPE"},
      {"an observation file",
       "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n",
       "an observation file, not a navigation file"},
      {"GLONASS",
       "     2.10           G: GLONASS NAV DATA                     RINEX VERSION / TYPE\n",
       "a GLONASS navigation file, not a GPS one"},
      {"Galileo in RINEX 3",
       "     3.04           N: GNSS NAV DATA    E: GALILEO          RINEX VERSION / TYPE\n",
       "a navigation file of satellite system 'E', not GPS"},
      {"RINEX 4",
       "     4.00           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n",
       "RINEX 4.00 navigation files are not read, only 2.xx and 3.0x"},
      {"no END OF HEADER", std::string(kHeader[0]) + "\n" + std::string(kHeader[1]) + "\n",
       "the header has no END OF HEADER"},
      {"no records", FileOf({}), "no GPS navigation record"},
      {"no record reads", FileOf({WithField(kPrn1, 2, 3, "0.0D+00")}),
       "no GPS navigation record: 1 could not be read, the first at line 6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Called directly, since ReadOrFail would report the expected refusal as a test failure.
    const NavigationReading reading = ReadNavigationFile(row.text);
    EXPECT_FALSE(reading.file);
    EXPECT_EQ(reading.error, row.error);
  }
}

TEST(NavigationFileTest, GzipDataReadsAsThePlainText) {
  const std::string text = FileOf({kPrn1, kPrn3});
  // The cut may fall inside a line, so the output of both members has to be joined before the text
  // is split into lines.
  const std::size_t half = text.size() / 2;
  struct Row {
    const char* name;
    std::string bytes;
    bool reads;
  };
  // Bytes after a complete member are ignored, but a member that is started must be whole. The
  // damaged one has four bits flipped in its middle byte, which lies in the compressed data, clear
  // of the gzip header and trailer.
  const Row rows[] = {
      {"one member", Gzipped(text), true},
      {"two members", Gzipped(text.substr(0, half)) + Gzipped(text.substr(half)), true},
      {"garbage after the member", Gzipped(text) + "trailing bytes", true},
      {"a member cut short", Gzipped(text).substr(0, 40), false},
      {"the magic alone", "\x1f\x8b", false},
      {"a damaged member",
       [&] {
         std::string damaged = Gzipped(text);
         damaged[damaged.size() / 2] ^= 0x55;
         return damaged;
       }(),
       false},
  };
  const NavigationFile plain = ReadOrFail(text);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NavigationReading reading = ReadNavigationFile(row.bytes);
    ASSERT_EQ(reading.file.has_value(), row.reads) << reading.error;
    // A refused file has no value, so the comparisons below must not be reached for it.
    if (!row.reads) continue;
    EXPECT_EQ(reading.file->ephemerides.size(), plain.ephemerides.size());
    EXPECT_EQ(reading.file->klobuchar, plain.klobuchar);
  }
}

TEST(NavigationFileTest, GzipErrorsSayWhat) {
  const std::string gz = Gzipped(FileOf({kPrn1}));
  // A gzip trailer is eight bytes, so dropping ten also takes the last two bytes of the compressed
  // data.
  EXPECT_EQ(ReadNavigationFile(gz.substr(0, gz.size() - 10)).error,
            "the gzip data ends inside a member");
  // The second argument caps the inflated size. The five header lines alone exceed 100 bytes, so
  // the cap is met although the data is sound.
  EXPECT_EQ(Gunzip(gz, 100).error, "the gzip data inflates to more than 100 bytes");
}

// The real RINEX 2 text is rewritten as RINEX 3 and both are read, so the two layouts must agree
// exactly in number, order and values. The PRN check is an ASSERT because one record out of step
// would make every later comparison fail as well.
TEST(NavigationFileTest, Rinex3GivesTheRecordsOfRinex2) {
  REAL_FILE("brdc1820.10n", text);
  const std::optional<std::string> v3 = testing::AsRinex3(text);
  ASSERT_TRUE(v3);
  const NavigationFile two = ReadOrFail(text);
  const NavigationFile three = ReadOrFail(*v3);
  EXPECT_EQ(three.major_version, 3);
  EXPECT_EQ(three.klobuchar, two.klobuchar);
  ASSERT_EQ(three.ephemerides.size(), two.ephemerides.size());
  for (std::size_t i = 0; i < two.ephemerides.size(); ++i) {
    const Ephemeris& a = two.ephemerides[i];
    const Ephemeris& b = three.ephemerides[i];
    ASSERT_EQ(a.prn, b.prn);
    EXPECT_EQ(a.toe, b.toe);
    EXPECT_EQ(a.toc, b.toc);
    EXPECT_EQ(a.m0, b.m0);
    EXPECT_EQ(a.transmission, b.transmission);
  }
}

TEST(NavigationFileTest, Rinex3MixedFilesSkipOtherSystemsAndCountThem) {
  const std::string v2 = FileOf({kPrn1, kPrn3});
  std::string v3 = *testing::AsRinex3(v2);
  // Both texts are ten characters long, so the label behind them stays in its columns.
  v3.replace(v3.find("G: GPS    "), 10, "M: MIXED  ");
  // A GLONASS record (four lines), a Galileo one (eight) and a QZSS one
  // between the GPS records.
  const std::string glonass =
      "R05 2005 04 02 00 15 00 1.234567890123E-05 0.000000000000E+00 1.800000000000E+03\n"
      "     1.000000000000E+04 0.000000000000E+00 0.000000000000E+00 0.000000000000E+00\n"
      "     1.000000000000E+04 0.000000000000E+00 0.000000000000E+00 1.000000000000E+00\n"
      "     1.000000000000E+04 0.000000000000E+00 0.000000000000E+00 0.000000000000E+00\n";
  std::string galileo = "E11 2005 04 02 00 00 00 1.234567890123E-05 0.000000000000E+00 0.0E+00\n";
  // Seven lines after the epoch line make the eight of a Galileo record.
  for (int i = 0; i < 7; ++i) galileo += "     1.000000000000E+00\n";
  const std::size_t second = v3.find("G03 ");
  // The QZSS record is the Galileo one with its first three characters replaced by J01. All three
  // go in front of PRN 3, which is read only if the reader skips the right number of lines for
  // each. Taking eight lines for the GLONASS record would run four lines into the Galileo one.
  v3.insert(second, glonass + galileo + "J01" + galileo.substr(3));
  const NavigationFile file = ReadOrFail(v3);
  // The count is of records, not lines: 4 + 8 + 8 = 20 lines are skipped and give 3. Records of
  // other systems must not count as malformed either.
  EXPECT_EQ(file.counts.other_systems, 3u);
  EXPECT_EQ(file.counts.malformed, 0u);
  EXPECT_EQ(file.ephemerides.size(), 2u);
}

}  // namespace
}  // namespace kelvra
