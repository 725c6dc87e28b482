// The run's measurement frames into its epochs: every complete frame goes
// through the decoder, every observation kept through PUTRIN, and every
// epoch that closes and lies in the time window to the run's epoch sinks,
// in file order. What became of each frame is counted, so that the fates
// add up to the frames with the measurement id that the scan met. Once the
// window has passed, the scan stops at the frame that showed it: nothing
// after it could reach the files.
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
#include "rinex/epoch_window.h"
#include "rinex/misc.h"

namespace kelvra {

class EpochAssembler final : public PieceConsumer {
 public:
  // `sinks` are told of each epoch in turn; they outlive the assembler.
  EpochAssembler(const MISC& misc, std::span<EpochSink* const> sinks)
      : misc_(misc), sinks_(sinks), decoder_(misc.header.interval), window_(misc.window) {
    RININI(buffer_);
  }

  // As ScanFrames calls a handler: the observation of each frame goes to
  // the epoch buffer. False once the run cannot go on: past a thirteenth
  // satellite, or a failed write of the files, after which nothing more
  // can reach them; or once the window has passed.
  // Inlined into the scan, as the decoder is: most records are dropped by
  // their receive time alone.
  [[gnu::always_inline]] bool OnFrame(std::uint8_t /*id*/,
                                      std::span<const std::uint8_t> payload) override {
    const std::optional<Observation> obs = decoder_.Decode(payload);
    if (!obs) return true;
    Put put = PUTRIN(buffer_, misc_, *obs);
    overflow_ = put.result == PutResult::kOverflow;
    const bool written = Hand(put.closed);
    window_ended_ = window_.passed();
    return written && !overflow_ && !window_ended_;
  }

  // The same for a run of observations of one time, decoded by a piece of
  // a parallel scan.
  bool PutRun(std::span<const Observation> run, const ObservationRun& shape,
              std::size_t& taken) override {
    // A buffered epoch at or after the window's end passes it when it
    // closes, and the scan stops at the observation that closes it, as one
    // pass does: from there, one at a time, never the whole run at once.
    RunPut put = buffer_.epoch.time >= misc_.window.end
                     ? PutObservations(buffer_, misc_, run)
                     : PutObservationRun(buffer_, misc_, run, shape);
    taken = put.taken;
    while (Hand(put.closed) && !window_.passed() && put.result == PutResult::kStored &&
           taken < run.size()) {
      put = PutObservations(buffer_, misc_, run.subspan(taken));
      taken += put.taken;
    }
    overflow_ = put.result == PutResult::kOverflow;
    window_ended_ = window_.passed();
    return written_ && !overflow_ && !window_ended_;
  }

  // Once the scan has ended: the epoch still buffered, handed on as
  // written. False if it could not reach the files.
  bool PutLast() {
    put_last_ = true;
    return Hand(DUMPRB(buffer_));
  }

  bool overflow() const { return overflow_; }
  // Whether the scan stopped because the window had passed; the epoch
  // handed out last, at the end, does not count.
  bool window_ended() const { return window_ended_; }
  bool StoppedAtObservation() const override { return overflow_ || window_ended_; }
  // Whether any epoch was handed on to the sinks.
  bool any_written() const { return window_.any_written(); }
  // Whether an epoch in the window is buffered or was handed on: the run
  // kept something.
  bool any_kept() const {
    return any_written() || (buffer_.epoch.time >= 0.0 && window_.Holds(buffer_.epoch.time));
  }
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
    // Of the observations in the epochs handed out: those outside the
    // window never reach the sinks.
    fates[Fate::kOutsideWindow] = window_.outside();
    fates[Fate::kWritten] = window_.written();
    // The buffered epoch and the satellite that overflowed it.
    const auto buffered = static_cast<std::uint64_t>(buffer_.epoch.count);
    if (overflow_) {
      fates[Fate::kUnwritten] = buffered + 1;
    } else if (!put_last_ && buffer_.epoch.time >= 0.0 && !window_.Holds(buffer_.epoch.time)) {
      // A run that kept nothing does not hand out its buffered epoch; the
      // window's end or start is what left it out.
      fates[Fate::kOutsideWindow] += buffered;
    }
    return fates;
  }

 private:
  // Tells every sink of a closed epoch in the window; false once a write
  // failed.
  bool Hand(const Epoch* epoch) {
    if (!epoch || !window_.Keeps(*epoch)) return written_;
    for (EpochSink* sink : sinks_) written_ = sink->Put(*epoch) && written_;
    return written_;
  }

  const MISC& misc_;
  std::span<EpochSink* const> sinks_;
  RINBUF buffer_;
  MeasurementDecoder decoder_;
  EpochWindow window_;
  bool overflow_ = false;
  bool window_ended_ = false;
  bool put_last_ = false;  // the epoch buffered at the end was handed out
  bool written_ = true;    // every epoch handed on reached its sinks
};

}  // namespace kelvra

#endif  // KELVRA_RUN_EPOCH_ASSEMBLER_H_
