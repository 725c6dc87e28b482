// Compact RINEX: the writer's rules on small epochs built here, the round
// trip through the test decoder, and the converter's files against rnx2crx
// and crx2rnx themselves, built from their sources when these are at hand.
#include "output/crinex.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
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

#include "output/epoch_writers.h"
#include "rinex/epoch.h"
#include "rinex/header.h"
#include "rinex/misc.h"
#include "tests/support/capture_writer.h"
#include "tests/support/crinex_decoder.h"
#include "tests/support/memory_run.h"
#include "tests/support/memory_sink.h"
#include "tests/support/program.h"
#include "tests/support/quality_captures.h"
#include "tests/support/reference_tools.h"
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

constexpr RunTime kClock = {2026, 12, 25, 10, 17, 0};
const std::string kProgramLine =
    "kelvra ver.1.0.0                        25-Dec-26 10:17     CRINEX PROG / DATE";

using testing::kThursday;  // 2005-03-31 00:00:00, in seconds of GPS week 1316

// Splits at each LF and drops whatever follows the last one. Empty lines are kept, which matters
// here: "a\n\nb" gives "a" and "", and the tests expect the empty clock line of each compact
// epoch.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(lf + 1)) {
    lines.emplace_back(text.substr(0, lf));
  }
  return lines;
}

// One satellite of an epoch: C1, L1, the digit of both, L1's loss of lock.
struct Sat {
  std::int32_t prn;
  double c1;
  double l1;
  std::int32_t digit = 7;
  std::uint8_t lli = 0;
};

// Fills the epoch's parallel arrays at one index per satellite, so the order of `sats` is the
// order in the epoch. The tests of rising and returning satellites depend on that order.
Epoch At(double seconds, const std::vector<Sat>& sats) {
  Epoch e;
  e.time = kThursday + seconds;
  e.count = static_cast<std::int32_t>(sats.size());
  for (std::size_t i = 0; i < sats.size(); ++i) {
    e.prn[i] = sats[i].prn;
    e.pseudorange[i] = sats[i].c1;
    e.phase[i] = sats[i].l1;
    e.digit[i] = sats[i].digit;
    e.lli[i] = sats[i].lli;
  }
  return e;
}

struct Written {
  std::string compact;
  std::string error;  // empty when the writer took every epoch
};

// The Compact RINEX file of `epochs` in `version`, week 1316.
Written Write(const std::vector<Epoch>& epochs, RinexVersion version = RinexVersion::k210) {
  MISC misc;
  misc.week = 1316;
  misc.version = version;
  // Declared before the writer, so it is destroyed after it, and its text can still be read once
  // the writer is done.
  testing::MemorySink sink;
  InlineWriter<CompactRinex> writer(sink);
  writer.Begin(HeaderFacts{misc, kClock, "1.0.0"});
  bool ok = true;
  // The `ok &&` stops the calls at the first epoch refused: neither later epochs nor End reach the
  // writer, so error() still gives the reason for that epoch.
  for (const Epoch& epoch : epochs) ok = ok && writer.Put(epoch);
  ok = ok && writer.End();
  return {sink.taken, ok ? "" : writer.error()};
}

// The compact lines after the header.
std::vector<std::string> Body(const std::vector<Epoch>& epochs,
                              RinexVersion version = RinexVersion::k210) {
  const Written written = Write(epochs, version);
  // A refused epoch is reported here without ending the test; the lines taken before it are still
  // compared by the caller.
  EXPECT_EQ(written.error, "");
  std::vector<std::string> lines = Lines(written.compact);
  // Matching on the end of the line works because the compact header carries neither CRs nor
  // trailing blanks, unlike the padded 80-column RINEX line.
  const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with("END OF HEADER");
  });
  // Without a header the result is empty, so the caller's comparison fails; `end + 1` would
  // otherwise step past the end of the vector.
  if (end == lines.end()) return {};
  return {end + 1, lines.end()};
}

