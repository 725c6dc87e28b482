// The scan of a capture that can be read at any offset, in pieces on all
// cores, with exactly the results of one pass. Each piece is read and
// decoded apart; its scan begins a little before it, to fall in with the
// framing, and counts from the first frame that starts in it. Pieces meet
// in capture order: a piece's work stands only if its first frame is the
// one the piece before handed over (doubled DLEs, frames cut short and junk
// can make a scan begun inside a frame see a frame that is not there), and
// is done again from the handed-over frame otherwise. The observations then
// reach the epoch buffer in order, and the epoch rules see them as in one
// pass. The last piece is scanned in order to the capture's end.
#ifndef KELVRA_DECODE_PARALLEL_SCAN_H_
#define KELVRA_DECODE_PARALLEL_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/frame_routes.h"
#include "decode/measurement.h"
#include "decode/measurement_frames.h"
#include "decode/observation_run.h"
#include "frame/byte_source.h"
#include "frame/frame_scanner.h"
#include "io/byte_reader.h"
#include "util/task_pool.h"

namespace kelvra {

// What takes the observations of a scan in pieces, in capture order: runs
// of one receive time from the pieces scanned apart, then the frames of the
// rest of the capture, scanned in order. It counts what became of the
// frames it was handed, in tally().
class PieceConsumer {
 public:
  virtual ~PieceConsumer() = default;
  // As ScanFrames calls a handler, for the rest of the capture.
  bool wants(std::uint8_t id) const { return MeasurementDecoder::Takes(id); }
  virtual bool OnFrame(std::uint8_t id, std::span<const std::uint8_t> payload) = 0;
  // A run of one time decoded by a piece; `taken` tells how many were
  // handed over, the one that overflowed an epoch included. False once the
  // run cannot go on.
  virtual bool PutRun(std::span<const Observation> run, const ObservationRun& shape,
                      std::size_t& taken) = 0;
  // Whether the run stopped at the last observation it took (a thirteenth
  // satellite in one epoch, or the first that showed the run had what it
  // wanted), so that the counts are those up to that observation's frame;
  // false where it stopped for another reason (a failed write).
  virtual bool StoppedAtObservation() const = 0;
  virtual MeasurementTally& tally() = 0;
};

struct PieceSettings {
  std::size_t jobs = 1;                 // threads decoding pieces
  std::uint64_t piece_bytes = 1 << 20;  // the nominal size of a piece
  // Bytes scanned before a piece to fall in with the framing, and after it
  // to find the frame that follows it. A frame is at most 518 bytes.
  std::uint64_t lead_bytes = 4096;
  std::uint64_t overlap_bytes = 4096;
  // Pieces scanned ahead of the pass; 0 for jobs + 2, enough to keep every
  // thread busy scanning.
  std::uint64_t ahead = 0;
};

// Scans the size() bytes of `capture` (more if it has grown meanwhile),
// counting frame starts in `counters` and feeding `consumer`. Ends as
// ScanFrames would over the whole capture. The pieces are scanned on `pool`.
ScanEnd ScanInPieces(RandomAccessCapture& capture, const PieceSettings& settings,
                     std::int32_t interval, TaskPool& pool, PieceConsumer& consumer,
                     FrameCounters& counters);

}  // namespace kelvra

#endif  // KELVRA_DECODE_PARALLEL_SCAN_H_
