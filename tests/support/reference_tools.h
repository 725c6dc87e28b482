// The reference Compact RINEX tools, rnx2crx and crx2rnx, for the tests
// that hold the program's files against them: built from their sources
// beside the project (../shared/tools/rnxcmp) on first use, in a temporary
// directory that goes at the end of the test run.
#ifndef KELVRA_TESTS_SUPPORT_REFERENCE_TOOLS_H_
#define KELVRA_TESTS_SUPPORT_REFERENCE_TOOLS_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvra::testing {

// The directory that holds rnx2crx and crx2rnx; empty when their sources
// are not beside the project, or do not build.
const std::filesystem::path& ReferenceToolsDir();

// Runs `tool` as a filter: `in` to standard input, standard output kept,
// its exit status in `status`.
std::string Filter(const std::filesystem::path& tool, std::string_view in, int& status);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_REFERENCE_TOOLS_H_
