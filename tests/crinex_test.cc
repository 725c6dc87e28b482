// Compact RINEX: the encoder's rules on small hand-written files, the round
// trip through the test decoder, and the converter's files against rnx2crx
// and crx2rnx themselves, built from their sources when these are at hand.
#include "output/crinex.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "output/crinex_sink.h"
#include "tests/support/capture_writer.h"
#include "tests/support/crinex_decoder.h"
#include "tests/support/memory_run.h"
#include "tests/support/memory_sink.h"
#include "tests/support/program.h"
#include "tests/support/quality_captures.h"
#include "tests/support/rinex_invariants.h"
#include "tests/support/rinex_reader.h"
#include "util/task_pool.h"

namespace kelvra {
namespace {

using testing::DecodeCrinex;
using testing::MemoryRunOptions;
using testing::ReadFile;
using testing::RunInMemory;
using testing::RunOutput;
using testing::SampleCapture;
using testing::WriteFile;

// A fixed time makes the second line of the compact file predictable, so tests can compare it with
// kProgramLine character by character.
constexpr RunTime kClock = {2026, 12, 25, 10, 17, 0};
const std::string kProgramLine =
    "kelvra ver.1.0.0                        25-Dec-26 10:17     CRINEX PROG / DATE";

const std::vector<std::string> kHeader2 = {
    "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE",
    "     2    C1    L1                                          # / TYPES OF OBSERV",
    "                                                            END OF HEADER"};
const std::vector<std::string> kHeader3 = {
    "     3.04           OBSERVATION DATA    G: GPS              RINEX VERSION / TYPE",
    "G    2 C1C L1C                                              SYS / # / OBS TYPES",
    "                                                            END OF HEADER"};

// Lines ended with CR LF, as the converter writes them.
std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  // Splits at LF and keeps a CR if there is one, so a stray CR in compact text would show up in
  // the comparisons. Text after the last LF is not returned.
  for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(lf + 1)) {
    lines.emplace_back(text.substr(0, lf));
  }
  return lines;
}

struct Encoded {
  std::string compact;
  std::string error;  // empty when the encoder took the whole text
};

Encoded Encode(std::string_view rinex) {
  // The lines are copied because the encoder they belong to ends with this function. They are
  // returned after an error too, which lets a test see how far the output got. Finish is not
  // called once Write has failed, so the first error is the one reported.
  CrinexEncoder encoder("1.0.0", kClock);
  const bool ok = encoder.Write(rinex) && encoder.Finish();
  return {std::string(encoder.lines()), ok ? "" : encoder.error()};
}

// The compact lines after the header, of a file of `header` and `body`.
std::vector<std::string> Body(const std::vector<std::string>& header,
                              const std::vector<std::string>& body) {
  std::vector<std::string> lines = header;
  lines.insert(lines.end(), body.begin(), body.end());
  const Encoded encoded = Encode(Text(lines));
  EXPECT_EQ(encoded.error, "");
  std::vector<std::string> compact = Lines(encoded.compact);
  // The compact file has two lines of its own before the copied header. If the output is shorter
  // than that, it is returned as it is, so that the iterator below is never moved past the end and
  // the comparison shows what was written.
  if (compact.size() < 2 + header.size()) return compact;
  return {compact.begin() + 2 + static_cast<std::ptrdiff_t>(header.size()), compact.end()};
}

// " yy mm dd hh mm ss.sssssss  0 nn" and the IDs, as RINEX 2 epoch lines.
std::string Epoch2(std::string_view seconds, std::string_view ids) {
  // Three digits and the closing NUL fill the four characters. The count comes from the IDs, three
  // characters each, so it agrees with the list: "G 1G 7" gives 2. Tests that need a wrong count
  // write the epoch line by hand.
  char count[4];
  std::snprintf(count, sizeof count, "%3zu", ids.size() / 3);
  return " 05  3 31  0  0 " + std::string(seconds) + "  0" + count + std::string(ids);
}
std::string Epoch3(std::string_view seconds, std::size_t satellites) {
  char count[4];
  std::snprintf(count, sizeof count, "%3zu", satellites);
  return "> 2005 03 31 00 00 " + std::string(seconds) + "  0" + count;
}

// C1 and L1 fields, each "F14.3 LLI SSI".
std::string Observation(std::string_view c1, std::string_view l1) {
  return std::string(c1) + std::string(l1);
}

TEST(CrinexTest, FirstLinesNameTheVersionAndThisProgram) {
  // The format version follows the RINEX version of the input: 2.10 gives 1.0 and 3.04 gives 3.0.
  // The remaining header lines are copied unchanged apart from their line ends.
  const std::vector<std::string> two = Lines(Encode(Text(kHeader2)).compact);
  const std::vector<std::string> three = Lines(Encode(Text(kHeader3)).compact);
  ASSERT_EQ(two.size(), 5u);
  ASSERT_EQ(three.size(), 5u);
  EXPECT_EQ(two[0],
            "1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE");
  EXPECT_EQ(three[0],
            "3.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE");
  EXPECT_EQ(two[1], kProgramLine);
  EXPECT_EQ(std::vector<std::string>(two.begin() + 2, two.end()), kHeader2);
  EXPECT_EQ(std::vector<std::string>(three.begin() + 2, three.end()), kHeader3);
}

