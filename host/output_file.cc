#include "host/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "host/hidden_names.h"
#include "host/stop_signal.h"
#include "io/output_files.h"

namespace kelvra {
namespace {

constexpr mode_t kNewFileMode = 0666;  // before the umask, as any new file
// A replaced set-user-ID or set-group-ID file does not lend its bits to a
// file of another content.
constexpr mode_t kKeptModeBits = 07777 & ~(S_ISUID | S_ISGID);
constexpr std::string_view kIsCapture = "it is the capture itself";
constexpr std::string_view kIsRinexFile = "it is the RINEX file";
constexpr std::string_view kIsRunsFile = "it is another file of this run";
constexpr int kMostLinks = 40;  // as the kernel's own limit on a path

// Files kept beside one whose name was taken, at most.
constexpr int kMostKept = 99;

// `path` with "-n" before the extension of its name: "algo086k-1.05o.gz".
std::string KeptBeside(const std::string& path, int n) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find('.', base);
  if (dot == std::string::npos) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

// `path` with its directory's links resolved; nothing if that fails.
std::optional<std::string> WithRealDirectory(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(DirectoryOf(path).c_str(), nullptr),
                                                    &free);
  if (real == nullptr) return std::nullopt;
  return PathIn(real.get(), BaseOf(path));
}

// The path a file written under `path` lands at: the links of its last
// part followed even where they lead to nothing yet (a link made for a file
// to come is written through), its directory's resolved. Nothing, with
// errno set, if a link cannot be read or they go round in circles.
std::optional<std::string> FinalTarget(std::string path) {
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::nullopt;
      return WithRealDirectory(path);
    }
    if (!S_ISLNK(st.st_mode)) return WithRealDirectory(path);
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return std::nullopt;
    link.resize(static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : PathIn(DirectoryOf(path), link);
  }
  errno = ELOOP;
  return std::nullopt;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
  close(fd);
  return synced;
}

}  // namespace

OutputFile::OutputFile(std::string name, mode_t umask, FileIdentity capture,
                       std::optional<FileIdentity> standard_output)
    : name_(std::move(name)), umask_(umask), capture_(capture), standard_output_(standard_output) {}

OutputFile::~OutputFile() {
  if (kind_ == Kind::kReplace || kind_ == Kind::kIntoDirectory) RemoveTemporary();
  if (kind_ == Kind::kDirect && fd_ >= 0) close(fd_);
}

bool OutputFile::Fail(int error) {
  if (error_.empty()) error_ = SystemReason(error != 0 ? error : EIO);
  failed_ = true;
  return false;
}

bool OutputFile::FailWith(std::string_view why) {
  error_ = std::string(why);
  failed_ = true;
  return false;
}

OutputFile::Check OutputFile::Classify() {
  error_.clear();
  name_taken_ = false;
  if (name_ == "-") {
    kind_ = Kind::kStandardOutput;
    return Check::kUsable;
  }
  struct stat st;
  if (stat(name_.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(errno), Check::kUnusable;
    // A new file, or a link to one to come: its directory must take it.
    kind_ = Kind::kReplace;
    if (!Replacing(name_)) return Check::kUnusable;
  } else if (IdentityOf(st) == capture_) {
    FailWith(kIsCapture);
    return Check::kIsCapture;
  } else if (standard_output_ && IdentityOf(st) == *standard_output_) {
    kind_ = Kind::kStandardOutput;
    return Check::kUsable;
  } else if (S_ISDIR(st.st_mode)) {
    kind_ = Kind::kIntoDirectory;
    target_ = name_;
    if (access(target_.c_str(), W_OK | X_OK) != 0) return Fail(errno), Check::kUnusable;
    return Check::kUsable;
  } else if (!S_ISREG(st.st_mode)) {
    kind_ = Kind::kDirect;
    return Check::kUsable;
  } else {
    kind_ = Kind::kReplace;
    if (!Replacing(name_)) return Check::kUnusable;
  }
  const std::string directory = DirectoryOf(target_);
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    // The file itself may well be writable: say where the trouble is.
    const int error = errno;
    return FailWith("cannot create files in its directory " + directory + ": " +
                    SystemReason(error)),
           Check::kUnusable;
  }
  return Check::kUsable;
}

