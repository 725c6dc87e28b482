// The installed program as a user meets it: files in a working directory,
// messages and exit statuses seen by the shell.
#include "tests/support/program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/version.h"
#include "tests/support/capture_writer.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

using testing::Child;
using testing::Program;
using testing::ReadFile;
using testing::RunProgram;
using testing::SmallCapture;
using testing::WithoutRunDate;
using testing::WorkDir;
using testing::WriteFile;

TEST(ProgramTest, ConvertsTheCaptureInTheWorkingDirectory) {
  const WorkDir dir("convert");
  WriteFile(dir / "garbin.bin", SmallCapture());
  const Program p = RunProgram(dir, "1316\n");
  EXPECT_EQ(p.status, 0);
  // The prompt ends without a newline, so the frame summary follows it on the same line.
  EXPECT_EQ(p.out, " GPS week = id= 38  count=       1\n");
  EXPECT_EQ(p.err, "");
  const std::string rinex = ReadFile(dir / "g12xl.rnx");
  EXPECT_NE(rinex.find("  21000000.000 7    100000.500 7\r\n"), std::string::npos);
}

TEST(ProgramTest, MissingOrUnreadableCaptureIsNamedWithItsReason) {
  const WorkDir dir("missing");
  Program p = RunProgram(dir, "1316\n");
  EXPECT_EQ(p.status, 1);
  // No prompt appears although an answer is waiting: the capture is opened before the week is
  // asked for.
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "kelvra: cannot open garbin.bin: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir / "g12xl.rnx"));

  // On Linux a directory can be opened for reading and only the read fails, yet the user must get
  // the same kind of message as for a missing file.
  fs::create_directory(dir / "garbin.bin");
  p = RunProgram(dir, "1316\n");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "kelvra: cannot open garbin.bin: Is a directory\n");
}

TEST(ProgramTest, UnusableOutputIsNamedWithItsReason) {
  const WorkDir dir("unwritable");
  WriteFile(dir / "garbin.bin", SmallCapture());
  const Program p = RunProgram(dir, "1316\n", "-o missing/out.rnx");
  EXPECT_EQ(p.status, 1);
  // An output that cannot be created is also found before the prompt, so nobody answers a question
  // for a run that cannot succeed.
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "kelvra: cannot open missing/out.rnx: No such file or directory\n");
  // The capture stands alone: neither an output nor a temporary file was left.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"garbin.bin"});
}

TEST(ProgramTest, RunEndingAtThePromptLeavesAnEarlierFileAsItWas) {
  const WorkDir dir("prompt");
  WriteFile(dir / "garbin.bin", SmallCapture());
  WriteFile(dir / "g12xl.rnx", "earlier conversion\r\n");
  // The answer abc is refused and the prompt repeated; the second read then meets the end of
  // input. That is why two prompts are expected below.
  const Program p = RunProgram(dir, "abc\n");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, " GPS week =  GPS week = ");
  EXPECT_EQ(p.err, "kelvra: end of input while reading the GPS week\n");
  EXPECT_EQ(ReadFile(dir / "g12xl.rnx"), "earlier conversion\r\n");
}

TEST(ProgramTest, FullDiskIsAFailureNeverASuccess) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const WorkDir dir("full");
  WriteFile(dir / "garbin.bin", SmallCapture());
  // Each write to /dev/full fails with "No space left on device", and the output name leads there
  // through the link.
  fs::create_symlink("/dev/full", dir / "g12xl.rnx");
  const Program p = RunProgram(dir, "1316\n");
  EXPECT_EQ(p.status, 1);
  // Only the prompt is printed: the summary would suggest a conversion that was never stored.
  EXPECT_EQ(p.out, " GPS week = ");
  EXPECT_EQ(p.err, "kelvra: cannot write g12xl.rnx: No space left on device\n");
}

TEST(ProgramTest, OverflowStopReachesTheShellAsItsLowEightBits) {
  const WorkDir dir("overflow");
  WriteFile(dir / "garbin.bin", testing::OverflowingFirstEpoch());
  const Program p = RunProgram(dir, "1316\n");
  // 23843 is 93 * 256 + 35, and an exit status keeps only the low eight bits, so the shell sees
  // 35. The full number is still readable on standard error.
  EXPECT_EQ(p.status, 23843 & 0xFF);
  EXPECT_EQ(p.out, " GPS week =  rinex buffer overflow\n");
  EXPECT_EQ(p.err, "23843\n");
}