TEST(CrinexTest, HeaderOnlyFileIsItsHeader) {
  // Trailing blanks and CR go; a header line of any length is kept.
  std::vector<std::string> header = kHeader2;
  // The line is longer than the usual 80 columns, so this also shows that no fixed line length is
  // applied. Its two blanks at the end are the part that must go.
  header.insert(header.begin() + 1, std::string(300, 'x') + "  ");
  const Encoded encoded = Encode(Text(header));
  EXPECT_EQ(encoded.error, "");
  header[1] = std::string(300, 'x');
  EXPECT_EQ(Lines(encoded.compact),
            (std::vector<std::string>{Lines(Encode(Text(kHeader2)).compact)[0], kProgramLine,
                                      header[0], header[1], header[2], header[3]}));
}

struct RuleRow {
  std::string_view behaviour;
  std::vector<std::string> body;      // RINEX 2 lines after the header
  std::vector<std::string> expected;  // CRINEX 1 lines after the header
};

void ExpectRows2(const std::vector<RuleRow>& rows) {
  // Each row gets an encoder of its own through Body, so no arc or epoch line of one row
  // influences the next. A row therefore has to begin with a full epoch.
  for (const RuleRow& row : rows) {
    EXPECT_EQ(Body(kHeader2, row.body), row.expected) << row.behaviour;
  }
}

// Five epochs of satellite 1 and two of satellite 7. Values are encoded as whole thousandths: the
// C1 difference from the first to the second epoch is 22832313078 - 22829997842 = 2315236.
const std::string kG1a = Observation("  22829997.842 7", "-109070574.906 7");
const std::string kG1b = Observation("  22832313.078 7", "-109082743.589 7");
const std::string kG1c = Observation("  22834631.368 7", "-109094918.105 7");
const std::string kG1d = Observation("  22836946.606 7", "-109107098.509 7");
const std::string kG1e = Observation("  22839264.504 7", "-109119284.719 7");
const std::string kG7a = Observation("  20958097.413 5", " -98130549.471 5");
const std::string kG7b = Observation("  20958918.780 5", " -98134892.092 5");

TEST(CrinexTest, EpochLinesAreTextDifferences) {
  // A blank in the difference means that the character is unchanged, and '&' means that it became
  // blank. When "G 1G 7" becomes "G 7", the 1 turns into 7 and the old second ID is cleared, which
  // gives "  7& &". Blanks at the end of a line are left out. The empty line after each epoch line
  // is where a receiver clock offset would stand. Arcs belong to satellites and not to places in
  // the list, so satellite 7 goes on with 821367 after it has moved up.
  ExpectRows2({
      {"the first epoch is written whole, '&' in column 1",
       {Epoch2(" 0.0000000", "G 1"), kG1a},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7"}},
      {"only the changed seconds follow",
       {Epoch2(" 0.0000000", "G 1"), kG1a, Epoch2(" 5.0000000", "G 1"), kG1b},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5", "", "2315236 -12168683"}},
      {"a satellite added at the end",
       {Epoch2(" 0.0000000", "G 1"), kG1a, Epoch2(" 5.0000000", "G 1G 7"), kG1b, kG7a},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5             2   G 7", "", "2315236 -12168683",
        "3&20958097413 3&-98130549471  5 5"}},
      {"a satellite that leaves shifts the IDs after it, the list shorter",
       {Epoch2(" 0.0000000", "G 1G 7"), kG1a, kG7a, Epoch2(" 5.0000000", "G 7"), kG7b},
       {"&05  3 31  0  0  0.0000000  0  2G 1G 7", "", "3&22829997842 3&-109070574906  7 7",
        "3&20958097413 3&-98130549471  5 5", "                 5             1  7& &", "",
        "821367 -4342621"}},
      {"a satellite back after one epoch away starts new arcs and flags",
       {Epoch2(" 0.0000000", "G 1G 7"), kG1a, kG7a, Epoch2(" 5.0000000", "G 7"), kG7b,
        Epoch2("10.0000000", "G 7G 1"), Observation("  20959740.147 5", " -98139234.713 5"), kG1c},
       {"&05  3 31  0  0  0.0000000  0  2G 1G 7", "", "3&22829997842 3&-109070574906  7 7",
        "3&20958097413 3&-98130549471  5 5", "                 5             1  7& &", "",
        "821367 -4342621", "                10             2   G 1", "", "0 0",
        "3&22834631368 3&-109094918105  7 7"}},
  });
}

TEST(CrinexTest, ArcsRampUpToThirdDifferences) {
  // C1 as an example: the first differences are 2315236, 2318290, 2315238 and 2317898. The second
  // epoch writes the first of them. The third writes the second difference, 2318290 - 2315236 =
  // 3054. The fourth writes a third difference: the second difference is now -3052, and -3052 -
  // 3054 = -6106. The order stays at 3 from there, so the fifth writes 2660 + 3052 = 5712.
  ExpectRows2({
      {"3&, then orders 1, 2, 3 and 3",
       {Epoch2(" 0.0000000", "G 1"), kG1a, Epoch2(" 5.0000000", "G 1"), kG1b,
        Epoch2("10.0000000", "G 1"), kG1c, Epoch2("15.0000000", "G 1"), kG1d,
        Epoch2("20.0000000", "G 1"), kG1e},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5", "", "2315236 -12168683", "                10", "", "3054 -5833",
        "                 5", "", "-6106 -55", "                20", "", "5712 82"}},
  });
}

