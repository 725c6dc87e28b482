#include "nav/gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvra {
namespace {

constexpr unsigned char kMagic0 = 0x1F;
constexpr unsigned char kMagic1 = 0x8B;
// zlib's window bits for a gzip wrapper only.
constexpr int kGzipWindowBits = 15 + 16;
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// zlib counts input in 32-bit units: the bytes are handed over in pieces.
void Feed(z_stream& z, std::string_view& rest) {
  if (z.avail_in > 0 || rest.empty()) return;
  const std::size_t n = std::min<std::size_t>(rest.size(), UINT_MAX);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
  z.avail_in = static_cast<uInt>(n);
  rest.remove_prefix(n);
}

// What is left of the input that zlib has not taken, with what it holds.
std::string_view Unread(const z_stream& z, std::string_view rest) {
  const auto* next = reinterpret_cast<const char*>(z.next_in);
  // The bytes zlib holds come right before `rest`.
  return std::string_view(next, z.avail_in + rest.size());
}

class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, kGzipWindowBits) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  Inflated Run(std::string_view gz, std::size_t limit);

 private:
  z_stream z_{};
  bool ok_ = false;
};

Inflated Failed(std::string why) { return {std::nullopt, std::move(why)}; }

Inflated Inflater::Run(std::string_view rest, std::size_t limit) {
  if (!ok_) return Failed("zlib could not start inflating");
  std::string text;
  std::array<char, kChunk> buffer;
  for (;;) {
    Feed(z_, rest);
    z_.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z_.avail_out = static_cast<uInt>(buffer.size());
    const int code = inflate(&z_, Z_NO_FLUSH);
    const std::size_t made = buffer.size() - z_.avail_out;
    if (made > limit - text.size()) {
      return Failed("the gzip data inflates to more than " + std::to_string(limit) + " bytes");
    }
    text.append(buffer.data(), made);
    if (code == Z_STREAM_END) {
      // Another member may follow; anything else after a member is
      // ignored, as gzip -d ignores it.
      const std::string_view after = Unread(z_, rest);
      if (!IsGzip(after)) return {std::move(text), {}};
      rest = after;
      z_.avail_in = 0;
      if (inflateReset(&z_) != Z_OK) return Failed("zlib could not start the next gzip member");
      continue;
    }
    if (code == Z_DATA_ERROR) return Failed("damaged gzip data");
    if (code == Z_MEM_ERROR) return Failed("out of memory inflating the gzip data");
    const bool stalled = code == Z_BUF_ERROR || (code == Z_OK && made == 0);
    if (stalled && z_.avail_in == 0 && rest.empty()) {
      return Failed("the gzip data ends inside a member");
    }
    if (code != Z_OK && code != Z_BUF_ERROR) return Failed("zlib refused the gzip data");
  }
}

}  // namespace

bool IsGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == kMagic0 &&
         static_cast<unsigned char>(bytes[1]) == kMagic1;
}

Inflated Gunzip(std::string_view gz, std::size_t limit) { return Inflater().Run(gz, limit); }

}  // namespace kelvra