OutputFile::Check OutputFile::Prepare() {
  const Check check = Classify();
  failed_ = false;
  return check;
}

OutputPlan OutputFile::plan() const {
  OutputPlan plan;
  plan.name = name_;
  switch (kind_) {
    case Kind::kReplace: plan.kind = OutputPlan::Kind::kFile; break;
    case Kind::kIntoDirectory: plan.kind = OutputPlan::Kind::kDirectory; break;
    case Kind::kStandardOutput: plan.kind = OutputPlan::Kind::kStandardOutput; break;
    case Kind::kDirect: {
      struct stat st;
      const bool fifo = stat(name_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
      plan.kind = fifo ? OutputPlan::Kind::kFifo : OutputPlan::Kind::kDevice;
      break;
    }
  }
  plan.target = target_;
  if (kind_ == Kind::kStandardOutput) {
    plan.identity = standard_output_;
  } else if (struct stat st; stat(name_.c_str(), &st) == 0) {
    plan.identity = IdentityOf(st);
  }
  return plan;
}

bool OutputFile::Open() {
  // Asked again: the name may lead elsewhere since the prompt was answered.
  if (Classify() != Check::kUsable) return false;
  failed_ = false;
  switch (kind_) {
    case Kind::kStandardOutput: fd_ = STDOUT_FILENO; return true;
    case Kind::kDirect: {
      // A FIFO opens once a reader does; it is opened once only, so that
      // reader gets the whole file.
      fd_ = open(name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) return Fail(errno);
      if (IdentityOf(fd_) == capture_) return FailWith(kIsCapture);
      return true;
    }
    case Kind::kReplace:
    case Kind::kIntoDirectory: return OpenTemporary();
  }
  return false;
}

bool OutputFile::OpenTemporary() {
  const std::string directory = kind_ == Kind::kReplace ? DirectoryOf(target_) : target_;
  // A file without a name vanishes with the process, however it ends; it
  // is linked in through /proc, so both must be there.
  fd_ = named_while_written_ ? -1 : open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    struct stat st;
    if (stat(ProcPath(fd_).c_str(), &st) == 0) {
      unnamed_ = true;
      return true;
    }
    close(std::exchange(fd_, -1));
  }
  std::string pattern =
      HiddenPattern(directory, kind_ == Kind::kReplace ? BaseOf(target_) : "kelvra");
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(errno);
  unnamed_ = false;
  temporary_ = std::move(pattern);
  return true;
}

