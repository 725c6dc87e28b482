// gzip and raw deflate read back with zlib, for tests and the fuzzer's
// checks.
#ifndef KELVRA_TESTS_SUPPORT_INFLATE_H_
#define KELVRA_TESTS_SUPPORT_INFLATE_H_

#include <optional>
#include <string>
#include <string_view>

namespace kelvra::testing {

// The text of one complete gzip member and nothing after it; nothing if
// zlib refuses it, or it ends early or goes on.
std::optional<std::string> Gunzip(std::string_view gz);

// The text of raw deflate blocks that follow `dictionary` in a stream and
// end on a byte bound (as a sync flush leaves them), the final block not
// among them; nothing if zlib refuses them, or if they end early, or
// late: a final block, or bytes after the last block.
std::optional<std::string> InflateBlocks(std::string_view deflated, std::string_view dictionary);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_INFLATE_H_
