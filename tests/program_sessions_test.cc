// Sessions in an archive directory as loggers meet them: a name taken
// while a set of periods is committed, periods that start within an hour,
// a stream restarted into its own name, links under a chosen name, the
// quality page among the RINEX files, and days of periods under a small
// limit on open files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/program.h"
#include "tests/support/rinex_invariants.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::FourSatellitesAt;
using testing::NamesIn;
using testing::Program;
using testing::ReadFile;
using testing::RunProgram;
using testing::WithoutRunDate;
using testing::WorkDir;
using testing::WriteFile;

// Four satellites every `step` seconds of week 1316 over [from, to).
std::string Every(double step, double from, double to) {
  std::vector<double> seconds;
  for (double t = from; t < to; t += step) seconds.push_back(t);
  return FourSatellitesAt(seconds);
}

// The lines after END OF HEADER.
std::string Body(const std::string& rinex) {
  const std::size_t end = rinex.find("END OF HEADER\r\n");
  return end == std::string::npos ? std::string() : rinex.substr(end + 15);
}

// Writes `capture` into the FIFO `receiver` of `dir` for a child reading it.
void Feed(const WorkDir& dir, const std::string& capture) {
  std::ofstream receiver(dir / "receiver", std::ios::binary);
  receiver.write(capture.data(), static_cast<std::streamsize>(capture.size()));
}

// A second logger takes one of the 100 names of a 25-hour split while the
// run commits them: the run leaves none of its files, says which name was
// taken, and ends with status 1; or it was quicker, and left all of them.
TEST(ProgramSessionsTest, ANameTakenDuringTheCommitLeavesNothingOfTheRun) {
  const WorkDir dir("sessions_race");
  WriteFile(dir / "day.bin", Every(60, 900, 90900));
  const std::string first = "xxxx086a15.05o";
  const std::string last = "xxxx087b00.05o";
  int lost = 0;
  for (int attempt = 0; attempt < 10 && lost == 0; ++attempt) {
    fs::remove_all(dir / "d");
    fs::create_directory(dir / "d");
    std::atomic<bool> planted = false;
    std::atomic<bool> ended = false;
    std::thread logger([&] {
      while (!fs::exists(dir / "d" / first)) {
        if (ended) return;
        std::this_thread::yield();
      }
      const int fd = open((dir / "d" / last).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        planted = write(fd, "logger\n", 7) == 7;
        close(fd);
      }
    });
    const Program run = RunProgram(dir, "", "-w 1316 -i day.bin -o d --split 15M");
    ended = true;
    logger.join();
    if (run.status == 0) {
      EXPECT_FALSE(planted);
      EXPECT_EQ(NamesIn(dir / "d").size(), 100u);
      continue;
    }
    ++lost;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelvra: d/" + last + " exists; --force replaces it\n");
    EXPECT_EQ(NamesIn(dir / "d"), std::vector<std::string>{last});
    EXPECT_EQ(ReadFile(dir / "d" / last), "logger\n");
  }
  if (lost == 0) GTEST_SKIP() << "the run committed before the second logger, every time";
}

// 90-minute periods from 01:00: the 01:00 and 01:30 files are told apart by
// their minute, with or without --force, and hold the whole run.
TEST(ProgramSessionsTest, PeriodsWithinAnHourHaveNamesOfTheirOwn) {
  const WorkDir dir("sessions_90m");
  WriteFile(dir / "c.bin", Every(30, 3600, 3600 * 4));
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i c.bin -o whole.05o").status, 0);
  const std::vector<std::string> names = {"xxxx086b00.05o", "xxxx086b30.05o", "xxxx086d00.05o"};
  for (const std::string force : {"", " --force"}) {
    fs::remove_all(dir / "d");
    fs::create_directory(dir / "d");
    const Program run =
        RunProgram(dir, "", "-w 1316 -i c.bin -o d --split 90M --start 2005-03-27T01:00" + force);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "kelvra: wrote d/xxxx086b00.05o\nkelvra: wrote d/xxxx086b30.05o\n"
              "kelvra: wrote d/xxxx086d00.05o\n");
    ASSERT_EQ(NamesIn(dir / "d"), names);
    std::string bodies;
    for (const std::string& name : names) bodies += Body(ReadFile(dir / "d" / name));
    EXPECT_EQ(bodies, Body(ReadFile(dir / "whole.05o")));
  }
}

// A receiver restarted within the hour finds its file's name taken: from a
// stream both are kept; --force replaces the other, as a typed name is.
TEST(ProgramSessionsTest, ARestartedStreamKeepsBothFiles) {
  const WorkDir dir("sessions_restart");
  ASSERT_EQ(mkfifo((dir / "receiver").c_str(), 0600), 0);
  const std::string capture = Every(5, 345600, 345600 + 600);
  fs::create_directory(dir / "st2");
  const std::vector<std::string> args = {"-w", "1316", "-i", "receiver", "-o", "st2"};
  for (int session = 0; session < 2; ++session) {
    Child run(dir, args);
    Feed(dir, capture);
    EXPECT_EQ(run.Wait(), 0) << run.err();
    EXPECT_EQ(run.err(), session == 0 ? "kelvra: wrote st2/xxxx090a.05o\n"
                                      : "kelvra: st2/xxxx090a.05o exists; wrote "
                                        "st2/xxxx090a-1.05o\n");
  }
  EXPECT_EQ(NamesIn(dir / "st2"), (std::vector<std::string>{"xxxx090a-1.05o", "xxxx090a.05o"}));
  EXPECT_EQ(WithoutRunDate(ReadFile(dir / "st2" / "xxxx090a-1.05o")),
            WithoutRunDate(ReadFile(dir / "st2" / "xxxx090a.05o")));
  std::vector<std::string> forced = args;
  forced.push_back("--force");
  Child run(dir, forced);
  Feed(dir, Every(5, 345600, 345600 + 300));
  EXPECT_EQ(run.Wait(), 0) << run.err();
  EXPECT_EQ(NamesIn(dir / "st2"), (std::vector<std::string>{"xxxx090a-1.05o", "xxxx090a.05o"}));
  EXPECT_LT(ReadFile(dir / "st2" / "xxxx090a.05o").size(),
            ReadFile(dir / "st2" / "xxxx090a-1.05o").size());
}