bool OutputFile::Write(std::string_view bytes) {
  if (failed_ || fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal while a FIFO's reader lags: the bytes still go out.
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool OutputFile::Commit(std::string_view file_name) {
  if (failed_ || (fd_ < 0 && !parked_)) return false;
  switch (kind_) {
    case Kind::kStandardOutput: return true;
    case Kind::kDirect: {
      const int fd = std::exchange(fd_, -1);
      if (close(fd) != 0) return Fail(errno);
      return true;
    }
    case Kind::kReplace: {
      // A name the operator typed is replaced, as the operator asked.
      const bool done = Replace(true);
      RemoveTemporary();
      return done;
    }
    case Kind::kIntoDirectory: {
      const std::string directory = target_;
      // A name the program chose replaces nothing unless told to. Whatever
      // fails here, the temporary file is of no more use.
      const bool done = TakeChosen(file_name) && Replace(force_);
      RemoveTemporary();
      target_ = directory;  // the output is still the directory
      return done;
    }
  }
  return false;
}

bool OutputFile::CommitNew(const std::string& real_directory, std::string_view file_name,
                           const std::optional<struct stat>& replaced) {
  if (failed_ || (fd_ < 0 && !parked_) || kind_ != Kind::kIntoDirectory) return false;
  const std::string directory = target_;
  target_ = PathIn(real_directory, std::string(file_name));
  replaced_ = replaced;
  mode_ = replaced ? replaced->st_mode & kKeptModeBits : kNewFileMode & ~umask_;
  const bool done = Replace(false);
  RemoveTemporary();
  target_ = directory;
  return done;
}

// The entry of a chosen name, not what it leads to: a link there is
// another file's, and --force replaces the link itself.
bool OutputFile::TakeChosen(std::string_view file_name) {
  if (file_name.empty() || file_name.find('/') != std::string_view::npos) return Fail(EINVAL);
  const std::unique_ptr<char, decltype(&free)> real(realpath(target_.c_str(), nullptr), &free);
  if (real == nullptr) return Fail(errno);
  target_ = PathIn(real.get(), file_name);
  replaced_.reset();
  mode_ = kNewFileMode & ~umask_;
  struct stat st;
  if (lstat(target_.c_str(), &st) != 0) return errno == ENOENT || Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (S_ISREG(st.st_mode)) {
    replaced_ = st;
    mode_ = st.st_mode & kKeptModeBits;
  } else if (!S_ISLNK(st.st_mode)) {
    return Fail(EINVAL);
  }
  return true;
}

bool OutputFile::Replacing(const std::string& path) {
  const std::optional<std::string> final_target = FinalTarget(path);
  if (!final_target) return Fail(errno);
  // Replace the file a link leads to, not the link: the link stays.
  target_ = *final_target;
  struct stat st;
  if (stat(target_.c_str(), &st) == 0) {
    replaced_ = st;
    mode_ = st.st_mode & kKeptModeBits;
  } else {
    replaced_.reset();
    mode_ = kNewFileMode & ~umask_;
  }
  return true;
}

// Why the target may not be replaced, if it may not: it leads to the
// capture (linked there meanwhile: replacing it would not harm the capture,
// but the operator did not mean that), or to the file another output of the
// run, or this output, committed. A chosen name's entry is what counts, not
// where a link there leads.
std::string_view OutputFile::ForbiddenTarget() const {
  for (const OutputFile* other : never_replace_) {
    if (other->committed_target_ == target_) return kIsRinexFile;
  }
  for (const OutputFile* other : siblings_) {
    if (other->committed_target_ == target_) return kIsRunsFile;
  }
  struct stat st;
  const bool chosen = kind_ == Kind::kIntoDirectory;
  if ((chosen ? lstat(target_.c_str(), &st) : stat(target_.c_str(), &st)) != 0) return {};
  if (IdentityOf(st) == capture_) return kIsCapture;
  for (const OutputFile* other : never_replace_) {
    if (other->committed_ && IdentityOf(st) == *other->committed_) return kIsRinexFile;
  }
  for (const OutputFile* other : siblings_) {
    if (other->committed_ && IdentityOf(st) == *other->committed_) return kIsRunsFile;
  }
  return {};
}

// A parked file, opened again for its commit: its mode, owner and sync.
bool OutputFile::Reopen() {
  fd_ = open(temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return Fail(errno);
  if (IdentityOf(fd_) != parked_) return FailWith("its temporary file was replaced");
  parked_.reset();
  return true;
}

bool OutputFile::Replace(bool may_replace) {
  if (fd_ < 0 && parked_ && !Reopen()) return false;
  if (fchmod(fd_, mode_) != 0) return Fail(errno);
  // The replaced file's owner and group stay where this user may set them:
  // root always, anyone else the group of a file whose group it is in.
  // Otherwise the file is this user's, as any new file is.
  if (replaced_ && (replaced_->st_uid != geteuid() || replaced_->st_gid != getegid()) &&
      fchown(fd_, replaced_->st_uid, replaced_->st_gid) != 0) {
    if (errno != EPERM) return Fail(errno);
    if (fchown(fd_, static_cast<uid_t>(-1), replaced_->st_gid) != 0 && errno != EPERM) {
      return Fail(errno);
    }
  }
  if (durable_ && fsync(fd_) != 0) return Fail(errno);
  if (!unnamed_) {
    // Errors of delayed writes show only at the close.
    if (close(std::exchange(fd_, -1)) != 0) return Fail(errno);
  }
  if (const std::string_view why = ForbiddenTarget(); !why.empty()) return FailWith(why);
  bool published;
  {
    // A stop signal between the steps below would leave a name behind.
    const BlockedStopSignals blocked;
    published = Publish(temporary_, may_replace);
    const std::string asked = target_;
    for (int n = 1; !published && keep_both_ && name_taken_ && n <= kMostKept; ++n) {
      name_taken_ = false;
      failed_ = false;
      error_.clear();
      target_ = KeptBeside(asked, n);
      published = Publish(temporary_, false);
      if (published) kept_name_ = BaseOf(target_);
    }
  }
  if (!published) return false;
  if (struct stat st; lstat(target_.c_str(), &st) == 0) committed_ = IdentityOf(st);
  committed_target_ = target_;
  if (fd_ >= 0 && close(std::exchange(fd_, -1)) != 0) return Fail(errno);
  if (durable_ && !SyncDirectory(DirectoryOf(target_))) return Fail(errno);
  return true;
}

// A rename or link into the directory failed: say why.
bool OutputFile::FailPublish(int error) { return FailWith(MoveReason(error, target_)); }

bool OutputFile::Publish(const std::string& temporary, bool may_replace) {
  const auto taken = [this] {
    name_taken_ = true;
    return FailWith("exists");
  };
  // A report's name is never a chosen name's, even where no file has it yet.
  if (kind_ == Kind::kIntoDirectory &&
      std::find(reserved_.begin(), reserved_.end(), target_) != reserved_.end()) {
    return taken();
  }
  if (unnamed_) {
    const std::string source = ProcPath(fd_);
    if (!may_replace) {
      if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
      }
      return errno == EEXIST ? taken() : FailPublish(errno);
    }
    // Linked under a hidden name first, then renamed over the target in
    // one step.
    const std::string pattern = HiddenPattern(DirectoryOf(target_), BaseOf(target_));
    for (int attempt = 0;; ++attempt) {
      const std::string hidden = FilledPattern(pattern);
      if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (rename(hidden.c_str(), target_.c_str()) == 0) return true;
        const int error = errno;
        unlink(hidden.c_str());
        return FailPublish(error);
      }
      if (errno != EEXIST || attempt == 100) return Fail(errno);
    }
  }
  if (!may_replace) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      temporary_.clear();
      return true;
    }
    if (errno == EEXIST) return taken();
    if (errno != EINVAL && errno != ENOSYS) return FailPublish(errno);
    // A file system without the no-replace rename: a link fails as well on
    // a name that exists.
    if (link(temporary.c_str(), target_.c_str()) != 0) {
      return errno == EEXIST ? taken() : FailPublish(errno);
    }
    return true;  // the temporary name is removed with the rest
  }
  if (rename(temporary.c_str(), target_.c_str()) != 0) return FailPublish(errno);
  temporary_.clear();
  return true;
}

