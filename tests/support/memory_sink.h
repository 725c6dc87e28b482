// Outputs in memory for the tests: a sink that keeps every byte it takes,
// and files made of such sinks, as a run's outputs. On request they fail as
// a disk can: full after `limit` bytes, or unable to make or commit a file.
#ifndef KELVRA_TESTS_SUPPORT_MEMORY_SINK_H_
#define KELVRA_TESTS_SUPPORT_MEMORY_SINK_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/output_files.h"
#include "io/output_sink.h"

namespace kelvra::testing {

inline constexpr std::string_view kFullDisk = "No space left on device";

class MemorySink : public OutputSink {
 public:
  // The failures to act out; by default it takes everything.
  std::size_t limit = SIZE_MAX;  // bytes it takes before it is full
  // A write that does not fit takes nothing, and later writes that fit are
  // taken again, as after a passing error; otherwise the disk is full: the
  // write takes what fits and every later one fails.
  bool full_passes = false;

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
  std::string error() const override { return std::string(kFullDisk); }

  // What happened to it.
  std::string taken;                // every byte it took
  std::vector<std::size_t> writes;  // the size of every write asked for
  int refused = 0;                  // writes that did not fit
};

// The files of a run in memory, on one disk of `limit` bytes in all. A file
// shows in `committed` only once committed, in the order of the commits.
class MemoryFiles : public OutputFiles {
 public:
  std::size_t limit = SIZE_MAX;
  bool create_fails = false;
  bool commit_fails = false;

  OutputSink* Create() override {
    ++creates;
    if (create_fails) return nullptr;
    files_.push_back(std::make_unique<File>(*this));
    return files_.back().get();
  }
  bool Finish(OutputSink& file) override {
    ++Find(file).finishes;
    return true;
  }
  CommitResult Commit(OutputSink& file, std::string_view name) override {
    CommitResult result;
    result.name = std::string(name);
    if (commit_fails) {
      result.error = std::string(kFullDisk);
      return result;
    }
    committed.emplace_back(std::string(name), Find(file).bytes);
    result.ok = true;
    return result;
  }
  CommitResult CommitAll(std::span<const NamedFile> files) override {
    CommitResult result;
    result.ok = true;
    for (const NamedFile& named : files) {
      result = Commit(*named.file, named.name);
      if (!result.ok) break;
    }
    return result;
  }
  void Abort(OutputSink& file) override { Find(file).aborted = true; }
  std::string error() const override { return std::string(kFullDisk); }

  // What happened to them.
  int creates = 0;
  std::size_t taken = 0;  // bytes the files took in all, committed or not
  std::vector<std::pair<std::string, std::string>> committed;  // name and bytes

 private:
  struct File : OutputSink {
    explicit File(MemoryFiles& files) : files_(files) {}
    bool Write(std::string_view more) override {
      if (finishes > 0) std::abort();  // nothing is written into a finished file
      const std::size_t room = files_.limit - std::min(files_.limit, files_.taken);
      const std::size_t kept = std::min(room, more.size());
      bytes.append(more.substr(0, kept));
      files_.taken += kept;
      return kept == more.size();
    }
    std::string error() const override { return std::string(kFullDisk); }
    MemoryFiles& files_;
    std::string bytes;
    bool aborted = false;
    int finishes = 0;
  };
  File& Find(const OutputSink& file) {
    for (const std::unique_ptr<File>& made : files_) {
      if (made.get() == &file) return *made;
    }
    std::abort();  // only its own files come back to it
  }
  std::vector<std::unique_ptr<File>> files_;
};

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_MEMORY_SINK_H_
