#include "driver/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

namespace kelvra {
namespace {

constexpr mode_t kNewFileMode = 0666;  // before the umask, as any new file
constexpr std::string_view kIsCapture = "it is the capture itself";

// The directory part of `path` ("." for a bare name) and the name in it.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `path` with every link resolved; nothing if that fails.
std::optional<std::string> Resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (real == nullptr) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

OutputFile::OutputFile(std::string name, mode_t umask, FileIdentity capture,
                       std::optional<FileIdentity> standard_output)
    : name_(std::move(name)),
      umask_(umask),
      capture_(capture),
      standard_output_(standard_output) {}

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
  if (name_ == "-") {
    kind_ = Kind::kStandardOutput;
    return Check::kUsable;
  }
  struct stat st;
  if (stat(name_.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(errno), Check::kUnusable;
    // A new file: its directory must take it.
    kind_ = Kind::kReplace;
    Replacing(name_, nullptr);
    if (access(DirectoryOf(target_).c_str(), W_OK | X_OK) != 0) {
      return Fail(errno), Check::kUnusable;
    }
    return Check::kUsable;
  }
  if (IdentityOf(st) == capture_) {
    FailWith(kIsCapture);
    return Check::kIsCapture;
  }
  if (standard_output_ && IdentityOf(st) == *standard_output_) {
    kind_ = Kind::kStandardOutput;
    return Check::kUsable;
  }
  if (S_ISDIR(st.st_mode)) {
    kind_ = Kind::kIntoDirectory;
    target_ = name_;
    if (access(target_.c_str(), W_OK | X_OK) != 0) return Fail(errno), Check::kUnusable;
    return Check::kUsable;
  }
  if (!S_ISREG(st.st_mode)) {
    kind_ = Kind::kDirect;
    return Check::kUsable;
  }
  if (!Replacing(name_, &st)) return Check::kUnusable;
  kind_ = Kind::kReplace;
  if (access(DirectoryOf(target_).c_str(), W_OK | X_OK) != 0) {
    return Fail(errno), Check::kUnusable;
  }
  return Check::kUsable;
}

OutputFile::Check OutputFile::Prepare() {
  const Check check = Classify();
  failed_ = false;
  return check;
}

bool OutputFile::Open() {
  // Asked again: the name may lead elsewhere since the prompt was answered.
  if (Classify() != Check::kUsable) return false;
  failed_ = false;
  switch (kind_) {
    case Kind::kStandardOutput:
      fd_ = STDOUT_FILENO;
      return true;
    case Kind::kDirect: {
      // A FIFO opens once a reader does; it is opened once only, so that
      // reader gets the whole file.
      fd_ = open(name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) return Fail(errno);
      if (IdentityOf(fd_) == capture_) return FailWith(kIsCapture);
      return true;
    }
    case Kind::kReplace:
    case Kind::kIntoDirectory: {
      std::string pattern = kind_ == Kind::kReplace
                                ? DirectoryOf(target_) + "/." + BaseOf(target_) + ".XXXXXX"
                                : target_ + "/.kelvra.XXXXXX";
      fd_ = mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ < 0) return Fail(errno);
      temporary_ = std::move(pattern);
      return true;
    }
  }
  return false;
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
  if (failed_ || fd_ < 0) return false;
  switch (kind_) {
    case Kind::kStandardOutput:
      return true;
    case Kind::kDirect: {
      const int fd = std::exchange(fd_, -1);
      if (close(fd) != 0) return Fail(errno);
      return true;
    }
    case Kind::kReplace:
    case Kind::kIntoDirectory: {
      // Whatever fails here, the temporary file is of no more use.
      const bool done = (kind_ == Kind::kReplace ||
                         TakeTarget(target_ + "/" + std::string(file_name))) &&
                        Replace();
      RemoveTemporary();
      return done;
    }
  }
  return false;
}

// The file in the directory that the commit names: an earlier file of that
// name is replaced like any other output, keeping its mode and its links.
bool OutputFile::TakeTarget(const std::string& path) {
  if (path.ends_with('/')) return Fail(EINVAL);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(errno);
    return Replacing(path, nullptr);
  }
  if (IdentityOf(st) == capture_) return FailWith(kIsCapture);
  if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return Replacing(path, &st);
}

bool OutputFile::Replacing(const std::string& path, const struct stat* st) {
  if (st == nullptr) {
    target_ = path;
    mode_ = kNewFileMode & ~umask_;
    return true;
  }
  // Replace the file a link leads to, not the link: the link stays.
  const std::optional<std::string> real = Resolved(path);
  if (!real) return Fail(errno);
  target_ = *real;
  mode_ = st->st_mode & 07777;
  return true;
}

bool OutputFile::Replace() {
  if (fchmod(fd_, mode_) != 0) return Fail(errno);
  // Errors of delayed writes show only at the close.
  if (close(std::exchange(fd_, -1)) != 0) return Fail(errno);
  // The name may have been linked to the capture meanwhile; replacing it
  // would not harm the capture, but the operator did not mean that.
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && IdentityOf(st) == capture_) {
    return FailWith(kIsCapture);
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(errno);
  temporary_.clear();
  return true;
}

void OutputFile::Abort() {
  if (kind_ == Kind::kReplace || kind_ == Kind::kIntoDirectory) RemoveTemporary();
}

void OutputFile::RemoveTemporary() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace kelvra
