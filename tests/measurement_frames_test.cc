// The measurement frames into observations: which frames reach the
// decoder, and one fate counted for each frame it gives no observation.
#include "decode/measurement_frames.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "decode/frame_routes.h"
#include "tests/support/capture_writer.h"

namespace kelvra {
namespace {

using testing::MeasurementFields;
using testing::MeasurementRecord;

std::span<const std::uint8_t> Bytes(const std::string& payload) {
  return {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()};
}

// A record DO38 keeps at a 5 s interval, unless its time says otherwise.
std::string Record(double receive_time, std::uint8_t satellite = 6) {
  return MeasurementRecord({.valid = 1,
                            .pseudorange = 21000000.0,
                            .strength = 4500,
                            .receive_time = receive_time,
                            .satellite = satellite});
}

TEST(MeasurementFramesTest, OnlyMeasurementFramesAreRoutedToTheDecoder) {
  for (int id = 0; id < 256; ++id) {
    EXPECT_EQ(MeasurementDecoder::Takes(static_cast<std::uint8_t>(id)), id == kMeasurementId) << id;
  }
  FrameCounters counters{};
  counters[kMeasurementId] = 7;
  counters[0x33] = 5;
  EXPECT_EQ(FramesRoutedTo(FrameRoute::kMeasurement, counters), 7u);
  EXPECT_EQ(FramesRoutedTo(FrameRoute::kCounted, counters), 0u);
}

// The records after one found off the grid, with the same time, are counted
// off the grid without DO38; any other record is decoded as ever.
TEST(MeasurementFramesTest, EachFrameHandedOverHasOneFate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string frames[] = {
      Record(345601.0),                // off the grid
      Record(345601.0, 7),             // the same time: off the grid at once
      Record(345600.0),                // kept
      Record(345601.0, 8),             // off the grid again, after a kept one
      Record(nan),                     // not a number
      Record(nan),                     // and again: never taken for off the grid
      Record(345605.0).substr(0, 36),  // too short
  };
  MeasurementDecoder decoder(5);
  int kept = 0;
  for (const std::string& payload : frames) {
    if (const std::optional<Observation> obs = decoder.Decode(Bytes(payload))) {
      EXPECT_EQ(obs->time, 345600.0);
      ++kept;
    }
  }
  EXPECT_EQ(kept, 1);
  const MeasurementTally& tally = decoder.tally();
  EXPECT_EQ(tally.complete, 7u);
  EXPECT_EQ(tally.fates[Fate::kOffGrid], 3u);
  EXPECT_EQ(tally.fates[Fate::kNotANumber], 2u);
  EXPECT_EQ(tally.fates[Fate::kTooShort], 1u);
  EXPECT_EQ(tally.fates.Total(), 6u);
}

}  // namespace
}  // namespace kelvra
