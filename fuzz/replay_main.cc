// A fuzz target's entry point run once on every input of a corpus, without
// libFuzzer: so that any compiler and sanitizer build replays the seeds.
// Arguments are input files or directories of them (not descended into).
// A broken invariant aborts as it does under the fuzzer; a corpus with no
// inputs fails, as it would prove nothing.
//
//   pipeline_fuzzer_replay DIR|FILE...
//   pipeline_parallel_fuzzer_replay DIR|FILE...
//   deflate_fuzzer_replay DIR|FILE...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The files named, and those in the directories named, each directory's
// in name order so that a replay is the same every time.
bool Inputs(const std::vector<std::string>& args, std::vector<std::filesystem::path>& inputs) {
  for (const std::string& arg : args) {
    std::error_code error;
    if (!std::filesystem::is_directory(arg, error)) {
      inputs.emplace_back(arg);
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(arg, error)) {
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    if (error) {
      std::fprintf(stderr, "replay: cannot read %s: %s\n", arg.c_str(), error.message().c_str());
      return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  return true;
}

bool Read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return file.good() || file.eof();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR|FILE...\n", argv[0]);
    return kExitUsage;
  }
  std::vector<std::filesystem::path> inputs;
  if (!Inputs({argv + 1, argv + argc}, inputs)) return kExitFailure;
  if (inputs.empty()) {
    std::fputs("replay: no inputs\n", stderr);
    return kExitFailure;
  }
  std::vector<std::uint8_t> bytes;
  for (const std::filesystem::path& input : inputs) {
    if (!Read(input, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return kExitFailure;
    }
    // The entry point takes a pointer even for an empty input, as libFuzzer's.
    const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
  }
  std::printf("replay: %zu input%s\n", inputs.size(), inputs.size() == 1 ? "" : "s");
  return kExitSuccess;
}
