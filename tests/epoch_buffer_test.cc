/*
 * Checks how observations are gathered into epochs, when an epoch is handed out for writing, and
 * how it looks as text. Feed is the common path: RININI empties a buffer, PUTRIN takes
 * observations one at a time and hands back an epoch when a later time closes it, DUMPRB gives up
 * the last one, and Lines renders them as the file would show them. Tests then compare the text,
 * the results and the buffer's tallies. The format tests skip the buffer and render an epoch made
 * by EpochOf. The last test uses PUTRIN as the yardstick for calls that take many observations at
 * once.
 */
#include "rinex/epoch_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rinex/epoch_lines.h"
#include "rinex/header.h"
#include "rinex/misc.h"
#include "tests/support/rinex_text.h"
#include "tests/support/xorshift.h"
#include "text/line_buffer.h"

namespace kelvra {
namespace {

using testing::SplitLines;

const std::string kFirstObsLabel = "TIME OF FIRST OBS";
const std::string kEndOfHeader = std::string(60, ' ') + "END OF HEADER";

// An observation whose pseudorange tells it apart in the output.
Observation Obs(double time, std::int32_t prn, double pseudorange = 21000000.0,
                std::int32_t digit = 7) {
  return Observation{time, prn, pseudorange, 100000.5, digit};
}

// The lines of epochs as a file shows them after header line 14: the
// closing header lines with the first epoch's time, then each epoch's lines.
struct Lines {
  explicit Lines(std::int32_t week) { misc.week = week; }
  void Add(const Epoch& epoch) {
    // The closing header lines carry the first epoch's time, so they can't be made before one has
    // been handed out. Once they are in, the text is no longer empty and later epochs add just
    // their own lines.
    if (text.empty()) {
      std::string header;
      RINHD2(HeaderFacts{misc, {}}, epoch.time, header);
      text.Append(header);
    }
    RenderEpoch(epoch, misc.week, misc.version, day, text);
  }
  MISC misc;
  CivilDayCache day;
  LineBuffer text;
};

struct Fed {
  std::vector<std::string> lines;  // everything the epochs handed out write, in order
  RINBUF buffer;
  std::vector<PutResult> results;  // one per observation
  std::vector<Epoch> epochs;       // handed out, in order
};

// Resets a buffer, hands it `observations` through PUTRIN in `week` and,
// when `final_dump`, hands out the last epoch as a run does at the end.
Fed Feed(std::int32_t week, const std::vector<Observation>& observations, bool final_dump = true) {
  Lines lines(week);
  Fed fed;
  RININI(fed.buffer);
  for (const Observation& obs : observations) {
    Put put = PUTRIN(fed.buffer, lines.misc, obs);
    fed.results.push_back(put.result);
    // The closed epoch is copied at once, before the next PUTRIN works on the same buffer.
    if (put.closed) fed.epochs.push_back(*put.closed);
  }
  if (final_dump) {
    if (const Epoch* last = DUMPRB(fed.buffer)) fed.epochs.push_back(*last);
  }
  for (const Epoch& epoch : fed.epochs) lines.Add(epoch);
  fed.lines = SplitLines(lines.text.view());
  return fed;
}

// The lines of `epoch` in `week`.
std::vector<std::string> Dump(const Epoch& epoch, std::int32_t week) {
  CivilDayCache day;
  LineBuffer text;
  RenderEpoch(epoch, week, RinexVersion::k210, day, text);
  return SplitLines(text.view());
}

Epoch EpochOf(double time, const std::vector<std::int32_t>& prns) {
  Epoch e;
  e.time = time;
  // The lists run in parallel, and count says how many entries are in use. The PRNs passed in must
  // fit them; the tests use at most 12, the number at which the buffer counts as full.
  e.count = static_cast<std::int32_t>(prns.size());
  for (std::size_t i = 0; i < prns.size(); ++i) {
    e.prn[i] = prns[i];
    e.pseudorange[i] = 21000000.0;
    e.phase[i] = 100000.5;
    e.digit[i] = 7;
  }
  return e;
}

TEST(EpochBufferTest, FirstEpochWrittenCompletesTheHeaderWithItsTime) {
  Fed fed = Feed(1157, {Obs(432005.0, 7, 22000000.25)}, /*final_dump=*/false);
  EXPECT_TRUE(fed.lines.empty());  // held until the next epoch or the end
  EXPECT_EQ(fed.results, std::vector<PutResult>{PutResult::kStored});
  EXPECT_EQ(fed.buffer.epoch.time, 432005.0);
  EXPECT_EQ(fed.buffer.epoch.count, 1);
  EXPECT_EQ(fed.buffer.epoch.prn[0], 7);
  EXPECT_EQ(fed.buffer.epoch.pseudorange[0], 22000000.25);

  fed = Feed(1157, {Obs(432005.0, 7, 22000000.25)});
  // Two header lines, the epoch line and one observation line. Week 1157 begins on 2002-03-10, and
  // 432005 s is five days and 5 s, hence 15 March 00:00:05.
  ASSERT_EQ(fed.lines.size(), 4u);
  EXPECT_EQ(fed.lines[0],
            "  2002    03    15    00    00    5.0000000     GPS         " + kFirstObsLabel);
  EXPECT_EQ(fed.lines[1], kEndOfHeader);
  EXPECT_EQ(fed.lines[2], " 02  3 15  0  0  5.0000000  0  1G 7");
  EXPECT_EQ(fed.buffer.written_time, 432005.0);
  EXPECT_EQ(fed.buffer.tally.written, 1u);
}

TEST(EpochBufferTest, LaterTimeClosesTheEpochAndAnEpochWrittenNeverComesBack) {
  const Fed fed = Feed(1160, {Obs(100.0, 1, 21000001.0, 5), Obs(100.0, 2, 21000002.0, 6),
                              Obs(105.0, 3, 21000003.0, 8), Obs(100.0, 4, 21000004.0, 9)});
  const std::vector<std::string> want = {
      "  2002    03    31    00    01   40.0000000     GPS         " + kFirstObsLabel,
      kEndOfHeader,
      " 02  3 31  0  1 40.0000000  0  2G 1G 2",
      "  21000001.000 5    100000.500 5",
      "  21000002.000 6    100000.500 6",
      " 02  3 31  0  1 45.0000000  0  1G 3",
      "  21000003.000 8    100000.500 8",
  };
  EXPECT_EQ(fed.lines, want);
  // The tally counts observations, not epochs: two at 100 s and one at 105 s. The last one, for
  // 100 s again, came after that epoch had been written and is counted as out of order instead.
  EXPECT_EQ(fed.buffer.tally.written, 3u);
  EXPECT_EQ(fed.buffer.tally.out_of_order, 1u);
}

// Epoch times of the epoch lines after the header, as continuous seconds
// from the start of `week`, read back from their civil date.
std::vector<std::string> EpochLines(const Fed& fed) {
  std::vector<std::string> epochs;
  for (std::size_t i = 2; i < fed.lines.size(); ++i) {
    // Counting starts at 2 to pass the two header lines. An observation line here is two 16-column
    // fields, 32 characters, while an epoch line is 32 plus 3 per satellite and so at least 35;
    // the length alone tells them apart. The first 26 columns hold the date and time.
    if (fed.lines[i].size() != 32) epochs.push_back(fed.lines[i].substr(0, 26));
  }
  return epochs;
}

std::vector<Observation> FourSatellites(const std::vector<double>& times) {
  std::vector<Observation> obs;
  for (double t : times) {
    for (std::int32_t prn : {3, 9, 17, 28}) obs.push_back(Obs(t, prn));
  }
  return obs;
}

// Week 1316 begins on 2005-03-27. A large fall in time of week, such as 590405 to 14400, is taken
// as the start of the next week, while a fall of 10 s from 345605 is a step back and is dropped.
// In that row two times of four satellites each are refused, which makes 8. A time beyond the week
// is not folded back: 1604800 s is 18 days and 13:46:40, which is 14 April.
TEST(EpochBufferTest, TimeOfWeekWrapsIntoTheNextWeekAndStrayTimesAreDropped) {
  struct Row {
    const char* name;
    std::vector<Observation> observations;
    std::vector<std::string> epochs;
    std::uint64_t out_of_order;
  } rows[] = {
      {"across the end of week 1316",
       FourSatellites({604790, 604795, 604800, 5, 10}),
       {" 05  4  2 23 59 50.0000000", " 05  4  2 23 59 55.0000000", " 05  4  3  0  0  0.0000000",
        " 05  4  3  0  0  5.0000000", " 05  4  3  0  0 10.0000000"},
       0},
      {"receiver off across the end of the week",
       FourSatellites({590400, 590405, 14400, 14405}),
       {" 05  4  2 20  0  0.0000000", " 05  4  2 20  0  5.0000000", " 05  4  3  4  0  0.0000000",
        " 05  4  3  4  0  5.0000000"},
       0},
      {"times stepping back are dropped",
       FourSatellites({345600, 345605, 345595, 345600, 345610}),
       {" 05  3 31  0  0  0.0000000", " 05  3 31  0  0  5.0000000", " 05  3 31  0  0 10.0000000"},
       8},
      {"times running on past the week are kept as given",
       FourSatellites({604795, 604800, 604805, 1604800}),
       {" 05  4  2 23 59 55.0000000", " 05  4  3  0  0  0.0000000", " 05  4  3  0  0  5.0000000",
        " 05  4 14 13 46 40.0000000"},
       0},
  };
  for (const Row& row : rows) {
    const Fed fed = Feed(1316, row.observations);
    EXPECT_EQ(EpochLines(fed), row.epochs) << row.name;
    EXPECT_EQ(fed.buffer.tally.out_of_order, row.out_of_order) << row.name;
  }
}

TEST(EpochBufferTest, OneRecordJumpingAwayIsHeldAndDiscardedByTheNextEpoch) {
  const std::vector<std::string> kept = {" 05  3 31  0  0  0.0000000", " 05  3 31  0  0  5.0000000",
                                         " 05  3 31  0  0 10.0000000",
                                         " 05  3 31  0  0 15.0000000"};
  // A week ahead, or second 5 (a week ahead once the week is carried on),
  // between the epochs 345605 and 345610.
  for (double stray : {691200.0, 5.0}) {
    std::vector<Observation> obs = FourSatellites({345600, 345605});
    // A lone record at 691200, or at 5 and so read as 604805, opens an epoch far ahead. It has to
    // stay unwritten until the next time shows whether it holds: 345610 is earlier and replaces
    // it. Once written, it would have made the true epochs look out of order.
    obs.push_back(Obs(stray, 1));
    for (const Observation& o : FourSatellites({345610, 345615})) obs.push_back(o);
    const Fed fed = Feed(1316, obs);
    EXPECT_EQ(EpochLines(fed), kept) << stray;
    EXPECT_EQ(fed.buffer.tally.out_of_order, 1u) << stray;
    // Second 5 is placed by adding a week. When that epoch is discarded the added week has to go
    // with it, or the epochs that follow would be dated seven days late.
    EXPECT_EQ(fed.buffer.written_offset, 0.0) << stray;
  }
  // The first epoch itself jumped ahead: the next one, earlier, replaces it.
  const Fed fed = Feed(1316, {Obs(500000.0, 1), Obs(345600.0, 2), Obs(345605.0, 3)});
  ASSERT_GE(fed.lines.size(), 1u);
  EXPECT_EQ(fed.lines[0].substr(0, 43), "  2005    03    31    00    00    0.0000000");
  EXPECT_EQ(EpochLines(fed),
            (std::vector<std::string>{" 05  3 31  0  0  0.0000000", " 05  3 31  0  0  5.0000000"}));
  EXPECT_EQ(fed.buffer.tally.out_of_order, 1u);
}

TEST(EpochBufferTest, EpochsFrom2080OnAreNotWritten) {
  // Week 5216 ends at 2079-12-31 00:00; 2080 begins a day later, on the
  // Monday of the week after.
  const Fed fed = Feed(5216, {Obs(604795.0, 1), Obs(604800.0, 2), Obs(86395.0, 3), Obs(86400.0, 4),
                              Obs(86405.0, 5)});
  EXPECT_EQ(EpochLines(fed),
            (std::vector<std::string>{" 79 12 30 23 59 55.0000000", " 79 12 31  0  0  0.0000000",
                                      " 79 12 31 23 59 55.0000000"}));
  // After 604800 the time 86395 falls back and is carried into the next week, giving 2079-12-31
  // 23:59:55. The two after it, 86400 and 86405, land in 2080 and are counted here instead of
  // written.
  EXPECT_EQ(fed.buffer.tally.after_2079, 2u);
}

TEST(EpochBufferTest, RepeatedSatelliteKeepsTheFirstValues) {
  const Fed fed =
      Feed(1160, {Obs(100.0, 9, 21000001.0), Obs(100.0, 4, 21000002.0), Obs(100.0, 9, 29999999.0)});
  // A repeat is reported as stored although its values are discarded, so the result doesn't tell a
  // caller of it. Satellites keep their order of arrival, 9 before 4, and are not sorted.
  EXPECT_EQ(fed.results, std::vector<PutResult>(3, PutResult::kStored));
  ASSERT_EQ(fed.lines.size(), 5u);
  EXPECT_EQ(fed.lines[2], " 02  3 31  0  1 40.0000000  0  2G 9G 4");
  EXPECT_EQ(fed.lines[3], "  21000001.000 7    100000.500 7");
  EXPECT_EQ(fed.lines[4], "  21000002.000 7    100000.500 7");
}

std::vector<Observation> TwelveSatellites(double time) {
  std::vector<Observation> obs;
  for (std::int32_t prn : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 32}) obs.push_back(Obs(time, prn));
  return obs;
}

TEST(EpochBufferTest, TwelveSatelliteEpochIsWrittenWhenTheNextOpens) {
  std::vector<Observation> obs = TwelveSatellites(518400.0);
  // The repeat has to be recognised before the room is checked, or it would count as a thirteenth
  // satellite and overflow.
  obs.push_back(Obs(518400.0, 5, 29000000.0));  // a repeat in the full epoch
  obs.push_back(Obs(518405.0, 20));
  const Fed fed = Feed(1042, obs, /*final_dump=*/false);
  EXPECT_EQ(fed.results, std::vector<PutResult>(obs.size(), PutResult::kStored));
  EXPECT_EQ(fed.buffer.tally.repeated, 1u);
  ASSERT_EQ(fed.lines.size(), 2u + 1 + 12);
  EXPECT_EQ(fed.lines[2], " 00  1  1  0  0  0.0000000  0 12G 1G 2G 3G 4G 5G 6G 7G 8G 9G10G11G32");
  for (std::size_t i = 3; i < fed.lines.size(); ++i) {
    EXPECT_EQ(fed.lines[i], "  21000000.000 7    100000.500 7") << "observation line " << i - 2;
  }
  EXPECT_EQ(fed.buffer.epoch.count, 1);
  EXPECT_EQ(fed.buffer.epoch.prn[0], 20);
}

TEST(EpochBufferTest, ThirteenthSatelliteOverflowsWithoutWritingTheEpoch) {
  std::vector<Observation> obs = TwelveSatellites(518400.0);
  obs.push_back(Obs(518400.0, 20));
  const Fed fed = Feed(1042, obs, /*final_dump=*/false);
  std::vector<PutResult> want(12, PutResult::kStored);
  // The overflowing satellite neither closes the full epoch nor takes a place in it: the count of
  // 12 and the time stay in the buffer.
  want.push_back(PutResult::kOverflow);
  EXPECT_EQ(fed.results, want);
  // Nothing was handed out: the file of a run that stops here has no epoch.
  EXPECT_TRUE(fed.epochs.empty());
  EXPECT_EQ(fed.buffer.epoch.count, 12);
  EXPECT_EQ(fed.buffer.epoch.time, 518400.0);
}

TEST(EpochBufferTest, DupprnLooksOnlyAtTheBufferedEntries) {
  RINBUF b;
  b.epoch = EpochOf(100.0, {3, 17, 32});
  EXPECT_TRUE(DUPPRN(b, 3));
  EXPECT_TRUE(DUPPRN(b, 32));
  EXPECT_FALSE(DUPPRN(b, 4));
  b.epoch.count = 1;  // entries 2 and 3 are stale now
  EXPECT_TRUE(DUPPRN(b, 3));
  EXPECT_FALSE(DUPPRN(b, 17));
  // RININI sets the count to 0 and leaves the old entries in the lists, so PRN 3 is still there
  // but no longer found.
  RININI(b);
  EXPECT_FALSE(DUPPRN(b, 3));
}

TEST(EpochBufferTest, EachEpochIsHandedOutOnceInFileOrder) {
  // The one at 95 s comes back before an epoch written: never handed out.
  const Fed fed =
      Feed(1160, {Obs(100.0, 1), Obs(100.0, 2), Obs(105.0, 3), Obs(95.0, 4), Obs(110.0, 5)});
  std::vector<std::pair<double, std::int32_t>> epochs;
  for (const Epoch& e : fed.epochs) epochs.emplace_back(e.time, e.count);
  const std::vector<std::pair<double, std::int32_t>> want = {{100.0, 2}, {105.0, 1}, {110.0, 1}};
  EXPECT_EQ(epochs, want);
  EXPECT_EQ(fed.lines.size(), 2u + 3u + 4u);  // header end, epochs, satellites
  for (const Epoch& e : fed.epochs) {
    for (std::int32_t i = 0; i < e.count; ++i) EXPECT_EQ(e.lli[i], 0) << "lock kept";
  }
}

TEST(EpochBufferTest, DumprbHandsOutNothingWhileNoEpochIsOpen) {
  RINBUF b;
  b.epoch = EpochOf(100.0, {3, 17});
  RININI(b);
  EXPECT_EQ(b.epoch.time, -1.0);
  EXPECT_EQ(b.epoch.count, 0);
  EXPECT_EQ(b.epoch.prn[1], 17);  // the lists keep what they hold
  EXPECT_EQ(DUMPRB(b), nullptr);
  b.epoch = EpochOf(100.0, {3, 17});
  // DUMPRB hands out a pointer and books the epoch as written: its time goes to written_time and
  // its 2 observations to the tally.
  const Epoch* const dumped = DUMPRB(b);
  ASSERT_NE(dumped, nullptr);
  EXPECT_EQ(dumped->count, 2);
  EXPECT_EQ(b.written_time, 100.0);
  EXPECT_EQ(b.tally.written, 2u);
}

// A time of 60 s must become minute 1 with 0 seconds, and 1604800 s in week 1160, begun on
// 2002-03-31, runs on 18 days to 18 April. The year keeps its leading zero, as in 02 and 00, while
// month, day, hour and minute are padded with a blank.
TEST(EpochBufferTest, EpochLineGivesTimeAndSatellitesToTheColumn) {
  struct Row {
    const char* name;
    std::int32_t week;
    double time;
    std::vector<std::int32_t> prns;
    const char* want;
  } rows[] = {
      {"Friday 00:00:05", 1160, 432005.0, {5, 12, 30}, " 02  4  5  0  0  5.0000000  0  3G 5G12G30"},
      {"twelve satellites",
       1042,
       518400.0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 32},
       " 00  1  1  0  0  0.0000000  0 12G 1G 2G 3G 4G 5G 6G 7G 8G 9G10G11G32"},
      {"one minute, never 60 seconds", 1158, 60.0, {7}, " 02  3 17  0  1  0.0000000  0  1G 7"},
      {"whole hour", 1160, 25200.0, {7}, " 02  3 31  7  0  0.0000000  0  1G 7"},
      {"end of a day", 1160, 86395.0, {1}, " 02  3 31 23 59 55.0000000  0  1G 1"},
      {"last century", 1042, 0.0, {1}, " 99 12 26  0  0  0.0000000  0  1G 1"},
      {"beyond one week", 1160, 1604800.0, {1}, " 02  4 18 13 46 40.0000000  0  1G 1"},
  };
  for (const Row& row : rows) {
    const std::vector<std::string> got = Dump(EpochOf(row.time, row.prns), row.week);
    ASSERT_EQ(got.size(), 1 + row.prns.size()) << row.name;
    EXPECT_EQ(got[0], row.want) << row.name;
  }
}

