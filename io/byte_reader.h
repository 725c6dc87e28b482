// The capture as the conversion sees it: read in order (ByteReader), or,
// from a regular file or memory, also at any offset (RandomAccessCapture),
// so that its pieces can be scanned apart. Each reader keeps its own
// error and knows whether a stop signal ended it.
#ifndef KELVRA_IO_BYTE_READER_H_
#define KELVRA_IO_BYTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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

}  // namespace kelvra

#endif  // KELVRA_IO_BYTE_READER_H_