// Two epochs of G 1 whose C1 goes from `before` to `after` (F14.3 texts).
std::vector<std::string> C1Step(std::string_view before, std::string_view after) {
  // L1 is the same in both epochs and gives a plain 0, so what happens on the second data line
  // comes from C1 alone.
  return {Epoch2(" 0.0000000", "G 1"), Observation(before, "-109070574.906 7"),
          Epoch2(" 5.0000000", "G 1"), Observation(after, "-109070574.906 7")};
}

TEST(CrinexTest, LimitRuleOnHighPartsRestartsAnArc) {
  // The high part h is the value in thousandths divided by 100000 and cut toward zero. In the
  // first two rows the difference of the values is the same, 10000100000. The first goes from h 0
  // to 100000 and passes, the second from 1 to 100002 and restarts. A test on the plain difference
  // could not tell them apart, so the limit has to be applied to the high parts.
  const std::string start = "&05  3 31  0  0  0.0000000  0  1G 1";
  ExpectRows2({
      {"h from -0 to 100000: a difference of exactly 100000 passes",
       C1Step("       -50.000 7", "  10000050.000 7"),
       {start, "", "3&-50000 3&-109070574906  7 7", "                 5", "", "10000100000 0"}},
      {"h from 1 to 100002: 100001 restarts the arc",
       C1Step("       150.000 7", "  10000250.000 7"),
       {start, "", "3&150000 3&-109070574906  7 7", "                 5", "", "3&10000250000 0"}},
      {"negative: h from 0 to -100000 passes",
       C1Step("        50.000 7", " -10000050.000 7"),
       {start, "", "3&50000 3&-109070574906  7 7", "                 5", "", "-10000100000 0"}},
      {"negative: h from 0 to -100001 restarts",
       C1Step("        50.000 7", " -10000150.000 7"),
       {start, "", "3&50000 3&-109070574906  7 7", "                 5", "", "3&-10000150000 0"}},
  });
}

TEST(CrinexTest, ArcRestartedByTheLimitGoesOnWithFirstDifferences) {
  // The restart writes the value whole and makes it the new base, so the next epoch gives
  // 10000251000 - 10000250000 = 1000. An encoder that kept the order from before the restart would
  // write a second difference here.
  ExpectRows2({
      {"the epoch after a restart is of order 1",
       {Epoch2(" 0.0000000", "G 1"), Observation("       150.000 7", "-109070574.906 7"),
        Epoch2(" 5.0000000", "G 1"), Observation("  10000250.000 7", "-109070574.906 7"),
        Epoch2("10.0000000", "G 1"), Observation("  10000251.000 7", "-109070574.906 7")},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&150000 3&-109070574906  7 7",
        "                 5", "", "3&10000250000 0", "                10", "", "1000 0"}},
  });
}

TEST(CrinexTest, LossOfLockTravelsAsAFlagDifferenceAndAClippedPhaseRestartsItsArc) {
  // In the first row the phase jumps by 10^9 cycles and both the jump and the return exceed the
  // limit, so L1 starts an arc each time while C1 goes on to its second difference, 3054. In the
  // second row the phase is continuous and the flag alone does not restart the arc. Flags are
  // compared as text like the epoch line: "1" sets the loss-of-lock digit, '&' clears it, and
  // "6&6" changes both signal digits around it.
  ExpectRows2({
      {"L1 clipped by 10^9 cycles, LLI 1, then back",
       {Epoch2(" 0.0000000", "G 1"), kG1a, Epoch2(" 5.0000000", "G 1"),
        Observation("  22832313.078 7", " 890917256.41117"), Epoch2("10.0000000", "G 1"),
        Observation("  22834631.368 7", "-109094918.105 7")},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5", "", "2315236 3&890917256411   1", "                10", "",
        "3054 3&-109094918105   &"}},
      {"LLI 1 on L1, cleared; SSI 7 to 6 on both",
       {Epoch2(" 0.0000000", "G 1"), kG1a, Epoch2(" 5.0000000", "G 1"),
        Observation("  22832313.078 7", "-109082743.58917"), Epoch2("10.0000000", "G 1"),
        Observation("  22834631.368 6", "-109094918.105 6")},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5", "", "2315236 -12168683   1", "                10", "",
        "3054 -5833  6&6"}},
  });
}

TEST(CrinexTest, FlagsOfNewSatellitesDifferBetweenVersions) {
  // The flags of a new satellite are compared with blanks. Version 1 writes a flag that stays
  // blank as a blank, while version 3 writes it as '&', hence " 7 7" against "&7&7". The version 3
  // epoch line has its IDs from column 42 and needs no '&' in front, since '>' already marks a
  // full line.
  const std::vector<std::string> three = Body(
      kHeader3, {Epoch3(" 0.0000000", 1), "G01" + kG1a, Epoch3(" 5.0000000", 1), "G01" + kG1b});
  EXPECT_EQ(three, (std::vector<std::string>{"> 2005 03 31 00 00  0.0000000  0  1      G01", "",
                                             "3&22829997842 3&-109070574906 &7&7",
                                             "                    5", "", "2315236 -12168683"}));
  // Blank fields: CRINEX 1 clears their flags of the last epoch, CRINEX 3 does not.
  const std::string blank_l1 = "  22832313.078 7";
  // The L1 field is blank in the second epoch. Version 1 writes nothing for its flags and the line
  // ends after the C1 difference. Version 3 writes '&' in the fourth flag position, because the
  // signal digit 7 of L1 became blank.
  EXPECT_EQ(
      Body(kHeader2, {Epoch2(" 0.0000000", "G 1"), kG1a, Epoch2(" 5.0000000", "G 1"), blank_l1})
          .back(),
      "2315236");
  EXPECT_EQ(Body(kHeader3,
                 {Epoch3(" 0.0000000", 1), "G01" + kG1a, Epoch3(" 5.0000000", 1), "G01" + blank_l1})
                .back(),
            "2315236     &");
}

