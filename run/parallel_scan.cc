#include "run/parallel_scan.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <span>
#include <string>
#include <vector>

#include "decode/measurement_frames.h"
#include "util/spares.h"
#include "util/task_pool.h"

namespace kelvra {
namespace {

// Reads a capture that can be read at any offset from `offset` on, in
// order, as a file is read.
class ReaderFrom : public ByteReader {
 public:
  ReaderFrom(RandomAccessCapture& capture, std::uint64_t offset)
      : capture_(capture), offset_(offset) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    // ReadAt does not watch for a stop signal: the reader in order does.
    if (capture_.stop_signal() != 0) return 0;
    const std::size_t n = capture_.ReadAt(offset_, buffer);
    offset_ += n;
    return n;
  }
  std::string error() const override { return capture_.error(); }
  bool is_stream() const override { return false; }
  int stop_signal() const override { return capture_.stop_signal(); }

 private:
  RandomAccessCapture& capture_;
  std::uint64_t offset_;
};

// One piece of the capture, scanned apart.
struct Piece {
  std::uint64_t begin = 0;  // its bytes, [begin, end)
  std::uint64_t end = 0;
  ScanLimits limits;
  ScanOutcome outcome;
  bool short_read = false;  // the capture ended before `end`
  FrameCounters counters{};
  MeasurementTally tally;
  std::vector<Observation> observations;
  std::vector<ObservationRun> runs;
};

// Vectors kept for the next piece once used: as many as pieces are in hand.
struct Buffers {
  Spares<std::vector<std::uint8_t>> bytes;
  Spares<std::vector<Observation>> observations;
  Spares<std::vector<ObservationRun>> runs;

  void GiveBack(Piece& piece) {
    observations.Give(std::move(piece.observations));
    runs.Give(std::move(piece.runs));
  }
};

// Scans bytes [begin, end) between `limits`, keeping at most `keep`
// observations (the scan stops at the frame of the last one kept).
Piece ScanPiece(RandomAccessCapture& capture, Buffers& buffers, std::uint64_t begin, std::uint64_t end,
                const ScanLimits& limits, std::int32_t interval,
                std::uint64_t keep = UINT64_MAX) {
  Piece piece;
  piece.begin = begin;
  piece.end = end;
  piece.limits = limits;
  std::vector<std::uint8_t> bytes = buffers.bytes.Take().value_or(std::vector<std::uint8_t>{});
  bytes.resize(static_cast<std::size_t>(end - begin));
  const std::size_t n = capture.ReadAt(begin, bytes);
  piece.short_read = n < bytes.size();
  CaptureSource source(std::span<const std::uint8_t>(bytes.data(), n), begin);
  ObservationCollector collector(interval, keep);
  collector.Reuse(buffers.observations.Take().value_or(std::vector<Observation>{}),
                  buffers.runs.Take().value_or(std::vector<ObservationRun>{}));
  PayloadBuffer payload{};
  piece.outcome = ScanFrames(source, piece.counters, payload, collector, limits);
  piece.tally = collector.tally();
  piece.observations = std::move(collector.observations());
  piece.runs = std::move(collector.runs());
  buffers.bytes.Give(std::move(bytes));
  return piece;
}

void Add(FrameCounters& sum, const FrameCounters& more) {
  for (std::size_t id = 0; id < sum.size(); ++id) sum[id] += more[id];
}

}  // namespace

