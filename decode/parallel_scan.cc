#include "decode/parallel_scan.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/measurement_frames.h"
#include "io/reader_from.h"
#include "util/spares.h"
#include "util/task_pool.h"

namespace kelvra {
namespace {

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

// Scans pieces of one capture, each from bytes of its own. Vectors given
// back are kept for the next piece: as many are in use as pieces in hand.
// Safe to use from several threads at once.
class PieceScanner {
 public:
  PieceScanner(RandomAccessCapture& capture, std::int32_t interval)
      : capture_(capture), interval_(interval) {}

  // Scans bytes [begin, end) between `limits`, keeping at most `keep`
  // observations (the scan stops at the frame of the last one kept).
  Piece Scan(std::uint64_t begin, std::uint64_t end, const ScanLimits& limits,
             std::uint64_t keep = UINT64_MAX) {
    Piece piece;
    piece.begin = begin;
    piece.end = end;
    piece.limits = limits;
    std::vector<std::uint8_t> bytes = bytes_.Take().value_or(std::vector<std::uint8_t>{});
    bytes.resize(static_cast<std::size_t>(end - begin));
    const std::size_t n = capture_.ReadAt(begin, bytes);
    piece.short_read = n < bytes.size();
    CaptureSource source(std::span<const std::uint8_t>(bytes.data(), n), begin);
    ObservationCollector collector(interval_, keep);
    collector.Reuse(observations_.Take().value_or(std::vector<Observation>{}),
                    runs_.Take().value_or(std::vector<ObservationRun>{}));
    PayloadBuffer payload{};
    piece.outcome = ScanFrames(source, piece.counters, payload, collector, limits);
    piece.tally = collector.tally();
    piece.observations = std::move(collector.observations());
    piece.runs = std::move(collector.runs());
    bytes_.Give(std::move(bytes));
    return piece;
  }

  void GiveBack(Piece& piece) {
    observations_.Give(std::move(piece.observations));
    runs_.Give(std::move(piece.runs));
  }

 private:
  RandomAccessCapture& capture_;
  const std::int32_t interval_;
  Spares<std::vector<std::uint8_t>> bytes_;
  Spares<std::vector<Observation>> observations_;
  Spares<std::vector<ObservationRun>> runs_;
};

// How the capture is cut: piece k counts the frames that start in
// [k * step, (k + 1) * step), read from `lead` bytes before that to
// `overlap` bytes after it.
struct Cuts {
  std::uint64_t step;
  std::uint64_t lead;
  std::uint64_t overlap;

  // Pieces scanned apart, each with its overlap inside the capture's `size`
  // bytes; the rest is scanned in order to whatever end the capture has by
  // then.
  std::uint64_t Apart(std::uint64_t size) const {
    return size > overlap ? (size - overlap) / step : 0;
  }
};

Cuts CutsFor(const PieceSettings& settings) {
  // Past its end a piece must hold whole any frame that starts in it, and
  // the start of the next.
  constexpr std::uint64_t kLongestFrame = 5 + 1 + 2 * 255 + 2 + 5;
  return {std::max<std::uint64_t>(settings.piece_bytes, 1), settings.lead_bytes,
          std::max(settings.overlap_bytes, kLongestFrame)};
}

// The pieces scanned on the pool ahead of the pass, taken in capture order.
// Enough are ahead to keep every thread busy, and no more: memory stays the
// same whatever the capture's length.
class PiecesAhead {
 public:
  PiecesAhead(TaskPool& pool, PieceScanner& scanner, const Cuts& cuts, std::uint64_t count,
              std::uint64_t ahead)
      : pool_(pool), scanner_(scanner), cuts_(cuts), count_(count) {
    while (submitted_ < count_ && submitted_ < ahead) Submit();
  }
  // The pool outlives the scan: pieces still to come must not start, and
  // those started must end, before what they refer to is gone.
  ~PiecesAhead() {
    abandoned_ = true;
    for (std::future<Piece>& piece : pending_) piece.wait();
  }
  PiecesAhead(const PiecesAhead&) = delete;
  PiecesAhead& operator=(const PiecesAhead&) = delete;

  // The next piece in order, once scanned; another is started in its place.
  Piece Next() {
    Piece piece = pending_.front().get();
    pending_.pop_front();
    if (submitted_ < count_) Submit();
    return piece;
  }

 private:
  void Submit() {
    const std::uint64_t from = submitted_ * cuts_.step;
    const std::uint64_t to = from + cuts_.step;
    const std::uint64_t begin = from - std::min(from, cuts_.lead);
    const std::uint64_t end = to + cuts_.overlap;
    pending_.push_back(pool_.Run([this, begin, end, from, to] {
      if (abandoned_) return Piece{};
      return scanner_.Scan(begin, end, {from, to});
    }));
    ++submitted_;
  }

