// The installed program as the shell meets it, for the program tests: a
// working directory of its own, runs through the shell with their status
// and streams, and children started directly, for signals and pipes; and
// the files they read, the bundled sample among them.
#ifndef KELVRA_TESTS_SUPPORT_PROGRAM_H_
#define KELVRA_TESTS_SUPPORT_PROGRAM_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvra::testing {

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The bundled sample capture, examples/garbin.bin; empty if it is missing.
std::string SampleCapture();
// The sample's session over 6000 seconds: a run long enough to be
// signalled in its middle.
std::string LongCapture();

// The file without header line 2, which carries the run's own clock.
std::string WithoutRunDate(std::string rinex);

// The names in `directory`, sorted, less the files the harness keeps there
// for the children it starts.
std::vector<std::string> NamesIn(const std::filesystem::path& directory);

// A fresh working directory for one test, removed when the test ends.
class WorkDir {
 public:
  explicit WorkDir(const std::string& name);
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::string string() const { return path_.string(); }
  // NamesIn this directory.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

struct Program {
  int status = -1;  // as a shell sees it: 128 + the signal for one that killed
  std::string out;
  std::string err;
};

// Runs `kelvra ARGS` through the shell in `dir`, `input` on standard input.
// ARGS is shell text.
Program RunProgram(const std::filesystem::path& dir, const std::string& input,
                   const std::string& args = "");

// `kelvra` started in `dir` with `args`, its standard input from `stdin_path`
// (or a pipe the test writes to when empty), standard output and error to
// files in `dir`.
class Child {
 public:
  Child(const std::filesystem::path& dir, const std::vector<std::string>& args,
        const std::string& stdin_path = "/dev/null");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Writes to the child's standard input pipe; Close() ends that input.
  void Write(std::string_view bytes);
  void Close();
  void Signal(int signal);
  // Waits for the child's end: its status as a shell would show it.
  int Wait();
  // Whether the child has ended by now.
  bool Ended();
  std::string out() const;
  std::string err() const;

 private:
  std::filesystem::path dir_;
  std::string tag_;
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = -1;
};

// Waits up to ten seconds for `done`, looking every 10 ms.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// How long a Child with `args` in `dir` takes here to run to its end, for
// tests that signal runs at moments spread over that time; nothing unless
// it ends with status 0.
std::optional<std::chrono::microseconds> TimeOfWholeRun(const std::filesystem::path& dir,
                                                        const std::vector<std::string>& args);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_PROGRAM_H_