bool OutputFile::Park() {
  if (failed_) return false;
  if (kind_ != Kind::kIntoDirectory || fd_ < 0) return true;
  if (durable_ && fsync(fd_) != 0) return Fail(errno);
  if (unnamed_) {
    const std::string source = ProcPath(fd_);
    const std::string pattern = HiddenPattern(target_, "kelvra");
    for (int attempt = 0;; ++attempt) {
      std::string hidden = FilledPattern(pattern);
      if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = std::move(hidden);
        unnamed_ = false;
        break;
      }
      if (errno != EEXIST || attempt == 100) return Fail(errno);
    }
  }
  parked_ = IdentityOf(fd_);
  if (close(std::exchange(fd_, -1)) != 0) return Fail(errno);
  return true;
}

void OutputFile::Abort() {
  if (kind_ == Kind::kReplace || kind_ == Kind::kIntoDirectory) RemoveTemporary();
}

bool OutputFile::TakeBack() {
  if (!committed_) return true;
  const std::optional<std::string> aside = MoveAside(committed_target_);
  if (!aside) return errno == ENOENT;
  struct stat st;
  if (lstat(aside->c_str(), &st) == 0 && IdentityOf(st) == *committed_) {
    unlink(aside->c_str());
  } else {
    PutBack(*aside, committed_target_);
  }
  committed_.reset();
  committed_target_.clear();
  return true;
}

void OutputFile::RemoveTemporary() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  parked_.reset();
}

}  // namespace kelvra
