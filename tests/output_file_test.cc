// The RINEX file on the host: replaced only on commit, never the capture.
#include "host/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

using testing::NamesIn;
using testing::ReadFile;
using testing::WriteFile;

// A fresh directory holding a capture, removed when the test ends.
class Dir {
 public:
  explicit Dir(const std::string& name) : work_("output_" + name) {
    WriteFile(capture(), "capture bytes");
  }
  fs::path operator/(const std::string& name) const { return work_ / name; }
  fs::path capture() const { return work_ / "garbin.bin"; }
  FileIdentity capture_identity() const {
    struct stat st;
    stat(capture().c_str(), &st);
    return IdentityOf(st);
  }
  // Names in the directory other than the capture, in order.
  std::vector<std::string> Others() const {
    std::vector<std::string> names = NamesIn(work_);
    std::erase(names, capture().filename().string());
    return names;
  }

 private:
  testing::WorkDir work_;
};

// The last argument is the identity of standard output. It is left out, so no output made here is
// taken for a redirected standard output.
OutputFile Output(const Dir& dir, const fs::path& name, mode_t umask = 022) {
  return OutputFile(name.string(), umask, dir.capture_identity(), std::nullopt);
}

TEST(OutputFileTest, CommitReplacesTheFileKeepingItsMode) {
  const Dir dir("replace");
  WriteFile(dir / "out.rnx", "earlier\r\n");
  // 0640 is not what a new file would get here: 0666 less the umask 022 is 0644. The check after
  // the commit can thus tell a kept mode from a fresh one.
  fs::permissions(dir / "out.rnx", fs::perms(0640));
  OutputFile out = Output(dir, dir / "out.rnx");
  ASSERT_EQ(out.Prepare(), OutputFile::Check::kUsable);
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(out.Write("new "));
  // Until the commit the earlier file is whole, and the new one has no
  // name at all: nothing is left of it, however the process ends.
  EXPECT_EQ(ReadFile(dir / "out.rnx"), "earlier\r\n");
  EXPECT_EQ(dir.Others(), std::vector<std::string>{"out.rnx"});
  ASSERT_TRUE(out.Write("file\r\n"));
  // The name is empty because the output itself names a file. A name is given at the commit when
  // the output is a directory.
  ASSERT_TRUE(out.Commit({}));
  EXPECT_EQ(ReadFile(dir / "out.rnx"), "new file\r\n");
  EXPECT_EQ(fs::status(dir / "out.rnx").permissions(), fs::perms(0640));
  EXPECT_EQ(dir.Others(), std::vector<std::string>{"out.rnx"});
}

TEST(OutputFileTest, AbortAndDestructionKeepTheEarlierFileAndLeaveNoTemporary) {
  const Dir dir("abort");
  WriteFile(dir / "out.rnx", "earlier\r\n");
  {
    OutputFile out = Output(dir, dir / "out.rnx");
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("half a file"));
    out.Abort();
  }
  {
    OutputFile out = Output(dir, dir / "out.rnx");
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("half a file"));
  }  // a run that returns early
  EXPECT_EQ(ReadFile(dir / "out.rnx"), "earlier\r\n");
  EXPECT_EQ(dir.Others(), std::vector<std::string>{"out.rnx"});
}

TEST(OutputFileTest, NewFileTakesTheUmaskAndNothingExistsBeforeTheCommit) {
  const Dir dir("new");
  OutputFile out = Output(dir, dir / "new.rnx", 027);
  ASSERT_EQ(out.Prepare(), OutputFile::Check::kUsable);
  EXPECT_TRUE(dir.Others().empty());  // nothing before Open
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(out.Write("x"));
  ASSERT_TRUE(out.Commit({}));
  // 0666 less the umask 027 is 0640: the group loses writing and others lose everything. The
  // default of Output, 022, would have given 0644.
  EXPECT_EQ(fs::status(dir / "new.rnx").permissions(), fs::perms(0640));
}

