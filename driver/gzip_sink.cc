#include "driver/gzip_sink.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace kelvra {
namespace {

// 15 bits of window, the largest; adding 16 asks zlib for a gzip header and
// trailer instead of the zlib ones.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;  // zlib's default
constexpr int kLowestLevel = 0;
constexpr int kHighestLevel = 9;
// zlib counts its input in unsigned int: larger writes go in pieces.
constexpr std::size_t kLargestPiece = UINT_MAX;

std::string ZlibReason(const z_stream& stream, int code) {
  return std::string("gzip compression failed: ") +
         (stream.msg != nullptr ? stream.msg : zError(code));
}

}  // namespace

GzipSink::GzipSink(OutputSink& inner, int level) : inner_(inner), level_(level) {}

GzipSink::~GzipSink() { EndStream(); }

void GzipSink::EndStream() {
  if (stream_) deflateEnd(stream_.get());
  stream_.reset();
}

bool GzipSink::Fail(std::string why) {
  if (!failed_) error_ = std::move(why);
  failed_ = true;
  return false;
}

bool GzipSink::FailInner() { return Fail(inner_.error()); }

bool GzipSink::Open() {
  EndStream();
  failed_ = false;
  error_.clear();
  pending_ = 0;
  if (level_ < kLowestLevel || level_ > kHighestLevel) {
    return Fail("gzip compression level " + std::to_string(level_) + " is not 0 to 9");
  }
  if (!inner_.Open()) return FailInner();
  auto stream = std::make_unique<z_stream>();
  const int code = deflateInit2(stream.get(), level_, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                                Z_DEFAULT_STRATEGY);
  if (code != Z_OK) {
    // deflateInit2 frees what it took when it fails.
    inner_.Abort();
    return Fail(ZlibReason(*stream, code));
  }
  stream_ = std::move(stream);
  buffer_.resize(kBufferSize);
  return true;
}

// Compresses `bytes`, then for Z_FINISH ends the stream, writing each buffer
// that fills to the inner sink. What is left stays in the buffer.
bool GzipSink::Deflate(std::string_view bytes, int flush) {
  z_stream& z = *stream_;
  while (true) {
    if (z.avail_in == 0 && !bytes.empty()) {
      const std::size_t piece = std::min(bytes.size(), kLargestPiece);
      // zlib only reads through next_in, whatever its type says.
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      z.avail_in = static_cast<uInt>(piece);
      bytes.remove_prefix(piece);
    }
    const int mode = bytes.empty() ? flush : Z_NO_FLUSH;
    z.next_out = buffer_.data() + pending_;
    z.avail_out = static_cast<uInt>(buffer_.size() - pending_);
    const int code = deflate(&z, mode);
    // Z_BUF_ERROR only says that no progress was possible; the loop's
    // conditions tell when that is.
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      return Fail(ZlibReason(z, code));
    }
    pending_ = buffer_.size() - z.avail_out;
    const bool ended = mode == Z_FINISH && code == Z_STREAM_END;
    if (pending_ == buffer_.size()) {
      if (!WritePending()) return false;
      if (ended) return true;
      continue;
    }
    // Room left in the buffer: deflate has taken all it was given.
    if (mode == Z_FINISH ? ended : z.avail_in == 0 && bytes.empty()) return true;
  }
}

bool GzipSink::WritePending() {
  if (!inner_.Write({reinterpret_cast<const char*>(buffer_.data()), pending_})) {
    return FailInner();
  }
  pending_ = 0;
  return true;
}

bool GzipSink::Write(std::string_view bytes) {
  if (failed_) return false;
  if (!stream_) return Fail("the gzip stream is not open");
  return Deflate(bytes, Z_NO_FLUSH);
}

bool GzipSink::Commit(std::string_view file_name) {
  if (failed_) return false;
  if (!stream_) return Fail("the gzip stream is not open");
  if (!Deflate({}, Z_FINISH)) return false;
  EndStream();
  if (pending_ > 0 && !WritePending()) return false;
  if (!inner_.Commit(file_name)) return FailInner();
  return true;
}

void GzipSink::Abort() {
  EndStream();
  pending_ = 0;
  inner_.Abort();
}

}  // namespace kelvra
