// The operator's console: standard output, the error stream and lines of
// standard input. Tests give a console in memory.
#ifndef KELVRA_DRIVER_CONSOLE_H_
#define KELVRA_DRIVER_CONSOLE_H_

#include <string>
#include <string_view>

#include "text/record.h"

namespace kelvra {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(std::string_view text) = 0;
  virtual void Err(std::string_view text) = 0;
  // Reads one line without its line end; false once input has ended.
  virtual bool ReadLine(std::string& line) = 0;
};

// "kelvra: cannot open garbin.bin: No such file or directory" and its line
// end: what failed, on which file, and the system's reason if known.
inline std::string FileMessage(std::string_view what, std::string_view name,
                               std::string_view why) {
  std::string text = "kelvra: ";
  text.append(what).append(" ").append(name);
  if (!why.empty()) text.append(": ").append(why);
  text.append(kConsoleLineEnd);
  return text;
}

}  // namespace kelvra

#endif  // KELVRA_DRIVER_CONSOLE_H_
