// One field rendered onto the end of a string, for tests that check a field
// writer's columns alone.
#ifndef KELVRA_TESTS_SUPPORT_APPEND_FIELD_H_
#define KELVRA_TESTS_SUPPORT_APPEND_FIELD_H_

#include <cstdint>
#include <string>

#include "text/fields.h"

namespace kelvra {

// The field writers of text/fields.h, each with the field's columns added
// at the end of `out` first: how the tests see one field alone.
inline void AppendInteger(std::string& out, std::int64_t value, int width, int min_digits) {
  if (width <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width));
  WriteInteger(out.data() + at, value, width, min_digits);
}
inline void AppendHex(std::string& out, std::int64_t value, int width, int min_digits) {
  if (width <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width));
  WriteHex(out.data() + at, value, width, min_digits);
}
inline void AppendFixed(std::string& out, double value, int width, int decimals) {
  if (width <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width));
  WriteFixed(out.data() + at, value, width, decimals);
}

}  // namespace kelvra

#endif  // KELVRA_TESTS_SUPPORT_APPEND_FIELD_H_
