#include "host/hidden_names.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/file_identity.h"
#include "io/output_files.h"

namespace kelvra {
namespace {

constexpr std::string_view kHiddenSuffix = ".XXXXXX";
// Tries at a random name before giving up: each is one in 62^6.
constexpr int kMostTries = 100;

// A file system without the no-replace rename (EINVAL): the random name
// is looked at first, which only another such name could take meanwhile.
bool RenameToNew(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HiddenPattern(const std::string& directory, const std::string& base) {
  const bool fits = base.size() + 1 + kHiddenSuffix.size() <= NAME_MAX;
  return PathIn(directory,
                "." + (fits ? base : std::string("kelvra")) + std::string(kHiddenSuffix));
}

std::string FilledPattern(std::string pattern) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != sizeof random) {
    // The kernel's pool is always ready after boot; a name taken by
    // chance is tried again anyway.
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(i);
  }
  for (std::size_t i = 0; i < sizeof random; ++i) {
    pattern[pattern.size() - sizeof random + i] = kLetters[random[i] % kLetters.size()];
  }
  return pattern;
}

std::optional<std::string> MoveAside(const std::string& path) {
  const std::string pattern = HiddenPattern(DirectoryOf(path), BaseOf(path));
  for (int attempt = 0; attempt < kMostTries; ++attempt) {
    std::string hidden = FilledPattern(pattern);
    if (RenameToNew(path, hidden)) return hidden;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::string MoveReason(int error, const std::string& path) {
  struct stat directory;
  struct stat file;
  if (error == EPERM && stat(DirectoryOf(path).c_str(), &directory) == 0 &&
      (directory.st_mode & S_ISVTX) != 0 && lstat(path.c_str(), &file) == 0 &&
      file.st_uid != geteuid() && directory.st_uid != geteuid()) {
    return SystemReason(error) + ": the directory is sticky, and the file there is another user's";
  }
  return SystemReason(error);
}

bool PutBack(const std::string& hidden, const std::string& path) {
  if (renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A link fails as well on a name that exists; the entry itself is
  // linked, a symbolic link included.
  if (linkat(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), 0) != 0) return false;
  unlink(hidden.c_str());
  return true;
}

}  // namespace kelvra
