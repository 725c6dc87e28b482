// The bundled sample capture, as the capture writer makes it and converted
// in memory: what a user's first run produces must be a well-formed file
// with the epochs the capture holds.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/memory_run.h"
#include "tests/support/program.h"
#include "tests/support/rinex_invariants.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/rinex_text.h"

namespace kelvra {
namespace {

// Epoch lines carry the satellite list; observation lines are 32 columns.
std::vector<std::string> EpochLines(const std::vector<std::string>& lines) {
  std::vector<std::string> epochs;
  bool body = false;
  for (const std::string& line : lines) {
    if (body && line.size() != 32) epochs.push_back(line);
    if (line.find("END OF HEADER") == 60) body = true;
  }
  return epochs;
}

testing::RunOutput Convert(std::int32_t interval) {
  testing::MemoryRunOptions options;
  options.settings.week = 1316;
  options.settings.header.interval = interval;
  return testing::RunInMemory(testing::SampleCapture(), options);
}

TEST(SampleTest, IsWhatTheCaptureWriterWrites) {
  const std::string sample = testing::SampleCapture();
  const std::string written = testing::Session(testing::kSamplePlan);
  const auto at = std::mismatch(sample.begin(), sample.end(), written.begin(), written.end()).first;
  EXPECT_TRUE(sample == written) << "examples/garbin.bin is " << sample.size()
                                 << " bytes, the writer's " << written.size()
                                 << ", first difference at offset " << (at - sample.begin())
                                 << "; write it again with make_capture sample examples/garbin.bin";
}

// C1 and L1 of each satellite of an epoch, in metres.
std::map<int, std::pair<double, double>> RangeAndPhase(const testing::RinexEpoch& epoch) {
  constexpr double kL1Wavelength = 299792458.0 / 1575420000.0;  // m
  std::map<int, std::pair<double, double>> metres;
  for (const testing::SatelliteObservations& satellite : epoch.satellites) {
    const auto c1 = static_cast<double>(*satellite.values[0].thousandths);
    const auto l1 = static_cast<double>(*satellite.values[1].thousandths);
    metres[satellite.prn] = {c1 / 1000.0, l1 / 1000.0 * kL1Wavelength};
  }
  return metres;
}

// RINEX counts the carrier phase in the sense of the range: between two
// epochs, L1 in metres moves the way C1 does, by the same distance to
// within the pseudorange noise (3 m at each epoch).
TEST(SampleTest, CarrierPhaseMovesWithThePseudorange) {
  struct Row {
    std::int32_t interval;
    int pairs;  // a satellite in two epochs in turn
  };
  for (const Row row : {Row{1, 2889}, Row{5, 565}}) {
    SCOPED_TRACE(row.interval);
    const std::string rinex = Convert(row.interval).rinex;
    const testing::RinexReading reading = testing::ReadRinexObservations(rinex);
    ASSERT_TRUE(reading.file) << reading.error;
    ASSERT_EQ(reading.file->header.types.at(' '), (std::vector<std::string>{"C1", "L1"}));
    std::map<int, std::pair<double, double>> before;
    int pairs = 0;
    for (const testing::RinexEpoch& epoch : reading.file->epochs) {
      const std::map<int, std::pair<double, double>> now = RangeAndPhase(epoch);
      for (const auto& [prn, metres] : now) {
        const auto last = before.find(prn);
        if (last == before.end()) continue;
        ++pairs;
        const double range = metres.first - last->second.first;
        const double phase = metres.second - last->second.second;
        EXPECT_GT(range * phase, 0.0) << "G" << prn << " up to line " << epoch.line << ": C1 "
                                      << range << " m, L1 " << phase << " m";
        EXPECT_NEAR(phase, range, 6.1) << "G" << prn << " up to line " << epoch.line;
      }
      before = now;
    }
    EXPECT_EQ(pairs, row.pairs);
  }
}

TEST(SampleTest, ConvertsToAWellFormedFileOfFiveSecondEpochs) {
  const std::string sample = testing::SampleCapture();
  ASSERT_GT(sample.size(), 100000u) << "examples/garbin.bin is missing";
  const testing::RunOutput run = Convert(5);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::CheckRinexInvariants(run.rinex), std::vector<std::string>{});

  const std::vector<std::string> lines = testing::SplitLines(run.rinex);
  const std::vector<std::string> epochs = EpochLines(lines);
  ASSERT_EQ(epochs.size(), 60u);  // five minutes at one epoch in five seconds
  EXPECT_EQ(epochs.front().substr(0, 26), " 05  3 31  0  0  0.0000000");
  EXPECT_EQ(epochs.back().substr(0, 26), " 05  3 31  0  4 55.0000000");
  EXPECT_EQ(lines[14],
            "  2005    03    31    00    00    0.0000000     GPS         TIME OF FIRST OBS");
  EXPECT_NE(run.out.find("id= 38  count="), std::string::npos);
}

TEST(SampleTest, IntervalOfOneSecondKeepsEverySecond) {
  const testing::RunOutput run = Convert(1);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(testing::CheckRinexInvariants(run.rinex), std::vector<std::string>{});
  const std::vector<std::string> lines = testing::SplitLines(run.rinex);
  EXPECT_EQ(lines[11], "     1.0000                                                 INTERVAL");
  EXPECT_EQ(lines[12], "Forced Modulo Decimation to 1 seconds                       COMMENT");
  const std::vector<std::string> epochs = EpochLines(lines);
  // The capture starts three seconds before 00:00:00 and runs 300 seconds.
  ASSERT_EQ(epochs.size(), 300u);
  for (std::size_t i = 1; i < epochs.size(); ++i) {
    const int before =
        std::stoi(epochs[i - 1].substr(13, 2)) * 60 + std::stoi(epochs[i - 1].substr(15, 3));
    const int after = std::stoi(epochs[i].substr(13, 2)) * 60 + std::stoi(epochs[i].substr(15, 3));
    EXPECT_EQ((after - before + 3600) % 3600, 1) << epochs[i - 1] << "\n" << epochs[i];
  }
}

}  // namespace
}  // namespace kelvra
