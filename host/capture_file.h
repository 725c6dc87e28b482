// The capture on the host: a named file, or standard input for "-", read
// with read(2) in large pieces. A pipe, FIFO or device is a stream, read
// only when it has bytes, so that a stop signal ends any wait for them. A
// regular file can also be read at any offset, with pread(2).
#ifndef KELVRA_HOST_CAPTURE_FILE_H_
#define KELVRA_HOST_CAPTURE_FILE_H_

#include <mutex>
#include <optional>
#include <string>

#include "host/file_identity.h"
#include "host/stop_signal.h"
#include "io/byte_reader.h"

namespace kelvra {

class CaptureFile : public ByteReader, public RandomAccessCapture {
 public:
  explicit CaptureFile(const StopFlag& stop) : stop_(stop) {}
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  ~CaptureFile() override;

  // Opens `name` ("-": standard input, whose identity the caller took
  // before opening anything); false with error() set if it cannot be used.
  bool Open(const std::string& name, const std::optional<FileIdentity>& standard_input);

  // Both ways of reading share the error and the stop signal.
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  std::string error() const override;
  bool is_stream() const override { return stream_; }
  int stop_signal() const override { return stop_; }

  // The capture read at any offset: a regular file only, else nothing.
  RandomAccessCapture* random_access() { return size_ ? this : nullptr; }
  std::uint64_t size() const override { return size_.value_or(0); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

  // Standard input, by "-" or by a name such as /dev/stdin.
  bool is_standard_input() const { return standard_input_; }
  // A terminal or serial device.
  bool is_device() const { return device_; }
  FileIdentity identity() const { return identity_; }

 private:
  const StopFlag& stop_;
  int fd_ = -1;
  bool owned_ = false;
  bool stream_ = false;
  bool standard_input_ = false;
  bool device_ = false;
  FileIdentity identity_{};
  std::optional<std::uint64_t> size_;  // of a regular file, when opened
  std::uint64_t start_ = 0;            // where in its file the capture began
  void Fail(int error);
  mutable std::mutex mu_;  // pieces of the file are read on several threads
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_HOST_CAPTURE_FILE_H_