TEST(CrinexTest, HeaderNamesTheVersionAndThisProgramAndKeepsTheRinexLines) {
  // The CRINEX version follows the RINEX one: 2.10 goes with 1.0 and 3.04 with 3.0.
  for (const RinexVersion version : {RinexVersion::k210, RinexVersion::k304}) {
    const std::vector<std::string> compact =
        Lines(Write({At(0, {{1, 2e7, 1e5}})}, version).compact);
    // Guards the indexing of the first two lines below.
    ASSERT_GT(compact.size(), 4u);
    EXPECT_EQ(compact[0], std::string(version == RinexVersion::k210 ? "1.0" : "3.0") +
                              "                 COMPACT RINEX FORMAT                    "
                              "CRINEX VERS   / TYPE");
    EXPECT_EQ(compact[1], kProgramLine);
    // The RINEX header but for its CRs and trailing blanks.
    MISC misc;
    misc.week = 1316;
    misc.version = version;
    std::string header;
    // The expected lines come from the same two header functions called directly, in file order,
    // so this test checks how the header is carried over and not its wording.
    RINHDR(HeaderFacts{misc, kClock}, header);
    RINHD2(HeaderFacts{misc, kClock}, kThursday, header);
    std::vector<std::string> rinex = Lines(header);
    for (std::string& line : rinex) {
      // Takes the CR off before the blanks, since a blank in front of the CR is not yet at the end
      // of the line. It relies on each header line ending in CR LF.
      line.pop_back();  // CR
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    // Keeps the range below inside the vector: two CRINEX lines come first, then as many lines as
    // the RINEX header has.
    ASSERT_GE(compact.size(), 2 + rinex.size());
    EXPECT_EQ(
        std::vector<std::string>(compact.begin() + 2,
                                 compact.begin() + 2 + static_cast<std::ptrdiff_t>(rinex.size())),
        rinex);
  }
}

struct RuleRow {
  std::string_view behaviour;
  std::vector<Epoch> epochs;
  std::vector<std::string> expected;  // CRINEX 1 lines after the header
};

void ExpectRows(const std::vector<RuleRow>& rows) {
  // Each row goes through a writer of its own, so no arc or epoch line carries over from the row
  // before. A failing row is named and the rest still run.
  for (const RuleRow& row : rows) EXPECT_EQ(Body(row.epochs), row.expected) << row.behaviour;
}

// PRN 1 at five epochs 5 s apart, then PRN 7 at two. The compact numbers are thousandths: C1 goes
// from 22829997842 to 22832313078, hence the 2315236 in the expected lines.
const Sat kG1a = {1, 22829997.842, -109070574.906};
const Sat kG1b = {1, 22832313.078, -109082743.589};
const Sat kG1c = {1, 22834631.368, -109094918.105};
const Sat kG1d = {1, 22836946.606, -109107098.509};
const Sat kG1e = {1, 22839264.504, -109119284.719};
const Sat kG7a = {7, 20958097.413, -98130549.471, 5};
const Sat kG7b = {7, 20958918.780, -98134892.092, 5};

TEST(CrinexTest, EpochLinesAreTextDifferences) {
  // In a differenced line a blank means "unchanged" and '&' means "now blank". When G 1 leaves,
  // "2G 1G 7" becomes "1G 7": 2 turns into 1, the G and blank stay, 1 turns into 7, and the old G
  // and 7 are blanked, which gives "1  7& &". The empty line after each epoch line is the clock
  // offset. The number before '&' in "3&22829997842" is the arc's highest order of difference.
  ExpectRows({
      {"the first epoch is written whole, '&' in column 1",
       {At(0, {kG1a})},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7"}},
      {"only the changed seconds follow",
       {At(0, {kG1a}), At(5, {kG1b})},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5", "", "2315236 -12168683"}},
      {"a satellite added at the end",
       {At(0, {kG1a}), At(5, {kG1b, kG7a})},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5             2   G 7", "", "2315236 -12168683",
        "3&20958097413 3&-98130549471  5 5"}},
      {"a satellite that leaves shifts the IDs after it, the list shorter",
       {At(0, {kG1a, kG7a}), At(5, {kG7b})},
       {"&05  3 31  0  0  0.0000000  0  2G 1G 7", "", "3&22829997842 3&-109070574906  7 7",
        "3&20958097413 3&-98130549471  5 5", "                 5             1  7& &", "",
        "821367 -4342621"}},
      {"a satellite back after one epoch away starts new arcs and flags",
       {At(0, {kG1a, kG7a}), At(5, {kG7b}), At(10, {{7, 20959740.147, -98139234.713, 5}, kG1c})},
       {"&05  3 31  0  0  0.0000000  0  2G 1G 7", "", "3&22829997842 3&-109070574906  7 7",
        "3&20958097413 3&-98130549471  5 5", "                 5             1  7& &", "",
        "821367 -4342621", "                10             2   G 1", "", "0 0",
        "3&22834631368 3&-109094918105  7 7"}},
  });
}

TEST(CrinexTest, ArcsRampUpToThirdDifferences) {
  // C1 traced: the first differences are 2315236, 2318290, 2315238 and 2317898, the second ones
  // 3054, -3052 and 2660, the third ones -6106 and 5712. Each epoch writes the highest order its
  // arc has reached, so the file shows 2315236, 3054, -6106 and 5712.
  ExpectRows({
      {"3&, then orders 1, 2, 3 and 3",
       {At(0, {kG1a}), At(5, {kG1b}), At(10, {kG1c}), At(15, {kG1d}), At(20, {kG1e})},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5", "", "2315236 -12168683", "                10", "", "3054 -5833",
        "                 5", "", "-6106 -55", "                20", "", "5712 82"}},
  });
}

// Two epochs of G 1 whose C1 goes from `before` to `after`.
std::vector<Epoch> C1Step(double before, double after) {
  // The phase stays the same, so its difference is 0 and its arc goes on; what changes in the
  // expected line comes from C1 alone.
  return {At(0, {{1, before, -109070574.906}}), At(5, {{1, after, -109070574.906}})};
}

TEST(CrinexTest, LimitRuleOnHighPartsRestartsAnArc) {
  const std::string start = "&05  3 31  0  0  0.0000000  0  1G 1";
  // h is the value in thousandths divided by 100000 and cut towards zero: -50000 gives -0 and
  // 10000050000 gives 100000. The limit applies to the step in h, not to the full difference. The
  // first two rows both differ by 10000100000, yet h steps by 100000 in the first, which passes,
  // and by 100001 in the second, which restarts the arc.
  ExpectRows({
      {"h from -0 to 100000: a difference of exactly 100000 passes",
       C1Step(-50.0, 10000050.0),
       {start, "", "3&-50000 3&-109070574906  7 7", "                 5", "", "10000100000 0"}},
      {"h from 1 to 100002: 100001 restarts the arc",
       C1Step(150.0, 10000250.0),
       {start, "", "3&150000 3&-109070574906  7 7", "                 5", "", "3&10000250000 0"}},
      {"negative: h from 0 to -100000 passes",
       C1Step(50.0, -10000050.0),
       {start, "", "3&50000 3&-109070574906  7 7", "                 5", "", "-10000100000 0"}},
      {"negative: h from 0 to -100001 restarts",
       C1Step(50.0, -10000150.0),
       {start, "", "3&50000 3&-109070574906  7 7", "                 5", "", "3&-10000150000 0"}},
  });
}

TEST(CrinexTest, ArcRestartedByTheLimitGoesOnWithFirstDifferences) {
  // The restart at 5 s writes 10000250000 whole and forgets the older value, so 10 s gives
  // 10000251000 - 10000250000 = 1000. The phase arc was not broken and keeps its own order.
  ExpectRows({
      {"the epoch after a restart is of order 1",
       {At(0, {{1, 150.0, -109070574.906}}), At(5, {{1, 10000250.0, -109070574.906}}),
        At(10, {{1, 10000251.0, -109070574.906}})},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&150000 3&-109070574906  7 7",
        "                 5", "", "3&10000250000 0", "                10", "", "1000 0"}},
  });
}

