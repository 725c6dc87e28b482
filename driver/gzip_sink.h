// An OutputSink that gzip-compresses the file into another sink: the inner
// sink takes one gzip member (no name, time 0, so the same text always gives
// the same bytes) in writes of kBufferSize bytes, the last one shorter.
// Commit ends the stream and commits the inner sink under the same name. A
// failure, the inner sink's or zlib's, is kept: every later Write and the
// Commit fail, so a full disk never leaves a file that looks complete.
#ifndef KELVRA_DRIVER_GZIP_SINK_H_
#define KELVRA_DRIVER_GZIP_SINK_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rinex/output.h"

struct z_stream_s;

namespace kelvra {

class GzipSink : public OutputSink {
 public:
  // zlib's own default level.
  static constexpr int kDefaultLevel = 6;
  static constexpr std::size_t kBufferSize = 128 * 1024;

  // `level` is zlib's, 0 (stored) to 9; any other level fails at Open.
  explicit GzipSink(OutputSink& inner, int level = kDefaultLevel);
  GzipSink(const GzipSink&) = delete;
  GzipSink& operator=(const GzipSink&) = delete;
  ~GzipSink() override;

  // Opens the inner sink and starts the stream; opens nothing for a level
  // zlib does not have.
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Commit(std::string_view file_name) override;
  void Abort() override;
  std::string error() const override { return error_; }

 private:
  bool Deflate(std::string_view bytes, int flush);
  bool Fail(std::string why);
  bool FailInner();
  bool WritePending();
  void EndStream();

  OutputSink& inner_;
  int level_;
  std::unique_ptr<z_stream_s> stream_;  // while a stream is open
  std::vector<unsigned char> buffer_;   // compressed bytes not yet written
  std::size_t pending_ = 0;             // of buffer_ in use
  bool failed_ = false;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_DRIVER_GZIP_SINK_H_
