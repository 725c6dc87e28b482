// Files by period as the shell meets them: names in the directory, all or
// none from a capture file, each as its period ends from a stream.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/crinex_decoder.h"
#include "tests/support/program.h"
#include "tests/support/rinex_invariants.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

using testing::CheckRinexInvariants;
using testing::Child;
using testing::Eventually;
using testing::Program;
using testing::ReadFile;
using testing::RunProgram;
using testing::WithoutRunDate;
using testing::WorkDir;
using testing::WriteFile;

// 40 minutes at 1 Hz from Wednesday 23:50 (2005-03-30, day 089) into
// Thursday: three quarter hours, the first begun late.
std::string FortyMinutes() { return testing::Session({345600 - 600, 2400, 5, 6, 9}); }

const std::vector<std::string> kQuarterHours = {"xxxx089x50.05o", "xxxx090a00.05o",
                                                "xxxx090a15.05o"};

// The lines after END OF HEADER, and the file's header lines.
std::string Body(const std::string& rinex) {
  const std::size_t end = rinex.find("END OF HEADER\r\n");
  return end == std::string::npos ? std::string() : rinex.substr(end + 15);
}

TEST(ProgramSplitTest, ACaptureFileGivesEveryPeriodOrNoneAtAll) {
  const WorkDir dir("split_file");
  WriteFile(dir / "c.bin", FortyMinutes());
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i c.bin -o whole.rnx --interval 30").status, 0);
  fs::create_directory(dir / "out");
  const std::string args = "-w 1316 -i c.bin -o out --split=15M --interval 30";
  const Program run = RunProgram(dir, "", args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::NamesIn(dir / "out"), kQuarterHours);
  std::string bodies;
  for (const std::string& name : kQuarterHours) {
    const std::string rinex = ReadFile(dir / "out" / name);
    EXPECT_TRUE(CheckRinexInvariants(rinex).empty()) << name;
    bodies += Body(rinex);
  }
  EXPECT_EQ(bodies, Body(ReadFile(dir / "whole.rnx")));
  EXPECT_EQ(run.err,
            "kelvra: wrote out/xxxx089x50.05o\nkelvra: wrote out/xxxx090a00.05o\n"
            "kelvra: wrote out/xxxx090a15.05o\n");

  // One name taken: nothing is written, and the run says which.
  fs::remove_all(dir / "out");
  fs::create_directory(dir / "out");
  WriteFile(dir / "out" / kQuarterHours[2], "someone else's file\n");
  const Program taken = RunProgram(dir, "", args);
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.err, "kelvra: out/xxxx090a15.05o exists; --force replaces it\n");
  EXPECT_EQ(testing::NamesIn(dir / "out"), std::vector<std::string>{kQuarterHours[2]});
  EXPECT_EQ(ReadFile(dir / "out" / kQuarterHours[2]), "someone else's file\n");
  ASSERT_EQ(RunProgram(dir, "", args + " --force").status, 0);
  EXPECT_EQ(testing::NamesIn(dir / "out"), kQuarterHours);
}

// Each period's file is a gzip file of its own, which restores to the plain
// run's file of that period.
TEST(ProgramSplitTest, GzipCompressesEachFileOnItsOwn) {
  const WorkDir dir("split_gzip");
  WriteFile(dir / "c.bin", FortyMinutes());
  fs::create_directory(dir / "plain");
  fs::create_directory(dir / "gz");
  const std::string args = "-w 1316 -i c.bin --split=15M --interval 30 --jobs=3";
  ASSERT_EQ(RunProgram(dir, "", args + " -o plain").status, 0);
  ASSERT_EQ(RunProgram(dir, "", args + " -o gz --gzip").status, 0);
  for (const std::string& name : kQuarterHours) {
    const std::string gunzip =
        "cd '" + dir.string() + "' && gzip -dc 'gz/" + name + ".gz' > '" + name + "'";
    ASSERT_EQ(std::system(gunzip.c_str()), 0) << name;
    EXPECT_EQ(WithoutRunDate(ReadFile(dir / name)), WithoutRunDate(ReadFile(dir / "plain" / name)))
        << name;
  }
}

