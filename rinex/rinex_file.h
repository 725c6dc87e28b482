// The RINEX observation file as the writers see it: rendered lines, each
// ended by CR LF, collected in a buffer and handed to an OutputSink in large
// writes. A failed write is kept: every later line is dropped and ok() stays
// false, so a full disk is never reported as a complete file.
#ifndef KELVRA_RINEX_RINEX_FILE_H_
#define KELVRA_RINEX_RINEX_FILE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "output/sink.h"
#include "text/layout.h"
#include "text/line_buffer.h"
#include "text/record.h"

namespace kelvra {

class RinexFile {
 public:
  // Lines are handed on in writes of `flush_size` bytes and a little more.
  explicit RinexFile(OutputSink& sink, std::size_t flush_size = kDefaultFlushSize)
      : sink_(sink), flush_size_(flush_size), buffer_(flush_size + 256) {
    scratch_.reserve(256);
  }

  // 64 KiB: lines rendered into a buffer that stays in the cache; writes of
  // 1 MiB made a conversion 1.2 times as long (bench/compare.sh, medians).
  static constexpr std::size_t kDefaultFlushSize = 64 * 1024;

  RinexFile(const RinexFile&) = delete;
  RinexFile& operator=(const RinexFile&) = delete;

  void WriteLine(const Layout& layout, std::span<const Value> values, int group_count = 0) {
    if (!ok_) return;
    scratch_.clear();
    Render(layout, values, kFileLineEnd, scratch_, group_count);
    buffer_.Append(scratch_);
    if (buffer_.size() >= flush_size_) Flush();
  }

  // Where writers that render lines in place append them; Wrote() then
  // hands them on once enough have gathered.
  LineBuffer& lines() { return buffer_; }
  void Wrote() {
    if (buffer_.size() >= flush_size_) Flush();
  }

  // Hands every buffered line to the sink. False once any write failed.
  bool Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_.Write(buffer_.view());
    buffer_.clear();
    return ok_;
  }

  // Flushes, and has the sink make it all readable.
  bool Sync() { return Flush() && (ok_ = sink_.Sync()); }

  // Flushes and commits; false once any write failed or the commit did.
  bool Commit(std::string_view file_name) { return Flush() && (ok_ = sink_.Commit(file_name)); }
  // Flushes and ends the file under `file_name`; the lines after go to the
  // next file. False once any write failed or the sink has no next file.
  bool EndFile(std::string_view file_name) { return Flush() && (ok_ = sink_.EndFile(file_name)); }

  bool ok() const { return ok_; }

 private:
  OutputSink& sink_;
  std::size_t flush_size_;
  LineBuffer buffer_;
  std::string scratch_;  // a header line, as the general layout walk writes it
  bool ok_ = true;
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_RINEX_FILE_H_
