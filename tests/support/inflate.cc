#include "tests/support/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace kelvra::testing {
namespace {

// Inflates `input` through `z` until zlib has taken it all or stops; the
// code of its last call.
int InflateAll(z_stream& z, std::string_view input, int flush, std::string& text) {
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  std::vector<char> buffer(64 * 1024);
  int code = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    code = inflate(&z, flush);
    text.append(buffer.data(), buffer.size() - z.avail_out);
  } while (code == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  return code;
}

}  // namespace

std::optional<std::string> Gunzip(std::string_view gz) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
  std::string text;
  const int code = InflateAll(z, gz, Z_NO_FLUSH, text);
  const bool whole = code == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return text;
}

std::optional<std::string> InflateBlocks(std::string_view deflated, std::string_view dictionary) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  constexpr std::size_t kWindow = 32 * 1024;
  dictionary = dictionary.substr(dictionary.size() - std::min(dictionary.size(), kWindow));
  if (!dictionary.empty() &&
      inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                           static_cast<uInt>(dictionary.size())) != Z_OK) {
    inflateEnd(&z);
    return std::nullopt;
  }
  std::string text;
  const int code = InflateAll(z, deflated, Z_SYNC_FLUSH, text);
  // All taken, and zlib waits for the next block's header with no bits of
  // this one left over: 128, no unused bits, not in the last block.
  const bool ended_on_a_byte = z.avail_in == 0 && z.data_type == 128;
  inflateEnd(&z);
  if ((code != Z_OK && code != Z_BUF_ERROR) || !ended_on_a_byte) return std::nullopt;
  return text;
}

}  // namespace kelvra::testing
