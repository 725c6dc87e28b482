// Which files a run may write, as scripts converting an archive meet the
// program: a name the program chose never replaces another file unless
// forced, the page never takes the RINEX file's place, nothing lands on the
// capture, and status 1 leaves an earlier file as it was.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/program.h"
#include "tests/support/rinex_invariants.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::FourSatellitesAt;
using testing::LongCapture;
using testing::Program;
using testing::ReadFile;
using testing::RunProgram;
using testing::WithoutRunDate;
using testing::WorkDir;
using testing::WriteFile;

// Runs `kelvra ARGS` through the shell in `dir`, where ARGS may redirect
// standard output itself: the error stream comes back.
Program RunRedirected(const WorkDir& dir, const std::string& args) {
  const std::string command =
      "cd '" + dir.string() + "' && '" KELVRA_BINARY "' " + args + " 2>.stderr </dev/null";
  Program p;
  const int raw = std::system(("bash -c \"" + command + "\"").c_str());
  p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  p.err = ReadFile(dir / ".stderr");
  fs::remove(dir / ".stderr");
  return p;
}

// Two sessions of one station on one day: both are named algo0900.05o.
TEST(ProgramOutputsTest, AChosenNameNeverReplacesAnotherSessionsFile) {
  const WorkDir dir("sessions");
  WriteFile(dir / "s1.bin", FourSatellitesAt({374400, 381600}));
  WriteFile(dir / "s2.bin", FourSatellitesAt({396000, 403200}));
  fs::create_directory(dir / "rinex");
  const std::string common = "-w 1316 -o rinex --long-name --marker ALGO -i ";
  const Program first = RunProgram(dir, "", common + "s1.bin");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "kelvra: wrote rinex/algo0900.05o\n");
  const std::string morning = ReadFile(dir / "rinex" / "algo0900.05o");

  const Program second = RunProgram(dir, "", common + "s2.bin");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "kelvra: rinex/algo0900.05o exists; --force replaces it\n");
  EXPECT_EQ(ReadFile(dir / "rinex" / "algo0900.05o"), morning);
  EXPECT_EQ(testing::NamesIn(dir / "rinex"), std::vector<std::string>{"algo0900.05o"});

  // Named by the operator, it is written beside it.
  const Program beside = RunProgram(dir, "", "-w 1316 -i s2.bin -o rinex/s2.05o --marker ALGO");
  EXPECT_EQ(beside.status, 0);
  EXPECT_EQ(beside.err, "");
  EXPECT_EQ(ReadFile(dir / "rinex" / "algo0900.05o"), morning);

  const Program forced = RunProgram(dir, "", common + "s2.bin --force -v");
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(WithoutRunDate(ReadFile(dir / "rinex" / "algo0900.05o")),
            WithoutRunDate(ReadFile(dir / "rinex" / "s2.05o")));
  // The summary names the file, not its directory.
  EXPECT_NE(forced.err.find("RINEX file rinex/algo0900.05o"), std::string::npos) << forced.err;
  EXPECT_EQ(testing::NamesIn(dir / "rinex"), (std::vector<std::string>{"algo0900.05o", "s2.05o"}));

  // The page names it too.
  fs::remove(dir / "rinex" / "algo0900.05o");
  ASSERT_EQ(RunProgram(dir, "", common + "s1.bin --report page.html").status, 0);
  EXPECT_NE(ReadFile(dir / "page.html").find("rinex/algo0900.05o"), std::string::npos);
}

// A directory's name says nothing of the file in it; a file's ".gz" does,
// in any case.
TEST(ProgramOutputsTest, OnlyAFileNamedGzIsCompressed) {
  const WorkDir dir("gz_names");
  WriteFile(dir / "garbin.bin", FourSatellitesAt({345600, 345605}));
  fs::create_directory(dir / "out.gz");
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -o out.gz").status, 0);
  EXPECT_EQ(testing::NamesIn(dir / "out.gz"), std::vector<std::string>{"xxxx090a.05o"});
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -o OUT.GZ").status, 0);
  EXPECT_EQ(ReadFile(dir / "OUT.GZ").substr(0, 2), "\x1f\x8b");
}

TEST(ProgramOutputsTest, ThePageNeverTakesTheRinexFilesPlace) {
  const std::string capture = FourSatellitesAt({345600, 345605});
  const struct {
    const char* name;
    const char* args;
    const char* rinex;  // the file that must not hold the page
  } rows[] = {
      {"in_directory", "-o out --long-name --report out/xxxx090a.05o", "out/xxxx090a.05o"},
      {"dot_slash", "-o out.rnx --report=./out.rnx", "out.rnx"},
      {"dangling_link", "-o out.rnx --report rep.html", "out.rnx"},
      {"both_stdout", "-o - --report -", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const WorkDir dir(std::string("page_") + row.name);
    WriteFile(dir / "garbin.bin", capture);
    fs::create_directory(dir / "out");
    fs::create_symlink("out.rnx", dir / "rep.html");
    const Program p = RunProgram(dir, "", std::string("-w 1316 ") + row.args);
    EXPECT_EQ(p.status, 1) << p.err;
    if (row.rinex == nullptr) continue;
    const std::string left = ReadFile(dir / row.rinex);
    EXPECT_EQ(left.find("<html"), std::string::npos);
    if (!left.empty()) {
      EXPECT_TRUE(testing::CheckRinexInvariants(left).empty());
    }
  }
  // Neither is a file to keep.
  const WorkDir dir("page_devnull");
  WriteFile(dir / "garbin.bin", capture);
  EXPECT_EQ(RunProgram(dir, "", "-w 1316 -o /dev/null --report /dev/null").status, 0);
}

TEST(ProgramOutputsTest, StandardOutputIsNeverTheCapture) {
  const std::string capture = FourSatellitesAt({345600, 345605});
  for (const char* redirect : {"-o - >> c.bin", "-o - 1<> c.bin", "-o out.rnx >> c.bin"}) {
    SCOPED_TRACE(redirect);
    const WorkDir dir("stdout_capture");
    WriteFile(dir / "c.bin", capture);
    const Program p = RunRedirected(dir, std::string("-w 1316 -i c.bin ") + redirect);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, "kelvra: standard output is the capture itself\n");
    EXPECT_EQ(ReadFile(dir / "c.bin"), capture);
  }
}