TEST(CrinexTest, SplitLineGivesTheSameOutput) {
  const std::string text = Text(kHeader2) + Text({Epoch2(" 0.0000000", "G 1G 7"), kG1a, kG7a,
                                                  Epoch2(" 5.0000000", "G 1G 7"), kG1b, kG7b});
  const std::string whole = Encode(text).compact;
  // Both ends are included, so one of the two writes is empty at the first and last cut. Taking
  // the lines out between the writes also shows that the encoder does not need its earlier output
  // to go on. A cut can fall between CR and LF, where the half line has to be kept until the rest
  // arrives.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    CrinexEncoder encoder("1.0.0", kClock);
    std::string compact;
    ASSERT_TRUE(encoder.Write(text.substr(0, cut))) << "cut at " << cut;
    compact += encoder.TakeLines();
    ASSERT_TRUE(encoder.Write(text.substr(cut))) << "cut at " << cut;
    ASSERT_TRUE(encoder.Finish()) << "cut at " << cut;
    compact += encoder.TakeLines();
    ASSERT_EQ(compact, whole) << "cut at " << cut;
  }
  // Byte by byte, LF ends only, trailing blanks: the same again.
  CrinexEncoder encoder("1.0.0", kClock);
  std::string lf = text;
  // The replacement contains no CR, so the search comes to an end. Blanks before the line end and
  // the missing CR must both make no difference to the compact text.
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "  \n");
  for (const char c : lf) ASSERT_TRUE(encoder.Write(std::string_view(&c, 1)));
  ASSERT_TRUE(encoder.Finish());
  EXPECT_EQ(encoder.lines(), whole);
}

TEST(CrinexTest, CompactLinesGoOutAnEpochAtATime) {
  CrinexEncoder encoder("1.0.0", kClock);
  ASSERT_TRUE(encoder.Write(Text(kHeader2) + Text({Epoch2(" 0.0000000", "G 1G 7"), kG1a})));
  // The epoch line and the line of satellite 1 are complete, but nothing of the epoch is given out
  // before the line of satellite 7 is there. This is what keeps half an epoch out of the output
  // when a later line turns out to be bad.
  EXPECT_EQ(Lines(encoder.TakeLines()).size(), 5u);  // the header: the epoch waits for G 7
  ASSERT_TRUE(encoder.Write(Text({kG7a})));
  EXPECT_EQ(Lines(encoder.TakeLines()),
            (std::vector<std::string>{"&05  3 31  0  0  0.0000000  0  2G 1G 7", "",
                                      "3&22829997842 3&-109070574906  7 7",
                                      "3&20958097413 3&-98130549471  5 5"}));
  // TakeLines hands the lines over and leaves the encoder with none, so a caller that takes them
  // repeatedly does not get a line twice.
  EXPECT_EQ(encoder.lines(), "");
  EXPECT_TRUE(encoder.Finish());
}

struct BadRow {
  std::string_view behaviour;
  std::string rinex;
  std::string error;
};

TEST(CrinexTest, MalformedTextIsReportedWithItsLine) {
  const std::string header = Text(kHeader2);
  const std::string epoch = Text({Epoch2(" 0.0000000", "G 1")});
  const std::vector<BadRow> rows = {
      {"nothing at all", "", "line 0: no RINEX header"},
      {"not RINEX", "hello\r\n", "line 1: no RINEX version in columns 1-9"},
      {"RINEX 1",
       "     1.00           OBSERVATION DATA    G                   RINEX VERSION / TYPE\r\n",
       "line 1: RINEX version 1 has no Compact RINEX form"},
      {"a navigation file",
       "     2.10           NAVIGATION DATA     G                   RINEX VERSION / TYPE\r\n",
       "line 1: not an observation file: column 21 is not 'O'"},
      {"no END OF HEADER", Text({kHeader2[0]}), "line 1: the header has no END OF HEADER"},
      {"the last line has no line end", header + " 05  3 31",
       "line 4: the last line has no line end"},
      {"the file ends inside an epoch", header + epoch, "line 4: the file ends inside an epoch"},
      {"a value with a letter", header + epoch + Text({"  2282999x.842 7-109070574.906 7"}),
       "line 5: observation field 1 is neither a value nor blank"},
      {"two decimals", header + epoch + Text({"   2282999.84 7-109070574.906 7"}),
       "line 5: observation field 1 is neither a value nor blank"},
      {"a sign inside the digits", header + epoch + Text({"  22829-97.842 7-109070574.906 7"}),
       "line 5: observation field 1 is neither a value nor blank"},
      {"flags on a blank RINEX 2 value",
       header + epoch + Text({"  22829997.842 7               1"}),
       "line 5: observation field 2 has flags but no value"},
      {"text after the last field", header + epoch + Text({kG1a + " x"}),
       "line 5: text after the last observation field"},
      {"a satellite twice", header + Text({Epoch2(" 0.0000000", "G 1G 1"), kG1a, kG1a}),
       "line 4: satellite G 1 listed twice in one epoch"},
      {"a list shorter than its count", header + Text({" 05  3 31  0  0  0.0000000  0  2G 1"}),
       "line 4: satellite list shorter than its count"},
      {"a bad satellite ID", header + Text({Epoch2(" 0.0000000", "G x"), kG1a}),
       "line 4: bad satellite ID \"G x\""},
      {"a bad epoch flag", header + Text({" 05  3 31  0  0  0.0000000  x  1G 1"}),
       "line 4: bad epoch flag"},
      {"a RINEX 3 epoch without '>'", Text(kHeader3) + Text({" 2005 03 31 00 00  0.0000000  0  1"}),
       "line 4: an epoch line must start with '>'"},
  };
  for (const BadRow& row : rows) {
    EXPECT_EQ(Encode(row.rinex).error, row.error) << row.behaviour;
  }
}

