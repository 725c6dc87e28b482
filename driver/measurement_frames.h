// Which frames go to the decoder, and what became of those it drops: every
// complete frame with the measurement id and at least the record's 37 bytes
// is decoded; a shorter one is counted as too short (it would be read from
// bytes that are not its own), and frames of other ids are only counted by
// the scanner. Used alike by the single pass and by the pieces of a
// parallel conversion, so that both keep exactly the same observations.
#ifndef KELVRA_DRIVER_MEASUREMENT_FRAMES_H_
#define KELVRA_DRIVER_MEASUREMENT_FRAMES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "decode/measurement.h"
#include "driver/frame_scanner.h"
#include "rinex/epoch_buffer.h"
#include "rinex/quality.h"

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

// The observation a complete frame gives, if any, counted in `tally`.
inline std::optional<Observation> DecodeFrame(std::uint8_t id,
                                              std::span<const std::uint8_t> payload,
                                              const Decimation& grid, MeasurementTally& tally) {
  if (id != kMeasurementId) return std::nullopt;
  ++tally.complete;
  if (payload.size() < kMeasurementRecordSize) {
    ++tally.fates[Fate::kTooShort];
    return std::nullopt;
  }
  const Decoded decoded = DO38(payload.first<kMeasurementRecordSize>(), grid);
  if (!decoded.kept()) {
    ++tally.fates[FateOf(decoded.drop)];
    return std::nullopt;
  }
  return decoded.observation;
}

// Keeps the observations of a piece of the capture in order, for the
// epoch buffer to take later; stops the scan after `limit` of them.
class ObservationCollector final : public FrameHandler {
 public:
  explicit ObservationCollector(std::int32_t interval,
                                std::uint64_t limit = UINT64_MAX)
      : FrameHandler(kMeasurementId), grid_(interval), limit_(limit) {}

  // Collects into these, emptied first: their room is used again.
  void Reuse(std::vector<Observation> observations, std::vector<ObservationRun> runs) {
    observations_ = std::move(observations);
    runs_ = std::move(runs);
    observations_.clear();
    runs_.clear();
  }

  bool OnFrame(std::uint8_t id, std::span<const std::uint8_t> payload) override {
    if (const std::optional<Observation> obs = DecodeFrame(id, payload, grid_, tally_)) {
      // Runs of one time, whose shape the epoch buffer can take at once.
      if (runs_.empty() || observations_.back().time != obs->time) runs_.emplace_back();
      runs_.back().Add(*obs, static_cast<std::uint32_t>(observations_.size()));
      observations_.push_back(*obs);
    }
    return observations_.size() < limit_;
  }

  MeasurementTally& tally() { return tally_; }
  std::vector<Observation>& observations() { return observations_; }
  std::vector<ObservationRun>& runs() { return runs_; }

 private:
  Decimation grid_;
  std::uint64_t limit_;
  MeasurementTally tally_;
  std::vector<Observation> observations_;
  std::vector<ObservationRun> runs_;
};

}  // namespace kelvra

#endif  // KELVRA_DRIVER_MEASUREMENT_FRAMES_H_
