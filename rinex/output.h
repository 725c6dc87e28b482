// The RINEX observation file as the writers see it: rendered lines, each
// ended by CR LF, collected in a buffer and handed to an OutputSink in large
// writes. A failed write is kept: every later line is dropped and ok() stays
// false, so a full disk is never reported as a complete file.
#ifndef KELVRA_RINEX_OUTPUT_H_
#define KELVRA_RINEX_OUTPUT_H_

#include <span>
#include <string>
#include <string_view>

#include "text/layout.h"
#include "text/record.h"

namespace kelvra {

// Where the file's bytes go: a file, or memory in tests.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of `bytes`; false if they could not all be written.
  virtual bool Write(std::string_view bytes) = 0;
};

class RinexFile {
 public:
  explicit RinexFile(OutputSink& sink) : sink_(sink) { buffer_.reserve(kFlushSize + 256); }

  RinexFile(const RinexFile&) = delete;
  RinexFile& operator=(const RinexFile&) = delete;

  void WriteLine(const Layout& layout, std::span<const Value> values, int group_count = 0) {
    if (!ok_) return;
    Render(layout, values, kFileLineEnd, buffer_, group_count);
    if (buffer_.size() >= kFlushSize) Flush();
  }

  // Hands every buffered line to the sink. False once any write failed.
  bool Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_.Write(buffer_);
    buffer_.clear();
    return ok_;
  }

  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kFlushSize = 64 * 1024;

  OutputSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_OUTPUT_H_
