#include "driver/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kelvra {
namespace {

std::string SystemReason(int error) { return std::generic_category().message(error); }

}  // namespace

FileReader::~FileReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FileReader::Open(const std::string& path) {
  // A directory opens for reading on some systems and fails only at the
  // first read: say so before the operator is asked for anything.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error_ = SystemReason(EISDIR);
    return false;
  }
  errno = 0;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error_ = SystemReason(errno != 0 ? errno : ENOENT);
    return false;
  }
  return true;
}

std::size_t FileReader::Read(std::span<std::uint8_t> buffer) {
  if (file_ == nullptr || !error_.empty()) return 0;
  errno = 0;
  const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
  if (n == 0 && std::ferror(file_)) error_ = SystemReason(errno != 0 ? errno : EIO);
  return n;
}

FileSink::~FileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FileSink::Check(const std::string& path) {
  path_ = path;
  errno = 0;
  std::FILE* probe = std::fopen(path.c_str(), "ab");
  if (probe == nullptr) {
    error_ = SystemReason(errno != 0 ? errno : EACCES);
    return false;
  }
  std::fclose(probe);
  return true;
}

bool FileSink::Fail() {
  if (error_.empty()) error_ = SystemReason(errno != 0 ? errno : EIO);
  failed_ = true;
  return false;
}

bool FileSink::Write(std::string_view bytes) {
  if (failed_) return false;
  errno = 0;
  if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) return Fail();
    // The lines arrive in large blocks already; a second buffer would only
    // copy them once more.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return Fail();
  return true;
}

bool FileSink::Close() {
  if (file_ == nullptr) return !failed_;
  errno = 0;
  const bool flushed = std::fflush(file_) == 0;
  if (!flushed) Fail();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) Fail();
  return !failed_;
}

void StdConsole::Out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void StdConsole::Err(std::string_view text) {
  std::fflush(stdout);  // keep the two streams in the order they were written
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool StdConsole::ReadLine(std::string& line) {
  std::fflush(stdout);  // the prompt must show before the operator answers
  line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return c == '\n' || !line.empty();
}

bool StdConsole::FlushOut() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

}  // namespace kelvra
