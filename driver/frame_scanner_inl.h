// The frame scanner's loop, a template over its handler so that a final
// handler's call is made directly, and can be inlined into the loop: the
// rules are those of frame_scanner.h.
#ifndef KELVRA_DRIVER_FRAME_SCANNER_INL_H_
#define KELVRA_DRIVER_FRAME_SCANNER_INL_H_

#include <algorithm>
#include <cstring>

#include "driver/dle_mask.h"

namespace kelvra {
namespace frame_scanner_internal {

// Frame start in the capture: DLE ETX (end of the frame before), DLE, id,
// raw length byte.
constexpr std::size_t kStartSize = 5;
constexpr std::size_t kIdAt = 3;
constexpr std::size_t kLengthAt = 4;

// The five-byte sync window, oldest first.
struct Window {
  std::array<std::uint8_t, kStartSize> b;
  bool AtFrameStart() const { return b[0] == kDle && b[1] == kEtx && b[2] == kDle; }
};

enum class FrameEnd { kComplete, kEarlyEnd, kCaptureEnd };

// Reads the rest of the frame whose start, id and raw length byte stand in
// `w`, byte by byte with every stuffing rule, into `payload`.
FrameEnd ReadFrame(CaptureSource& capture, const Window& w, PayloadBuffer& payload,
                   unsigned& length);

template <typename Handler>
inline bool Decode(std::uint8_t id, std::size_t length, const std::uint8_t* payload,
                   Handler& handler) {
  return handler.OnFrame(id, std::span<const std::uint8_t>(payload, length));
}

enum class Fast { kFrame, kStopped, kLimit, kNotHere };

// The usual case, taken whole from the read buffer: the window's five fresh
// bytes start a frame, and every DLE in its length, payload and checksum is
// a stuffed pair. The bytes taken and the payload are exactly what the
// byte-by-byte rules give; a payload without a DLE is even decoded where it
// lies. Anything else (a frame cut by DLE ETX or by the end of the buffer,
// a DLE before another byte) is left to those rules, with nothing taken.
template <typename Handler>
inline Fast FastFrame(CaptureSource& capture, FrameCounters& counters, PayloadBuffer& buffer,
                      Handler& handler, const ScanLimits& limits, ScanOutcome& outcome) {
  const std::span<const std::uint8_t> run = capture.buffered();
  // Every byte stuffed, and a mask's reach past the last.
  constexpr std::size_t kLongest = kStartSize + 1 + 2 * 255 + 2;
  if (run.size() < kLongest + dle::kMaskBytes) return Fast::kNotHere;
  const std::uint8_t* p = run.data();
  if (p[0] != kDle || p[1] != kEtx || p[2] != kDle) return Fast::kNotHere;
  const std::uint64_t start = capture.position();
  if (start >= limits.stop_at) {
    outcome.limit_start = start;
    return Fast::kLimit;
  }
  const std::uint8_t id = p[kIdAt];
  const std::uint8_t* q = p + kLengthAt;
  // One stuffed byte: a DLE must be followed by another.
  auto take = [&q](std::uint8_t& byte) {
    byte = *q++;
    return byte != kDle || *q++ == kDle;
  };
  std::uint8_t length;
  if (!take(length)) return Fast::kNotHere;
  // One DLE test for the whole of a short frame: the 64 bytes from its
  // start hold a measurement frame's payload and checksum. Beyond them the
  // buffer holds a longest frame, so masks may read past the payload.
  const auto offset = static_cast<std::size_t>(q - p);
  const bool in_head = offset + length <= dle::kMaskBytes;
  const bool plain = in_head ? ((dle::Mask(p) >> offset) & dle::LowBits(length)) == 0
                             : dle::PlainLengthWithin(q, length) == length;
  const bool wanted = handler.wants(id);
  const std::uint8_t* payload = q;
  if (plain) {
    q += length;
  } else {
    // Runs of plain bytes copied whole, each stuffed pair made one DLE; a
    // frame nobody wants is only stepped over.
    std::size_t i = 0;
    for (;;) {
      const std::size_t run_length = dle::PlainLengthWithin(q, length - i);
      if (wanted && run_length > 0) std::memcpy(buffer.data() + i, q, run_length);
      q += run_length;
      i += run_length;
      if (i == length) break;
      if (q[1] != kDle) return Fast::kNotHere;
      if (wanted) buffer[i] = kDle;
      ++i;
      q += 2;
    }
    payload = buffer.data();
  }
  std::uint8_t checksum;  // read and discarded
  if (!take(checksum)) return Fast::kNotHere;
  capture.Skip(static_cast<std::size_t>(q - p));
  outcome.floor = capture.position();
  if (start < limits.emit_from) return Fast::kFrame;
  if (outcome.first == UINT64_MAX) outcome.first = start;
  ++counters[id];
  if (!wanted) return Fast::kFrame;
  return Decode(id, length, payload, handler) ? Fast::kFrame : Fast::kStopped;
}

}  // namespace frame_scanner_internal

template <typename Handler>
ScanOutcome ScanFrames(CaptureSource& capture, FrameCounters& counters,
                       PayloadBuffer& payload, Handler& handler, const ScanLimits& limits) {
  using namespace frame_scanner_internal;
  ScanOutcome outcome;
  outcome.floor = capture.position();
  const auto ended = [&](ScanEnd end) {
    outcome.end = end;
    return outcome;
  };
  Window w;
  bool fill = true;
  for (;;) {
    if (fill) {
      Fast fast;
      while ((fast = FastFrame(capture, counters, payload, handler, limits, outcome)) ==
             Fast::kFrame) {
      }
      if (fast == Fast::kStopped) return ended(ScanEnd::kStopped);
      if (fast == Fast::kLimit) return ended(ScanEnd::kReachedLimit);
      for (std::uint8_t& byte : w.b) {
        if (!capture.Take(byte)) return ended(ScanEnd::kCaptureEnded);
      }
    }
    // Bytes between frames are skipped; the search looks at raw bytes.
    while (!w.AtFrameStart()) {
      w.b = {w.b[1], w.b[2], w.b[3], w.b[4], 0};
      if (!capture.Take(w.b[4])) return ended(ScanEnd::kCaptureEnded);
    }
    const std::uint64_t start = capture.position() - kStartSize;
    if (start >= limits.stop_at) {
      outcome.limit_start = start;
      return ended(ScanEnd::kReachedLimit);
    }
    // The start counts at once, even if the frame is abandoned later.
    const std::uint8_t id = w.b[kIdAt];
    const bool emit = start >= limits.emit_from;
    if (emit) {
      if (outcome.first == UINT64_MAX) outcome.first = start;
      ++counters[id];
    }
    unsigned length = 0;
    switch (ReadFrame(capture, w, payload, length)) {
      case FrameEnd::kCaptureEnd:
        // Whatever of the frame was read is dropped.
        outcome.in_frame = true;
        return ended(ScanEnd::kCaptureEnded);
      case FrameEnd::kEarlyEnd:
        // The DLE ETX just met may end the frame before a new one: test the
        // bytes after it as a frame start at once.
        outcome.floor = capture.position() - 2;
        w.b[0] = kDle;
        w.b[1] = kEtx;
        for (std::size_t k = 2; k < kStartSize; ++k) {
          if (!capture.Take(w.b[k])) return ended(ScanEnd::kCaptureEnded);
        }
        fill = false;
        continue;
      case FrameEnd::kComplete:
        break;
    }
    outcome.floor = capture.position();
    if (emit && handler.wants(id) && !Decode(id, length, payload.data(), handler)) {
      return ended(ScanEnd::kStopped);
    }
    fill = true;
  }
}

}  // namespace kelvra

#endif  // KELVRA_DRIVER_FRAME_SCANNER_INL_H_
