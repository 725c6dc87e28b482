// An OutputSink that writes the RINEX text it takes as Compact RINEX into
// another sink (a file, or gzip in front of one): CRINEX 1.0 for RINEX 2,
// 3.0 for RINEX 3, as CrinexEncoder writes it. Each file of the run (one,
// or one a period) is encoded on its own, its arcs starting afresh. A text
// the encoder cannot take fails the sink, so that no file that looks
// complete is left.
//
// Each value is a difference from the epochs before it, so the encoding is
// sequential; on a pool it is speculative. Pieces of the text are encoded
// on threads, each by an encoder that has first read the piece before it:
// by then its satellites' arcs are those of the one true encoder. A piece is
// taken only where that encoder, at the piece's start, is found the same
// (CrinexEncoder::SameContinuation); otherwise it is encoded again in turn.
// The bytes are always those of one encoder over the whole text.
#ifndef KELVRA_OUTPUT_CRINEX_SINK_H_
#define KELVRA_OUTPUT_CRINEX_SINK_H_

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "output/crinex.h"
#include "output/sink.h"
#include "util/run_time.h"
#include "util/task_pool.h"

namespace kelvra {

class CrinexSink : public FilterSink {
 public:
  // `program_version` and `utc` go into each file's CRINEX PROG / DATE.
  // Pieces are encoded on `pool`, which must outlive the sink; without one,
  // everything on the thread that writes.
  CrinexSink(OutputSink& inner, std::string_view program_version, const RunTime& utc,
             TaskPool* pool = nullptr, std::size_t piece_size = kPieceSize)
      : FilterSink(inner),
        program_version_(program_version),
        utc_(utc),
        pool_(pool),
        piece_size_(piece_size) {}
  ~CrinexSink() override;

  // The text handed to a thread at a time. Smaller pieces cost their
  // warm-up more often; larger ones hold more in flight.
  static constexpr std::size_t kPieceSize = 256 * 1024;
  // The end of the piece before that a piece's encoder reads first: an arc
  // needs its last three epochs, and this holds a dozen or more of the
  // largest (12 satellites).
  static constexpr std::size_t kWarmUp = 16 * 1024;
  CrinexSink(const CrinexSink&) = delete;
  CrinexSink& operator=(const CrinexSink&) = delete;

  bool Open() override;
  bool Write(std::string_view bytes) override;
  // Hands the sink below every whole epoch encoded so far, then syncs it.
  bool Sync() override;
  bool Commit(std::string_view file_name) override;
  bool EndFile(std::string_view file_name) override;
  void Abort() override;
  std::string error() const override { return error_; }

  // Pieces whose encoding on a thread was refused and done again in turn:
  // each costs its time twice.
  std::size_t pieces_encoded_again() const { return encoded_again_; }

 private:
  bool Fail(std::string why);
  bool FailInner() { return Fail(inner_.error()); }
  bool FailEncoding() {
    return Fail("not RINEX that Compact RINEX can hold: " + encoder_->error());
  }
  // Writes the compact lines the encoder has completed.
  bool Hand();
  // Completes the file being encoded: its last lines reach the sink below.
  bool Finish();

  // A piece encoded on a thread: the encoder as it stood at the piece's
  // start, its compact lines, and the encoder at its end.
  struct Piece {
    std::optional<CrinexEncoder> start;
    std::string lines;
    std::optional<CrinexEncoder> end;
  };
  struct InFlight {
    std::future<Piece> piece;
    std::shared_ptr<const std::string> text;
  };
  // Hands the text gathered so far to a thread.
  void Submit();
  // Takes the pieces in order until at most `keep` are in flight.
  bool Drain(std::size_t keep);
  bool Take(Piece piece, const std::string& text);
  // Everything written so far encoded and handed on.
  bool Settle();
  void Stop();

  std::string program_version_;
  RunTime utc_;
  TaskPool* pool_;
  std::size_t piece_size_;
  // The one true encoder, as far as the pieces taken.
  std::optional<CrinexEncoder> encoder_;
  // With a pool, once the header is read: an encoder that has read it
  // alone, the one each piece starts from.
  std::optional<CrinexEncoder> after_header_;
  std::string gathered_;                          // text not yet handed on
  std::shared_ptr<const std::string> last_text_;  // of the last piece handed on
  std::deque<InFlight> flight_;
  std::size_t encoded_again_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_CRINEX_SINK_H_