TEST(ProgramSplitTest, NeedsADirectory) {
  const WorkDir dir("split_usage");
  WriteFile(dir / "c.bin", FortyMinutes());
  const Program file = RunProgram(dir, "", "-w 1316 -i c.bin -o out.rnx --split=1H");
  EXPECT_EQ(file.status, 2);
  EXPECT_EQ(file.err,
            "kelvra: --split needs a directory for --output, and out.rnx is not one\n"
            "Try 'kelvra --help' for more information.\n");
  const Program standard = RunProgram(dir, "", "-w 1316 -i c.bin -o - --split=1H");
  EXPECT_EQ(standard.status, 2);
  EXPECT_EQ(standard.out, "");
  const Program period = RunProgram(dir, "", "-w 1316 -i c.bin --split=7M");
  EXPECT_EQ(period.status, 2);
  EXPECT_EQ(testing::NamesIn(dir), std::vector<std::string>{"c.bin"});
  // Without -o the files go to the working directory.
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i c.bin --split=1H --interval 30").status, 0);
  EXPECT_EQ(testing::NamesIn(dir),
            (std::vector<std::string>{"c.bin", "xxxx089x.05o", "xxxx090a.05o"}));
}

TEST(ProgramSplitTest, SignalsLeaveTheDirectoryAsItWas) {
  const WorkDir dir("split_signals");
  WriteFile(dir / "long.bin", testing::LongCapture());
  fs::create_directory(dir / "out");
  const std::vector<std::string> args = {"-w",  "1316",        "-i",         "long.bin", "-o",
                                         "out", "--split=15M", "--interval", "1"};
  const std::optional<std::chrono::microseconds> took = testing::TimeOfWholeRun(dir, args);
  ASSERT_TRUE(took) << "the whole run fails";
  const std::vector<std::string> complete = testing::NamesIn(dir / "out");
  ASSERT_GT(complete.size(), 2u);
  XorShift64 random(20050330);
  int interrupted = 0;
  for (const int signal : {SIGINT, SIGTERM}) {
    for (int i = 0; i < 10; ++i) {
      fs::remove_all(dir / "out");
      fs::create_directory(dir / "out");
      Child run(dir, args);
      std::this_thread::sleep_for(std::chrono::microseconds(random.Below(took->count() + 1)));
      run.Signal(signal);
      const int status = run.Wait();
      SCOPED_TRACE("signal " + std::to_string(signal) + ", run " + std::to_string(i));
      if (status == 0) {
        EXPECT_EQ(testing::NamesIn(dir / "out"), complete);
      } else {
        ++interrupted;
        EXPECT_EQ(status, 128 + signal);
        EXPECT_TRUE(fs::is_empty(dir / "out"));
      }
    }
  }
  EXPECT_GT(interrupted, 0);
}

