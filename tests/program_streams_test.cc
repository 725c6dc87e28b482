// The program's output rules as the shell meets them: standard streams,
// FIFOs, stop signals, runs at once, and names that change under the run.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/program.h"
#include "tests/support/rinex_invariants.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using testing::CheckRinexInvariants;
using testing::Child;
using testing::Eventually;
using testing::LongCapture;
using testing::Program;
using testing::ReadFile;
using testing::RunProgram;
using testing::SampleCapture;
using testing::WithoutRunDate;
using testing::WorkDir;
using testing::WriteFile;

// A run to a named file sets the reference for two piped runs. There the file prints its frame
// summary on standard output; once the RINEX text goes to standard output, the summary must move
// to standard error, or it would end up inside the file.
TEST(ProgramStreamsTest, StandardStreamsCarryTheCaptureAndTheFileAlone) {
  const WorkDir dir("streams");
  WriteFile(dir / "garbin.bin", SampleCapture());
  const Program named = RunProgram(dir, "", "-w 1316 -i garbin.bin -o named.rnx");
  ASSERT_EQ(named.status, 0);
  const std::string summary = named.out;
  // An empty summary would let the later comparisons with piped.err pass without showing anything.
  ASSERT_FALSE(summary.empty());

  Program piped = RunProgram(dir, SampleCapture(), "-w 1316 -i - -o -");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(WithoutRunDate(piped.out), WithoutRunDate(ReadFile(dir / "named.rnx")));
  EXPECT_EQ(piped.err, summary);

  // The same file as standard output, by another name.
  piped = RunProgram(dir, SampleCapture(), "-w 1316 -i /dev/stdin -o /dev/stdout");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(WithoutRunDate(piped.out), WithoutRunDate(ReadFile(dir / "named.rnx")));
  EXPECT_EQ(piped.err, summary);
}

TEST(ProgramStreamsTest, CaptureOnStandardInputNeedsTheWeekAndReadsNothingWithout) {
  const WorkDir dir("stdin_week");
  WriteFile(dir / "garbin.bin", SampleCapture());
  // Both spellings of standard input must be recognised, since the second looks like an ordinary
  // path.
  for (const char* input : {"-", "/dev/stdin"}) {
    // What the shell's next command reads shows what kelvra left unread.
    const std::string command = "cd '" + dir.string() + "' && { '" KELVRA_BINARY "' -i " + input +
                                " 2>err; echo $? >status; cat >rest; } <garbin.bin";
    // kelvra, echo and cat inherit one open file and so share its offset: a byte kelvra consumed
    // would be absent from rest. The value tested here is cat's status; kelvra's own goes to the
    // status file through echo.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "status"), "2\n") << input;
    EXPECT_EQ(ReadFile(dir / "err"),
              "kelvra: the capture is standard input, so the week must be given with --week or "
              "--date\nTry 'kelvra --help' for more information.\n")
        << input;
    EXPECT_EQ(ReadFile(dir / "rest"), SampleCapture()) << input;
    EXPECT_FALSE(fs::exists(dir / "g12xl.rnx")) << input;
  }
}