TEST(CrinexTest, LossOfLockTravelsAsAFlagDifferenceAndAClippedPhaseRestartsItsArc) {
  // In the first row -1000000000.25 is written as -0.250, so the high part jumps from -9999995 to
  // 0 and L1 restarts, then again on the way back, while C1 continues with 2315236 and 3054. In
  // the second row LLI 1 comes without such a jump and the arc goes on: the flag alone restarts
  // nothing. The flags are LLI and digit of C1, then of L1, so " 6&6" sets both digits to 6 and
  // clears L1's LLI.
  ExpectRows({
      {"L1 clipped by 10^9 cycles, LLI 1, then back",
       {At(0, {{1, 22829997.842, -999999999.5}}), At(5, {{1, 22832313.078, -1000000000.25}}),
        At(10, {{1, 22834631.368, -999999998.5}})},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-999999999500  7 7",
        "                 5", "", "2315236 3&-250   1", "                10", "",
        "3054 3&-999999998500   &"}},
      {"LLI 1 on L1, cleared; SSI 7 to 6 on both",
       {At(0, {kG1a}), At(5, {{1, 22832313.078, -109082743.589, 7, 1}}),
        At(10, {{1, 22834631.368, -109094918.105, 6}})},
       {"&05  3 31  0  0  0.0000000  0  1G 1", "", "3&22829997842 3&-109070574906  7 7",
        "                 5", "", "2315236 -12168683   1", "                10", "",
        "3054 -5833  6&6"}},
  });
}

