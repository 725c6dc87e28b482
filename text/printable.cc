/*
 * Turns bytes from outside into message text, one byte at a time through the hex escape, and
 * separately measures a leading UTF-8 character for callers that want to keep it whole.
 */
#include "text/printable.h"

namespace kelvra {

void AppendHexEscape(std::string& out, char byte) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  // Where char is signed, byte 0xE9 would be negative and its shift no valid index; as unsigned it
  // picks kHex[14] and kHex[9], giving \xE9.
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
  // The limit counts bytes of `text`, not characters shown: each escaped byte takes four.
  if (kept.size() < text.size()) shown += kCutMark;
  return shown;
}

std::string FileMessage(std::string_view what, std::string_view name, std::string_view why) {
  std::string text(what);
  text.append(" ").append(Printable(name));
  if (!why.empty()) text.append(": ").append(why);
  return text;
}

std::size_t Utf8CharacterBytes(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) return 0;
  const unsigned char lead = byte(0);
  std::size_t bytes = 0;
  // The second byte's range: narrower after some leads, where the other
  // values would make an overlong form, a surrogate or more than U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xC2) {
    bytes = 2, low = 0xA0;  // U+0080 to U+009F are control characters
  } else if (lead >= 0xC3 && lead <= 0xDF) {
    bytes = 2;
  } else if (lead == 0xE0) {
    bytes = 3, low = 0xA0;
  } else if (lead == 0xED) {
    bytes = 3, high = 0x9F;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    bytes = 3;
  } else if (lead == 0xF0) {
    bytes = 4, low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    bytes = 4;
  } else if (lead == 0xF4) {
    bytes = 4, high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so byte(1) is never read past the end. ED A0 80, a surrogate,
  // fails here since A0 is above 9F.
  if (text.size() < bytes || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < bytes; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return bytes;
}

}  // namespace kelvra