TEST(CrinexTest, OutputStopsBeforeTheBadEpoch) {
  const std::string text = Text(kHeader2) + Text({Epoch2(" 0.0000000", "G 1"), kG1a,
                                                  Epoch2(" 5.0000000", "G 1"), "bad"});
  const Encoded encoded = Encode(text);
  EXPECT_EQ(encoded.error, "line 7: observation field 1 is neither a value nor blank");
  // Five header lines and the three lines of the first epoch. The epoch line of the second epoch
  // was correct, but it is held back together with the bad line after it.
  EXPECT_EQ(Lines(encoded.compact).size(), 5u + 3);
}

TEST(CrinexTest, EventRecordIsCopiedAndResetsTheArcs) {
  // The event line is written whole with '&' and the one line it announces is copied. After it the
  // epoch line is again written in full, and values and flags start anew although satellite 1 was
  // there before. A decoder can thus start afresh behind an event.
  ExpectRows2({
      {"flag 4 with a comment, then a full epoch and new arcs",
       {Epoch2(" 0.0000000", "G 1"), kG1a, " 05  3 31  0  0  2.0000000  4  1",
        "event                                                       COMMENT",
        Epoch2(" 5.0000000", "G 1"), kG1b},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "&05  3 31  0  0  2.0000000  4  1",
        "event                                                       COMMENT",
        "&05  3 31  0  0  5.0000000  0  1G 1", "", "3&22832313078 3&-109082743589  7 7"}},
  });
}

TEST(CrinexTest, ReceiverClockOffsetIsDifferencedWithoutLimit) {
  // An epoch line with one satellite has 35 characters, so 33 blanks put the offset in columns 69
  // to 80. It is encoded in units of its ninth decimal: 123466789 - 123456789 = 10000. The third
  // epoch has no offset and leaves the clock line empty, so the fourth has to write the value
  // whole with "3&", while the observations go on with their arcs.
  ExpectRows2({
      {"3& then differences; an epoch without it restarts the arc",
       {Epoch2(" 0.0000000", "G 1") + std::string(33, ' ') + " 0.123456789", kG1a,
        Epoch2(" 5.0000000", "G 1") + std::string(33, ' ') + " 0.123466789", kG1b,
        Epoch2("10.0000000", "G 1"), kG1c,
        Epoch2("15.0000000", "G 1") + std::string(33, ' ') + "-0.987654321", kG1d},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "3&123456789", "3&22829997842 3&-109070574906  7 7",
        "                 5", "10000", "2315236 -12168683", "                10", "", "3054 -5833",
        "                 5", "3&-987654321", "-6106 -55"}},
  });
}

// ---- Round trips and the reference tools, on the converter's own files.

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

struct CaptureRow {
  std::string name;
  std::string capture;
  std::int32_t interval = 5;
};

std::vector<CaptureRow> Captures() {
  using testing::Kept;
  using testing::kThursday;
  // PRN 5's phase clipped to -2^31 whole cycles in the middle epoch.
  testing::MeasurementFields clipped = Kept(kThursday + 5, 5);
  clipped.whole_cycles = INT32_MIN;
  const std::string clipped_capture =
      "\x10\x03" + testing::EpochFrames(kThursday, {5, 9}) + testing::MeasurementFrame(clipped) +
      testing::MeasurementFrame(Kept(kThursday + 5, 9)) +
      testing::EpochFrames(kThursday + 10, {5, 9}) + testing::EpochFrames(kThursday + 15, {5, 9});
  const std::string sample = SampleCapture();
  return {
      {"the bundled sample", sample, 5},
      {"the bundled sample at 1 s", sample, 1},
      {"a session across the week's end", testing::Session({604800 - 600, 1200, 11, 8, 12}), 5},
      {"satellites rising, setting and back, gaps in time", testing::GapsAndArcsCapture(), 5},
      {"a clipped phase", clipped_capture, 5},
      {"12 satellites in every epoch", testing::Session({345600 - 3, 300, 3, 12, 12}), 1},
  };
}