TEST(CrinexTest, FlagsOfNewSatellitesDifferBetweenVersions) {
  // For a new satellite CRINEX 3 writes the blank LLIs as '&', giving "&7&7", where CRINEX 1
  // leaves them blank. The full epoch line is marked by its own '>' instead of an '&' in column 1.
  EXPECT_EQ(Body({At(0, {kG1a}), At(5, {kG1b})}, RinexVersion::k304),
            (std::vector<std::string>{"> 2005 03 31 00 00  0.0000000  0  1      G01", "",
                                      "3&22829997842 3&-109070574906 &7&7", "                    5",
                                      "", "2315236 -12168683"}));
}

TEST(CrinexTest, AnEpochItCannotHoldStopsTheWriterWithItsReason) {
  struct Row {
    std::string_view behaviour;
    Epoch epoch;
    std::string error;
  };
  // F14.3 holds 14 characters, and 1e10 needs 15: eleven digits, the point and three decimals.
  const Row rows[] = {
      {"a pseudorange wider than F14.3", At(5, {{1, 1e10, 1.0}}),
       "an observation of PRN 1 that F14.3 cannot show"},
      {"a pseudorange that is not a number", At(5, {{1, std::nan(""), 1.0}}),
       "an observation of PRN 1 that F14.3 cannot show"},
      {"a PRN of three digits", At(5, {{100, 2e7, 1.0}}),
       "an observation of PRN 100 without a two-digit ID"},
  };
  for (const Row& row : rows) {
    // The bad epoch sits between two good ones, so the reason must be that of the second epoch
    // although another was waiting after it.
    EXPECT_EQ(Write({At(0, {kG1a}), row.epoch, At(10, {kG1c})}).error, row.error) << row.behaviour;
  }
}

// ---- Round trips and the reference tools, on the converter's own files.

