// The files of an output on the host: a set of periods takes its names all
// or none, no two files of a run share a name, the quality page's name is
// never a chosen one, and complete files wait closed.
#include "host/output_files.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

using testing::NamesIn;
using testing::ReadFile;
using testing::WriteFile;

FileIdentity IdentityOfPath(const fs::path& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return IdentityOf(st);
}

// A directory "out" for the files, beside a capture.
class Output {
 public:
  explicit Output(const std::string& name) : work_("files_" + name) {
    WriteFile(work_ / "c.bin", "capture");
    fs::create_directory(work_ / "out");
  }
  fs::path operator/(const std::string& name) const { return work_ / "out" / name; }
  std::vector<std::string> Names() const { return NamesIn(work_ / "out"); }
  HostFiles Files(HostFiles::Rules rules) const {
    return HostFiles((work_ / "out").string(), 022, IdentityOfPath(work_ / "c.bin"), std::nullopt,
                     rules);
  }

 private:
  testing::WorkDir work_;
};

// Made and written: one file each of `texts`.
std::vector<OutputSink*> Written(HostFiles& files, const std::vector<std::string>& texts) {
  std::vector<OutputSink*> made;
  for (const std::string& text : texts) {
    OutputSink* file = files.Create();
    EXPECT_NE(file, nullptr) << files.error();
    if (file == nullptr) break;
    EXPECT_TRUE(file->Write(text));
    made.push_back(file);
  }
  return made;
}

std::vector<NamedFile> Named(const std::vector<OutputSink*>& made,
                             const std::vector<std::string>& names) {
  std::vector<NamedFile> named;
  for (std::size_t i = 0; i < made.size(); ++i) named.push_back({made[i], names[i]});
  return named;
}

// A name that fails only when a file takes it, after the names before it
// were taken: longer than a name may be.
const std::string kTooLong(NAME_MAX + 1, 'n');

TEST(OutputFilesTest, APeriodThatCannotTakeItsNameTakesBackThoseBeforeIt) {
  for (const bool force : {false, true}) {
    for (const bool park : {false, true}) {
      SCOPED_TRACE(std::string(force ? "forced" : "not forced") + (park ? ", parked" : ""));
      const Output out("undo");
      if (force) WriteFile(out / "b.05o", "another session's b\n");
      HostFiles files = out.Files({.force = force, .periods = true, .park = park});
      const std::vector<std::string> names = {"a.05o", "b.05o", kTooLong};
      const std::vector<OutputSink*> made = Written(files, {"a", "b", "c"});
      for (OutputSink* file : made) ASSERT_TRUE(files.Finish(*file));
      const CommitResult result = files.CommitAll(Named(made, names));
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.name, kTooLong);
      EXPECT_EQ(result.error, "File name too long");
      if (force) {
        EXPECT_EQ(out.Names(), std::vector<std::string>{"b.05o"});
        EXPECT_EQ(ReadFile(out / "b.05o"), "another session's b\n");
      } else {
        EXPECT_TRUE(out.Names().empty());
      }
    }
  }
}

// Forced, a set replaces the files in its way, keeping their mode, and the
// files it moved aside are gone once every name is taken.
TEST(OutputFilesTest, AForcedSetReplacesTheFilesInItsWay) {
  const Output out("forced");
  WriteFile(out / "b.05o", "old b\n");
  fs::permissions(out / "b.05o", fs::perms(0640));
  fs::create_symlink("../elsewhere.05o", out / "c.05o");
  HostFiles files = out.Files({.force = true, .periods = true, .park = true});
  const std::vector<OutputSink*> made = Written(files, {"a", "b", "c"});
  for (OutputSink* file : made) ASSERT_TRUE(files.Finish(*file));
  ASSERT_TRUE(files.CommitAll(Named(made, {"a.05o", "b.05o", "c.05o"})).ok);
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"a.05o", "b.05o", "c.05o"}));
  EXPECT_EQ(ReadFile(out / "b.05o"), "b");
  EXPECT_EQ(fs::status(out / "b.05o").permissions(), fs::perms(0640));
  EXPECT_FALSE(fs::is_symlink(out / "c.05o"));
}

TEST(OutputFilesTest, NoTwoFilesOfARunShareAName) {
  const Output out("twice");
  {
    HostFiles files = out.Files({.force = true, .periods = true});
    const std::vector<OutputSink*> made = Written(files, {"a", "b"});
    const CommitResult result = files.CommitAll(Named(made, {"a.05o", "a.05o"}));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "two files of the run have this name");
    EXPECT_TRUE(out.Names().empty());
  }
  // One by one, as a stream's periods are committed: --force replaces
  // another session's file, never one of its own run.
  HostFiles files = out.Files({.force = true, .periods = true});
  const std::vector<OutputSink*> made = Written(files, {"first", "second"});
  ASSERT_TRUE(files.Commit(*made[0], "a.05o").ok);
  const CommitResult second = files.Commit(*made[1], "a.05o");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.error, "it is another file of this run");
  EXPECT_EQ(ReadFile(out / "a.05o"), "first");
}

// The page's name is never a period's: from a capture file the set is
// refused before any file takes its name; from a stream the period's file
// is kept beside it.
TEST(OutputFilesTest, AChosenNameNeverTakesTheReservedOne) {
  const Output out("reserved");
  const std::string page = fs::canonical(out / "").string() + "/b.05o";
  {
    HostFiles files = out.Files({.periods = true});
    files.Reserve(page);
    const std::vector<OutputSink*> made = Written(files, {"a", "b"});
    const CommitResult result = files.CommitAll(Named(made, {"a.05o", "b.05o"}));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.name, "b.05o");
    EXPECT_EQ(result.error, "it is the name of a report");
    EXPECT_TRUE(out.Names().empty());
  }
  HostFiles files = out.Files({.named_while_written = true, .keep_both = true, .periods = true});
  files.Reserve(page);
  const std::vector<OutputSink*> made = Written(files, {"b"});
  const CommitResult result = files.Commit(*made[0], "b.05o");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.kept_beside);
  EXPECT_EQ(result.name, "b-1.05o");
  EXPECT_EQ(out.Names(), std::vector<std::string>{"b-1.05o"});
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A complete file waits closed, under a hidden name it made; taken back,
// it leaves nothing, and committed, its name.
TEST(OutputFilesTest, CompleteFilesWaitClosed) {
  const Output out("parked");
  for (const bool commit : {false, true}) {
    HostFiles files = out.Files({.periods = true, .park = true});
    const std::size_t before = OpenDescriptors();
    std::vector<OutputSink*> made;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      made.push_back(Written(files, {"period " + std::to_string(i)}).at(0));
      ASSERT_TRUE(files.Finish(*made.back()));
      names.push_back("p" + std::to_string(100 + i) + ".05o");
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(out.Names().size(), 40u);  // hidden, as ".kelvra.XXXXXX"
    if (commit) {
      ASSERT_TRUE(files.CommitAll(Named(made, names)).ok);
      EXPECT_EQ(out.Names(), names);
      EXPECT_EQ(ReadFile(out / "p139.05o"), "period 39");
    } else {
      for (OutputSink* file : made) files.Abort(*file);
      EXPECT_TRUE(out.Names().empty());
    }
  }
}

}  // namespace
}  // namespace kelvra
