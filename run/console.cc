#include "run/console.h"

namespace kelvra {

std::string FileMessage(std::string_view what, std::string_view name, std::string_view why) {
  std::string text = "kelvra: ";
  text.append(what).append(" ").append(Printable(name));
  if (!why.empty()) text.append(": ").append(why);
  text.append(kConsoleLineEnd);
  return text;
}

}  // namespace kelvra
