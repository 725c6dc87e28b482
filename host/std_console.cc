#include "host/std_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelvra {

bool StdConsole::Out(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out_to_err_ ? stderr : stdout) == text.size();
}

bool StdConsole::Err(std::string_view text) {
  std::fflush(stdout);  // keep the two streams in the order they were written
  return std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
}

bool StdConsole::Next(char& c) {
  while (next_ == end_) {
    if (!WaitReadable(STDIN_FILENO, stop_)) return false;
    const ssize_t n = read(STDIN_FILENO, input_, sizeof input_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    next_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  c = input_[next_++];
  return true;
}

bool StdConsole::ReadLine(std::string& line) {
  std::fflush(stdout);  // the prompt must show before the operator answers
  line.clear();
  bool any = false;
  char c;
  while (Next(c)) {
    any = true;
    if (c == '\n') return true;
    if (line.size() <= kMaxConsoleLine) line.push_back(c);
  }
  // A last line without its line end still counts, unless a signal cut it.
  return any && stop_ == 0;
}

bool StdConsole::FlushOut() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

}  // namespace kelvra
