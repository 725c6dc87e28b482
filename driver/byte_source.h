// The capture as a stream of bytes taken one at a time, in file order.
// CaptureSource reads its ByteReader through a buffer of its own, so taking
// a byte is a compare and a load; a span of bytes in memory needs no reader.
#ifndef KELVRA_DRIVER_BYTE_SOURCE_H_
#define KELVRA_DRIVER_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvra {

// Where capture bytes come from: a file, a pipe, memory. The reader keeps
// its own error and knows whether it was stopped by a signal.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Fills the front of `buffer`; returns how many bytes, 0 at the end of the
  // capture, after a read error, or once a stop signal has arrived.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  // Why reading failed; empty after a normal end.
  virtual std::string error() const { return {}; }
  // A pipe, FIFO or device: what was read cannot be read again, so a stop
  // signal there ends the capture rather than the run.
  virtual bool is_stream() const { return false; }
  // The signal that stopped reading (SIGINT, SIGTERM, SIGHUP), or 0.
  virtual int stop_signal() const { return 0; }
};

class CaptureSource {
 public:
  // Takes the bytes of `bytes`, which must outlive the source.
  explicit CaptureSource(std::span<const std::uint8_t> bytes)
      : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  // Takes the bytes that `reader` gives, refilling a buffer of its own of
  // `buffer_size` bytes (each read asks for that many).
  explicit CaptureSource(ByteReader& reader, std::size_t buffer_size = kStreamReadSize)
      : reader_(&reader), buffer_(buffer_size) {}

  // A read of a pipe returns what is there, at most its 64 KiB; a file's
  // reads are larger, as the measurements in bench/ found best.
  static constexpr std::size_t kStreamReadSize = 64 * 1024;
  static constexpr std::size_t kFileReadSize = 1024 * 1024;

  CaptureSource(const CaptureSource&) = delete;
  CaptureSource& operator=(const CaptureSource&) = delete;

  // Takes the next byte into `byte`; false once the capture has ended.
  bool Take(std::uint8_t& byte) {
    if (next_ == end_ && !Refill()) return false;
    byte = *next_++;
    return true;
  }

  // The bytes already buffered and not yet taken, in order; Skip(n) takes
  // the first n of them. Lets a reader move runs of plain bytes at once.
  std::span<const std::uint8_t> buffered() const {
    return {next_, static_cast<std::size_t>(end_ - next_)};
  }
  void Skip(std::size_t n) { next_ += n; }

 private:
  bool Refill();

  ByteReader* reader_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace kelvra

#endif  // KELVRA_DRIVER_BYTE_SOURCE_H_
