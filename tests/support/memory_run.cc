#include "tests/support/memory_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kelvra::testing {
namespace {

class StringReader : public ByteReader {
 public:
  StringReader(std::string_view bytes, std::size_t chunk)
      : bytes_(bytes), chunk_(std::max<std::size_t>(chunk, 1)) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), bytes_.size(), chunk_});
    if (n > 0) std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
};

class StringSink : public OutputSink {
 public:
  StringSink(std::string& text, std::size_t limit) : text_(text), limit_(limit) {}
  bool Write(std::string_view bytes) override {
    written_ = true;
    const std::size_t room = limit_ - std::min(limit_, text_.size());
    text_.append(bytes.substr(0, room));
    return bytes.size() <= room;
  }
  bool written() const { return written_; }

 private:
  std::string& text_;
  std::size_t limit_;
  bool written_ = false;
};

class StringConsole : public Console {
 public:
  StringConsole(std::string_view input, RunOutput& output) : input_(input), output_(output) {}
  void Out(std::string_view text) override { output_.out.append(text); }
  void Err(std::string_view text) override { output_.err.append(text); }
  bool ReadLine(std::string& line) override {
    if (input_.empty()) return false;
    const std::size_t end = std::min(input_.find('\n'), input_.size());
    line.assign(input_.substr(0, end));
    input_.remove_prefix(std::min(end + 1, input_.size()));
    return true;
  }

 private:
  std::string_view input_;
  RunOutput& output_;
};

}  // namespace

RunTime FixedClock() { return {2002, 4, 5, 14, 7, 9}; }

RunOutput RunInMemory(std::string_view capture, const MemoryRunOptions& options) {
  RunOutput output;
  StringReader reader(capture, options.read_chunk);
  StringSink sink(output.rinex, options.output_limit);
  StringConsole console(options.console_input, output);
  RunIo io{reader, sink, console, FixedClock};
  io.output_error = [] { return std::string("No space left on device"); };
  output.status = KELVRA(io, options.settings);
  output.output_written = sink.written();
  return output;
}

RunOutput RunInMemory(std::string_view capture, std::string_view console_input) {
  MemoryRunOptions options;
  options.console_input = std::string(console_input);
  return RunInMemory(capture, options);
}

}  // namespace kelvra::testing
