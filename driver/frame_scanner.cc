#include "driver/frame_scanner.h"

#include <algorithm>
#include <bit>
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

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// The classic zero-byte test on the word with DLEs turned into zeros: the
// high bit of each byte that was a DLE is set, and maybe bits above the
// first one, never below it.
std::uint64_t DleBits(std::uint64_t word) {
  const std::uint64_t x = word ^ (kOnes * kDle);
  return (x - kOnes) & ~x & (kOnes * 0x80);
}

// How many bytes of `bytes` come before its first DLE, eight at a time
// where it can.
std::size_t PlainLength(std::span<const std::uint8_t> bytes) {
  std::size_t k = 0;
  for (; k + 8 <= bytes.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + k, 8);
    if (const std::uint64_t bits = DleBits(word); bits != 0) {
      // Loaded least significant byte first, the lowest bit marks the first DLE.
      if constexpr (std::endian::native == std::endian::little) {
        return k + static_cast<std::size_t>(std::countr_zero(bits) / 8);
      }
      break;
    }
  }
  while (k < bytes.size() && bytes[k] != kDle) ++k;
  return k;
}

// Sixteen bytes compared with DLE at once, in the compiler's portable vector
// types (one compare instruction where the target has them).
__extension__ typedef std::uint8_t Block __attribute__((vector_size(16)));

Block DleMask(const std::uint8_t* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return reinterpret_cast<Block>(block == kDle);
}

// Whether `bytes` hold a DLE: every sixteen bytes compared at once, the last
// sixteen overlapping the ones before, the per-block masks or'ed together.
bool ContainsDle(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof(Block)) return PlainLength(bytes) != bytes.size();
  Block found = DleMask(bytes.data() + bytes.size() - sizeof(Block));
  for (std::size_t k = 0; k + sizeof(Block) < bytes.size(); k += sizeof(Block)) {
    found |= DleMask(bytes.data() + k);
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

bool Decode(std::uint8_t id, std::size_t length, const std::uint8_t* payload,
            FrameHandler& handler) {
  return handler.OnFrame(id, std::span<const std::uint8_t>(payload, length));
}

enum class FrameEnd { kComplete, kEarlyEnd, kCaptureEnd };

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
        PlainLength(run.first(std::min<std::size_t>(run.size(), length - i)));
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

enum class Fast { kFrame, kStopped, kNotHere };

// The usual case, taken whole from the read buffer: the window's five fresh
// bytes start a frame, and every DLE in its length, payload and checksum is
// a stuffed pair. The bytes taken and the payload are exactly what the
// byte-by-byte rules give; a payload without a DLE is even decoded where it
// lies. Anything else (a frame cut by DLE ETX or by the end of the buffer,
// a DLE before another byte) is left to those rules, with nothing taken.
Fast FastFrame(CaptureSource& capture, FrameCounters& counters, PayloadBuffer& buffer,
               FrameHandler& handler) {
  const std::span<const std::uint8_t> run = capture.buffered();
  constexpr std::size_t kLongest = kStartSize + 1 + 2 * 255 + 2;  // every byte stuffed
  if (run.size() < kLongest) return Fast::kNotHere;
  const std::uint8_t* p = run.data();
  if (p[0] != kDle || p[1] != kEtx || p[2] != kDle) return Fast::kNotHere;
  const std::uint8_t id = p[kIdAt];
  const std::uint8_t* q = p + kLengthAt;
  // One stuffed byte: a DLE must be followed by another.
  auto take = [&q](std::uint8_t& byte) {
    byte = *q++;
    return byte != kDle || *q++ == kDle;
  };
  std::uint8_t length;
  if (!take(length)) return Fast::kNotHere;
  const std::uint8_t* payload = q;
  if (ContainsDle({q, length})) {
    // Runs of plain bytes copied whole, each stuffed pair made one DLE.
    std::size_t i = 0;
    for (;;) {
      const std::size_t plain = PlainLength({q, length - i});
      if (plain > 0) std::memcpy(buffer.data() + i, q, plain);
      q += plain;
      i += plain;
      if (i == length) break;
      if (q[1] != kDle) return Fast::kNotHere;
      buffer[i++] = kDle;
      q += 2;
    }
    payload = buffer.data();
  } else {
    q += length;
  }
  std::uint8_t checksum;  // read and discarded
  if (!take(checksum)) return Fast::kNotHere;
  ++counters[id];
  capture.Skip(static_cast<std::size_t>(q - p));
  return Decode(id, length, payload, handler) ? Fast::kFrame : Fast::kStopped;
}

}  // namespace

ScanEnd ScanFrames(CaptureSource& capture, FrameCounters& counters,
                   PayloadBuffer& payload, FrameHandler& handler) {
  Window w;
  bool fill = true;
  for (;;) {
    if (fill) {
      Fast fast;
      while ((fast = FastFrame(capture, counters, payload, handler)) == Fast::kFrame) {
      }
      if (fast == Fast::kStopped) return ScanEnd::kStopped;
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
    const std::uint8_t id = w.b[kIdAt];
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
        for (std::size_t k = 2; k < kStartSize; ++k) {
          if (!capture.Take(w.b[k])) return ScanEnd::kCaptureEnded;
        }
        fill = false;
        continue;
      case FrameEnd::kComplete:
        break;
    }
    if (!Decode(id, length, payload.data(), handler)) return ScanEnd::kStopped;
    fill = true;
  }
}

}  // namespace kelvra
