// The measurement frames into observations, and what became of those
// dropped: every complete frame routed to the measurement decoder
// (decode/frame_routes.h) with at least the record's 37 bytes is decoded; a
// shorter one is counted as too short (it would be read from bytes that are
// not its own). Used alike by the single pass and by the pieces of a
// parallel conversion, so that both keep exactly the same observations.
#ifndef KELVRA_DECODE_MEASUREMENT_FRAMES_H_
#define KELVRA_DECODE_MEASUREMENT_FRAMES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "decode/fate.h"
#include "decode/frame_routes.h"
#include "decode/measurement.h"
#include "decode/observation_run.h"

namespace kelvra {

// The complete measurement frames met, and the fates of those not kept.
struct MeasurementTally {
  std::uint64_t complete = 0;
  FateCounts fates;

  void Add(const MeasurementTally& other) {
    complete += other.complete;
    for (std::size_t f = 0; f < kFateCount; ++f) fates.counts[f] += other.fates.counts[f];
  }
};

// Decodes the complete measurement frames of a scan, counting what became
// of those that give no observation.
class MeasurementDecoder {
 public:
  explicit MeasurementDecoder(std::int32_t interval) : grid_(interval) {}

  // Whether a scan's handler hands this decoder the frames of `id`.
  static constexpr bool Takes(std::uint8_t id) { return RouteOf(id) == FrameRoute::kMeasurement; }

  // The observation the payload of a complete frame gives, if any.
  std::optional<Observation> Decode(std::span<const std::uint8_t> payload) {
    ++tally_.complete;
    if (payload.size() < kMeasurementRecordSize) {
      ++tally_.fates[Fate::kTooShort];
      return std::nullopt;
    }
    const auto record = payload.first<kMeasurementRecordSize>();
    // DO38 drops a record off the grid for its time alone: the records
    // after one so dropped, with the very same time, are dropped at once.
    const std::uint64_t time = ReceiveTimeBits(record);
    if (off_grid_known_ && time == off_grid_time_) {
      ++tally_.fates[Fate::kOffGrid];
      return std::nullopt;
    }
    const Decoded decoded = DO38(record, grid_);
    if (!decoded.kept()) {
      if (decoded.drop == DropReason::kOffGrid) {
        off_grid_known_ = true;
        off_grid_time_ = time;
      }
      ++tally_.fates[FateOf(decoded.drop)];
      return std::nullopt;
    }
    return decoded.observation;
  }

  MeasurementTally& tally() { return tally_; }
  const MeasurementTally& tally() const { return tally_; }

 private:
  Decimation grid_;
  MeasurementTally tally_;
  bool off_grid_known_ = false;
  std::uint64_t off_grid_time_ = 0;  // the bits of the last time found off the grid
};

// Keeps the observations of a piece of the capture in order, for the
// epoch buffer to take later; stops the scan after `limit` of them.
class ObservationCollector {
 public:
  explicit ObservationCollector(std::int32_t interval, std::uint64_t limit = UINT64_MAX)
      : decoder_(interval), limit_(limit) {}

  // Collects into these, emptied first: their room is used again.
  void Reuse(std::vector<Observation> observations, std::vector<ObservationRun> runs) {
    observations_ = std::move(observations);
    runs_ = std::move(runs);
    observations_.clear();
    runs_.clear();
  }

  // As ScanFrames calls a handler.
  bool wants(std::uint8_t id) const { return MeasurementDecoder::Takes(id); }
  bool OnFrame(std::uint8_t /*id*/, std::span<const std::uint8_t> payload) {
    if (const std::optional<Observation> obs = decoder_.Decode(payload)) {
      // Runs of one time, whose shape the epoch buffer can take at once.
      if (runs_.empty() || observations_.back().time != obs->time) runs_.emplace_back();
      runs_.back().Add(*obs, static_cast<std::uint32_t>(observations_.size()));
      observations_.push_back(*obs);
    }
    return observations_.size() < limit_;
  }

  MeasurementTally& tally() { return decoder_.tally(); }
  std::vector<Observation>& observations() { return observations_; }
  std::vector<ObservationRun>& runs() { return runs_; }

 private:
  MeasurementDecoder decoder_;
  std::uint64_t limit_;
  std::vector<Observation> observations_;
  std::vector<ObservationRun> runs_;
};

}  // namespace kelvra

#endif  // KELVRA_DECODE_MEASUREMENT_FRAMES_H_
