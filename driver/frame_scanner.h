// Finds frames in the receiver's byte stream and undoes DLE stuffing.
// Frame:  DLE id length payload checksum DLE ETX, where length, payload and
// checksum send a data byte 0x10 as 10 10. A frame start is recognised only
// after a DLE ETX (the end of the frame before), so the search is for
// 10 03 10 in a five-byte window. Checksums are not verified.
#ifndef KELVRA_DRIVER_FRAME_SCANNER_H_
#define KELVRA_DRIVER_FRAME_SCANNER_H_

#include <array>
#include <cstdint>
#include <span>

#include "driver/byte_source.h"

namespace kelvra {

inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kEtx = 0x03;

// Frame starts counted by message id, including frames later abandoned.
using FrameCounters = std::array<std::uint64_t, 256>;

// Where a frame's payload is unstuffed, from offset 0, when it cannot be
// decoded where it lies in the read buffer. Never cleared, so it does not
// always hold the latest frame: nothing reads it but the decoder of the
// frame just unstuffed into it.
using PayloadBuffer = std::array<std::uint8_t, 256>;

// What a stuffed length, payload or checksum byte turned out to be.
enum class Unstuffed {
  kData,        // stands as one byte (a DLE, paired or not, is 0x10)
  kEarlyEnd,    // DLE ETX: the frame ended before it was complete
  kCaptureEnd,  // the capture ended right after a DLE
};

// Classifies `byte`, taking the byte after it from `capture` when it is a
// DLE. A DLE followed by anything but DLE or ETX is a data byte 0x10 and
// the follower is lost.
Unstuffed UNSTUF(std::uint8_t byte, CaptureSource& capture);

// Receives each complete frame: its id and its unstuffed payload, which is
// valid only during the call. What a frame holds is the handler's business.
class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  // Returns false to stop the scan (the run cannot go on).
  virtual bool OnFrame(std::uint8_t id, std::span<const std::uint8_t> payload) = 0;
};

enum class ScanEnd { kCaptureEnded, kStopped };

// Scans `capture` to its end, counting every frame start in `counters` and
// handing every complete frame to `handler`.
ScanEnd ScanFrames(CaptureSource& capture, FrameCounters& counters,
                   PayloadBuffer& payload, FrameHandler& handler);

}  // namespace kelvra

#endif  // KELVRA_DRIVER_FRAME_SCANNER_H_
