#include "tests/support/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace kelvra::testing {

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
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  std::string text;
  std::vector<char> buffer(64 * 1024);
  int code = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    code = inflate(&z, Z_SYNC_FLUSH);
    text.append(buffer.data(), buffer.size() - z.avail_out);
  } while (code == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  // All taken, and zlib waits for the next block's header with no bits of
  // this one left over: 128, no unused bits, not in the last block.
  const bool ended_on_a_byte = z.avail_in == 0 && z.data_type == 128;
  inflateEnd(&z);
  if ((code != Z_OK && code != Z_BUF_ERROR) || !ended_on_a_byte) return std::nullopt;
  return text;
}

}  // namespace kelvra::testing