// A receiver on a line: each quarter hour's file is in place, whole, as soon
// as the next quarter hour has begun, while the line stays open.
TEST(ProgramSplitTest, AStreamCommitsEachPeriodAsItEndsAndKeepsBothWhenRestarted) {
  const WorkDir dir("split_stream");
  ASSERT_EQ(mkfifo((dir / "receiver").c_str(), 0600), 0);
  const std::string capture = FortyMinutes();
  WriteFile(dir / "c.bin", capture);
  fs::create_directory(dir / "out");
  const std::vector<std::string> args = {"-w",  "1316",        "-i",         "receiver", "-o",
                                         "out", "--split=15M", "--interval", "30"};
  {
    Child run(dir, args);
    std::ofstream receiver(dir / "receiver", std::ios::binary);
    // Up to 00:05: the quarter hour from 23:50 has ended.
    const std::string first = capture.substr(0, capture.size() * 15 / 40);
    receiver.write(first.data(), static_cast<std::streamsize>(first.size()));
    receiver.flush();
    ASSERT_TRUE(Eventually([&] { return fs::exists(dir / "out" / kQuarterHours[0]); }));
    const std::string early = ReadFile(dir / "out" / kQuarterHours[0]);
    EXPECT_TRUE(CheckRinexInvariants(early).empty());
    EXPECT_FALSE(fs::exists(dir / "out" / kQuarterHours[1]));
    const std::string rest = capture.substr(first.size());
    receiver.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    receiver.flush();
    ASSERT_TRUE(Eventually([&] { return fs::exists(dir / "out" / kQuarterHours[1]); }));
    // The signal ends the line, and the open quarter hour's file is kept.
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(ReadFile(dir / "out" / kQuarterHours[0]), early);
  }
  EXPECT_EQ(testing::NamesIn(dir / "out"), kQuarterHours);

  // The same receiver again: the names are taken, and both are kept.
  fs::create_directory(dir / "again");
  {
    std::vector<std::string> again = args;
    again[5] = "again";
    for (const char* more : {"-v", "--report", "again.html"}) again.push_back(more);
    for (const std::string& name : kQuarterHours) {
      WriteFile(dir / "again" / name, ReadFile(dir / "out" / name));
    }
    Child run(dir, again);
    {
      std::ofstream receiver(dir / "receiver", std::ios::binary);
      receiver.write(capture.data(), static_cast<std::streamsize>(capture.size()));
    }
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_NE(run.err().find("kelvra: again/xxxx089x50.05o exists; wrote again/xxxx089x50-1.05o\n"),
              std::string::npos)
        << run.err();
    // The summary and the page name the files the run wrote.
    EXPECT_NE(run.err().find("\n  RINEX files 3 in again\n"), std::string::npos);
    const std::string page = ReadFile(dir / "again.html");
    for (const std::string& name : kQuarterHours) {
      const std::string kept = "again/" + name.substr(0, 10) + "-1" + name.substr(10);
      EXPECT_NE(run.err().find("  " + kept + "\n"), std::string::npos) << kept;
      EXPECT_NE(page.find("<td>" + kept + "</td>"), std::string::npos) << kept;
      EXPECT_EQ(page.find("<td>again/" + name + "</td>"), std::string::npos) << name;
    }
  }
  std::vector<std::string> both = kQuarterHours;
  for (const std::string& name : kQuarterHours) {
    both.push_back(name.substr(0, 10) + "-1" + name.substr(10));
  }
  std::sort(both.begin(), both.end());
  EXPECT_EQ(testing::NamesIn(dir / "again"), both);
  // A period the first run had whole before its signal.
  EXPECT_EQ(WithoutRunDate(ReadFile(dir / "again" / "xxxx090a00-1.05o")),
            WithoutRunDate(ReadFile(dir / "out" / "xxxx090a00.05o")));
}

// A live stream as Compact RINEX through gzip: while the receiver's line is
// open, what has reached the file restores to the epochs converted so far.
TEST(ProgramStreamsCompactTest, AReaderRestoresTheEpochsSoFarWhileTheStreamIsOpen) {
  const WorkDir dir("crx_stream");
  ASSERT_EQ(mkfifo((dir / "receiver").c_str(), 0600), 0);
  const std::string capture = FortyMinutes();
  Child run(dir, {"-w", "1316", "-i", "receiver", "-o", "live.crx.gz"});
  std::ofstream receiver(dir / "receiver", std::ios::binary);
  const std::string half = capture.substr(0, capture.size() / 2);
  receiver.write(half.data(), static_cast<std::streamsize>(half.size()));
  receiver.flush();
  // Some 20 minutes at 5 s: the epochs but the one still being collected.
  std::size_t restored = 0;
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& name : dir.Names()) {
      if (!name.starts_with(".live.crx.gz.")) continue;
      const std::string command =
          "cd '" + dir.string() + "' && gzip -dc '" + name + "' > partial.crx 2>/dev/null; true";
      if (std::system(command.c_str()) != 0) return false;
      const testing::CrinexDecoding decoded = testing::DecodeCrinex(ReadFile(dir / "partial.crx"));
      if (!decoded.rinex) return false;
      restored = 0;
      for (std::size_t at = decoded.rinex->find("\n 05"); at != std::string::npos;
           at = decoded.rinex->find("\n 05", at + 1)) {
        ++restored;
      }
      return restored >= 235;
    }
    return false;
  })) << restored
      << " epochs restored";
  const std::string rest = capture.substr(half.size());
  receiver.write(rest.data(), static_cast<std::streamsize>(rest.size()));
  receiver.close();
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(fs::exists(dir / "live.crx.gz"));
}

}  // namespace
}  // namespace kelvra
