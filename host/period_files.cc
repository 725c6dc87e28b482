/*
 * Sends a run's bytes to one OutputFile at a time: Open makes the first, EndFile moves the current
 * file to ended_ and opens the next, and Commit ends the last. From a stream each file is
 * committed before that move; otherwise they wait for Commit, which puts them in place in order.
 */
#include "host/period_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace kelvra {

bool PeriodFiles::Fail(const OutputFile& file, std::string_view name) {
  error_ = file.error();
  name_taken_ = file.name_taken();
  if (name_taken_) taken_name_ = std::string(name);
  return false;
}

bool PeriodFiles::OpenNext() {
  current_ = make_();
  if (current_ == nullptr) {
    error_ = "cannot prepare the next file";
    return false;
  }
  if (!current_->Open()) return Fail(*current_, {});
  return true;
}

bool PeriodFiles::Open() { return OpenNext(); }

bool PeriodFiles::Write(std::string_view bytes) {
  if (current_ == nullptr) return false;
  if (!current_->Write(bytes)) return Fail(*current_, {});
  return true;
}

bool PeriodFiles::Sync() {
  if (current_ == nullptr) return false;
  if (!current_->Sync()) return Fail(*current_, {});
  return true;
}

bool PeriodFiles::EndCurrent(std::string_view file_name) {
  if (current_ == nullptr) return false;
  // Cleared first, so that a name kept for an earlier period is not reported for this one.
  kept_name_.clear();
  if (stream_) {
    // On failure the file stays in current_, where Abort still reaches it.
    if (!current_->Commit(file_name)) return Fail(*current_, file_name);
    kept_name_ = current_->kept_name();
  }
  // The move leaves current_ null, so Write and Sync return false until OpenNext makes another
  // file.
  ended_.emplace_back(std::move(current_), std::string(file_name));
  return true;
}

bool PeriodFiles::EndFile(std::string_view file_name) {
  return EndCurrent(file_name) && OpenNext();
}

bool PeriodFiles::Exists(const std::string& name) const {
  struct stat st;
  // With name "a", both "out" and "out/" give "out/a".
  const std::string path = directory_.ends_with('/') ? directory_ + name : directory_ + "/" + name;
  return lstat(path.c_str(), &st) == 0;
}

bool PeriodFiles::Commit(std::string_view file_name) {
  if (!EndCurrent(file_name)) return false;
  if (stream_) return true;
  // All or none: a name taken is found before any file takes its own, and
  // the names found free need no second look.
  std::string real_directory;
  if (!force_) {
    for (const auto& [file, name] : ended_) {
      if (Exists(name)) {
        name_taken_ = true;
        taken_name_ = name;
        error_ = "exists";
        Abort();
        return false;
      }
    }
    // realpath allocates its result, hence free. If it fails, real_directory stays empty and the
    // loop below falls back to the full Commit.
    const std::unique_ptr<char, decltype(&free)> real(realpath(directory_.c_str(), nullptr), &free);
    if (real != nullptr) real_directory = real.get();
  }
  for (auto& [file, name] : ended_) {
    const bool committed =
        real_directory.empty() ? file->Commit(name) : file->CommitNew(real_directory, name);
    if (!committed) {
      Fail(*file, name);
      Abort();
      return false;
    }
  }
  return true;
}

void PeriodFiles::Abort() {
  if (current_ != nullptr) current_->Abort();
  // From a stream the files committed stay: each is complete.
  for (auto& [file, name] : ended_) {
    if (!stream_) file->Abort();
  }
}

}  // namespace kelvra
