// The operator's console: standard output, the error stream and lines of
// standard input. Tests give a console in memory.
#ifndef KELVRA_RUN_CONSOLE_H_
#define KELVRA_RUN_CONSOLE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "text/record.h"

namespace kelvra {

// The longest answer line the console keeps.
inline constexpr std::size_t kMaxConsoleLine = 4096;

class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(std::string_view text) = 0;
  virtual void Err(std::string_view text) = 0;
  // Reads one line without its line end; false once input has ended or a
  // stop signal has arrived. A line longer than kMaxConsoleLine may come
  // back cut, but longer than that.
  virtual bool ReadLine(std::string& line) = 0;
  // The signal that stopped reading, or 0.
  virtual int stop_signal() const { return 0; }
  // Hands on what was written as standard output; false if any of it was
  // lost (a full disk, a closed pipe).
  virtual bool FlushOut() { return true; }
};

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

// \xNN of one byte, appended to `out`.
void AppendHexEscape(std::string& out, char byte);

// "kelvra: cannot open garbin.bin: No such file or directory" and its line
// end: what failed, on which file, and the system's reason if known.
std::string FileMessage(std::string_view what, std::string_view name, std::string_view why);

}  // namespace kelvra

#endif  // KELVRA_RUN_CONSOLE_H_
