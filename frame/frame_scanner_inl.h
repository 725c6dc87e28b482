// The frame scanner's loop, a template over its handler so that a final
// handler's call is made directly, and can be inlined into the loop: the
// rules are those of frame_scanner.h.
#ifndef KELVRA_FRAME_FRAME_SCANNER_INL_H_
#define KELVRA_FRAME_FRAME_SCANNER_INL_H_

#include <algorithm>
#include <cstring>

#include "frame/dle_mask.h"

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

enum class Fast { kStopped, kLimit, kNotHere };

// Every byte of a frame stuffed: start, length, payload and checksum.
constexpr std::size_t kLongest = kStartSize + 1 + 2 * 255 + 2;
// The fast path marks the DLEs of this much of the read buffer at a time,
// and takes the frames that start in it.
constexpr std::size_t kBlockBytes = 16 * 1024;
constexpr std::size_t kBlockMasks = (kBlockBytes + kLongest + dle::kMaskBytes - 1) / dle::kMaskBytes;
// What the buffer must hold from a frame's start for the fast path to take
// it: its longest form, and the reach of the last mask over it.
constexpr std::size_t kFastReach = kLongest + dle::kMaskBytes;

// The usual case, taken whole from the read buffer, frame after frame: a
// frame start, and every DLE in the length, payload and checksum a stuffed
// pair. The bytes taken and the payloads are exactly what the byte-by-byte
// rules give; a payload without a DLE is even decoded where it lies. Stops
// at anything else (junk, a frame cut by DLE ETX, a DLE before another
// byte, the buffer's last kFastReach bytes) with that frame not taken, for
// those rules to deal with.
template <typename Handler>
inline Fast FastFrames(CaptureSource& capture, FrameCounters& counters, PayloadBuffer& buffer,
                       Handler& handler, const ScanLimits& limits, ScanOutcome& outcome) {
  capture.Reserve(kFastReach);
  const std::span<const std::uint8_t> run = capture.buffered();
  if (run.size() < kFastReach) return Fast::kNotHere;
  const std::uint8_t* const base = run.data();
  const std::uint64_t origin = capture.position();
  // Frames that start up to `last` lie whole in the buffer, and so do the
  // marked bytes of the block they start in.
  const std::size_t last = run.size() - kFastReach;
  // The limits as offsets in the buffer.
  const auto offset_of = [origin](std::uint64_t position) {
    return position <= origin ? std::size_t{0}
                              : static_cast<std::size_t>(std::min<std::uint64_t>(
                                    position - origin, SIZE_MAX));
  };
  const std::size_t emit_from = offset_of(limits.emit_from);
  const std::size_t stop_at = offset_of(limits.stop_at);

  dle::DleBits<kBlockMasks> bits;
  std::size_t block = 0;      // where the marked block starts
  std::size_t block_end = 0;  // frames that start before this are in it
  std::size_t at = 0;         // the next frame's start
  Fast result = Fast::kNotHere;
  while (at <= last) {
    if (at >= block_end) {
      block = at;
      block_end = std::min(at + kBlockBytes, last + 1);
      bits.Mark(base + block,
                (block_end - block + kLongest + dle::kMaskBytes - 1) / dle::kMaskBytes);
    }
    const std::uint8_t* p = base + at;
    if (p[0] != kDle || p[1] != kEtx || p[2] != kDle) break;
    if (at >= stop_at) {
      outcome.limit_start = origin + at;
      result = Fast::kLimit;
      break;
    }
    const std::uint8_t id = p[kIdAt];
    const std::uint8_t length = p[kLengthAt];
    const bool wanted = handler.wants(id);
    const std::uint8_t* payload = p + kLengthAt + 1;
    const std::uint8_t* q;  // after the frame
    const auto marked = [&](const std::uint8_t* x) {
      return static_cast<std::size_t>(x - base) - block;
    };
    const std::size_t stuffed = std::size_t{length} + 2;  // length, payload, checksum
    if (bits.PlainRun(marked(p + kLengthAt), stuffed) == stuffed) {
      // The usual frame: no DLE from its length to its checksum.
      q = payload + length + 1;
    } else {
      q = p + kLengthAt;
      // The length: a DLE must be followed by another.
      if (length == kDle && *++q != kDle) break;
      payload = ++q;
      std::size_t plain = bits.PlainRun(marked(q), length);
      if (plain < length) {
        // Runs of plain bytes copied whole, each stuffed pair made one DLE;
        // a frame nobody wants is only stepped over.
        std::size_t i = 0;
        for (;;) {
          if (wanted && plain > 0) std::memcpy(buffer.data() + i, q, plain);
          q += plain;
          i += plain;
          if (i == length) break;
          if (q[1] != kDle) break;
          if (wanted) buffer[i] = kDle;
          ++i;
          q += 2;
          plain = bits.PlainRun(marked(q), length - i);
        }
        if (i != length) break;
        payload = buffer.data();
      } else {
        q += length;
      }
      // The checksum, read and discarded.
      if (*q == kDle && *++q != kDle) break;
      ++q;
    }
    const std::size_t start = at;
    at = static_cast<std::size_t>(q - base);
    if (start < emit_from) continue;
    if (outcome.first == UINT64_MAX) outcome.first = origin + start;
    ++counters[id];
    if (wanted && !Decode(id, length, payload, handler)) {
      result = Fast::kStopped;
      break;
    }
  }
  if (at > 0) {
    capture.Skip(at);
    outcome.floor = origin + at;
  }
  return result;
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
      const Fast fast = FastFrames(capture, counters, payload, handler, limits, outcome);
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

#endif  // KELVRA_FRAME_FRAME_SCANNER_INL_H_
