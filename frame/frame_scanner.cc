#include "frame/frame_scanner.h"

#include <algorithm>
#include <cstring>

#include "frame/dle_mask.h"

namespace kelvra {

Unstuffed UNSTUF(std::uint8_t byte, CaptureSource& capture) {
  if (byte != kDle) return Unstuffed::kData;
  std::uint8_t follower;
  // A capture cut off right after a DLE is a truncated frame like any
  // other: the receiver or the logger stopped, nothing is corrupt.
  if (!capture.Take(follower)) return Unstuffed::kCaptureEnd;
  return follower == kEtx ? Unstuffed::kEarlyEnd : Unstuffed::kData;
}

namespace frame_scanner_internal {

// Reads the rest of the frame whose start, id and raw length byte stand in
// `w`, byte by byte with every stuffing rule, into `payload`.
FrameEnd ReadFrame(CaptureSource& capture, const Window& w, PayloadBuffer& payload,
                   unsigned& length) {
  length = w.b[kLengthAt];  // a DLE in the length, paired or not, is 16
  switch (UNSTUF(w.b[kLengthAt], capture)) {
    case Unstuffed::kData: break;
    case Unstuffed::kEarlyEnd: return FrameEnd::kEarlyEnd;
    case Unstuffed::kCaptureEnd: return FrameEnd::kCaptureEnd;
  }
  unsigned i = 0;
  while (i < length) {
    // Bytes up to the next DLE need no unstuffing: copy the buffered run.
    const std::span<const std::uint8_t> run = capture.buffered();
    const std::size_t plain =
        dle::PlainLength(run.first(std::min<std::size_t>(run.size(), length - i)));
    if (plain > 0) std::memcpy(payload.data() + i, run.data(), plain);
    capture.Skip(plain);
    i += static_cast<unsigned>(plain);
    if (i == length) break;
    // A DLE, or the end of the buffer: one byte the careful way.
    std::uint8_t byte;
    if (!capture.Take(byte)) return FrameEnd::kCaptureEnd;
    payload[i++] = byte;
    switch (UNSTUF(byte, capture)) {
      case Unstuffed::kData: break;
      case Unstuffed::kEarlyEnd: return FrameEnd::kEarlyEnd;
      case Unstuffed::kCaptureEnd: return FrameEnd::kCaptureEnd;
    }
  }
  std::uint8_t checksum;  // read and discarded
  if (!capture.Take(checksum)) return FrameEnd::kCaptureEnd;
  switch (UNSTUF(checksum, capture)) {
    case Unstuffed::kData: return FrameEnd::kComplete;
    case Unstuffed::kEarlyEnd: return FrameEnd::kEarlyEnd;
    case Unstuffed::kCaptureEnd: return FrameEnd::kCaptureEnd;
  }
  return FrameEnd::kCaptureEnd;
}

}  // namespace frame_scanner_internal
}  // namespace kelvra