TEST(OutputFileTest, LinkedOutputReplacesTheFileTheLinkLeadsTo) {
  const Dir dir("link");
  fs::create_directory(dir / "store");
  WriteFile(dir / "store" / "day.rnx", "earlier");
  // The link's text is relative to the directory the link lies in, so it leads to store/day.rnx
  // whatever the working directory is. The commit must replace that file and leave the link in
  // place.
  fs::create_symlink("store/day.rnx", dir / "out.rnx");
  OutputFile out = Output(dir, dir / "out.rnx");
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(out.Write("new"));
  ASSERT_TRUE(out.Commit({}));
  EXPECT_TRUE(fs::is_symlink(dir / "out.rnx"));
  EXPECT_EQ(ReadFile(dir / "store" / "day.rnx"), "new");
}

TEST(OutputFileTest, TheCaptureIsRefusedByWhatItIsNotByItsName) {
  const Dir dir("capture");
  // A hard link is the same inode under a second name, and stat follows the symbolic link to it,
  // so all three names give the identity that the output was told is the capture's.
  fs::create_hard_link(dir.capture(), dir / "hard.rnx");
  fs::create_symlink("garbin.bin", dir / "soft.rnx");
  for (const char* name : {"garbin.bin", "hard.rnx", "soft.rnx"}) {
    OutputFile out = Output(dir, dir / name);
    EXPECT_EQ(out.Prepare(), OutputFile::Check::kIsCapture) << name;
    EXPECT_FALSE(out.Open()) << name;
    EXPECT_EQ(out.error(), "it is the capture itself") << name;
  }
  // Linked to the capture after the check, before the file is opened (a
  // week typed slowly) or before it is committed.
  OutputFile late = Output(dir, dir / "late.rnx");
  // Nothing bears the name yet, so the check passes. The link made next changes what the name
  // leads to, and Open must look again instead of relying on the earlier answer.
  ASSERT_EQ(late.Prepare(), OutputFile::Check::kUsable);
  fs::create_symlink("garbin.bin", dir / "late.rnx");
  EXPECT_FALSE(late.Open());
  fs::remove(dir / "late.rnx");
  OutputFile later = Output(dir, dir / "late.rnx");
  ASSERT_TRUE(later.Open());
  ASSERT_TRUE(later.Write("rinex"));
  // Here the output is already open and written when the name becomes the capture's, so only
  // Commit is left to notice it.
  fs::create_hard_link(dir.capture(), dir / "late.rnx");
  EXPECT_FALSE(later.Commit({}));
  EXPECT_EQ(ReadFile(dir.capture()), "capture bytes");
  // late.rnx in this list is the hard link made by the test, still in place after the refused
  // commit.
  EXPECT_EQ(dir.Others(), (std::vector<std::string>{"hard.rnx", "late.rnx", "soft.rnx"}));
}

TEST(OutputFileTest, UnusableOutputsAreToldBeforeAnythingIsCreated) {
  const Dir dir("unusable");
  // The first path goes through a directory that does not exist, the second through a plain file.
  // The reasons are the system's texts for ENOENT and ENOTDIR.
  const struct {
    fs::path name;
    const char* why;
  } rows[] = {
      {dir / "missing" / "out.rnx", "No such file or directory"},
      {dir / "garbin.bin" / "out.rnx", "Not a directory"},
  };
  for (const auto& row : rows) {
    OutputFile out = Output(dir, row.name);
    EXPECT_EQ(out.Prepare(), OutputFile::Check::kUnusable) << row.name;
    EXPECT_EQ(out.error(), row.why) << row.name;
  }
  EXPECT_TRUE(dir.Others().empty());
}

