// The operator's console on the host: standard output, the error stream and
// lines of standard input. When the RINEX file itself goes to standard
// output, console lines go to the error stream instead, so that the stream
// carries only the file.
#ifndef KELVRA_HOST_STD_CONSOLE_H_
#define KELVRA_HOST_STD_CONSOLE_H_

#include <string>

#include "host/stop_signal.h"
#include "io/console.h"

namespace kelvra {

class StdConsole : public Console {
 public:
  explicit StdConsole(const StopFlag& stop) : stop_(stop) {}

  bool Out(std::string_view text) override;
  bool Err(std::string_view text) override;
  // A line longer than kMaxConsoleLine comes back cut to one byte more than
  // that, the rest read and dropped, so no input makes memory grow.
  bool ReadLine(std::string& line) override;
  int stop_signal() const override { return stop_; }

  void SendOutToErrorStream() { out_to_err_ = true; }
  // Flushes what was written as standard output; false if any of it was lost.
  bool FlushOut() override;

 private:
  // The next byte of standard input; false at its end or on a stop signal.
  bool Next(char& c);

  const StopFlag& stop_;
  bool out_to_err_ = false;
  char input_[4096];
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

}  // namespace kelvra

#endif  // KELVRA_HOST_STD_CONSOLE_H_