// Each value takes 14 columns with three decimals, then one column for loss of lock, blank when
// unset, and one for the digit. A phase too wide for its field is raised by 1e9 until it fits and
// marked with 1: -2147483648 becomes -147483648.000 after two steps. The rounded value decides,
// since -999999999.9996 rounds to -1000000000.000, one column too many.
TEST(EpochBufferTest, ObservationLineGivesC1AndL1WithTheirDigit) {
  struct Row {
    const char* name;
    double pseudorange;
    double phase;
    std::int32_t digit;
    const char* want;
  } rows[] = {
      {"whole second", 21000000.0, 100000.5, 7, "  21000000.000 7    100000.500 7"},
      {"referred to the second", 20707233.927734375, -1438495.59375, 9,
       "  20707233.928 9  -1438495.594 9"},
      {"widest phase that fits", 29999999.9994, -999999999.999, 5,
       "  29999999.999 5-999999999.999 5"},
      {"phase clipped by 1e9, loss of lock set", 21000000.0, -1e9, 6,
       "  21000000.000 6         0.00016"},
      {"phase of -2^31 cycles clipped twice", 21000000.0, -2147483648.0, 8,
       "  21000000.000 8-147483648.00018"},
      {"rounding decides the fit", 21000000.0, -999999999.9996, 7,
       "  21000000.000 7         0.00017"},
  };
  for (const Row& row : rows) {
    Epoch e = EpochOf(100.0, {1});
    e.pseudorange[0] = row.pseudorange;
    e.phase[0] = row.phase;
    e.digit[0] = row.digit;
    const std::vector<std::string> got = Dump(e, 1160);
    ASSERT_EQ(got.size(), 2u) << row.name;
    EXPECT_EQ(got[1], row.want) << row.name;
  }
}

