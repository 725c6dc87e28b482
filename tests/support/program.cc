/*
 * Runs the program as a separate process and gathers its status, output and error text. RunProgram
 * goes through the shell, passes the streams through files in the folder and returns when the run
 * is over. Child forks and execs directly, so a test can feed, signal and watch it while it runs.
 * Its status stays negative until Wait or Ended has reaped the process, and the other methods go
 * by that.
 */
#include "tests/support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/capture_writer.h"

namespace kelvra::testing {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string SampleCapture() { return ReadFile(KELVRA_SOURCE_DIR "/examples/garbin.bin"); }

std::string LongCapture() {
  SessionPlan plan = kSamplePlan;
  plan.seconds = 6000;
  return Session(plan);
}

std::string WithoutRunDate(std::string rinex) {
  const std::size_t first = rinex.find("\r\n");
  if (first == std::string::npos) return rinex;
  const std::size_t second = rinex.find("\r\n", first + 2);
  return rinex.erase(first, second - first);
}

// The process id keeps test processes running side by side apart; leftovers under the same name
// are cleared first.
WorkDir::WorkDir(const std::string& name)
    : path_(fs::temp_directory_path() /
            ("kelvra_program_" + name + "_" + std::to_string(::getpid()))) {
  fs::remove_all(path_);
  fs::create_directories(path_);
}

WorkDir::~WorkDir() {
  // The error_code form does not throw on a failed removal, which in a destructor would end the
  // test process.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".child")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> WorkDir::Names() const { return NamesIn(path_); }

namespace {

// Exit status 3 stays 3; death by SIGINT, signal 2, gives 130.
int ShellStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

Program RunProgram(const fs::path& dir, const std::string& input, const std::string& args) {
  WriteFile(dir / ".stdin", input);
  const std::string command =
      "cd '" + dir.string() + "' && '" KELVRA_BINARY "' " + args + " <.stdin >.stdout 2>.stderr";
  Program p;
  p.status = ShellStatus(std::system(command.c_str()));
  p.out = ReadFile(dir / ".stdout");
  p.err = ReadFile(dir / ".stderr");
  // NamesIn hides only names starting with ".child", so these must go before a test lists the
  // folder. The names are fixed, so two runs in one folder must not overlap.
  fs::remove(dir / ".stdin");
  fs::remove(dir / ".stdout");
  fs::remove(dir / ".stderr");
  return p;
}

Child::Child(const fs::path& dir, const std::vector<std::string>& args,
             const std::string& stdin_path)
    : dir_(dir) {
  // A name of its own in the folder, kept taken for the child's run:
  // children of one test may run side by side.
  std::string tag_path = (dir_ / ".childXXXXXX").string();
  // mkstemp fills in the X's in place and creates the file, which stays behind to reserve the name
  // that the .out and .err files build on.
  const int tag_fd = mkstemp(tag_path.data());
  if (tag_fd < 0) return;
  close(tag_fd);
  tag_ = fs::path(tag_path).filename().string();
  int pipe_fds[2] = {-1, -1};
  if (stdin_path.empty() && pipe(pipe_fds) != 0) return;
  const std::string out_path = (dir_ / (tag_ + ".out")).string();
  const std::string err_path = (dir_ / (tag_ + ".err")).string();
  std::vector<std::string> argv_text = {KELVRA_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change from here on.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // _exit leaves the copied test process without running its exit handlers or flushing its
    // buffers; 127 is the shell's status for a command not found.
    if (chdir(dir_.c_str()) != 0) _exit(127);
    const int in = stdin_path.empty() ? pipe_fds[0] : open(stdin_path.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    // While the child held a write end itself, its input would never reach end of file.
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  // Stays -1 when the input is a file, which turns Write and Close into no-ops.
  input_ = pipe_fds[1];
}

Child::~Child() {
  Close();
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    // Reaps the killed child, so that no zombie is left.
    Wait();
  }
}

void Child::Write(std::string_view bytes) {
  while (input_ >= 0 && !bytes.empty()) {
    // A write may take only part of the bytes; the loop goes on with the rest.
    const ssize_t n = write(input_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Child::Close() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

void Child::Signal(int signal) {
  // Once reaped, the pid may belong to another process, so no signal is sent.
  if (pid_ > 0 && status_ < 0) kill(pid_, signal);
}

int Child::Wait() {
  if (status_ >= 0 || pid_ <= 0) return status_;
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0) {
  }
  status_ = ShellStatus(raw);
  return status_;
}

bool Child::Ended() {
  if (status_ >= 0) return true;
  int raw = 0;
  // WNOHANG gives 0 while the child runs. Success reaps it, so the status is kept for a later
  // Wait.
  if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
  status_ = ShellStatus(raw);
  return true;
}

std::string Child::out() const { return ReadFile(dir_ / (tag_ + ".out")); }
std::string Child::err() const { return ReadFile(dir_ / (tag_ + ".err")); }

std::optional<std::chrono::microseconds> TimeOfWholeRun(const fs::path& dir,
                                                        const std::vector<std::string>& args) {
  // Started before the Child is made, so the time includes fork and exec.
  const auto start = std::chrono::steady_clock::now();
  Child whole(dir, args);
  if (whole.Wait() != 0) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

}  // namespace kelvra::testing
