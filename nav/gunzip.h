// gzip data inflated with zlib, for navigation files read as they are
// distributed (brdc0920.05n.gz). Members follow one another as gzip -d
// joins them; bytes after the last member that start no member are
// ignored, as gzip ignores trailing garbage. A member cut short or damaged
// is an error, never a partial text.
#ifndef KELVRA_NAV_GUNZIP_H_
#define KELVRA_NAV_GUNZIP_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra {

// Whether `bytes` open with gzip's magic number, 1F 8B.
bool IsGzip(std::string_view bytes);

struct Inflated {
  std::optional<std::string> text;  // none on error
  std::string error;                // why, when there is no text
};

// The text of the gzip members in `gz`; an error once it would exceed
// `limit` bytes, which bounds what a few bytes of deflate can claim.
Inflated Gunzip(std::string_view gz, std::size_t limit);

}  // namespace kelvra

#endif  // KELVRA_NAV_GUNZIP_H_
