#include "driver/frame_scanner.h"

#include <algorithm>
#include <cstring>

namespace kelvra {

Unstuffed UNSTUF(std::uint8_t byte, CaptureSource& capture) {
  if (byte != kDle) return Unstuffed::kData;
  std::uint8_t follower;
  // A capture cut off right after a DLE is a truncated frame like any
  // other: the receiver or the logger stopped, nothing is corrupt.
  if (!capture.Take(follower)) return Unstuffed::kCaptureEnd;
  return follower == kEtx ? Unstuffed::kEarlyEnd : Unstuffed::kData;
}

namespace {

// The five-byte sync window, oldest first.
struct Window {
  std::array<std::uint8_t, 5> b;
  bool AtFrameStart() const { return b[0] == kDle && b[1] == kEtx && b[2] == kDle; }
};

enum class FrameEnd { kComplete, kEarlyEnd, kCaptureEnd };

// Reads the frame whose start, id and raw length byte stand in `w`.
FrameEnd ReadFrame(CaptureSource& capture, const Window& w, PayloadBuffer& payload,
                   unsigned& length) {
  length = w.b[4];
  switch (UNSTUF(w.b[4], capture)) {
    case Unstuffed::kData: break;  // a DLE in the length, paired or not, is 16
    case Unstuffed::kEarlyEnd: return FrameEnd::kEarlyEnd;
    case Unstuffed::kCaptureEnd: return FrameEnd::kCaptureEnd;
  }
  unsigned i = 0;
  while (i < length) {
    // Bytes up to the next DLE need no unstuffing: copy the buffered run.
    const std::span<const std::uint8_t> run = capture.buffered();
    const std::size_t wanted = std::min<std::size_t>(run.size(), length - i);
    const void* dle = std::memchr(run.data(), kDle, wanted);
    const std::size_t plain =
        dle == nullptr ? wanted : static_cast<std::size_t>(static_cast<const std::uint8_t*>(dle) - run.data());
    std::memcpy(payload.data() + i, run.data(), plain);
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

}  // namespace

ScanEnd ScanFrames(CaptureSource& capture, FrameCounters& counters,
                   PayloadBuffer& payload, MeasurementHandler& handler) {
  Window w;
  bool fill = true;
  for (;;) {
    if (fill) {
      for (std::uint8_t& byte : w.b) {
        if (!capture.Take(byte)) return ScanEnd::kCaptureEnded;
      }
    }
    // Bytes between frames are skipped; the search looks at raw bytes.
    while (!w.AtFrameStart()) {
      w.b = {w.b[1], w.b[2], w.b[3], w.b[4], 0};
      if (!capture.Take(w.b[4])) return ScanEnd::kCaptureEnded;
    }
    // The start counts at once, even if the frame is abandoned later.
    const std::uint8_t id = w.b[3];
    ++counters[id];
    unsigned length = 0;
    switch (ReadFrame(capture, w, payload, length)) {
      case FrameEnd::kCaptureEnd:
        // Whatever of the frame was read is dropped.
        return ScanEnd::kCaptureEnded;
      case FrameEnd::kEarlyEnd:
        // The DLE ETX just met may end the frame before a new one: test the
        // bytes after it as a frame start at once.
        w.b[0] = kDle;
        w.b[1] = kEtx;
        for (std::size_t k = 2; k < 5; ++k) {
          if (!capture.Take(w.b[k])) return ScanEnd::kCaptureEnded;
        }
        fill = false;
        continue;
      case FrameEnd::kComplete:
        break;
    }
    // A record shorter than 37 bytes would be decoded from the stale bytes
    // of earlier frames, so it is counted but not decoded.
    if (id == kMeasurementId && length >= kMeasurementRecordSize) {
      const std::span<const std::uint8_t, kMeasurementRecordSize> record(
          payload.data(), kMeasurementRecordSize);
      if (!handler.OnMeasurement(record)) return ScanEnd::kStopped;
    }
    fill = true;
  }
}

}  // namespace kelvra
