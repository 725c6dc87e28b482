// The run's measurement frames into its epochs: every complete frame goes
// through the decoder, every observation kept through PUTRIN, and every
// epoch that closes to the run's epoch sinks, in file order. What became of
// each frame is counted, so that the fates add up to the frames with the
// measurement id that the scan met.
#ifndef KELVRA_RUN_EPOCH_ASSEMBLER_H_
#define KELVRA_RUN_EPOCH_ASSEMBLER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "decode/fate.h"
#include "decode/frame_routes.h"
#include "decode/measurement_frames.h"
#include "decode/parallel_scan.h"
#include "frame/frame_scanner.h"
#include "rinex/epoch_buffer.h"
#include "rinex/epoch_sink.h"
#include "rinex/misc.h"

namespace kelvra {

class EpochAssembler final : public PieceConsumer {
 public:
  // `sinks` are told of each epoch in turn; they outlive the assembler.
  EpochAssembler(const MISC& misc, std::span<EpochSink* const> sinks)
      : misc_(misc), sinks_(sinks), decoder_(misc.header.interval) {
    RININI(buffer_);
  }

  // As ScanFrames calls a handler: the observation of each frame goes to
  // the epoch buffer. False once the run cannot go on: past a thirteenth
  // satellite, or a failed write of the files, after which nothing more
  // can reach them.
  // Inlined into the scan, as the decoder is: most records are dropped by
  // their receive time alone.
  [[gnu::always_inline]] bool OnFrame(std::uint8_t /*id*/,
                                      std::span<const std::uint8_t> payload) override {
    const std::optional<Observation> obs = decoder_.Decode(payload);
    if (!obs) return true;
    Put put = PUTRIN(buffer_, misc_, *obs);
    overflow_ = put.result == PutResult::kOverflow;
    return Hand(put.closed) && !overflow_;
  }

  // The same for a run of observations of one time, decoded by a piece of
  // a parallel scan.
  bool PutRun(std::span<const Observation> run, const ObservationRun& shape,
              std::size_t& taken) override {
    RunPut put = PutObservationRun(buffer_, misc_, run, shape);
    taken = put.taken;
    while (Hand(put.closed) && put.result == PutResult::kStored && taken < run.size()) {
      put = PutObservations(buffer_, misc_, run.subspan(taken));
      taken += put.taken;
    }
    overflow_ = put.result == PutResult::kOverflow;
    return written_ && !overflow_;
  }

  // Once the scan has ended: the epoch still buffered, handed on as
  // written. False if it could not reach the files.
  bool PutLast() { return Hand(DUMPRB(buffer_)); }

  bool overflow() const override { return overflow_; }
  // Whether any epoch was handed on.
  bool any_written() const { return buffer_.written_time >= 0.0; }
  // Whether an epoch is buffered or was handed on: the run kept something.
  bool any_kept() const { return buffer_.epoch.time >= 0.0; }
  const EpochTally& epoch_tally() const { return buffer_.tally; }
  MeasurementTally& tally() override { return decoder_.tally(); }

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
    if (overflow_) fates[Fate::kUnwritten] = static_cast<std::uint64_t>(buffer_.epoch.count) + 1;
    return fates;
  }

 private:
  // Tells every sink of a closed epoch; false once a write failed.
  bool Hand(const Epoch* epoch) {
    if (!epoch) return written_;
    for (EpochSink* sink : sinks_) written_ = sink->Put(*epoch) && written_;
    return written_;
  }

  const MISC& misc_;
  std::span<EpochSink* const> sinks_;
  RINBUF buffer_;
  MeasurementDecoder decoder_;
  bool overflow_ = false;
  bool written_ = true;  // every epoch handed on reached its sinks
};

}  // namespace kelvra

#endif  // KELVRA_RUN_EPOCH_ASSEMBLER_H_