TEST(ProgramTest, WeekOptionConvertsWithoutTheConsole) {
  const WorkDir dir("week_option");
  // The second copy is joined on without its first two bytes, and the summary below counts 2. The
  // same bytes go to garbin.bin, so that the prompted run can serve as the reference.
  WriteFile(dir / "trip.bin", SmallCapture() + SmallCapture().substr(2));
  WriteFile(dir / "garbin.bin", SmallCapture() + SmallCapture().substr(2));
  const Program prompted = RunProgram(dir, "1316\n");
  ASSERT_EQ(prompted.status, 0);

  // Standard input closed: nothing may be read from it, no prompt written.
  const std::string command = "cd '" + dir.string() +
                              "' && '" KELVRA_BINARY
                              "' --week 1316 -i trip.bin -o trip.05o <&- >.stdout 2>.stderr";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not an exit status; WEXITSTATUS has a meaning only once
  // WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(ReadFile(dir / ".stdout"), "id= 38  count=       2\n");
  EXPECT_EQ(ReadFile(dir / ".stderr"), "");
  EXPECT_EQ(WithoutRunDate(ReadFile(dir / "trip.05o")),
            WithoutRunDate(ReadFile(dir / "g12xl.rnx")));

  // Week 1316 runs from Sunday 2005-03-27 to Saturday 2005-04-02, so this date, the week's last
  // day, must give the same file as the number.
  const Program dated = RunProgram(dir, "", "--date 2005-04-02 -i trip.bin -o dated.05o");
  EXPECT_EQ(dated.status, 0);
  EXPECT_EQ(WithoutRunDate(ReadFile(dir / "dated.05o")),
            WithoutRunDate(ReadFile(dir / "trip.05o")));
}

TEST(ProgramTest, CommandLineFaultOpensNoFile) {
  const WorkDir dir("usage");
  WriteFile(dir / "garbin.bin", SmallCapture());
  const struct {
    const char* args;
    const char* message;
  } rows[] = {
      {"--bogus", "kelvra: unknown option '--bogus'\n"},
      {"--week", "kelvra: option '--week' requires a value\n"},
      {"--week 0",
       "kelvra: invalid value '0' for '--week': "
       "expected a whole number from 1 to 5216, the last GPS week before 2080\n"},
      {"-w 1316 -d 2005-04-02", "kelvra: options '-w' and '-d' cannot be used together\n"},
  };
  for (const auto& row : rows) {
    // A valid week is offered on standard input, so a run that wrongly went on past the fault
    // would produce g12xl.rnx and be noticed.
    const Program p = RunProgram(dir, "1316\n", row.args);
    // Status 2 marks a fault in the command line; a run that fails on its files exits with 1.
    EXPECT_EQ(p.status, 2) << row.args;
    EXPECT_EQ(p.out, "") << row.args;
    EXPECT_EQ(p.err, std::string(row.message) + "Try 'kelvra --help' for more information.\n")
        << row.args;
    EXPECT_FALSE(fs::exists(dir / "g12xl.rnx")) << row.args;
  }
  const Program help = RunProgram(dir, "", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kelvra [OPTION]...", 0), 0u);
  const Program version = RunProgram(dir, "", "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kelvra " + std::string(kVersion) + "\n");
  EXPECT_FALSE(fs::exists(dir / "g12xl.rnx"));
}

TEST(ProgramTest, LongArgumentsComeBackCutInMessages) {
  const WorkDir dir("long-arguments");
  const std::string try_help = "Try 'kelvra --help' for more information.\n";
  // printf repeats its format for each argument and %.0s prints none of it, which leaves 100000
  // nines. That is still below the 131072 bytes Linux allows one argument with 4 KiB pages.
  const Program week = RunProgram(dir, "", "--week=\"$(printf '9%.0s' $(seq 100000))\"");
  EXPECT_EQ(week.status, 2);
  EXPECT_EQ(week.err, "kelvra: invalid value '" + std::string(80, '9') +
                          "...' for '--week': expected a whole number from 1 to 5216, the "
                          "last GPS week before 2080\n" +
                          try_help);
  // A name the system can open is shown whole; this one it cannot.
  const Program input = RunProgram(dir, "", "-w 1316 -i \"$(printf 'n%.0s' $(seq 5000))\"");
  // Status 1, not 2: the command line was acceptable, and it was opening the file that failed. Its
  // name is cut at 4096 characters, where an option's value is cut at 80.
  EXPECT_EQ(input.status, 1);
  EXPECT_EQ(input.err,
            "kelvra: cannot open " + std::string(4096, 'n') + "...: File name too long\n");
}

TEST(ProgramTest, OutputThatIsTheCaptureIsRefused) {
  const WorkDir dir("same_file");
  WriteFile(dir / "garbin.bin", SmallCapture());
  // The leading ./ makes the text differ from the default capture name, so comparing the two names
  // as strings would miss that they are one file.
  const Program p = RunProgram(dir, "", "-w 1316 -o ./garbin.bin");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "kelvra: ./garbin.bin is the capture itself\n");
  EXPECT_EQ(ReadFile(dir / "garbin.bin"), SmallCapture());
}

