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
  // Level 1, the fastest. bench/bench_gzip on the text of a 200 MB capture
  // converted at 5 s (27.6 MB) and at 1 s (138 MB), median of 7 and 5 runs:
  //   level          1     2     3     4     6     9
  //   5 s  MB/s   93.6  74.5  44.7  43.4  17.9   9.3   ratio 2.51 to 2.89
  //   1 s  MB/s   76.4  73.2  44.7  44.9  18.9   9.2   ratio 2.65 to 3.11
  // The conversion itself writes that text at about 125 MB/s (5 s) and
  // 265 MB/s (1 s), so compressing on its thread makes it about 2.3 and 4.5
  // times as long at level 1, and more at every other level, for at most
  // 15% fewer bytes at level 9.
  static constexpr int kDefaultLevel = 1;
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