TEST(ProgramStreamsTest, FifoOutputDeliversTheWholeFile) {
  const WorkDir dir("fifo_out");
  WriteFile(dir / "garbin.bin", SampleCapture());
  ASSERT_EQ(mkfifo((dir / "pipe.rnx").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO blocks until its other end is opened too, so the reader needs a thread of its
  // own.
  std::thread reader([&] { received = ReadFile(dir / "pipe.rnx"); });
  const Program p = RunProgram(dir, "", "-w 1316 -o pipe.rnx");
  // The join comes before the next ASSERT and before received is read. An ASSERT returns from the
  // test, and destroying a thread that is still joinable ends the whole process.
  reader.join();
  EXPECT_EQ(p.status, 0);
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -o plain.rnx").status, 0);
  EXPECT_EQ(WithoutRunDate(received), WithoutRunDate(ReadFile(dir / "plain.rnx")));
}

TEST(ProgramStreamsTest, OutputLinkedToTheCaptureWhileThePromptWaitsLeavesTheCapture) {
  const WorkDir dir("relink");
  WriteFile(dir / "garbin.bin", SampleCapture());
  Child run(dir, {}, "");  // answers come from the test
  // The prompt proves that the run started while g12xl.rnx did not exist. A link made earlier
  // could be caught by the check at the start, which has another message (see
  // OutputThatIsTheCaptureIsRefused).
  ASSERT_TRUE(Eventually([&] { return run.out() == " GPS week = "; }));
  fs::create_symlink("garbin.bin", dir / "g12xl.rnx");
  run.Write("1316\n");
  run.Close();
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_EQ(run.err(), "kelvra: cannot open g12xl.rnx: it is the capture itself\n");
  EXPECT_EQ(ReadFile(dir / "garbin.bin"), SampleCapture());
}

TEST(ProgramStreamsTest, RunAbandonedAtThePromptCreatesNothing) {
  const WorkDir dir("abandoned");
  WriteFile(dir / "garbin.bin", SampleCapture());
  Child run(dir, {}, "");
  ASSERT_TRUE(Eventually([&] { return run.out() == " GPS week = "; }));
  run.Signal(SIGINT);
  // SIGINT is 2, so the status is 130, as a shell reports a command ended by that signal.
  EXPECT_EQ(run.Wait(), 128 + SIGINT);
  EXPECT_EQ(run.err(), "");
  EXPECT_FALSE(fs::exists(dir / "g12xl.rnx"));
}

// A capture of some megabytes, long enough to be interrupted part way.
TEST(ProgramStreamsTest, SignalsAtAnyMomentKeepTheEarlierFileWhole) {
  const WorkDir dir("signals");
  WriteFile(dir / "long.bin", LongCapture());
  const std::string earlier = "an earlier good conversion\r\n";
  const std::vector<std::string> args = {"-w", "1316", "-i", "long.bin", "-o", "out.rnx"};
  // How long one whole run takes here, to spread the signals over it.
  const std::optional<std::chrono::microseconds> took = testing::TimeOfWholeRun(dir, args);
  // The loop below dereferences took, so a failed timing run has to end the test here.
  ASSERT_TRUE(took) << "the whole run fails";
  // The timing run left this file. It must be read before the loop, which overwrites out.rnx.
  const std::string complete = WithoutRunDate(ReadFile(dir / "out.rnx"));
  // The fixed seed repeats the same sequence of draws; the delays still scale with the time
  // measured on this machine.
  XorShift64 random(20050402);
  int interrupted = 0;
  for (const int signal : {SIGINT, SIGTERM}) {
    for (int i = 0; i < 20; ++i) {
      // Written anew each time, because a run that finished before its signal has replaced it.
      WriteFile(dir / "out.rnx", earlier);
      Child run(dir, args);
      std::this_thread::sleep_for(std::chrono::microseconds(random.Below(took->count() + 1)));
      run.Signal(signal);
      const int status = run.Wait();
      SCOPED_TRACE("signal " + std::to_string(signal) + ", run " + std::to_string(i));
      // Two outcomes are right: status 0 with the new file complete, or 130 for SIGINT and 143 for
      // SIGTERM with the earlier file untouched. Anything between them, such as a partial file,
      // fails.
      if (status == 0) {
        EXPECT_EQ(WithoutRunDate(ReadFile(dir / "out.rnx")), complete);  // done before it
      } else {
        ++interrupted;
        EXPECT_EQ(status, 128 + signal);
        EXPECT_EQ(run.out(), "");
        EXPECT_EQ(ReadFile(dir / "out.rnx"), earlier);
      }
      // Whichever way the run ended, its temporary file must be gone. rfind with position 0
      // matches only at the start of a name.
      for (const std::string& name : dir.Names()) {
        EXPECT_NE(name.rfind(".out.rnx.", 0), 0u) << "temporary file left: " << name;
      }
    }
  }
  // If all 40 runs had finished before their signals, the interrupted branch would never have been
  // checked.
  EXPECT_GT(interrupted, 0);
}

// On a stream, SIGINT means the end of the capture: the run closes its last epoch, puts the file
// in place and exits with 0. A capture in a regular file gives 130 instead, as the test above
// expects.
TEST(ProgramStreamsTest, StreamCaptureEndedBySigintIsConvertedAsFarAsItCame) {
  const WorkDir dir("fifo_in");
  ASSERT_EQ(mkfifo((dir / "receiver").c_str(), 0600), 0);
  const std::string capture = testing::Session({345600 - 3, 120, 20020615, 8, 12});
  WriteFile(dir / "same.bin", capture);
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i same.bin -o same.rnx").status, 0);
  const std::string whole = WithoutRunDate(ReadFile(dir / "same.rnx"));
  // All of it but the last epoch, which waits for the next or the end.
  const std::string but_last = whole.substr(0, whole.rfind("\r\n 05 ") + 2);
  // The child must be started first: opening the FIFO for writing below blocks until the run has
  // opened it for reading.
  Child run(dir, {"-w", "1316", "-i", "receiver", "-o", "out.rnx"});
  {
    // The receiver's line stays open: only the signal ends the capture.
    std::ofstream receiver(dir / "receiver", std::ios::binary);
    receiver.write(capture.data(), static_cast<std::streamsize>(capture.size()));
    // Without the flush, the tail of the capture could stay in the stream's buffer and the
    // temporary file would never reach but_last.
    receiver.flush();
    // Every epoch read reaches the temporary file while the capture is
    // still open: the signal comes once the whole capture was read.
    ASSERT_TRUE(Eventually([&] {
      for (const std::string& name : dir.Names()) {
        // but_last stops just after the CR LF that precedes the last line starting with year 05,
        // so it lacks exactly the final epoch.
        if (name.rfind(".out.rnx.", 0) == 0 && WithoutRunDate(ReadFile(dir / name)) == but_last) {
          return true;
        }
      }
      return false;
    }));
    run.Signal(SIGINT);
    // Waited for inside the block, while receiver is still open, so that no end of file can be
    // what ended the run.
    EXPECT_EQ(run.Wait(), 0);
  }
  const std::string rinex = ReadFile(dir / "out.rnx");
  EXPECT_TRUE(CheckRinexInvariants(rinex).empty());
  EXPECT_EQ(WithoutRunDate(rinex), whole);
  EXPECT_NE(run.out().find("id= 38"), std::string::npos);
}

TEST(ProgramStreamsTest, AStreamIsReadNoFurtherOnceTheWindowHasPassed) {
  const WorkDir dir("window_stream");
  // Forty seconds from Wednesday 23:59:57, well inside a pipe's buffer.
  const std::string capture = testing::Session({345600 - 3, 40, 20020615, 8, 12});
  // The same bytes and window read from a regular file give the text expected of the stream.
  WriteFile(dir / "same.bin", capture);
  const std::string end = "--end=2005-03-31T00:00:20";
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i same.bin -o same.rnx " + end).status, 0);
  Child run(dir, {"-w", "1316", "-i", "-", "-o", "out.rnx", end}, "");
  run.Write(capture);
  // The receiver's line stays open: the run ends by itself once the epoch
  // at 00:00:20 has closed.
  const bool ended = Eventually([&] { return run.Ended(); });
  // Closed only after ended is recorded. If the run is still reading, this gives it an end of file
  // so that Wait can return, and the test still fails on ended.
  run.Close();
  EXPECT_TRUE(ended);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(WithoutRunDate(ReadFile(dir / "out.rnx")), WithoutRunDate(ReadFile(dir / "same.rnx")));
}

TEST(ProgramStreamsTest, TwoRunsOnOneNameLeaveOneWholeFile) {
  const WorkDir dir("two_runs");
  WriteFile(dir / "a.bin", LongCapture());
  WriteFile(dir / "b.bin", testing::Session({400000, 6000, 7, 8, 12}));
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i a.bin -o a.rnx").status, 0);
  ASSERT_EQ(RunProgram(dir, "", "-w 1316 -i b.bin -o b.rnx").status, 0);
  // Which run finishes last can vary, so the race is repeated. Both children start before either
  // is waited for.
  for (int i = 0; i < 3; ++i) {
    Child a(dir, {"-w", "1316", "-i", "a.bin", "-o", "both.rnx"});
    Child b(dir, {"-w", "1316", "-i", "b.bin", "-o", "both.rnx"});
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    const std::string left = WithoutRunDate(ReadFile(dir / "both.rnx"));
    // Either run may win, but a mixture of the two would equal neither reference.
    EXPECT_TRUE(left == WithoutRunDate(ReadFile(dir / "a.rnx")) ||
                left == WithoutRunDate(ReadFile(dir / "b.rnx")));
  }
}

TEST(ProgramStreamsTest, FileNamesInMessagesAreShownPrintable) {
  const WorkDir dir("names");
  // The shell's printf turns octal 033 into the escape byte, 0x1B. No such file exists, so the
  // name reaches the message, where that byte must appear as four printable characters and the
  // rest unchanged.
  const Program p = RunProgram(dir, "", "-w 1316 -i \"$(printf 'a\\033[2Jb')\"");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "kelvra: cannot open a\\x1B[2Jb: No such file or directory\n");
}

}  // namespace
}  // namespace kelvra
