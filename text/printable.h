// Texts from outside (file names, option values) as a message may show
// them: printable ASCII as itself, every other byte as \xNN, so that a name
// cannot forge a message line or drive the terminal.
#ifndef KELVRA_TEXT_PRINTABLE_H_
#define KELVRA_TEXT_PRINTABLE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvra {

// A byte that shows as itself in a message: printable ASCII.
inline bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// The longest file name that messages show whole: PATH_MAX on Linux, so
// every name a file can be opened by is shown whole; a longer one the system
// refuses anyway, and its start tells which argument it was.
inline constexpr std::size_t kMaxShownName = 4096;

// Follows a text that a message shows only the start of.
inline constexpr std::string_view kCutMark = "...";

// `text` with every byte outside printable ASCII written as \xNN, so that a
// name from outside cannot forge a message line or drive the terminal. Of a
// text longer than `max_bytes`, only the first `max_bytes` bytes are shown,
// then kCutMark.
std::string Printable(std::string_view text, std::size_t max_bytes = kMaxShownName);

// The bytes of the UTF-8 character that `text` begins with, or 0 if it
// begins with no such character, or with a control character (C1, U+0080 to
// U+009F), or with plain ASCII. Only the shortest form of a code point other
// than a surrogate counts: what a browser would show as U+FFFD stays \xNN.
std::size_t Utf8CharacterBytes(std::string_view text);

// \xNN of one byte, appended to `out`.
void AppendHexEscape(std::string& out, char byte);

// "cannot open garbin.bin: No such file or directory", a message for the
// console: what failed, on which file (shown Printable), and the system's
// reason if known.
std::string FileMessage(std::string_view what, std::string_view name, std::string_view why);

}  // namespace kelvra

#endif  // KELVRA_TEXT_PRINTABLE_H_
