/*
 * Reads a file through one descriptor in pieces of up to 64 KiB, and returns either all its bytes
 * or an error with none.
 */
#include "host/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_identity.h"

namespace kelvra {

WholeFile ReadWholeFile(const std::string& name, std::size_t most) {
  WholeFile file;
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    file.error = SystemReason(errno);
    return file;
  }
  struct stat st {};
  // Opening a directory read-only succeeds, so it is turned away here, before any read.
  const int status = fstat(fd, &st) == 0 ? (S_ISDIR(st.st_mode) ? EISDIR : 0) : errno;
  if (status != 0) {
    file.error = SystemReason(status);
    close(fd);
    return file;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.error = SystemReason(errno);
      break;
    }
    if (n == 0) break;
    // Counted from the bytes read, not st_size, so a file that grows meanwhile still meets the
    // limit; exactly `most` bytes pass.
    if (file.bytes.size() + static_cast<std::size_t>(n) > most) {
      file.error = "larger than " + std::to_string(most >> 20) + " MiB";
      break;
    }
    file.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (!file.error.empty()) file.bytes.clear();
  return file;
}

}  // namespace kelvra
