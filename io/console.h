// The operator's console: standard output, the error stream and lines of
// standard input. Tests give a console in memory.
#ifndef KELVRA_IO_CONSOLE_H_
#define KELVRA_IO_CONSOLE_H_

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
  // Each write is false if the text did not reach its stream. Standard
  // output may be buffered: FlushOut tells of what was lost later.
  virtual bool Out(std::string_view text) = 0;
  virtual bool Err(std::string_view text) = 0;
  // Reads one line without its line end; false once input has ended or a
  // stop signal has arrived. A line longer than kMaxConsoleLine may come
  // back cut, but longer than that.
  virtual bool ReadLine(std::string& line) = 0;
  // The signal that stopped reading, or 0.
  virtual int stop_signal() const { return 0; }
  // Hands on what was written as standard output; false if any of it was
  // lost (a full disk, a closed pipe).
  virtual bool FlushOut() { return true; }

  // One message of the program on the error stream: "kelvra: ", the
  // message, the line end.
  bool Say(std::string_view message) {
    std::string line = "kelvra: ";
    line.append(message).append(kConsoleLineEnd);
    return Err(line);
  }
};

}  // namespace kelvra

#endif  // KELVRA_IO_CONSOLE_H_
