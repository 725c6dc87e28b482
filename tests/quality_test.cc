/*
 * Feeds hand-made epochs straight into QualityStats and checks what it derives from them: gaps,
 * arcs, counts per satellite and the timeline. Each test builds its own object with the interval
 * in seconds and adds epochs in rising time order, since gaps and arcs come from comparing an
 * epoch with what went before. Most epochs go in through AddEpoch by way of a small helper; one
 * goes through the EpochSink interface.
 */
#include "report/quality.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rinex/epoch.h"

namespace kelvra {
namespace {

// An epoch of the given PRNs, every one with digit 7 unless given.
void Add(QualityStats& stats, double time, const std::vector<std::int32_t>& prns,
         std::int32_t digit = 7) {
  const std::vector<std::int32_t> digits(prns.size(), digit);
  stats.AddEpoch(time, prns, digits);
}

TEST(QualityStatsTest, EpochsGapsAndSatellitesPerEpoch) {
  QualityStats stats(5);
  EXPECT_EQ(stats.possible_epochs(), 0u);
  Add(stats, 100, {1, 2, 3});
  Add(stats, 105, {1, 2});
  Add(stats, 120, {1, 2, 3, 4});  // 110 and 115 missing
  Add(stats, 125, {2});
  Add(stats, 200, {2});  // 130 .. 195 missing
  EXPECT_EQ(stats.epochs(), 5u);
  EXPECT_EQ(stats.first(), 100.0);
  EXPECT_EQ(stats.last(), 200.0);
  // (200 - 100) / 5 + 1 = 21, with both ends counted.
  EXPECT_EQ(stats.possible_epochs(), 21u);
  EXPECT_EQ(stats.gap_count(), 2u);
  ASSERT_EQ(stats.longest_gaps().size(), 2u);
  EXPECT_EQ(stats.longest_gaps()[0].before, 125.0);
  EXPECT_EQ(stats.longest_gaps()[0].seconds(), 75.0);
  EXPECT_EQ(stats.longest_gaps()[1].before, 105.0);
  EXPECT_EQ(stats.fewest_satellites(), 1u);
  EXPECT_EQ(stats.most_satellites(), 4u);
  // 3 + 2 + 4 + 1 + 1 = 11 satellites over 5 epochs.
  EXPECT_EQ(stats.mean_satellites(), 11.0 / 5.0);
}

TEST(QualityStatsTest, AnEpochWrittenCountsOnlyTheSatellitesItHolds) {
  QualityStats stats(5);
  Epoch epoch;
  epoch.time = 100;
  epoch.count = 2;
  epoch.prn = {3, 9, 17};  // 17 is left over from a fuller epoch
  epoch.digit = {6, 9, 9};
  EpochSink& sink = stats;
  // Put must read no further than the epoch's count: PRN 17 lies in the third slot and would
  // otherwise gain an observation.
  EXPECT_TRUE(sink.Put(epoch));
  EXPECT_EQ(stats.epochs(), 1u);
  EXPECT_EQ(stats.first(), 100.0);
  EXPECT_EQ(stats.most_satellites(), 2u);
  // Digits 5 to 9 are counted at indices 0 to 4, so 6 goes to 1 and 9 to 4.
  EXPECT_EQ(stats.satellite(3).digits[1], 1u);
  EXPECT_EQ(stats.satellite(9).digits[4], 1u);
  EXPECT_EQ(stats.satellite(17).observations, 0u);
}

TEST(QualityStatsTest, ArcsEndWhereASatelliteMissesAnInterval) {
  QualityStats stats(5);
  Add(stats, 100, {7}, 5);
  Add(stats, 105, {7}, 9);
  Add(stats, 110, {8});     // 7 sets
  Add(stats, 115, {7, 8});  // and rises again
  const SatelliteQuality& s = stats.satellite(7);
  EXPECT_EQ(s.first, 100.0);
  EXPECT_EQ(s.last, 115.0);
  EXPECT_EQ(s.observations, 3u);
  EXPECT_EQ(s.arcs, 2u);
  EXPECT_EQ(s.digits, (std::array<std::uint64_t, 5>{1, 0, 1, 0, 1}));
  EXPECT_EQ(stats.satellite(8).arcs, 1u);
  EXPECT_EQ(stats.satellite(9).observations, 0u);
}

TEST(QualityStatsTest, OnlyTheTwentyLongestGapsAreListedButAllAreCounted) {
  QualityStats stats(1);
  double t = 0;
  // Gaps of 2, 3, ... 41 seconds, then one of 2 again.
  for (int length = 2; length <= 41; ++length) {
    Add(stats, t, {1});
    t += length;
  }
  Add(stats, t, {1});
  Add(stats, t + 2, {1});
  // 40 gaps of 2 to 41 s, and the extra one of 2 s.
  EXPECT_EQ(stats.gap_count(), 41u);
  ASSERT_EQ(stats.longest_gaps().size(), QualityStats::kLongestGaps);
  EXPECT_EQ(stats.longest_gaps().front().seconds(), 41.0);
  // The twenty longest run from 41 down to 22.
  EXPECT_EQ(stats.longest_gaps().back().seconds(), 22.0);
}

TEST(QualityStatsTest, TimelineKeepsItsColumnsByMergingNeighbours) {
  QualityStats stats(1);
  const std::size_t kEpochs = 3 * Timeline::kColumns + 7;
  for (std::size_t i = 0; i < kEpochs; ++i) {
    Add(stats, 1000.0 + static_cast<double>(i),
        i % 2 == 0 ? std::vector<std::int32_t>{3, 4} : std::vector<std::int32_t>{3});
  }
  const Timeline& t = stats.timeline();
  EXPECT_EQ(t.origin, 1000.0);
  // Columns of 1 s, then of 2 s, are too few for three times their number plus 7 epochs; columns
  // of 4 s hold them.
  EXPECT_EQ(t.column_seconds, 4.0);  // doubled twice
  EXPECT_EQ(t.used, (kEpochs + 3) / 4);
  std::uint64_t epochs = 0;
  std::uint64_t observations = 0;
  for (std::size_t k = 0; k < Timeline::kColumns; ++k) {
    epochs += t.columns[k].epochs;
    observations += t.cells[2][k].observations + t.cells[3][k].observations;
  }
  EXPECT_EQ(epochs, kEpochs);
  // PRN 3 is in every epoch, PRN 4 in those with an even index, one more than half when the number
  // is odd. A satellite's cells are at its PRN less 1.
  EXPECT_EQ(observations, kEpochs + (kEpochs + 1) / 2);
  EXPECT_EQ(t.columns[0].epochs, 4u);
  EXPECT_EQ(t.columns[0].fewest, 1u);
  EXPECT_EQ(t.columns[0].most, 2u);
  // The first column merges epochs 0 to 3; PRN 4 is in two of them, each with digit 7.
  EXPECT_EQ(t.cells[3][0].digit_sum, 2u * 7);
}

}  // namespace
}  // namespace kelvra
