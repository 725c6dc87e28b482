// Capture bytes taken one at a time through a buffer of CaptureSource's
// own, so taking a byte is a compare and a load: from memory, or from a
// capture read in order (io/byte_reader.h).
#ifndef KELVRA_FRAME_BYTE_SOURCE_H_
#define KELVRA_FRAME_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "io/byte_reader.h"

namespace kelvra {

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
  static constexpr std::size_t kStreamReadSize = std::size_t{64} * 1024;
  static constexpr std::size_t kFileReadSize = std::size_t{64} * 1024;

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
