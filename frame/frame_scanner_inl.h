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

// Hands a complete frame to the handler; false when it asks to stop.
template <typename Handler>
inline bool HandOver(std::uint8_t id, std::size_t length, const std::uint8_t* payload,
                     Handler& handler) {
  return handler.OnFrame(id, std::span<const std::uint8_t>(payload, length));
}

enum class Fast { kStopped, kLimit, kNotHere };

// Every byte of a frame stuffed: start, length, payload and checksum.
constexpr std::size_t kLongest = kStartSize + 1 + std::size_t{2} * 255 + 2;
// The fast path marks the DLEs of this much of the read buffer at a time,
// and takes the frames that start in it.
constexpr std::size_t kBlockBytes = std::size_t{16} * 1024;
constexpr std::size_t kBlockMasks =
    (kBlockBytes + kLongest + dle::kMaskBytes - 1) / dle::kMaskBytes;
// What the buffer must hold from a frame's start for the fast path to take
// it: its longest form, and the reach of the last mask over it.
constexpr std::size_t kFastReach = kLongest + dle::kMaskBytes;

using BlockBits = dle::DleBits<kBlockMasks>;

// The DLEs of the block of the read buffer that frames are taken from,
// marked once, so that a run of plain bytes is found without looking at
// its bytes again. A small value, kept in registers in the loop.
struct MarkedBlock {
  const BlockBits* bits;
  const std::uint8_t* start;  // the block's first byte

  // How many of the `n` bytes from `x` come before the first DLE; all n if
  // none. They must lie in the marked bytes.
  std::size_t PlainRun(const std::uint8_t* x, std::size_t n) const {
    return bits->PlainRun(static_cast<std::size_t>(x - start), n);
  }
};

// Marks into `bits` the block of the frames that start from `at` on in
// `base` (at most kBlockBytes of them, none after `last`) and the bytes
// those frames reach; returns where the next block begins.
inline std::size_t MarkBlock(BlockBits& bits, const std::uint8_t* base, std::size_t at,
                             std::size_t last) {
  const std::size_t end = std::min(at + kBlockBytes, last + 1);
  bits.Mark(base + at, (end - at + kLongest + dle::kMaskBytes - 1) / dle::kMaskBytes);
  return end;
}

// A frame taken whole from the buffer: the byte after it, and its payload,
// where it lies or unstuffed into the payload buffer. No end: the fast
// path does not take it.
struct Taken {
  const std::uint8_t* end = nullptr;
  const std::uint8_t* payload = nullptr;
};

// Unstuffs the `length` payload bytes at `q`, whose first `plain` hold no
// DLE, into `buffer` (when `wanted`; otherwise only steps over them); each
// stuffed pair is one DLE. Returns the byte after them, or nothing at a
// DLE before another byte.
inline const std::uint8_t* Unstuff(const std::uint8_t* q, std::size_t plain, std::size_t length,
                                   MarkedBlock marked, bool wanted, PayloadBuffer& buffer) {
  std::size_t i = 0;
  for (;;) {
    if (wanted && plain > 0) std::memcpy(buffer.data() + i, q, plain);
    q += plain;
    i += plain;
    if (i == length) return q;
    if (q[1] != kDle) return nullptr;
    if (wanted) buffer[i] = kDle;
    ++i;
    q += 2;
    plain = marked.PlainRun(q, length - i);
  }
}

// Takes the frame that starts at `p` with a DLE from its length to its
// checksum, each a stuffed pair; a frame with anything else is not taken.
inline Taken TakeStuffed(const std::uint8_t* p, MarkedBlock marked, bool wanted,
                         PayloadBuffer& buffer) {
  const std::uint8_t length = p[kLengthAt];
  const std::uint8_t* q = p + kLengthAt;
  if (length == kDle && *++q != kDle) return {};
  const std::uint8_t* payload = ++q;
  const std::size_t plain = marked.PlainRun(q, length);
  if (plain < length) {
    q = Unstuff(q, plain, length, marked, wanted, buffer);
    if (q == nullptr) return {};
    payload = buffer.data();
  } else {
    q += length;
  }
  // The checksum, read and discarded.
  if (*q == kDle && *++q != kDle) return {};
  return {q + 1, payload};
}

