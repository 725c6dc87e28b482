// Capture bytes, read in order (ByteReader) or, from a file or memory, at
// any offset (RandomAccessCapture). CaptureSource takes them one at a time
// through a buffer of its own, so taking a byte is a compare and a load.
#ifndef KELVRA_FRAME_BYTE_SOURCE_H_
#define KELVRA_FRAME_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvra {

// Where capture bytes come from, in order: a file, a pipe, memory. The
// reader keeps its own error and knows whether it was stopped by a signal;
// a reader that wraps another hands on all of these, so that nothing the
// capture says is lost on the way.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Fills the front of `buffer`; returns how many bytes, 0 at the end of the
  // capture, after a read error, or once a stop signal has arrived.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  // Why reading failed; empty after a normal end.
  virtual std::string error() const = 0;
  // A pipe, FIFO or device: what was read cannot be read again, so a stop
  // signal there ends the capture rather than the run.
  virtual bool is_stream() const = 0;
  // The signal that stopped reading (SIGINT, SIGTERM, SIGHUP), or 0.
  virtual int stop_signal() const = 0;
};

// A capture that can be read at any offset (a regular file, memory): its
// pieces can be read apart, in parallel. A stream never is one.
class RandomAccessCapture {
 public:
  virtual ~RandomAccessCapture() = default;
  // Its length when it was opened; it may have grown or shrunk since.
  virtual std::uint64_t size() const = 0;
  // Fills `buffer` from `offset` on, as far as the capture goes; returns how
  // many bytes, fewer only at its end or after an error, which error() then
  // tells. Safe to call from several threads at once.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
  // Why a read failed; empty while none has.
  virtual std::string error() const = 0;
  // ReadAt never waits long and does not watch for a stop signal: a reader
  // of pieces asks between them. The signal that arrived, or 0.
  virtual int stop_signal() const = 0;
};

class CaptureSource {
 public:
  // Takes the bytes of `bytes`, which must outlive the source; the first of
  // them stands at `origin` in the capture.
  explicit CaptureSource(std::span<const std::uint8_t> bytes, std::uint64_t origin = 0)
      : begin_(bytes.data()),
        next_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        origin_(origin) {}
  // Takes the bytes that `reader` gives, refilling a buffer of its own of
  // `buffer_size` bytes (each read asks for that many); the first byte
  // stands at `origin` in the capture.
  explicit CaptureSource(ByteReader& reader, std::size_t buffer_size = kStreamReadSize,
                         std::uint64_t origin = 0)
      : reader_(&reader),
        origin_(origin),
        buffer_(buffer_size),
        reads_ahead_(!reader.is_stream()) {}

  // A read of a pipe returns what is there, at most its 64 KiB. Reads of a
  // file were measured at 64 KiB, 256 KiB and 1 MiB (bench/compare.sh, 200
  // MB capture, medians of 9 alternating runs): 64 KiB was 1.22 to 1.33
  // times as fast as 1 MiB, as a buffer that stays in the cache is scanned
  // while the next read fills it anew; a parallel scan reads its 1 MiB
  // pieces apart.
  static constexpr std::size_t kStreamReadSize = 64 * 1024;
  static constexpr std::size_t kFileReadSize = 64 * 1024;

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

  // Reads on when fewer than `n` bytes (less than the buffer's size) are
  // buffered, keeping those, so that a reader can take whole frames where
  // they lie instead of byte by byte across refills. Fewer stay buffered
  // at the capture's end, and from a stream, which is not read ahead: what
  // has come of it is taken before its next read waits.
  void Reserve(std::size_t n) {
    if (reads_ahead_ && static_cast<std::size_t>(end_ - next_) < n) ReadAhead();
  }

  // Where the next byte to take stands in the capture.
  std::uint64_t position() const { return origin_ + static_cast<std::uint64_t>(next_ - begin_); }

 private:
  bool Refill();
  // Moves the bytes not yet taken to the buffer's front and fills the rest.
  void ReadAhead();

  ByteReader* reader_ = nullptr;
  const std::uint8_t* begin_ = nullptr;  // the buffer's first byte, at origin_
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint64_t origin_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool reads_ahead_ = false;
  bool ended_ = false;  // the reader gave nothing: never asked again
};

}  // namespace kelvra

#endif  // KELVRA_FRAME_BYTE_SOURCE_H_
