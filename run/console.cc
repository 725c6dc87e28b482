/*
 * Composes operator messages as whole strings, so each reaches the error stream in one write.
 */
#include "run/console.h"

namespace kelvra {

std::string FileMessage(std::string_view what, std::string_view name, std::string_view why) {
  std::string text(what);
  text.append(" ").append(Printable(name));
  // Without a reason the colon goes too: "cannot open garbin.bin".
  if (!why.empty()) text.append(": ").append(why);
  return text;
}

bool Console::Say(std::string_view message) {
  std::string line = "kelvra: ";
  line.append(message).append(kConsoleLineEnd);
  return Err(line);
}

}  // namespace kelvra