// Takes the frame that starts at `p`: at once the usual frame, with no DLE
// from its length to its checksum, where its payload lies.
inline Taken TakeFrame(const std::uint8_t* p, MarkedBlock marked, bool wanted,
                       PayloadBuffer& buffer) {
  const std::uint8_t length = p[kLengthAt];
  const std::size_t stuffed = std::size_t{length} + 2;  // length, payload, checksum
  if (marked.PlainRun(p + kLengthAt, stuffed) == stuffed) {
    return {p + kLengthAt + 1 + length + 1, p + kLengthAt + 1};
  }
  return TakeStuffed(p, marked, wanted, buffer);
}

// `position` of the capture as an offset in a buffer that starts at
// `origin`: 0 before it, SIZE_MAX far after it.
inline std::size_t OffsetIn(std::uint64_t origin, std::uint64_t position) {
  return position <= origin
             ? std::size_t{0}
             : static_cast<std::size_t>(std::min<std::uint64_t>(position - origin, SIZE_MAX));
}

// The usual case, taken whole from the read buffer, frame after frame: a
// frame start, and every DLE in the length, payload and checksum a stuffed
// pair. The bytes taken and the payloads are exactly what the byte-by-byte
// rules give; a payload without a DLE is even handed over where it lies.
// Stops at anything else (junk, a frame cut by DLE ETX, a DLE before
// another byte, the buffer's last kFastReach bytes) with that frame not
// taken, for those rules to deal with.
template <typename Handler>
inline Fast FastFrames(CaptureSource& capture, FrameCounters& counters, PayloadBuffer& buffer,
                       Handler& handler, const ScanLimits& limits, ScanOutcome& outcome) {
  capture.Reserve(kFastReach);
  const std::span<const std::uint8_t> run = capture.buffered();
  if (run.size() < kFastReach) return Fast::kNotHere;
  const std::uint64_t origin = capture.position();
  const std::size_t emit_from = OffsetIn(origin, limits.emit_from);
  const std::size_t stop_at = OffsetIn(origin, limits.stop_at);
  const std::uint8_t* const base = run.data();
  // Frames that start up to `last` lie whole in the buffer, and so do the
  // marked bytes of the block they start in.
  const std::size_t last = run.size() - kFastReach;
  BlockBits bits;
  MarkedBlock marked{&bits, base};
  std::size_t block_end = 0;  // frames that start before this are in the block
  std::size_t at = 0;         // the next frame's start
  const auto end = [&](Fast result) {
    if (at > 0) {
      capture.Skip(at);
      outcome.floor = origin + at;
    }
    return result;
  };
  while (at <= last) {
    if (at >= block_end) {
      block_end = MarkBlock(bits, base, at, last);
      marked.start = base + at;
    }
    const std::uint8_t* p = base + at;
    if (p[0] != kDle || p[1] != kEtx || p[2] != kDle) break;
    if (at >= stop_at) {
      outcome.limit_start = origin + at;
      return end(Fast::kLimit);
    }
    const std::uint8_t id = p[kIdAt];
    const bool wanted = handler.wants(id);
    const Taken frame = TakeFrame(p, marked, wanted, buffer);
    if (frame.end == nullptr) break;
    const std::size_t start = at;
    at = static_cast<std::size_t>(frame.end - base);
    if (start < emit_from) continue;
    if (outcome.first == UINT64_MAX) outcome.first = origin + start;
    ++counters[id];
    if (wanted && !HandOver(id, p[kLengthAt], frame.payload, handler)) {
      return end(Fast::kStopped);
    }
  }
  return end(Fast::kNotHere);
}

}  // namespace frame_scanner_internal

template <typename Handler>
ScanOutcome ScanFrames(CaptureSource& capture, FrameCounters& counters, PayloadBuffer& payload,
                       Handler& handler, const ScanLimits& limits) {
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
      case FrameEnd::kComplete: break;
    }
    outcome.floor = capture.position();
    if (emit && handler.wants(id) && !HandOver(id, length, payload.data(), handler)) {
      return ended(ScanEnd::kStopped);
    }
    fill = true;
  }
}

}  // namespace kelvra

#endif  // KELVRA_FRAME_FRAME_SCANNER_INL_H_