// A link under the name the program chooses is another file: left as it
// is, and what it leads to is never written; --force replaces the link.
TEST(ProgramSessionsTest, AChosenNameNeverFollowsALink) {
  const WorkDir dir("sessions_link");
  ASSERT_EQ(mkfifo((dir / "receiver").c_str(), 0600), 0);
  const std::string capture = Every(5, 345600, 345600 + 300);
  WriteFile(dir / "s.bin", capture);
  fs::create_directory(dir / "lk");
  fs::create_symlink("../nowhere.rnx", dir / "lk" / "xxxx090a.05o");
  const Program file = RunProgram(dir, "", "-w 1316 -i s.bin -o lk");
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "kelvra: lk/xxxx090a.05o exists; --force replaces it\n");
  EXPECT_FALSE(fs::exists(dir / "nowhere.rnx"));
  {
    Child stream(dir, {"-w", "1316", "-i", "receiver", "-o", "lk"});
    Feed(dir, capture);
    EXPECT_EQ(stream.Wait(), 0) << stream.err();
    EXPECT_EQ(stream.err(), "kelvra: lk/xxxx090a.05o exists; wrote lk/xxxx090a-1.05o\n");
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere.rnx"));
  EXPECT_TRUE(fs::is_symlink(dir / "lk" / "xxxx090a.05o"));
  const Program forced = RunProgram(dir, "", "-w 1316 -i s.bin -o lk --force");
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_FALSE(fs::is_symlink(dir / "lk" / "xxxx090a.05o"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.rnx"));
  EXPECT_TRUE(testing::CheckRinexInvariants(ReadFile(dir / "lk" / "xxxx090a.05o")).empty());
}

// The page named like one of the run's files: from a capture file the run
// commits nothing; from a stream the period's file yields, kept beside.
TEST(ProgramSessionsTest, APageNamedLikeAPeriodCommitsNothingFromAFile) {
  const WorkDir dir("sessions_page");
  ASSERT_EQ(mkfifo((dir / "receiver").c_str(), 0600), 0);
  const std::string capture = Every(30, 345600 - 600, 345600 + 1800);
  WriteFile(dir / "c.bin", capture);
  fs::create_directory(dir / "rp");
  const std::string split = " -o rp --split 15M --report rp/xxxx090a00.05o";
  const Program file = RunProgram(dir, "", "-w 1316 -i c.bin" + split);
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "kelvra: cannot write rp/xxxx090a00.05o: it is the name of a report\n");
  EXPECT_TRUE(NamesIn(dir / "rp").empty());
  const Program forced = RunProgram(dir, "", "-w 1316 -i c.bin --force" + split);
  EXPECT_EQ(forced.status, 1);
  EXPECT_TRUE(NamesIn(dir / "rp").empty());

  Child stream(dir, {"-w", "1316", "-i", "receiver", "-o", "rp", "--split", "15M", "--report",
                     "rp/xxxx090a00.05o"});
  Feed(dir, capture);
  EXPECT_EQ(stream.Wait(), 0) << stream.err();
  EXPECT_NE(stream.err().find("kelvra: rp/xxxx090a00.05o exists; wrote rp/xxxx090a00-1.05o\n"),
            std::string::npos)
      << stream.err();
  EXPECT_NE(ReadFile(dir / "rp" / "xxxx090a00.05o").find("<html"), std::string::npos);
  EXPECT_TRUE(testing::CheckRinexInvariants(ReadFile(dir / "rp" / "xxxx090a00-1.05o")).empty());
}

// Two days of quarter hours under a limit of 32 open files, in one pass
// and on threads.
TEST(ProgramSessionsTest, DaysOfPeriodsNeedFewOpenFiles) {
  const WorkDir dir("sessions_limit");
  WriteFile(dir / "days.bin", Every(60, 0, 2 * 86400));
  for (const char* jobs : {"1", "3"}) {
    fs::remove_all(dir / "d");
    fs::create_directory(dir / "d");
    const std::string command = "cd '" + dir.string() +
                                "' && ulimit -n 32 && '" KELVRA_BINARY
                                "' -w 1316 -i days.bin -o d --split 15M --jobs=" +
                                jobs + " >/dev/null 2>.stderr </dev/null";
    const int raw = std::system(("bash -c \"" + command + "\"").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadFile(dir / ".stderr");
    EXPECT_EQ(NamesIn(dir / "d").size(), 192u) << jobs << " jobs";
    fs::remove(dir / ".stderr");
  }
}

}  // namespace
}  // namespace kelvra
