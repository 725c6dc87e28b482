/*
 * Builds the tools at most once per test process and runs them through the shell on scratch files.
 * One test environment object holds the directory: the first dir() call triggers the build, later
 * calls return the same answer, and TearDown removes what was built.
 */
#include "tests/support/reference_tools.h"

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace kelvra::testing {
namespace {

// The tools, built on first use; removed when the test run ends.
class ReferenceTools : public ::testing::Environment {
 public:
  const std::filesystem::path& dir() {
    if (!tried_) Build();
    return dir_;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

 private:
  void Build() {
    // Set before the attempt, so that a missing script or a failed build is not tried again; dir_
    // then stays empty.
    tried_ = true;
    const std::filesystem::path script = KELVRA_SOURCE_DIR "/../shared/tools/rnxcmp/build.sh";
    if (!std::filesystem::exists(script)) return;
    // The process id keeps test programs running side by side out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelvra_rnxcmp_" + std::to_string(::getpid()));
    std::string command = "sh '";
    command.append(script.string()).append("' '").append(dir.string()).append("' > /dev/null");
    if (std::system(command.c_str()) == 0) dir_ = dir;
  }

  bool tried_ = false;
  std::filesystem::path dir_;
};

// googletest takes ownership of the environment, so nothing here deletes it.
ReferenceTools* const kReferenceTools =
    static_cast<ReferenceTools*>(::testing::AddGlobalTestEnvironment(new ReferenceTools));

}  // namespace

const std::filesystem::path& ReferenceToolsDir() { return kReferenceTools->dir(); }

std::string Filter(const std::filesystem::path& tool, std::string_view in, int& status) {
  const std::filesystem::path& dir = kReferenceTools->dir();
  // Every call reuses the names in and out, so calls must not overlap.
  WriteFile(dir / "in", in);
  std::string command = "'";
  command.append(tool.string()).append("' - < '").append((dir / "in").string());
  command.append("' > '").append((dir / "out").string()).append("' 2> /dev/null");
  status = std::system(command.c_str());
  return ReadFile(dir / "out");
}

}  // namespace kelvra::testing
