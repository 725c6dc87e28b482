// The run's measurement frames into its epoch buffer: every complete frame
// goes through the decoder, every observation kept through PUTRIN, and
// what became of each frame is counted, so that the fates add up to the
// frames with the measurement id that the scan met.
#ifndef KELVRA_RUN_DECODER_H_
#define KELVRA_RUN_DECODER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "decode/fate.h"
#include "decode/frame_routes.h"
#include "decode/measurement_frames.h"
#include "frame/frame_scanner.h"
#include "rinex/epoch_buffer.h"
#include "rinex/misc.h"

namespace kelvra {

// Decodes each measurement frame into the epoch buffer, counting what
// became of those the decoder drops.
class Decoder {
 public:
  Decoder(RINBUF& buffer, MISC& misc, std::int32_t interval)
      : buffer_(buffer), misc_(misc), decoder_(interval) {}

  // As ScanFrames calls a handler: the observation of each frame goes to
  // the epoch buffer. False once the run cannot go on: past a thirteenth
  // satellite, or a failed write of the file, after which nothing more can
  // reach it.
  bool wants(std::uint8_t id) const { return MeasurementDecoder::Takes(id); }
  bool OnFrame(std::uint8_t /*id*/, std::span<const std::uint8_t> payload) {
    const std::optional<Observation> obs = decoder_.Decode(payload);
    if (!obs) return true;
    overflow_ = PUTRIN(buffer_, misc_, *obs) == PutResult::kOverflow;
    return !overflow_ && misc_.output->ok();
  }

  // The same for a run of observations of one time, decoded by a piece of
  // a parallel scan; `taken` says how many were handed over.
  bool PutRun(std::span<const Observation> run, const ObservationRun& shape, std::size_t& taken) {
    const RunPut put = PutObservationRun(buffer_, misc_, run, shape);
    taken = put.taken;
    overflow_ = put.result == PutResult::kOverflow;
    // Epochs rendered on other threads fail there, not in the file's own
    // writes.
    return !overflow_ && EpochsReachFile(misc_);
  }

  bool overflow() const { return overflow_; }
  MeasurementTally& tally() { return decoder_.tally(); }

  // Every measurement frame's fate, once the scan has ended: those whose
  // start was counted but which never completed were cut short.
  FateCounts Fates(const FrameCounters& counters) const {
    FateCounts fates = decoder_.tally().fates;
    fates[Fate::kCutShort] =
        FramesRoutedTo(FrameRoute::kMeasurement, counters) - decoder_.tally().complete;
    const EpochTally& tally = buffer_.tally;
    fates[Fate::kRepeated] = tally.repeated;
    fates[Fate::kOutOfOrder] = tally.out_of_order;
    fates[Fate::kAfter2079] = tally.after_2079;
    fates[Fate::kOutsideWindow] = tally.outside_window;
    fates[Fate::kWritten] = tally.written;
    // The buffered epoch and the satellite that overflowed it.
    if (overflow_) fates[Fate::kUnwritten] = static_cast<std::uint64_t>(buffer_.count) + 1;
    return fates;
  }

 private:
  RINBUF& buffer_;
  MISC& misc_;
  MeasurementDecoder decoder_;
  bool overflow_ = false;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_DECODER_H_
