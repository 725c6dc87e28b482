#include "host/output_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace kelvra {
namespace {

CommitResult Committed(const OutputFile& file, std::string_view name) {
  CommitResult result;
  result.ok = true;
  const std::string kept = file.kept_name();
  result.kept_beside = !kept.empty();
  result.name = result.kept_beside ? kept : std::string(name);
  return result;
}

CommitResult AllCommitted() {
  CommitResult result;
  result.ok = true;
  return result;
}

CommitResult Taken(std::string_view name) {
  CommitResult result;
  result.name = std::string(name);
  result.taken = true;
  result.error = "exists";
  return result;
}

CommitResult NotCommitted(const OutputFile& file, std::string_view name) {
  CommitResult result;
  result.name = std::string(name);
  result.taken = file.name_taken();
  result.error = file.error();
  return result;
}

}  // namespace

OutputSink* HostFiles::Create() {
  auto file = std::make_unique<OutputFile>(name_, umask_, capture_, standard_output_);
  file->set_durable(rules_.durable);
  file->set_named_while_written(rules_.named_while_written);
  file->set_force(rules_.force);
  file->set_keep_both(rules_.keep_both);
  if (never_replace_ != nullptr) {
    for (const std::unique_ptr<OutputFile>& other : never_replace_->files_) {
      file->add_never_replace(other.get());
    }
  }
  if (!file->Open()) {
    error_ = file->error();
    return nullptr;
  }
  files_.push_back(std::move(file));
  return files_.back().get();
}

OutputFile& HostFiles::Find(const OutputSink& file) const {
  for (const std::unique_ptr<OutputFile>& made : files_) {
    if (made.get() == &file) return *made;
  }
  // Only the files this made are given back to it.
  std::abort();
}

CommitResult HostFiles::Commit(OutputSink& sink, std::string_view name) {
  OutputFile& file = Find(sink);
  return file.Commit(name) ? Committed(file, name) : NotCommitted(file, name);
}

bool HostFiles::Exists(std::string_view name) const {
  struct stat st;
  return lstat(PathIn(name_, name).c_str(), &st) == 0;
}

void HostFiles::AbortAll(std::span<const NamedFile> files) {
  for (const NamedFile& named : files) Find(*named.file).Abort();
}

CommitResult HostFiles::CommitAll(std::span<const NamedFile> files) {
  if (!rules_.periods) {
    for (const NamedFile& named : files) {
      const CommitResult result = Commit(*named.file, named.name);
      if (!result.ok) return result;
    }
    return AllCommitted();
  }
  // All or none: a name taken is found before any file takes its own, and
  // the names found free need no second look.
  std::string real_directory;
  if (!rules_.force) {
    for (const NamedFile& named : files) {
      if (!Exists(named.name)) continue;
      AbortAll(files);
      return Taken(named.name);
    }
    const std::unique_ptr<char, decltype(&free)> real(realpath(name_.c_str(), nullptr), &free);
    if (real != nullptr) real_directory = real.get();
  }
  for (const NamedFile& named : files) {
    OutputFile& file = Find(*named.file);
    const bool committed = real_directory.empty() ? file.Commit(named.name)
                                                  : file.CommitNew(real_directory, named.name);
    if (!committed) {
      CommitResult result = NotCommitted(file, named.name);
      AbortAll(files);
      return result;
    }
  }
  return AllCommitted();
}

void HostFiles::Abort(OutputSink& file) { Find(file).Abort(); }

}  // namespace kelvra
