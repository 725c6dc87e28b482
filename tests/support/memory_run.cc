/*
 * Runs one conversion with its inputs and outputs held in memory. RunInMemory sets up a reader
 * over the capture, a console over the typed lines and separate files for each kind of output,
 * passes them to RunConversion in a RunIo, then gathers what they recorded into a RunOutput.
 * Console text goes into the RunOutput during the run, the files' bytes only after it.
 */
#include "tests/support/memory_run.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "tests/support/memory_sink.h"

namespace kelvra::testing {
namespace {

// Serves the same bytes in two ways: Read consumes `bytes_` from the front, while ReadAt goes by
// offset into `whole_`. `mu_` guards `error_`, the one member ReadAt changes, as pieces may be
// read on several threads. The capture and options are borrowed and must outlive the reader.
class StringReader : public ByteReader, public RandomAccessCapture {
 public:
  StringReader(std::string_view bytes, const MemoryRunOptions& options)
      : bytes_(bytes), whole_(bytes), options_(options) {}

  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (signal_ != 0 || !error().empty()) return 0;
    // Tested before the read error, so the signal wins when both limits are equal.
    if (read_ >= options_.signal_after) {
      signal_ = SIGINT;
      return 0;
    }
    if (read_ >= options_.read_error_after) {
      const std::lock_guard<std::mutex> lock(mu_);
      error_ = "Input/output error";
      return 0;
    }
    // Both limits lie above `read_` here, so the subtraction cannot wrap. With signal_after 10 and
    // read_chunk 4, a longer capture and a large buffer give 4, 4 and 2 bytes, then 0 with SIGINT
    // set. A read_chunk of 0 counts as 1, or the first read would look like the end.
    const std::size_t until = std::min(options_.signal_after, options_.read_error_after) - read_;
    const std::size_t n = std::min(
        {buffer.size(), bytes_.size(), std::max<std::size_t>(options_.read_chunk, 1), until});
    if (n > 0) std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    read_ += n;
    return n;
  }
  std::string error() const override {
    const std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }
  bool is_stream() const override { return options_.stream; }
  int stop_signal() const override { return signal_; }
  std::uint64_t size() const override { return whole_.size(); }
  // Pieces read apart in a parallel scan: an I/O error strikes any read
  // that reaches past read_error_after.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (offset >= whole_.size()) return 0;
    std::size_t n = std::min<std::size_t>(buffer.size(), whole_.size() - offset);
    // With read_error_after 100, reading 20 bytes at offset 90 of a long capture gives 10 and sets
    // the error; at offset 120 it gives none and sets it too.
    if (offset + n > options_.read_error_after) {
      n = offset < options_.read_error_after ? options_.read_error_after - offset : 0;
      const std::lock_guard<std::mutex> lock(mu_);
      error_ = "Input/output error";
    }
    if (n > 0) std::memcpy(buffer.data(), whole_.data() + offset, n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::string_view whole_;
  const MemoryRunOptions& options_;
  std::size_t read_ = 0;
  int signal_ = 0;
  mutable std::mutex mu_;
  std::string error_;
};

class StringConsole : public Console {
 public:
  StringConsole(std::string_view input, RunOutput& output) : input_(input), output_(output) {}
  bool Out(std::string_view text) override {
    output_.out.append(text);
    return true;
  }
  bool Err(std::string_view text) override {
    output_.err.append(text);
    return true;
  }
  bool ReadLine(std::string& line) override {
    if (input_.empty()) return false;
    // Without a newline, find gives npos and the minimum takes the rest as the last line. An empty
    // line still returns true; false means the input is used up.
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

RunTime FixedTime() { return {2002, 4, 5, 14, 7, 9}; }

RunOutput RunInMemory(std::string_view capture, const MemoryRunOptions& options) {
  RunOutput output;
  StringReader reader(capture, options);
  MemoryFiles files;
  // Only the main output can fill up; the side outputs keep the unlimited default.
  files.limit = options.output_limit;
  MemoryFiles report;
  MemoryFiles summary;
  MemoryFiles epochs;
  StringConsole console(options.console_input, output);
  RandomAccessCapture* const random_access = options.stream ? nullptr : &reader;
  RunSettings settings = options.settings;
  if (options.compact) settings.crx = true;
  for (const NavigationBytes& nav : options.navigation) settings.nav_names.push_back(nav.name);
  // Stays empty for a single thread, and the run then gets a null pool.
  std::optional<TaskPool> pool;
  if (const std::size_t threads = RunThreads(random_access, settings); threads > 1) {
    pool.emplace(threads);
  }
  const FixedClock clock;
  RunIo io{.capture = reader,
           .files = files,
           .console = console,
           .clock = clock,
           .report = options.report ? &report : nullptr,
           .summary = options.summary_json ? &summary : nullptr,
           .epochs = options.epochs_json ? &epochs : nullptr,
           .random_access = random_access,
           .pool = pool ? &*pool : nullptr,
           .navigation = options.navigation};
  output.result = RunConversion(io, settings);
  output.status = output.result.status;
  output.opened = files.creates > 0;
  output.file_left = !files.committed.empty();
  output.written = files.taken;
  // Files replaced on commit: what the run wrote shows only once committed.
  for (auto& [name, bytes] : files.committed) output.rinex += bytes;
  // Moved only now, as the loop above still reads the bytes.
  output.files = std::move(files.committed);
  if (!report.committed.empty()) output.report = std::move(report.committed.front().second);
  if (!summary.committed.empty()) {
    output.summary_json = std::move(summary.committed.front().second);
  }
  if (!epochs.committed.empty()) output.epochs_json = std::move(epochs.committed.front().second);
  return output;
}

RunOutput RunInMemory(std::string_view capture, std::string_view console_input) {
  MemoryRunOptions options;
  options.console_input = std::string(console_input);
  return RunInMemory(capture, options);
}

}  // namespace kelvra::testing
