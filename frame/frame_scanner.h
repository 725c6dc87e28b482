// Finds frames in the receiver's byte stream and undoes DLE stuffing. It
// guarantees that every frame start is counted, and every complete frame
// handed over with exactly its unstuffed payload, as the byte-by-byte rules
// below would, whatever the sizes of the reads and wherever the buffer's
// bytes allow the fast path; and that a piece of a capture scanned up to a
// limit hands over where a scan of the rest goes on as the whole scan
// would. It knows framing only: which ids are decoded, and how, is the
// handler's business.
// Frame:  DLE id length payload checksum DLE ETX, where length, payload and
// checksum send a data byte 0x10 as 10 10. A frame start is recognised only
// after a DLE ETX (the end of the frame before), so the search is for
// 10 03 10 in a five-byte window. Checksums are not verified.
#ifndef KELVRA_FRAME_FRAME_SCANNER_H_
#define KELVRA_FRAME_FRAME_SCANNER_H_

#include <array>
#include <cstdint>
#include <span>

#include "frame/byte_source.h"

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

// Receives each complete frame of the ids it wants: its id and its
// unstuffed payload, which is valid only during the call. What a frame
// holds is the handler's business; frames of other ids are only counted,
// and their payloads are not put together at all.
class FrameHandler {
 public:
  // Only frames of `id`.
  explicit FrameHandler(std::uint8_t id) { wanted_[id] = true; }
  virtual ~FrameHandler() = default;
  // Returns false to stop the scan (the run cannot go on).
  virtual bool OnFrame(std::uint8_t id, std::span<const std::uint8_t> payload) = 0;

  bool wants(std::uint8_t id) const { return wanted_[id]; }

 private:
  std::array<bool, 256> wanted_{};
};

enum class ScanEnd {
  kCaptureEnded,
  kStopped,       // the handler asked to stop
  kReachedLimit,  // a frame starts at or after ScanLimits::stop_at
};

// A piece of the capture scanned on its own: frames that start before
// `emit_from` are read, so that the framing is followed, but neither
// counted nor handed on; the scan stops at the first frame that starts at
// `stop_at` or later, before counting it. Offsets are the capture's, and a
// frame starts at the DLE of the DLE ETX before it.
struct ScanLimits {
  std::uint64_t emit_from = 0;
  std::uint64_t stop_at = UINT64_MAX;
};

struct ScanOutcome {
  ScanEnd end = ScanEnd::kCaptureEnded;
  std::uint64_t first = UINT64_MAX;        // the first frame counted
  std::uint64_t limit_start = UINT64_MAX;  // at kReachedLimit, the frame there
  // Where the search for a frame last began: at the end of a piece cut from
  // a longer capture, a scan of the rest from here goes on as this one would,
  // unless the piece ended inside a frame.
  std::uint64_t floor = 0;
  bool in_frame = false;  // the capture ended after a frame's start
};

// Scans `capture` to its end (or its limit), counting every frame start in
// `counters` and handing every complete frame to `handler`. Whatever the
// capture's first offset, the scan begins as at a capture's start: the
// search for a frame from there.
// `Handler` has `bool wants(std::uint8_t id) const` and OnFrame, as
// FrameHandler does; a final one is called without a virtual call.
template <typename Handler>
ScanOutcome ScanFrames(CaptureSource& capture, FrameCounters& counters, PayloadBuffer& payload,
                       Handler& handler, const ScanLimits& limits = {});

}  // namespace kelvra

#include "frame/frame_scanner_inl.h"  // IWYU pragma: export

#endif  // KELVRA_FRAME_FRAME_SCANNER_H_