// The converter's file of `row` in `version`.
std::string Convert(const CaptureRow& row, RinexVersion version) {
  // The checks are non-fatal because the function returns a value. A failed run is reported with
  // the name of its capture, and its text is still passed on to the caller.
  MemoryRunOptions options;
  options.settings.week = 1316;
  options.settings.rinex_version = version;
  options.settings.header.interval = row.interval;
  const RunOutput run = RunInMemory(row.capture, options);
  EXPECT_EQ(run.status, 0) << row.name << ": " << run.err;
  if (version == RinexVersion::k210) {
    EXPECT_EQ(testing::CheckRinexInvariants(run.rinex), std::vector<std::string>{}) << row.name;
  }
  return run.rinex;
}

constexpr RinexVersion kVersions[] = {RinexVersion::k210, RinexVersion::k304};

TEST(CrinexTest, DecoderGivesBackTheConvertersFiles) {
  for (const CaptureRow& row : Captures()) {
    for (const RinexVersion version : kVersions) {
      const std::string rinex = Convert(row, version);
      const Encoded encoded = Encode(rinex);
      // A round trip proves that the compact text loses nothing, whatever captures the arcs and
      // flags come from. The decoder ends its lines with LF alone, so the CRs are taken out of the
      // original before the comparison.
      ASSERT_EQ(encoded.error, "") << row.name;
      const testing::CrinexDecoding decoded = DecodeCrinex(encoded.compact);
      ASSERT_TRUE(decoded.rinex) << row.name << ": " << decoded.error;
      EXPECT_EQ(*decoded.rinex, WithoutCr(rinex)) << row.name;
    }
  }
}

// On threads, each piece's encoder reads the last 16 KiB of the piece
// before it first; that must leave it where the one true encoder stands,
// or the piece is encoded twice. Written an epoch at a time, as the
// converter hands its text on, in pieces of four times that.
TEST(CrinexTest, PiecesOnThreadsAreTakenAsTheyWereEncoded) {
  const CaptureRow row = {"100 minutes at 1 s", testing::LongCapture(), 1};
  TaskPool pool(3);
  for (const RinexVersion version : kVersions) {
    const std::string rinex = Convert(row, version);
    const testing::RinexReading reading = testing::ReadRinexObservations(rinex);
    ASSERT_TRUE(reading.file) << reading.error;
    std::vector<std::size_t> line_starts = {0};
    for (std::size_t at = rinex.find('\n'); at != std::string::npos;
         at = rinex.find('\n', at + 1)) {
      line_starts.push_back(at + 1);
    }
    // The warm-up starts at the first epoch of the tail.
    std::vector<std::size_t> epoch_starts;
    for (const testing::RinexEpoch& epoch : reading.file->epochs) {
      epoch_starts.push_back(line_starts[epoch.line - 1]);
    }
    // This encoder has read the header and nothing else, which gives it what it needs to recognise
    // epoch lines in this version.
    CrinexEncoder header("1.0.0", kClock);
    ASSERT_TRUE(header.Write(std::string_view(rinex).substr(0, epoch_starts.front())));
    for (const std::size_t tail : {std::size_t{5000}, CrinexSink::kWarmUp, std::size_t{100000}}) {
      const std::string_view before = std::string_view(rinex).substr(0, rinex.size() / 2);
      // The answer must be the first epoch that starts at or after the beginning of the tail. The
      // list of offsets is in rising order, so lower_bound finds it independently of the encoder.
      // The tail usually begins in the middle of an epoch, whose remaining lines are to be
      // skipped.
      EXPECT_EQ(header.EpochNear(before, tail),
                *std::lower_bound(epoch_starts.begin(), epoch_starts.end(), before.size() - tail))
          << "tail " << tail;
    }

    testing::MemorySink inner;
    // The pool and the inner sink are declared before this sink and so outlive it.
    CrinexSink sink(inner, "1.0.0", kClock, &pool, 4 * CrinexSink::kWarmUp);
    ASSERT_TRUE(sink.Open());
    std::size_t written = 0;
    // Each write ends where an epoch begins. The first one hands over the header alone, and the
    // last epoch goes out after the loop.
    for (const std::size_t start : epoch_starts) {
      ASSERT_TRUE(sink.Write(std::string_view(rinex).substr(written, start - written)));
      written = start;
    }
    ASSERT_TRUE(sink.Write(std::string_view(rinex).substr(written)));
    ASSERT_TRUE(sink.Commit("x.crx")) << sink.error();
    // With few pieces a warm-up that ends in the wrong state could go unnoticed. The text has to
    // be longer than twenty pieces for the zero below to mean something.
    ASSERT_GT(rinex.size(), 20 * 4 * CrinexSink::kWarmUp) << "too few pieces to tell";
    EXPECT_EQ(sink.pieces_encoded_again(), 0u);
    // The texts are compared inside EXPECT_TRUE so that a failure prints the short message and not
    // two very long strings.
    EXPECT_TRUE(inner.taken == Encode(rinex).compact) << "not one encoder's bytes";
  }
}

