// An OutputSink that gzip-compresses a file into another sink: one gzip
// member (no name, time 0), from its making to Finish. The text is deflated in blocks of kBlockSize
// bytes on several threads at once, each block primed with the 32 KiB of
// text before it, and the blocks are joined in order; the block bounds
// depend on the text alone, so one text always gives the same bytes,
// whatever the threads and however the text was written. The sink below
// takes writes of kBufferSize bytes, the last one shorter. A failure, the
// inner sink's or zlib's, is kept: every later Write and Finish fail, so a
// full disk never leaves a file that looks complete.
#ifndef KELVRA_OUTPUT_GZIP_SINK_H_
#define KELVRA_OUTPUT_GZIP_SINK_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "io/output_sink.h"
#include "util/spares.h"
#include "util/task_pool.h"

namespace kelvra {

class SparseDeflater;

class GzipSink final : public OutputSink {
 public:
  // zlib's level 1, the fastest: at most 15% fewer bytes at level 9 are
  // not worth six times the time (README.md's benchmark section has the
  // figures). The program's files are deflated by SparseDeflate, which
  // makes smaller files than level 1 at its speed or more; zlib's levels
  // stay for comparison (bench_gzip) and the stream's last block.
  static constexpr int kDefaultLevel = 1;

  // What deflates the blocks: zlib at the sink's level, or SparseDeflate.
  // kSparse, for Compact RINEX: zlib comes within 2% of gzip -6 only from
  // level 5 on; SparseDeflate's files are at most 2% larger than gzip -6's
  // on every kind of text, and on noisy text smaller, at twice the speed
  // of zlib's level 5. kSparsePlain, for plain RINEX: its long-match coding
  // (zlib's only for a short text), with files smaller than level 1's at
  // its speed or more (README.md has the figures).
  enum class Deflater { kZlib, kSparse, kSparsePlain };
  static constexpr std::size_t kBufferSize = std::size_t{128} * 1024;
  static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;

  // Starts the stream. `level` is zlib's, 0 (stored) to 9; any other
  // level fails the sink. Blocks are deflated on `pool`, the run's, which
  // must outlive the sink; without one, on the thread that writes.
  explicit GzipSink(OutputSink& inner, int level = kDefaultLevel, TaskPool* pool = nullptr,
                    Deflater deflater = Deflater::kZlib);
  GzipSink(const GzipSink&) = delete;
  GzipSink& operator=(const GzipSink&) = delete;
  ~GzipSink() override;

  bool Write(std::string_view bytes) override;
  // Ends the block now and hands the sink below all that is deflated, so
  // that a reader of a stream can inflate everything written so far.
  bool Sync() override;
  // Ends the stream: its last blocks and the trailer reach the sink below.
  // False if any write failed; nothing more may be written.
  bool Finish();
  std::string error() const override { return error_; }

  // One block deflated, raw, ending on a byte (a sync flush).
  struct Deflated {
    std::string bytes;
    std::uint32_t crc = 0;
    std::size_t length = 0;  // of the text
    std::string error;       // empty when zlib did its part
  };

 private:
  bool Fail(std::string why);
  bool FailInner();
  void EndBlock();
  bool Take(Deflated block);
  bool Drain(std::size_t keep);
  bool WriteStaged(bool all);
  void Stop();

  OutputSink& inner_;
  int level_;
  Deflater deflater_;
  // SparseDeflate's tables, kept for the next block.
  std::shared_ptr<Spares<SparseDeflater>> sparse_;
  TaskPool* pool_;
  std::size_t threads_;  // deflating blocks at once
  bool open_ = false;
  // The block being gathered: the last 32 KiB of text before it (window_
  // bytes), then its own text.
  std::string block_;
  std::size_t window_ = 0;
  std::deque<std::future<Deflated>> deflating_;
  std::uint32_t crc_ = 0;
  std::uint64_t length_ = 0;  // of the whole text
  std::string staged_;        // deflated bytes not yet written
  bool failed_ = false;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_GZIP_SINK_H_