std::string WithoutCr(std::string text) {
  // The converter's plain files end lines in CR LF, while the compact form and what is decoded
  // from it have LF alone, so plain text passes through here before a comparison.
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
  // PRN 5's phase clipped to -2^31 whole cycles in the middle epoch.
  testing::MeasurementFields clipped = Kept(kThursday + 5, 5);
  // -2147483648 cycles with three decimals takes 15 characters, one more than F14.3 holds. PRN 9
  // in the same epoch is left ordinary, so its arcs run on beside the altered one.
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

// The converter's file of `row` in `version`, plain or Compact RINEX, on
// `jobs` threads in small pieces.
std::string Convert(const CaptureRow& row, RinexVersion version, bool compact = false,
                    std::int32_t jobs = 1) {
  MemoryRunOptions options;
  // Has to be the week that kThursday is counted in.
  options.settings.week = 1316;
  options.settings.rinex_version = version;
  options.settings.header.interval = row.interval;
  options.settings.jobs = jobs;
  // Small pieces and batches of 37 epochs put seams inside captures that would otherwise be
  // handled in one go.
  options.settings.pieces.piece_bytes = 8192;
  options.settings.batch_epochs = 37;
  options.compact = compact;
  const RunOutput run = RunInMemory(row.capture, options);
  EXPECT_EQ(run.status, 0) << row.name << ": " << run.err;
  // The invariants are checked on plain 2.10 text only; in a compact run run.rinex holds the
  // CRINEX text instead.
  if (version == RinexVersion::k210 && !compact) {
    EXPECT_EQ(testing::CheckRinexInvariants(run.rinex), std::vector<std::string>{}) << row.name;
  }
  return run.rinex;
}

constexpr RinexVersion kVersions[] = {RinexVersion::k210, RinexVersion::k304};

TEST(CrinexTest, DecoderGivesBackTheConvertersFiles) {
  for (const CaptureRow& row : Captures()) {
    for (const RinexVersion version : kVersions) {
      const std::string rinex = Convert(row, version);
      const testing::CrinexDecoding decoded = DecodeCrinex(Convert(row, version, true));
      // Ends the test before the empty optional is dereferenced below.
      ASSERT_TRUE(decoded.rinex) << row.name << ": " << decoded.error;
      EXPECT_EQ(*decoded.rinex, WithoutCr(rinex)) << row.name;
    }
  }
}

// On threads the numbers are differenced in file order and the lines
// rendered in batches apart: the bytes are those of one pass, at every
// seam between batches.
TEST(CrinexTest, BatchesOnThreadsWriteTheBytesOfOnePass) {
  const CaptureRow row = {"100 minutes at 1 s", testing::LongCapture(), 1};
  for (const RinexVersion version : kVersions) {
    const std::string one = Convert(row, version, true, 1);
    // Counts lines, not epochs: more than 3700 of them, so that the file spans many batches of 37
    // epochs and a wrong seam would show.
    ASSERT_GT(std::count(one.begin(), one.end(), '\n'), 100 * 37) << "too few batches to tell";
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both long files on a mismatch.
    EXPECT_TRUE(Convert(row, version, true, 3) == one) << "three threads";
    EXPECT_TRUE(Convert(row, version, true, 8) == one) << "eight threads";
  }
}

struct BadRow {
  std::string_view behaviour;
  std::string text;
  std::string error;
};

TEST(CrinexTest, DecoderRefusesMalformedCompactText) {
  const std::string good =
      "1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n" +
      kProgramLine +
      "\n"
      "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
      "     2    C1    L1                                          # / TYPES OF OBSERV\n"
      "                                                            END OF HEADER\n"
      "&05  3 31  0  0  0.0000000  0  1G 1\n"
      "\n"
      "3&22829997842 3&-109070574906  7 7\n"
      "                 5\n"
      "\n"
      "2315236 -12168683\n";
  // The unchanged text must decode first; only then does a refusal below point to the one thing
  // each row alters.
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
  for (const BadRow& row : rows) {
    const testing::CrinexDecoding decoded = DecodeCrinex(row.text);
    EXPECT_FALSE(decoded.rinex) << row.behaviour;
    EXPECT_EQ(decoded.error, row.error) << row.behaviour;
  }
}

// Every line but the second, CRINEX PROG / DATE.
std::vector<std::string> AllButProgramLine(std::string_view compact) {
  std::vector<std::string> lines = Lines(compact);
  if (lines.size() > 1) lines.erase(lines.begin() + 1);
  return lines;
}

TEST(CrinexTest, MatchesTheReferenceToolsOnTheConvertersFiles) {
  const std::filesystem::path tools = testing::ReferenceToolsDir();
  if (tools.empty())
    GTEST_SKIP() << "no RNXCMP sources at " KELVRA_SOURCE_DIR "/../shared/tools/rnxcmp";
  const std::string program_line =
      "kelvra ver.1.0.0                        05-Apr-02 14:07     CRINEX PROG / DATE";
  for (const CaptureRow& row : Captures()) {
    for (const RinexVersion version : kVersions) {
      const std::string name = row.name + (version == RinexVersion::k210 ? " (2.10)" : " (3.04)");
      const std::string rinex = Convert(row, version);
      const std::string compact = Convert(row, version, true);
      int status = 0;
      // The check goes both ways: rnx2crx must turn the plain file into our compact lines, and
      // crx2rnx must turn our compact file back into the plain one.
      const std::string reference = testing::Filter(tools / "rnx2crx", rinex, status);
      ASSERT_EQ(status, 0) << name << ": rnx2crx failed";
      EXPECT_EQ(AllButProgramLine(compact), AllButProgramLine(reference)) << name;
      EXPECT_EQ(Lines(compact)[1], program_line) << name;
      const std::string restored = testing::Filter(tools / "crx2rnx", compact, status);
      ASSERT_EQ(status, 0) << name << ": crx2rnx failed";
      EXPECT_EQ(restored, WithoutCr(rinex)) << name;
    }
  }
}

// The program itself, as --crx writes: every capture of the table in both
// versions, gzip-compressed and not, and a run split by the minute; each
// compact file is rnx2crx's of the program's plain file but for line 2, and
// crx2rnx gives that plain file back without its CRs.
TEST(CrinexTest, TheProgramWritesWhatTheReferenceToolsWrite) {
  const std::filesystem::path tools = testing::ReferenceToolsDir();
  if (tools.empty())
    GTEST_SKIP() << "no RNXCMP sources at " KELVRA_SOURCE_DIR "/../shared/tools/rnxcmp";
  const testing::WorkDir dir("crx_program");
  // The two runs read the clock apart: their run dates are blanked.
  const auto undated = [](std::string text) {
    constexpr std::string_view kLabel = "PGM / RUN BY / DATE";
    const std::size_t label = text.find(kLabel);
    // The date is the 20 columns just before the label. They are replaced by as many blanks, so
    // the header's columns stay in place; the test on `label` keeps the subtraction from wrapping
    // below zero.
    if (label != std::string::npos && label >= 20) text.replace(label - 20, 20, 20, ' ');
    return text;
  };
  const auto check = [&](const std::string& what, const std::string& plain_dated,
                         const std::string& compact_dated) {
    // Both texts are blanked before the tools see them, so the tools' output has no run date
    // either.
    const std::string plain = undated(plain_dated);
    const std::string compact = undated(compact_dated);
    int status = 0;
    const std::string reference = testing::Filter(tools / "rnx2crx", plain, status);
    // Inside the lambda this leaves only the current check; the loops go on with the next file.
    ASSERT_EQ(status, 0) << what << ": rnx2crx failed";
    EXPECT_EQ(AllButProgramLine(compact), AllButProgramLine(reference)) << what;
    EXPECT_EQ(testing::Filter(tools / "crx2rnx", compact, status), WithoutCr(plain)) << what;
  };
  for (const CaptureRow& row : Captures()) {
    WriteFile(dir / "c.bin", row.capture);
    for (const char* version : {"2.10", "3.04"}) {
      // The three runs share these arguments and differ in the output name: .crx and .crx.gz alone
      // ask for compact and compressed output, with no --crx. The compressed run also uses three
      // jobs, so threads are covered too.
      const std::string args = "-w 1316 -i c.bin --interval " + std::to_string(row.interval) +
                               " --rinex-version " + version;
      ASSERT_EQ(testing::RunProgram(dir, "", args + " -o plain.rnx").status, 0) << row.name;
      ASSERT_EQ(testing::RunProgram(dir, "", args + " -o c.crx").status, 0) << row.name;
      ASSERT_EQ(testing::RunProgram(dir, "", args + " -o c.crx.gz --jobs=3").status, 0);
      const std::string what = row.name + " (" + version + ")";
      check(what, ReadFile(dir / "plain.rnx"), ReadFile(dir / "c.crx"));
      // Needs gzip on the PATH. The quotes keep a directory name with blanks in one piece for the
      // shell.
      ASSERT_EQ(std::system(("gzip -dc '" + (dir / "c.crx.gz").string() + "' > '" +
                             (dir / "gunzipped").string() + "'")
                                .c_str()),
                0);
      EXPECT_EQ(AllButProgramLine(undated(ReadFile(dir / "gunzipped"))),
                AllButProgramLine(undated(ReadFile(dir / "c.crx"))))
          << what;
    }
  }
  // Each file of a split run starts its own arcs.
  WriteFile(dir / "c.bin", SampleCapture());
  std::filesystem::create_directory(dir / "plain");
  std::filesystem::create_directory(dir / "compact");
  const std::string split = "-w 1316 -i c.bin --interval 1 --split=1M";
  ASSERT_EQ(testing::RunProgram(dir, "", split + " -o plain").status, 0);
  // A directory as output has no extension to choose the format by, so --crx asks for it.
  ASSERT_EQ(testing::RunProgram(dir, "", split + " -o compact --crx").status, 0);
  const std::vector<std::string> names = testing::NamesIn(dir / "plain");
  // The first file holds the three seconds from 23:59:57, and the minutes 00:00 to 00:04 give five
  // more. An empty directory would otherwise let the loop below pass without checking anything.
  ASSERT_EQ(names.size(), 6u);  // 23:59:57 to 00:04:59
  for (const std::string& name : names) {
    std::string compact_name = name;
    // RINEX 2 names an observation file with a final 'o' and its compact form with 'd'. Each pair
    // is checked alone, so a difference reaching back into the previous file would fail in
    // crx2rnx.
    compact_name.back() = 'd';
    check(name, ReadFile(dir / "plain" / name), ReadFile(dir / "compact" / compact_name));
  }
}

}  // namespace
}  // namespace kelvra