TEST(OutputFileTest, DirectoryTakesTheFileUnderTheNameGivenAtTheCommit) {
  const Dir dir("directory");
  fs::create_directory(dir / "rinex");
  for (const char* name : {"zimm0920.05o", "ZIMM00XXX_R_20050920000_01D_30S_GO.rnx"}) {
    OutputFile out = Output(dir, dir / "rinex");
    ASSERT_EQ(out.Prepare(), OutputFile::Check::kUsable);
    EXPECT_TRUE(out.into_directory());
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write(name));
    ASSERT_TRUE(out.Commit(name));
    EXPECT_EQ(ReadFile(dir / "rinex" / name), name);
  }
  EXPECT_EQ(NamesIn(dir / "rinex"),
            (std::vector<std::string>{"ZIMM00XXX_R_20050920000_01D_30S_GO.rnx", "zimm0920.05o"}));
  // A name that is a directory there is refused, and nothing is left.
  fs::create_directory(dir / "rinex" / "taken");
  // The name is unknown until the commit, so Open has nothing to object to and the refusal can
  // only come from Commit.
  OutputFile out = Output(dir, dir / "rinex");
  ASSERT_TRUE(out.Open());
  EXPECT_FALSE(out.Commit("taken"));
  EXPECT_EQ(out.error(), "Is a directory");
}

// A name the program chose is another session's file, or a link: it stays
// unless the operator forces it. Forced, a file is replaced keeping its
// mode, and a link is replaced itself: what it leads to is left alone.
// Both ways leave no temporary file.
TEST(OutputFileTest, ChosenNameReplacesAnExistingFileOnlyWhenForced) {
  // Both settings of named_while_written must give the same results. The directory goes at the end
  // of each round, so the second starts afresh.
  for (const bool named_while_written : {false, true}) {
    const Dir dir("taken");
    fs::create_directory(dir / "rinex");
    fs::create_directory(dir / "store");
    WriteFile(dir / "rinex" / "zimm0920.05o", "morning");
    fs::permissions(dir / "rinex" / "zimm0920.05o", fs::perms(0604));
    WriteFile(dir / "store" / "day.05o", "linked");
    // Both links are relative to rinex: day.05o leads to a file in store, later.05o to nothing. A
    // link the operator names as the output is written through, but one met under a chosen name
    // counts as the name being taken.
    fs::create_symlink("../store/day.05o", dir / "rinex" / "day.05o");
    fs::create_symlink("../nowhere.05o", dir / "rinex" / "later.05o");
    for (const char* name : {"zimm0920.05o", "day.05o", "later.05o"}) {
      OutputFile out = Output(dir, dir / "rinex");
      out.set_named_while_written(named_while_written);
      ASSERT_TRUE(out.Open());
      ASSERT_TRUE(out.Write("afternoon"));
      // later.05o is refused as well, though its target does not exist, so the test for a taken
      // name has to look at the link and not at what it leads to.
      EXPECT_FALSE(out.Commit(name)) << name;
      EXPECT_TRUE(out.name_taken());
      EXPECT_EQ(out.error(), "exists");
    }
    EXPECT_EQ(ReadFile(dir / "rinex" / "zimm0920.05o"), "morning");
    EXPECT_EQ(ReadFile(dir / "store" / "day.05o"), "linked");
    EXPECT_FALSE(fs::exists(dir / "nowhere.05o"));
    for (const char* name : {"zimm0920.05o", "day.05o", "later.05o"}) {
      OutputFile forced = Output(dir, dir / "rinex");
      forced.set_named_while_written(named_while_written);
      forced.set_force(true);
      ASSERT_TRUE(forced.Open());
      ASSERT_TRUE(forced.Write("afternoon"));
      ASSERT_TRUE(forced.Commit(name)) << forced.error();
      EXPECT_FALSE(forced.name_taken());
    }
    EXPECT_EQ(ReadFile(dir / "rinex" / "zimm0920.05o"), "afternoon");
    EXPECT_EQ(fs::status(dir / "rinex" / "zimm0920.05o").permissions(), fs::perms(0604));
    EXPECT_FALSE(fs::is_symlink(dir / "rinex" / "day.05o"));
    EXPECT_EQ(ReadFile(dir / "rinex" / "day.05o"), "afternoon");
    EXPECT_EQ(ReadFile(dir / "store" / "day.05o"), "linked");
    EXPECT_EQ(ReadFile(dir / "rinex" / "later.05o"), "afternoon");
    EXPECT_FALSE(fs::exists(dir / "nowhere.05o"));
    EXPECT_EQ(NamesIn(dir / "rinex"),
              (std::vector<std::string>{"day.05o", "later.05o", "zimm0920.05o"}));
  }
}

