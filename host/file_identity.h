// Which file an open descriptor or a name is, by device and inode, so that
// two names, links or descriptors of one file are known to be the same.
#ifndef KELVRA_HOST_FILE_IDENTITY_H_
#define KELVRA_HOST_FILE_IDENTITY_H_

#include <sys/stat.h>

#include <optional>
#include <string>

namespace kelvra {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Nothing for a closed descriptor or a name that does not lead to a file.
inline std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

// The system's reason for `error`, as in "No such file or directory".
std::string SystemReason(int error);

}  // namespace kelvra

#endif  // KELVRA_HOST_FILE_IDENTITY_H_
