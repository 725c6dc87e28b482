/*
 * Opens a capture by name, or takes standard input for "-", and classifies the descriptor before
 * any byte is read. Read then blocks, retries or stops according to that class and stop_. Once
 * error_ is set, Read returns 0.
 */
#include "driver/capture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kelvra {

std::string SystemReason(int error) { return std::generic_category().message(error); }

CaptureFile::~CaptureFile() {
  // Standard input is not owned and stays open.
  if (owned_) close(fd_);
}

bool CaptureFile::Open(const std::string& name,
                       const std::optional<FileIdentity>& standard_input) {
  if (name == "-") {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      error_ = SystemReason(errno);
      return false;
    }
    owned_ = true;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    error_ = SystemReason(errno);
    return false;
  }
  // A directory opens for reading and fails only at the first read: say so
  // before the operator is asked for anything.
  if (S_ISDIR(st.st_mode)) {
    error_ = SystemReason(EISDIR);
    return false;
  }
  identity_ = IdentityOf(st);
  // Pipes, terminals and sockets are streams; regular files and block devices are not.
  stream_ = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
  // A path that leads to the same file as standard input counts too.
  standard_input_ = name == "-" || (standard_input && *standard_input == identity_);
  return true;
}

std::size_t CaptureFile::Read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0 || !error_.empty()) return 0;
  for (;;) {
    if (stop_ != 0) return 0;
    if (stream_ && !WaitReadable(fd_, stop_)) return 0;
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    // Going round again tests stop_ before the next read.
    if (errno == EINTR || errno == EAGAIN) continue;
    error_ = SystemReason(errno);
    return 0;
  }
}

}  // namespace kelvra