TEST(CrinexTest, DecoderRefusesMalformedCompactText) {
  const std::string good = Encode(Text(kHeader2) + Text({Epoch2(" 0.0000000", "G 1"), kG1a,
                                                         Epoch2(" 5.0000000", "G 1"), kG1b}))
                               .compact;
  ASSERT_TRUE(DecodeCrinex(good).rinex) << DecodeCrinex(good).error;
  const std::vector<std::string> lines = Lines(good);
  auto with = [&](std::size_t line, const std::string& text) {
    std::vector<std::string> changed = lines;
    changed[line] = text;
    std::string joined;
    for (const std::string& l : changed) joined += l + "\n";
    return joined;
  };
  const std::vector<BadRow> rows = {
      {"no line end", good.substr(0, good.size() - 1), "line 11: the last line has no line end"},
      {"not CRINEX", with(0, "hello"), "line 1: not a CRINEX VERS / TYPE line"},
      {"a difference before any arc", with(7, "2315236 -12168683"),
       "line 8: a difference \"2315236\" without an arc"},
      {"a clock difference before any arc", with(6, "10000"),
       "line 7: a difference \"10000\" without an arc"},
      {"a diff epoch first", with(5, " 05"),
       "line 6: the first epoch after a reset is not written in full"},
      {"a bad number", with(10, "23x 1"), "line 11: bad number \"23x\""},
      {"too many flags", with(10, "1 1  7 7 7"), "line 11: more flags than fields"},
      {"the file ends inside an epoch", good.substr(0, good.rfind("2315236")),
       "line 10: the file ends before the data of G 1"},
      {"a count that does not match", with(5, "&05  3 31  0  0  0.0000000  0  2G 1"),
       "line 6: the satellite list does not match its count"},
  };
  // BadRow is shared with the encoder's test. Here its text is the compact one and the error is
  // the decoder's.
  for (const BadRow& row : rows) {
    const testing::CrinexDecoding decoded = DecodeCrinex(row.rinex);
    EXPECT_FALSE(decoded.rinex) << row.behaviour;
    EXPECT_EQ(decoded.error, row.error) << row.behaviour;
  }
}

