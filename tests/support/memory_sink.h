// An output sink in memory for the tests: it keeps every byte it takes and
// records what was asked of it. On request it fails as a file can: full
// after `limit` bytes, or unable to open or to commit.
#ifndef KELVRA_TESTS_SUPPORT_MEMORY_SINK_H_
#define KELVRA_TESTS_SUPPORT_MEMORY_SINK_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/sink.h"

namespace kelvra::testing {

class MemorySink : public OutputSink {
 public:
  // The failures to act out; by default it takes everything.
  std::size_t limit = SIZE_MAX;  // bytes it takes before it is full
  // A write that does not fit takes nothing, and later writes that fit are
  // taken again, as after a passing error; otherwise the disk is full: the
  // write takes what fits and every later one fails.
  bool full_passes = false;
  bool open_fails = false;
  bool commit_fails = false;

  bool Open() override {
    ++opens;
    return !open_fails;
  }
  bool Write(std::string_view bytes) override {
    writes.push_back(bytes.size());
    const std::size_t room = limit - std::min(limit, taken.size());
    if (bytes.size() <= room) {
      taken.append(bytes);
      return true;
    }
    ++refused;
    if (!full_passes) taken.append(bytes.substr(0, room));
    return false;
  }
  bool Commit(std::string_view file_name) override {
    if (commit_fails) return false;
    committed = true;
    committed_name = std::string(file_name);
    files.emplace_back(committed_name, taken.substr(file_start));
    return true;
  }
  // Files of a run that writes one a period: each ends here.
  bool EndFile(std::string_view file_name) override {
    files.emplace_back(std::string(file_name), taken.substr(file_start));
    file_start = taken.size();
    return true;
  }
  void Abort() override { aborted = true; }
  std::string error() const override { return "No space left on device"; }

  // What happened to it.
  std::string taken;                // every byte it took, committed or not
  std::vector<std::size_t> writes;  // the size of every write asked for
  int opens = 0;
  int refused = 0;  // writes that did not fit
  bool committed = false;
  std::string committed_name;
  bool aborted = false;
  // Each file ended or committed, with its bytes: one for a run of one file.
  std::vector<std::pair<std::string, std::string>> files;
  std::size_t file_start = 0;  // in `taken`, of the file being written
};

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_MEMORY_SINK_H_
