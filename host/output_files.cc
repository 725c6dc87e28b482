/*
 * Makes the files of one output, holds them for the object's life, and turns the outcome of each
 * commit into a CommitResult. Callers get a bare OutputSink pointer from Create and hand it back
 * to the other calls, where Find matches it to the OutputFile by address. CommitAll runs the
 * checks on names first, then either commits file by file or goes through CommitPeriods, which
 * moves old entries aside so that a failure can be undone.
 */
#include "host/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>

#include "host/hidden_names.h"

namespace kelvra {
namespace {

constexpr std::string_view kReservedName = "it is the name of a report";
constexpr std::string_view kTwoFiles = "two files of the run have this name";

// The name reported is the one the file really took: if "a.rnx" was taken and the file was kept as
// "a-1.rnx", the result holds "a-1.rnx" with kept_beside set.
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

CommitResult NotCommitted(std::string_view name, std::string why) {
  CommitResult result;
  result.name = std::string(name);
  result.error = std::move(why);
  return result;
}

CommitResult NotCommitted(const OutputFile& file, std::string_view name) {
  CommitResult result = NotCommitted(name, file.error());
  result.taken = file.name_taken();
  return result;
}

// Empty when the path cannot be resolved, with errno still that of realpath, which CommitPeriods
// reads. The buffer comes from malloc, hence free as the deleter.
std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real != nullptr ? std::string(real.get()) : std::string();
}

}  // namespace

// The new file learns only of files that exist at this moment, so those it must not replace have
// to be created before it.
OutputSink* HostFiles::Create() {
  auto file = std::make_unique<OutputFile>(name_, umask_, capture_, standard_output_);
  file->set_durable(rules_.durable);
  file->set_named_while_written(rules_.named_while_written);
  file->set_force(rules_.force);
  file->set_keep_both(rules_.keep_both);
  file->set_reserved(reserved_);
  for (const HostFiles* others : never_replace_) {
    for (const std::unique_ptr<OutputFile>& other : others->files_) {
      file->add_never_replace(other.get());
    }
  }
  for (const std::unique_ptr<OutputFile>& sibling : files_) file->add_sibling(sibling.get());
  if (!file->Open()) {
    error_ = file->error();
    return nullptr;
  }
  // Growing the vector moves the unique_ptrs, not the files, so pointers handed out earlier stay
  // valid.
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

bool HostFiles::Finish(OutputSink& file) { return !rules_.park || Find(file).Park(); }

CommitResult HostFiles::Commit(OutputSink& sink, std::string_view name) {
  OutputFile& file = Find(sink);
  return file.Commit(name) ? Committed(file, name) : NotCommitted(file, name);
}

void HostFiles::AbortAll(std::span<const NamedFile> files) {
  for (const NamedFile& named : files) Find(*named.file).Abort();
}

std::optional<CommitResult> HostFiles::Refused(std::span<const NamedFile> files) const {
  std::set<std::string_view> names;
  for (const NamedFile& named : files) {
    if (named.name.empty()) continue;  // the output's own name
    // Names are compared as text: for "a", "b", "a" the third insert fails and the set is refused.
    if (!names.insert(named.name).second) return NotCommitted(named.name, std::string(kTwoFiles));
  }
  if (reserved_.empty()) return std::nullopt;
  // Reserved paths have their directory's links resolved, so this directory must be resolved too
  // before the texts can match.
  const std::string real_directory = RealPath(name_);
  for (const NamedFile& named : files) {
    if (named.name.empty()) continue;
    const std::string path = PathIn(real_directory, named.name);
    for (const std::string& reserved : reserved_) {
      if (path == reserved) return NotCommitted(named.name, std::string(kReservedName));
    }
  }
  return std::nullopt;
}

CommitResult HostFiles::CommitAll(std::span<const NamedFile> files) {
  if (std::optional<CommitResult> refused = Refused(files)) {
    AbortAll(files);
    return *refused;
  }
  if (rules_.periods) return CommitPeriods(files);
  for (const NamedFile& named : files) {
    const CommitResult result = Commit(*named.file, named.name);
    if (!result.ok) return result;
  }
  return AllCommitted();
}

// All or none: every name is looked at before any file takes its own; a
// name that is taken meanwhile, or fails for any other reason, undoes
// what came before it.
CommitResult HostFiles::CommitPeriods(std::span<const NamedFile> files) {
  const std::string real_directory = RealPath(name_);
  if (real_directory.empty()) {
    // Saved first, since aborting the files may change errno.
    const int error = errno;
    AbortAll(files);
    return NotCommitted(files.empty() ? std::string_view() : files[0].name, SystemReason(error));
  }
  std::vector<bool> in_the_way(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat st;
    // lstat sees a link itself, so one leading nowhere still counts as an entry.
    if (lstat(PathIn(real_directory, files[i].name).c_str(), &st) != 0) continue;
    if (!rules_.force || S_ISDIR(st.st_mode) || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
      AbortAll(files);
      if (!rules_.force) return Taken(files[i].name);
      return NotCommitted(files[i].name, SystemReason(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    }
    in_the_way[i] = true;
  }
  // Where --force replaces a file, that file is moved aside first, so that
  // it can be put back.
  std::vector<std::string> aside(files.size());
  // If the third of three files fails (failed is 2), files 0 and 1 are taken back, and whatever
  // was moved aside for 0, 1 or 2 is put back. TakeBack comes first because the old entry needs
  // its name free again.
  const auto undo = [&](std::size_t failed, CommitResult result) {
    for (std::size_t j = 0; j <= failed && j < files.size(); ++j) {
      const std::string path = PathIn(real_directory, files[j].name);
      if (j < failed) Find(*files[j].file).TakeBack();
      if (!aside[j].empty()) PutBack(aside[j], path);
    }
    AbortAll(files);
    return result;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = PathIn(real_directory, files[i].name);
    std::optional<struct stat> replaced;
    if (in_the_way[i]) {
      std::optional<std::string> moved = MoveAside(path);
      // ENOENT means the entry vanished since the first look, so the name is free and the commit
      // goes on.
      if (!moved && errno != ENOENT) {
        return undo(i, NotCommitted(files[i].name, MoveReason(errno, path)));
      }
      if (moved) {
        aside[i] = std::move(*moved);
        // Only a regular file passes on its mode and owner; a link moved aside passes on nothing.
        if (struct stat st; lstat(aside[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          replaced = st;
        }
      }
    }
    OutputFile& file = Find(*files[i].file);
    if (!file.CommitNew(real_directory, files[i].name, replaced)) {
      return undo(i, NotCommitted(file, files[i].name));
    }
  }
  // The old entries go only once every file has its name, as undo needs them until then.
  for (const std::string& moved : aside) {
    if (!moved.empty()) unlink(moved.c_str());
  }
  return AllCommitted();
}

void HostFiles::Abort(OutputSink& file) { Find(file).Abort(); }

}  // namespace kelvra
