/*
 * Builds one-line messages about files, with the file name escaped first.
 */
#include "driver/console.h"

namespace kelvra {

std::string Printable(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    if (IsPrintableAscii(c)) {
      shown += c;
    } else {
      // Unsigned, so that 0xE9 picks digits 14 and 9 and shows as \xE9; a negative char would
      // index outside kHex.
      const auto byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  return shown;
}

std::string FileMessage(std::string_view what, std::string_view name, std::string_view why) {
  std::string text = "kelvra: ";
  text.append(what).append(" ").append(Printable(name));
  if (!why.empty()) text.append(": ").append(why);
  text.append(kConsoleLineEnd);
  return text;
}

}  // namespace kelvra
