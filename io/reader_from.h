// A capture that can be read at any offset, read in order from an offset
// on: the rest of a capture after its pieces, or its start read ahead.
#ifndef KELVRA_IO_READER_FROM_H_
#define KELVRA_IO_READER_FROM_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/byte_reader.h"

namespace kelvra {

// Reads a capture that can be read at any offset from `offset` on, in
// order, as a file is read.
class ReaderFrom : public ByteReader {
 public:
  ReaderFrom(RandomAccessCapture& capture, std::uint64_t offset)
      : capture_(capture), offset_(offset) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    // ReadAt does not watch for a stop signal: the reader in order does.
    if (capture_.stop_signal() != 0) return 0;
    const std::size_t n = capture_.ReadAt(offset_, buffer);
    offset_ += n;
    return n;
  }
  std::string error() const override { return capture_.error(); }
  bool is_stream() const override { return false; }
  int stop_signal() const override { return capture_.stop_signal(); }

 private:
  RandomAccessCapture& capture_;
  std::uint64_t offset_;
};

}  // namespace kelvra

#endif  // KELVRA_IO_READER_FROM_H_