ScanEnd ScanInPieces(RandomAccessCapture& capture, const PieceSettings& settings,
                     std::int32_t interval, TaskPool& pool, Decoder& decoder,
                     FrameCounters& counters) {
  const std::uint64_t size = capture.size();
  const std::uint64_t step = std::max<std::uint64_t>(settings.piece_bytes, 1);
  // Past its end a piece must hold whole any frame that starts in it, and
  // the start of the next.
  constexpr std::uint64_t kLongestFrame = 5 + 1 + 2 * 255 + 2 + 5;
  const std::uint64_t overlap = std::max(settings.overlap_bytes, kLongestFrame);
  // Pieces scanned apart, each with its overlap inside the capture; the
  // rest is scanned in order to whatever end the capture has by then.
  const std::uint64_t parallel = size > overlap ? (size - overlap) / step : 0;
  std::uint64_t resume = 0;  // where the pass goes on: a frame, or a search
  bool resume_is_frame = true;

  if (parallel >= 2 && settings.jobs > 1) {
    Buffers buffers;
    std::atomic<bool> abandoned{false};
    std::deque<std::future<Piece>> pending;
    // The pool outlives this scan: pieces still to come must not start, and
    // those started must end, before what they refer to is gone.
    struct Settle {
      std::atomic<bool>& abandoned;
      std::deque<std::future<Piece>>& pending;
      ~Settle() {
        abandoned = true;
        for (std::future<Piece>& piece : pending) piece.wait();
      }
    } settle{abandoned, pending};
    std::uint64_t submitted = 0;
    const auto submit = [&] {
      const std::uint64_t from = submitted * step;
      const std::uint64_t to = from + step;
      const std::uint64_t lead = std::min(from, settings.lead_bytes);
      pending.push_back(
          pool.Run([&capture, &buffers, &abandoned, from, to, lead, overlap, interval] {
            if (abandoned) return Piece{};
            return ScanPiece(capture, buffers, from - lead, to + overlap, {from, to}, interval);
          }));
      ++submitted;
    };
    // Enough pieces ahead to keep every thread busy, and no more: memory
    // stays the same whatever the capture's length.
    const std::uint64_t ahead = static_cast<std::uint64_t>(settings.jobs) + 2;
    while (submitted < parallel && submitted < ahead) submit();

    for (std::uint64_t k = 0; k < parallel; ++k) {
      Piece piece = pending.front().get();
      pending.pop_front();
      if (submitted < parallel) submit();
      const auto stop = [&](ScanEnd end) {
        abandoned = true;
        return end;
      };
      if (capture.stop_signal() != 0 || !capture.error().empty()) {
        return stop(ScanEnd::kCaptureEnded);
      }
      // The first piece began where the pass does; any other counts only if
      // its first frame is the one handed over, else it is scanned again
      // from there, as the pass would.
      if (k > 0 && !(resume_is_frame && piece.outcome.first == resume)) {
        const std::uint64_t to = (k + 1) * step;
        buffers.GiveBack(piece);
        piece = ScanPiece(capture, buffers, resume, to + overlap, {0, to}, interval);
      }
      const FrameCounters counted = counters;
      const MeasurementTally tallied = decoder.tally();
      Add(counters, piece.counters);
      decoder.tally().Add(piece.tally);
      for (const ObservationRun& run : piece.runs) {
        std::size_t taken = 0;
        if (decoder.PutRun(std::span(piece.observations).subspan(run.begin, run.count), run,
                           taken)) {
          continue;
        }
        if (decoder.overflow()) {
          // The pass stops at the frame of the observation that overflowed:
          // the counts are those up to it.
          const Piece upto = ScanPiece(capture, buffers, piece.begin, piece.end, piece.limits,
                                       interval, run.begin + taken);
          counters = counted;
          Add(counters, upto.counters);
          decoder.tally() = tallied;
          decoder.tally().Add(upto.tally);
        }
        return stop(ScanEnd::kStopped);
      }
      buffers.GiveBack(piece);
      if (piece.outcome.end == ScanEnd::kReachedLimit) {
        resume = piece.outcome.limit_start;
        resume_is_frame = true;
      } else if (piece.outcome.in_frame || piece.short_read) {
        // The capture ended inside this piece (it shrank since its size was
        // taken): so did the pass.
        return stop(ScanEnd::kCaptureEnded);
      } else {
        resume = piece.outcome.floor;
        resume_is_frame = false;
      }
    }
  }

  ReaderFrom rest(capture, resume);
  CaptureSource source(rest, CaptureSource::kFileReadSize, resume);
  PayloadBuffer payload{};
  return ScanFrames(source, counters, payload, decoder).end;
}

}  // namespace kelvra
