#include "host/capture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kelvra {

std::string SystemReason(int error) { return std::generic_category().message(error); }

CaptureFile::~CaptureFile() {
  if (owned_) close(fd_);
}

bool CaptureFile::Open(const std::string& name, const std::optional<FileIdentity>& standard_input) {
  if (name == "-") {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      Fail(errno);
      return false;
    }
    owned_ = true;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    Fail(errno);
    return false;
  }
  // A directory opens for reading and fails only at the first read: say so
  // before the operator is asked for anything.
  if (S_ISDIR(st.st_mode)) {
    Fail(EISDIR);
    return false;
  }
  identity_ = IdentityOf(st);
  stream_ = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
  device_ = S_ISCHR(st.st_mode);
  if (S_ISREG(st.st_mode)) {
    // Standard input may stand anywhere in its file: the capture is what
    // follows, however it is read.
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    start_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    const auto length = static_cast<std::uint64_t>(st.st_size);
    size_ = length > start_ ? length - start_ : 0;
  }
  standard_input_ = name == "-" || (standard_input && *standard_input == identity_);
  return true;
}

std::string CaptureFile::error() const {
  const std::lock_guard<std::mutex> lock(mu_);
  return error_;
}

void CaptureFile::Fail(int error) {
  const std::lock_guard<std::mutex> lock(mu_);
  if (error_.empty()) error_ = SystemReason(error);
}

std::size_t CaptureFile::Read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0 || !error().empty()) return 0;
  for (;;) {
    if (stop_ != 0) return 0;
    if (stream_ && !WaitReadable(fd_, stop_)) return 0;
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR || errno == EAGAIN) continue;
    Fail(errno);
    return 0;
  }
}

std::size_t CaptureFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  // Regular files only: such a read never waits long, and a stop signal is
  // seen between pieces by their reader.
  if (fd_ < 0 || !size_) return 0;
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = pread(fd_, buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(start_ + offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace kelvra
