#include "text/printable.h"

namespace kelvra {

void AppendHexEscape(std::string& out, char byte) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const auto value = static_cast<unsigned char>(byte);
  out += "\\x";
  out += kHex[value >> 4];
  out += kHex[value & 0x0F];
}

std::string Printable(std::string_view text, std::size_t max_bytes) {
  const std::string_view kept = text.substr(0, max_bytes);
  std::string shown;
  shown.reserve(kept.size() + kCutMark.size());
  for (const char c : kept) {
    if (IsPrintableAscii(c)) {
      shown += c;
    } else {
      AppendHexEscape(shown, c);
    }
  }
  if (kept.size() < text.size()) shown += kCutMark;
  return shown;
}

std::string FileMessage(std::string_view what, std::string_view name, std::string_view why) {
  std::string text(what);
  text.append(" ").append(Printable(name));
  if (!why.empty()) text.append(": ").append(why);
  return text;
}

}  // namespace kelvra