  TaskPool& pool_;
  PieceScanner& scanner_;
  const Cuts cuts_;
  const std::uint64_t count_;
  std::uint64_t submitted_ = 0;
  std::atomic<bool> abandoned_{false};
  std::deque<std::future<Piece>> pending_;
};

// Where the pass goes on: at a frame, or at a search for one.
struct Resume {
  std::uint64_t at = 0;
  bool is_frame = true;

  // Whether a piece scanned apart counts from where the pass goes on.
  // Doubled DLEs, frames cut short and junk can make a scan begun inside a
  // frame see a frame that is not there.
  bool Meets(const Piece& piece) const { return is_frame && piece.outcome.first == at; }
};

// Where the pass goes on after `piece`; nothing where the capture ended
// inside it (it shrank since its size was taken, or a read failed there),
// and so did the pass.
std::optional<Resume> ResumeAfter(const Piece& piece) {
  if (piece.outcome.end == ScanEnd::kReachedLimit) return Resume{piece.outcome.limit_start, true};
  if (piece.outcome.in_frame || piece.short_read) return std::nullopt;
  return Resume{piece.outcome.floor, false};
}

void Add(FrameCounters& sum, const FrameCounters& more) {
  for (std::size_t id = 0; id < sum.size(); ++id) sum[id] += more[id];
}

// Adds the counts of `piece` to the pass and hands its observations to
// `consumer`, run by run; false where the pass stops in it. An overflow,
// or the end of what the consumer wants, stops the pass at the frame of
// the observation it took last: the piece is scanned again up to there,
// and the counts are those up to it, as in one pass.
bool PassOn(const Piece& piece, PieceScanner& scanner, PieceConsumer& consumer,
            FrameCounters& counters) {
  const FrameCounters counted = counters;
  const MeasurementTally tallied = consumer.tally();
  Add(counters, piece.counters);
  consumer.tally().Add(piece.tally);
  for (const ObservationRun& run : piece.runs) {
    std::size_t taken = 0;
    if (consumer.PutRun(std::span(piece.observations).subspan(run.begin, run.count), run, taken)) {
      continue;
    }
    if (consumer.StoppedAtObservation()) {
      const Piece upto = scanner.Scan(piece.begin, piece.end, piece.limits, run.begin + taken);
      counters = counted;
      Add(counters, upto.counters);
      consumer.tally() = tallied;
      consumer.tally().Add(upto.tally);
    }
    return false;
  }
  return true;
}

// The capture from `from` to its end, in order, as one pass.
ScanEnd ScanRest(RandomAccessCapture& capture, std::uint64_t from, PieceConsumer& consumer,
                 FrameCounters& counters) {
  ReaderFrom rest(capture, from);
  CaptureSource source(rest, CaptureSource::kFileReadSize, from);
  PayloadBuffer payload{};
  return ScanFrames(source, counters, payload, consumer).end;
}

}  // namespace

ScanEnd ScanInPieces(RandomAccessCapture& capture, const PieceSettings& settings,
                     std::int32_t interval, TaskPool& pool, PieceConsumer& consumer,
                     FrameCounters& counters) {
  const Cuts cuts = CutsFor(settings);
  const std::uint64_t apart = cuts.Apart(capture.size());
  Resume resume;  // the capture's start, where the first piece begins too
  if (apart >= 2 && settings.jobs > 1) {
    PieceScanner scanner(capture, interval);
    const std::uint64_t ahead =
        settings.ahead != 0 ? settings.ahead : static_cast<std::uint64_t>(settings.jobs) + 2;
    PiecesAhead pieces(pool, scanner, cuts, apart, ahead);
    for (std::uint64_t k = 0; k < apart; ++k) {
      Piece piece = pieces.Next();
      // A read of a piece does not watch for a stop signal: the pass looks
      // between pieces. A read error ends the pass where it struck, as in
      // one pass: the piece it cut short is passed on up to there, and the
      // pass ends after it. One in a piece read ahead is not yet the
      // pass's, which may stop before it gets there.
      if (capture.stop_signal() != 0) return ScanEnd::kCaptureEnded;
      if (k > 0 && !resume.Meets(piece)) {
        // Scanned again from the frame handed over, as the pass would.
        const std::uint64_t to = (k + 1) * cuts.step;
        scanner.GiveBack(piece);
        piece = scanner.Scan(resume.at, to + cuts.overlap, {0, to});
      }
      if (!PassOn(piece, scanner, consumer, counters)) return ScanEnd::kStopped;
      scanner.GiveBack(piece);
      const std::optional<Resume> next = ResumeAfter(piece);
      if (!next) return ScanEnd::kCaptureEnded;
      resume = *next;
    }
  }
  return ScanRest(capture, resume.at, consumer, counters);
}

}  // namespace kelvra