// rnx2crx and crx2rnx, built on first use in a temporary directory that
// goes at the end of the run; none when their sources are not beside the
// project, or do not build.
class ReferenceTools : public ::testing::Environment {
 public:
  const std::filesystem::path& dir() {
    // Building happens when a test first asks for the directory, so runs that leave out those
    // tests do not pay for it. The attempt is remembered even when it fails, and later calls
    // return the empty path at once.
    if (!tried_) Build();
    return dir_;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

 private:
  void Build() {
    tried_ = true;
    const std::filesystem::path script = KELVRA_SOURCE_DIR "/../shared/tools/rnxcmp/build.sh";
    if (!std::filesystem::exists(script)) return;
    // The process number in the name keeps test programs that run at the same time out of each
    // other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelvra_rnxcmp_" + std::to_string(::getpid()));
    std::string command = "sh '";
    command.append(script.string()).append("' '").append(dir.string()).append("' > /dev/null");
    // The path is stored only after the script has succeeded. An empty path is how the tests see
    // that there are no tools and that they have to be skipped.
    if (std::system(command.c_str()) == 0) dir_ = dir;
  }

  bool tried_ = false;
  std::filesystem::path dir_;
};

// GoogleTest owns the object after this call and deletes it, so it must not be deleted here. It
// calls TearDown when the tests have finished, which removes the directory.
ReferenceTools* const kReferenceTools =
    static_cast<ReferenceTools*>(::testing::AddGlobalTestEnvironment(new ReferenceTools));

// Runs `tool` as a filter: `in` to standard input, standard output kept.
std::string Filter(const std::filesystem::path& tool, std::string_view in, int& status) {
  const std::filesystem::path& dir = kReferenceTools->dir();
  // The input and output files have the same names in each call, so calls must follow one another.
  // The result is read into a string before it is returned, and the next call may overwrite the
  // file. The status is what std::system returned, and zero means that the tool succeeded.
  WriteFile(dir / "in", in);
  std::string command = "'";
  command.append(tool.string()).append("' - < '").append((dir / "in").string());
  command.append("' > '").append((dir / "out").string()).append("' 2> /dev/null");
  status = std::system(command.c_str());
  return ReadFile(dir / "out");
}

// Every line but the second, CRINEX PROG / DATE.
std::vector<std::string> AllButProgramLine(std::string_view compact) {
  std::vector<std::string> lines = Lines(compact);
  // That line names the program and its run date, which differ between this encoder and the
  // reference tool even when the rest is equal.
  if (lines.size() > 1) lines.erase(lines.begin() + 1);
  return lines;
}

TEST(CrinexTest, MatchesTheReferenceToolsOnTheConvertersFiles) {
  const std::filesystem::path tools = kReferenceTools->dir();
  if (tools.empty())
    GTEST_SKIP() << "no RNXCMP sources at " KELVRA_SOURCE_DIR "/../shared/tools/rnxcmp";
  std::vector<std::pair<std::string, std::string>> files;  // name, RINEX text
  for (const CaptureRow& row : Captures()) {
    files.emplace_back(row.name + " (2.10)", Convert(row, RinexVersion::k210));
    files.emplace_back(row.name + " (3.04)", Convert(row, RinexVersion::k304));
  }
  files.emplace_back("the header only (2.10)", Text(kHeader2));
  files.emplace_back("the header only (3.04)", Text(kHeader3));
  for (const auto& [name, rinex] : files) {
    const Encoded encoded = Encode(rinex);
    ASSERT_EQ(encoded.error, "") << name;
    int status = 0;
    // The comparison goes both ways. The encoder's text must equal the reference tool's line by
    // line, and the reference decoder must restore the RINEX text from it. The restored text has
    // no CRs, so they are removed from the original.
    const std::string reference = Filter(tools / "rnx2crx", rinex, status);
    ASSERT_EQ(status, 0) << name << ": rnx2crx failed";
    EXPECT_EQ(AllButProgramLine(encoded.compact), AllButProgramLine(reference)) << name;
    EXPECT_EQ(Lines(encoded.compact)[1], kProgramLine) << name;
    const std::string restored = Filter(tools / "crx2rnx", encoded.compact, status);
    ASSERT_EQ(status, 0) << name << ": crx2rnx failed";
    EXPECT_EQ(restored, WithoutCr(rinex)) << name;
  }
}

// The program itself, as --crx writes: every capture of the table in both
// versions, gzip-compressed and not, and a run split by the minute; each
// compact file is rnx2crx's of the program's plain file but for line 2, and
// crx2rnx gives that plain file back without its CRs.
TEST(CrinexTest, TheProgramWritesWhatTheReferenceToolsWrite) {
  const std::filesystem::path tools = kReferenceTools->dir();
  if (tools.empty())
    GTEST_SKIP() << "no RNXCMP sources at " KELVRA_SOURCE_DIR "/../shared/tools/rnxcmp";
  const testing::WorkDir dir("crx_program");
  // The two runs read the clock apart: their run dates are blanked.
  const auto undated = [](std::string text) {
    constexpr std::string_view kLabel = "PGM / RUN BY / DATE";
    const std::size_t label = text.find(kLabel);
    // The date takes the 20 columns before its label. They are overwritten with blanks instead of
    // being removed, so the line keeps its length and the label its column. The compact file
    // carries the same header line, so this works for both.
    if (label != std::string::npos && label >= 20) text.replace(label - 20, 20, 20, ' ');
    return text;
  };
  // A fatal assertion in here leaves only this lambda. The loops that call it go on with their
  // next file.
  const auto check = [&](const std::string& what, const std::string& plain_dated,
                         const std::string& compact_dated) {
    const std::string plain = undated(plain_dated);
    const std::string compact = undated(compact_dated);
    int status = 0;
    const std::string reference = Filter(tools / "rnx2crx", plain, status);
    ASSERT_EQ(status, 0) << what << ": rnx2crx failed";
    EXPECT_EQ(AllButProgramLine(compact), AllButProgramLine(reference)) << what;
    EXPECT_EQ(Filter(tools / "crx2rnx", compact, status), WithoutCr(plain)) << what;
  };
  for (const CaptureRow& row : Captures()) {
    WriteFile(dir / "c.bin", row.capture);
    for (const char* version : {"2.10", "3.04"}) {
      // The three runs differ in nothing but the output name and the number of jobs, so the ending
      // of the name is what selects plain, compact or compressed compact text.
      const std::string args = "-w 1316 -i c.bin --interval " + std::to_string(row.interval) +
                               " --rinex-version " + version;
      ASSERT_EQ(testing::RunProgram(dir, "", args + " -o plain.rnx").status, 0) << row.name;
      ASSERT_EQ(testing::RunProgram(dir, "", args + " -o c.crx").status, 0) << row.name;
      ASSERT_EQ(testing::RunProgram(dir, "", args + " -o c.crx.gz --jobs=3").status, 0);
      const std::string what = row.name + " (" + version + ")";
      check(what, ReadFile(dir / "plain.rnx"), ReadFile(dir / "c.crx"));
      ASSERT_EQ(std::system(("gzip -dc '" + (dir / "c.crx.gz").string() + "' > '" +
                             (dir / "gunzipped").string() + "'")
                                .c_str()),
                0);
      // The compressed file was written with three jobs and is unpacked by the gzip program. It
      // must hold the same compact text as the file written without compression.
      EXPECT_EQ(AllButProgramLine(undated(ReadFile(dir / "gunzipped"))),
                AllButProgramLine(undated(ReadFile(dir / "c.crx"))))
          << what;
    }
  }
  // Each file of a split run starts its own arcs.
  WriteFile(dir / "c.bin", SampleCapture());
  std::filesystem::create_directory(dir / "plain");
  std::filesystem::create_directory(dir / "compact");
  // The first file of this split has just the seconds before midnight and the others follow minute
  // by minute. Each is passed to the reference tool by itself, so an arc carried over from the
  // file before it would show as a difference.
  const std::string split = "-w 1316 -i c.bin --interval 1 --split=1M";
  ASSERT_EQ(testing::RunProgram(dir, "", split + " -o plain").status, 0);
  ASSERT_EQ(testing::RunProgram(dir, "", split + " -o compact --crx").status, 0);
  const std::vector<std::string> names = testing::NamesIn(dir / "plain");
  ASSERT_EQ(names.size(), 6u);  // 23:59:57 to 00:04:59
  for (const std::string& name : names) {
    std::string compact_name = name;
    // In the short names the last letter gives the kind of file: 'o' for plain observations and
    // 'd' for their compact form. The rest of the name is the same in both directories.
    compact_name.back() = 'd';
    check(name, ReadFile(dir / "plain" / name), ReadFile(dir / "compact" / compact_name));
  }
}

}  // namespace
}  // namespace kelvra