// What a replaced file was stays with the name: a link that leads nowhere
// yet is written through, set-ID bits are not lent to the new content, and
// a name as long as the file system takes still gets a temporary file.
TEST(OutputFileTest, ReplacingKeepsWhatTheFileWasAndTakesAnyName) {
  const Dir dir("replaced");
  fs::create_directory(dir / "store");
  fs::create_symlink("store/later.rnx", dir / "dangling.rnx");
  WriteFile(dir / "setid.rnx", "old");
  // 06754 is set-user-ID and set-group-ID on top of 0754. After the commit 0754 must remain: the
  // ordinary bits are kept and the two special ones dropped.
  ASSERT_EQ(chmod((dir / "setid.rnx").c_str(), 06754), 0);
  // A temporary name made by adding anything to this one would pass NAME_MAX and be refused by the
  // file system.
  const std::string longest(NAME_MAX, 'n');
  WriteFile(dir / longest, "old");
  // The second round works on what the first one left: by then the link leads to a real file and
  // the set-ID bits are gone.
  for (const bool named_while_written : {false, true}) {
    for (const std::string name : {"dangling.rnx", "setid.rnx", longest.c_str()}) {
      OutputFile out = Output(dir, dir / name);
      out.set_named_while_written(named_while_written);
      ASSERT_EQ(out.Prepare(), OutputFile::Check::kUsable) << name;
      ASSERT_TRUE(out.Open()) << out.error();
      ASSERT_TRUE(out.Write("new"));
      ASSERT_TRUE(out.Commit({})) << name << ": " << out.error();
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.rnx"));
  EXPECT_EQ(ReadFile(dir / "store" / "later.rnx"), "new");
  EXPECT_EQ(fs::status(dir / "setid.rnx").permissions(), fs::perms(0754));
  EXPECT_EQ(ReadFile(dir / longest), "new");
  EXPECT_EQ(dir.Others(),
            (std::vector<std::string>{"dangling.rnx", longest, "setid.rnx", "store"}));
}

// Root replacing another user's file gives it back to that user.
TEST(OutputFileTest, RootReplacingAnotherUsersFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const Dir dir("owner");
  WriteFile(dir / "theirs.rnx", "old");
  ASSERT_EQ(chown((dir / "theirs.rnx").c_str(), 4321, 8765), 0);
  OutputFile out = Output(dir, dir / "theirs.rnx");
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(out.Write("new"));
  ASSERT_TRUE(out.Commit({}));
  struct stat st;
  ASSERT_EQ(stat((dir / "theirs.rnx").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

// In a sticky directory another user's file cannot be replaced, whatever
// its mode: the message says why, and the file stays.
TEST(OutputFileTest, AnotherUsersFileInAStickyDirectoryStaysAndTheMessageSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  const Dir dir("sticky");
  fs::create_directory(dir / "shared");
  // 01777 lets everyone create files here, but the sticky bit allows only the owner of a file, the
  // owner of the directory or root to rename over it or delete it.
  ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
  WriteFile(dir / "shared" / "theirs.rnx", "old");
  ASSERT_EQ(chmod((dir / "shared" / "theirs.rnx").c_str(), 0666), 0);
  // The child gives up root for good, so the parent stays root to read the result. The child
  // answers through its exit code: 0 as expected, 1 for a failed write or a commit that went
  // through, 2 for another message, 3 when the user could not be changed, 4 when the output could
  // not be prepared or opened.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group goes first, since after setuid the process would no longer have the right to
    // change it.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    OutputFile out = Output(dir, dir / "shared" / "theirs.rnx");
    if (out.Prepare() != OutputFile::Check::kUsable || !out.Open()) _exit(4);
    if (!out.Write("new") || out.Commit({})) _exit(1);
    const bool said = out.error() ==
                      "Operation not permitted: the directory is sticky, and the file there is "
                      "another user's";
    // The child leaves by _exit so that it neither runs the destructor of its copy of dir, which
    // would act on the parent's directory, nor carries on with the test program.
    _exit(said ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "the test directory is closed to other users";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "shared" / "theirs.rnx"), "old");
}

// The quality page never takes the place of the RINEX file that the run
// committed, by whatever name it reached it.
TEST(OutputFileTest, NeverReplacesTheFileAnotherOutputCommitted) {
  const Dir dir("never");
  fs::create_directory(dir / "out");
  OutputFile rinex = Output(dir, dir / "out");
  OutputFile page = Output(dir, dir / "out" / "xxxx090a.05o");
  page.set_never_replace(&rinex);
  ASSERT_TRUE(rinex.Open());
  // Both are open before either has a name, so page finds nothing in its way until rinex commits
  // to the very path page was given.
  ASSERT_TRUE(page.Open());
  ASSERT_TRUE(rinex.Write("rinex"));
  ASSERT_TRUE(page.Write("<html>"));
  ASSERT_TRUE(rinex.Commit("xxxx090a.05o"));
  EXPECT_FALSE(page.Commit({}));
  EXPECT_EQ(page.error(), "it is the RINEX file");
  EXPECT_EQ(ReadFile(dir / "out" / "xxxx090a.05o"), "rinex");
}

TEST(OutputFileTest, FifoIsWrittenDirectlyAndItsReaderGetsEverything) {
  const Dir dir("fifo");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing normally waits for a reader, and a pipe by default holds far less
  // than the 1 MiB written below, so the reading must go on in a second thread.
  std::thread reader([&] { received = ReadFile(dir / "pipe"); });
  OutputFile out = Output(dir, dir / "pipe");
  ASSERT_EQ(out.Prepare(), OutputFile::Check::kUsable);
  EXPECT_FALSE(out.to_standard_output());
  ASSERT_TRUE(out.Open());
  const std::string big(1 << 20, 'x');
  ASSERT_TRUE(out.Write(big));
  ASSERT_TRUE(out.Write("end"));
  ASSERT_TRUE(out.Commit({}));
  // The reader ends when the last writing descriptor is closed. out is still alive here, so Commit
  // must have closed it, or join would wait forever. After the join, received can be read without
  // a race.
  reader.join();
  EXPECT_EQ(received, big + "end");
  EXPECT_EQ(dir.Others(), std::vector<std::string>{"pipe"});
}

TEST(OutputFileTest, DashAndTheFileOfStandardOutputAreStandardOutput) {
  const Dir dir("stdout");
  WriteFile(dir / "redirected.rnx", "");
  struct stat st;
  ASSERT_EQ(stat((dir / "redirected.rnx").c_str(), &st), 0);
  OutputFile dash("-", 022, dir.capture_identity(), std::nullopt);
  EXPECT_EQ(dash.Prepare(), OutputFile::Check::kUsable);
  EXPECT_TRUE(dash.to_standard_output());
  // Here the name is an ordinary path, and what decides is that its identity matches the one given
  // for standard output, as when a shell has redirected output to the same file.
  OutputFile same((dir / "redirected.rnx").string(), 022, dir.capture_identity(), IdentityOf(st));
  EXPECT_EQ(same.Prepare(), OutputFile::Check::kUsable);
  EXPECT_TRUE(same.to_standard_output());
}

}  // namespace
}  // namespace kelvra