// What `gzip -dc` makes of a file; empty when gzip is not installed or
// refuses it.
std::string Gunzipped(const fs::path& gz, const fs::path& plain) {
  // The redirection creates plain even when gzip fails, so the command's status, not the file's
  // presence, decides whether the text counts.
  const std::string command = "gzip -dc '" + gz.string() + "' > '" + plain.string() + "'";
  return std::system(command.c_str()) == 0 ? ReadFile(plain) : std::string();
}

// The worked example of the README: an hour of observations named by the
// RINEX convention into a directory and compressed, in both versions; gzip
// gives back the file written plainly.
TEST(ProgramTest, FilesNamedByTheConventionLandCompressedInTheDirectory) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip here";
  const WorkDir dir("long_names");
  // 2005-03-31 (day 90), 00:00 to 00:59:55 at the usual 5 s.
  WriteFile(dir / "garbin.bin", testing::Session({345600, 3600, 7, 8, 12}));
  // Given an existing directory, -o leaves the choice of file name to the program.
  fs::create_directory(dir / "rinex");
  const struct {
    const char* version;
    const char* name;
  } rows[] = {
      {"3.04", "ALGO00CAN_R_20050900000_01H_05S_GO.rnx.gz"},
      {"2.10", "algo090a.05o.gz"},
  };
  for (const auto& row : rows) {
    // Both rows pass --country and --long-name, yet version 2.10 still gets the short form: algo,
    // day 090, letter a for hour 00, year 05. The long form spells out 2005, day 090, 0000, one
    // hour and 5 s.
    const std::string common = std::string("-w 1316 --marker ALGO --rinex-version ") + row.version;
    const Program named =
        RunProgram(dir, "", common + " --country CAN --long-name --gzip -o rinex");
    ASSERT_EQ(named.status, 0) << row.version << ": " << named.err;
    const Program plain = RunProgram(dir, "", common + " -o plain.rnx");
    ASSERT_EQ(plain.status, 0) << row.version << ": " << plain.err;
    EXPECT_EQ(named.out, plain.out) << row.version;
    ASSERT_TRUE(fs::exists(dir / "rinex" / row.name)) << row.version;
    const std::string inflated = Gunzipped(dir / "rinex" / row.name, dir / "inflated.rnx");
    // Gunzipped returns an empty string on failure, so this tells a broken archive from one that
    // holds different text.
    EXPECT_FALSE(inflated.empty()) << row.version;
    // Compared inside EXPECT_TRUE, so that a mismatch does not print an hour of observations
    // twice.
    EXPECT_TRUE(WithoutRunDate(inflated) == WithoutRunDate(ReadFile(dir / "plain.rnx")))
        << row.version << ": the compressed file holds other text";
  }
  // Nothing else: no temporary file left beside them.
  EXPECT_EQ(
      testing::NamesIn(dir / "rinex"),
      (std::vector<std::string>{"ALGO00CAN_R_20050900000_01H_05S_GO.rnx.gz", "algo090a.05o.gz"}));
}

// The quality page has a name of its own: a directory for it is refused
// before anything is converted.
TEST(ProgramTest, ReportIntoADirectoryIsRefusedBeforeTheRun) {
  const WorkDir dir("report_directory");
  WriteFile(dir / "garbin.bin", SmallCapture());
  fs::create_directory(dir / "rep");
  const Program p = RunProgram(dir, "", "-w 1316 --report=rep");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "kelvra: cannot open rep: Is a directory\n");
  // Besides the capture and the directory nothing exists, so the RINEX file was not begun either.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"garbin.bin", "rep"}));
}

// A disk that fills while the compressed file is written fails the run.
TEST(ProgramTest, FullDiskWhileCompressingIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const WorkDir dir("full_gzip");
  WriteFile(dir / "garbin.bin", SmallCapture());
  fs::create_symlink("/dev/full", dir / "g12xl.rnx.gz");
  // The .gz ending alone asks for compression here; --gzip is not given. With the week on the
  // command line there is no prompt, so standard output can be expected empty.
  const Program p = RunProgram(dir, "", "-w 1316 -o g12xl.rnx.gz");
  EXPECT_EQ(p.status, 1);
  // The file is completed, its gzip trailer written, before the frame
  // summary goes out, as a plain file is: a run that fails to write it
  // prints none.
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "kelvra: cannot write g12xl.rnx.gz: No space left on device\n");
}

}  // namespace
}  // namespace kelvra