// A console that cannot take the frame summary fails the run before the
// file takes its name.
TEST(ProgramOutputsTest, AFailedConsoleLeavesTheEarlierFile) {
  const WorkDir dir("console_fails");
  WriteFile(dir / "garbin.bin", FourSatellitesAt({345600, 345605}));
  const std::string earlier = "an earlier good conversion\r\n";
  WriteFile(dir / "g12xl.rnx", earlier);
  if (fs::exists("/dev/full")) {
    const Program full = RunRedirected(dir, "-w 1316 > /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(ReadFile(dir / "g12xl.rnx"), earlier);
  }
  // A pipe whose reader has gone, as in `kelvra | true`.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    if (chdir(dir.string().c_str()) != 0) _exit(127);
    execl(KELVRA_BINARY, KELVRA_BINARY, "-w", "1316", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE);
  EXPECT_EQ(ReadFile(dir / "g12xl.rnx"), earlier);
  EXPECT_EQ(testing::NamesIn(dir), (std::vector<std::string>{"g12xl.rnx", "garbin.bin"}));
}

TEST(ProgramOutputsTest, OverflowInTheFirstEpochLeavesTheEarlierFile) {
  const WorkDir dir("first_overflow");
  WriteFile(dir / "garbin.bin", testing::OverflowingFirstEpoch());
  const std::string earlier = "an earlier good conversion\r\n";
  WriteFile(dir / "g12xl.rnx", earlier);
  const Program p = RunProgram(dir, "", "-w 1316");
  EXPECT_EQ(p.status, 23843 & 0xFF);
  EXPECT_EQ(p.out, " rinex buffer overflow\n");
  EXPECT_EQ(p.err, "23843\n");
  EXPECT_EQ(ReadFile(dir / "g12xl.rnx"), earlier);
  EXPECT_EQ(testing::NamesIn(dir), (std::vector<std::string>{"g12xl.rnx", "garbin.bin"}));
}

// A capture some megabytes long, so that more than one job reads it.
TEST(ProgramOutputsTest, StandardInputIsReadFromWhereItStandsAtEveryJobCount) {
  const WorkDir dir("stdin_offset");
  const std::string capture = LongCapture();
  WriteFile(dir / "capture.bin", capture);
  WriteFile(dir / "later.bin", std::string(1234, '\x10') + capture);
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i capture.bin -o whole.rnx").status, 0);
  const std::string whole = WithoutRunDate(ReadFile(dir / "whole.rnx"));
  for (const char* jobs : {"1", "2", "0"}) {
    SCOPED_TRACE(jobs);
    // dd takes exactly the bytes before the capture, and leaves standard
    // input just after them.
    const std::string command =
        "cd '" + dir.string() + "' && { dd bs=1234 count=1 of=/dev/null 2>/dev/null; '" +
        KELVRA_BINARY + "' -w 1316 -i - -o out.rnx --jobs=" + jobs + "; } < later.bin > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(WithoutRunDate(ReadFile(dir / "out.rnx")), whole);
  }
}

// A second signal ends the process at once, as the operator expects; the
// file being written has no name, so nothing is left of it.
TEST(ProgramOutputsTest, ASecondSignalLeavesNoTemporaryFile) {
  const WorkDir dir("double_signal");
  WriteFile(dir / "long.bin", LongCapture());
  const std::vector<std::string> args = {"-w",         "1316",       "-i", "long.bin", "-o",
                                         "out.rnx.gz", "--interval", "1",  "--jobs",   "4"};
  const std::optional<std::chrono::microseconds> took = testing::TimeOfWholeRun(dir, args);
  ASSERT_TRUE(took) << "the whole run fails";
  // The gzip trailer's length of the whole file, which every run writes.
  const std::string whole_length =
      ReadFile(dir / "out.rnx.gz").substr(ReadFile(dir / "out.rnx.gz").size() - 4);
  const std::string earlier = "an earlier good conversion\r\n";
  XorShift64 random(20050402);
  int interrupted = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    WriteFile(dir / "out.rnx.gz", earlier);
    Child run(dir, args);
    std::this_thread::sleep_for(std::chrono::microseconds(random.Below(took->count() + 1)));
    run.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Signal(SIGINT);
    const int status = run.Wait();
    // The earlier file, or the whole new one (committed before a signal
    // ended the process), never a part.
    const std::string left = ReadFile(dir / "out.rnx.gz");
    if (left != earlier) {
      ASSERT_GT(left.size(), 4u);
      EXPECT_EQ(left.substr(0, 2), "\x1f\x8b");
      EXPECT_EQ(left.substr(left.size() - 4), whole_length);
    }
    if (status != 0) {
      ++interrupted;
      EXPECT_EQ(status, 128 + SIGINT);
    }
    EXPECT_EQ(testing::NamesIn(dir), (std::vector<std::string>{"long.bin", "out.rnx.gz"}))
        << "temporary file left";
  }
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace kelvra