// Runs of one time taken at once leave the buffer, the file and the counts
// as PUTRIN of each observation does, overflow and all.
TEST(EpochBufferTest, RunsOfOneTimeTakenAtOnceActAsObservationsOneByOne) {
  XorShift64 next;
  // Times that repeat, step back, wrap at the week's end and reach 2080.
  const double times[] = {345600, 345605, 345610, 345595, 604800, 5, 10, 302400, 1604800};
  for (int round = 0; round < 3000; ++round) {
    std::vector<Observation> obs;
    const int runs = 1 + static_cast<int>(next() % 6);
    for (int r = 0; r < runs; ++r) {
      const double t = times[next() % std::size(times)];
      const int n = 1 + static_cast<int>(next() % 16);
      for (int k = 0; k < n; ++k) {
        // PRNs from 1 to 15 in groups of up to 16 bring both repeats and more than 12 different
        // satellites, so an epoch can overflow. The varying pseudorange shows whether the first
        // value of a repeat was kept.
        obs.push_back(Obs(t, 1 + static_cast<std::int32_t>(next() % 15),
                          21000000.0 + static_cast<double>(next() % 1000)));
      }
    }
    MISC misc;
    // Every seventh round uses week 5216, where the larger times pass the end of 2079; in week
    // 1316 they stay in 2005.
    misc.week = round % 7 == 0 ? 5216 : 1316;
    // One by one.
    RINBUF one;
    RININI(one);
    Lines by_one(misc.week);
    std::size_t one_stop = obs.size();
    for (std::size_t i = 0; i < obs.size(); ++i) {
      const Put put = PUTRIN(one, misc, obs[i]);
      if (put.closed) by_one.Add(*put.closed);
      if (put.result == PutResult::kOverflow) {
        one_stop = i + 1;
        break;
      }
    }
    // In runs, each taken on where the run put before it stopped, as the
    // run's epochs are.
    std::vector<ObservationRun> shapes;
    for (std::size_t i = 0; i < obs.size(); ++i) {
      // Two neighbouring groups can draw the same time and then form one run, so runs are cut
      // where the time changes. The test for an empty list comes first and keeps obs[i - 1] from
      // being read at index 0.
      if (shapes.empty() || obs[i - 1].time != obs[i].time) shapes.emplace_back();
      shapes.back().Add(obs[i], static_cast<std::uint32_t>(i));
    }
    RINBUF many;
    RININI(many);
    Lines by_run(misc.week);
    std::size_t run_stop = obs.size();
    for (const ObservationRun& shape : shapes) {
      const std::span<const Observation> run = std::span(obs).subspan(shape.begin, shape.count);
      RunPut put = PutObservationRun(many, misc, run, shape);
      std::size_t taken = put.taken;
      for (;;) {
        // The closed epoch is rendered before the overflow test, so that a result carrying both
        // loses nothing. When a call stops early, the rest of the run is handed on from the first
        // observation not yet taken.
        if (put.closed) by_run.Add(*put.closed);
        if (put.result == PutResult::kOverflow || taken == run.size()) break;
        put = PutObservations(many, misc, run.subspan(taken));
        taken += put.taken;
      }
      if (put.result == PutResult::kOverflow) {
        run_stop = shape.begin + taken;
        break;
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(run_stop, one_stop);
    ASSERT_EQ(by_run.text.view(), by_one.text.view());
    ASSERT_EQ(many.epoch.count, one.epoch.count);
    ASSERT_EQ(many.epoch.time, one.epoch.time);
    ASSERT_EQ(many.written_time, one.written_time);
    // Entries past the count are leftovers that the two ways need not share, so the comparison
    // ends at the count.
    for (std::int32_t i = 0; i < one.epoch.count; ++i) {
      ASSERT_EQ(many.epoch.prn[i], one.epoch.prn[i]);
      ASSERT_EQ(many.epoch.pseudorange[i], one.epoch.pseudorange[i]);
    }
    ASSERT_EQ(many.tally.repeated, one.tally.repeated);
    ASSERT_EQ(many.tally.out_of_order, one.tally.out_of_order);
    ASSERT_EQ(many.tally.after_2079, one.tally.after_2079);
    ASSERT_EQ(many.tally.written, one.tally.written);
  }
}

}  // namespace
}  // namespace kelvra
