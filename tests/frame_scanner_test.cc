#include "frame/frame_scanner.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_writer.h"
#include "tests/support/xorshift.h"

namespace kelvra {
namespace {

using testing::Frame;

struct ScanResult {
  ScanEnd end;
  FrameCounters counters{};
  std::vector<std::string> records;  // the payload of each complete 0x38 frame
};

// Wants the measurement frames, as the decoder does: frames of other ids
// are only stepped over.
class Recorder : public FrameHandler {
 public:
  explicit Recorder(std::vector<std::string>& records) : FrameHandler(0x38), records_(records) {}
  bool OnFrame(std::uint8_t id, std::span<const std::uint8_t> payload) override {
    EXPECT_EQ(id, 0x38) << "a frame of an id not wanted";
    records_.emplace_back(reinterpret_cast<const char*>(payload.data()), payload.size());
    return true;
  }

 private:
  std::vector<std::string>& records_;
};

// Hands the capture over a few bytes a read, so frames straddle refills.
// Reads that small never leave a whole frame's worth of bytes buffered, so
// the whole-frame path cannot run: every frame goes by the byte-by-byte
// rules, which the whole-capture scan of the same bytes is compared with.
class ChunkReader : public ByteReader {
 public:
  // A stream, as a pipe is, is not read ahead: what each read gives is
  // scanned before the next.
  ChunkReader(std::string_view bytes, std::size_t chunk, bool stream = true)
      : bytes_(bytes), chunk_(chunk), stream_(stream) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), bytes_.size(), chunk_});
    std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }
  std::string error() const override { return {}; }
  bool is_stream() const override { return stream_; }
  int stop_signal() const override { return 0; }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  bool stream_;
};

ScanResult Scan(const std::string& capture) {
  // An exactly sized copy, so a read past the end is caught by the sanitizer.
  const std::vector<std::uint8_t> bytes(capture.begin(), capture.end());
  CaptureSource source(bytes);
  ScanResult result;
  PayloadBuffer payload{};
  Recorder recorder(result.records);
  result.end = ScanFrames(source, result.counters, payload, recorder).end;
  return result;
}

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// 37 payload bytes 0x40, 0x41, ... with no 0x10 among them.
std::string Record(char first = 0x40) {
  std::string r;
  for (int i = 0; i < 37; ++i) r.push_back(static_cast<char>(first + i));
  return r;
}

const std::string kSync = Bytes({0x10, 0x03});

TEST(FrameScannerTest, CompleteMeasurementFrameIsCountedAndHandedOver) {
  const ScanResult r = Scan(kSync + Frame(0x38, Record()));
  EXPECT_EQ(r.end, ScanEnd::kCaptureEnded);
  EXPECT_EQ(r.counters[0x38], 1u);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0], Record());
}

TEST(FrameScannerTest, FirstFrameWithoutLeadingDleEtxIsLost) {
  const std::string second = Record(0x50);
  const ScanResult r = Scan(Frame(0x38, Record()) + Frame(0x38, second));
  EXPECT_EQ(r.counters[0x38], 1u);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0], second);
}

TEST(FrameScannerTest, StuffedBytesAreUnstuffed) {
  std::string with_dle = Record();
  with_dle[3] = 0x10;
  with_dle[36] = 0x10;
  // A stuffed length of 16 and a frame after it, found because the
  // unstuffed lengths were read correctly.
  const ScanResult r = Scan(kSync + Frame(0x38, with_dle) + Frame(0x22, std::string(16, 'x')) +
                            Frame(0x38, Record(0x60)));
  EXPECT_EQ(r.counters[0x38], 2u);
  EXPECT_EQ(r.counters[0x22], 1u);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0], with_dle);
  EXPECT_EQ(r.records[1], Record(0x60));
}

TEST(FrameScannerTest, OneStuffedDleAnywhereInAPayloadIsUnstuffed) {
  // Trailing filler puts the frames in the whole-frame path, which tests
  // payloads for a DLE many bytes at a time.
  const std::string filler(600, 'z');
  for (const std::size_t length : {37u, 40u, 47u, 48u, 49u, 63u, 64u, 65u, 255u}) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string payload;
      for (std::size_t i = 0; i < length; ++i) payload.push_back(static_cast<char>(0x40 + i % 64));
      payload[at] = 0x10;
      const ScanResult r = Scan(kSync + Frame(0x38, payload) + Frame(0x38, Record(0x60)) + filler);
      EXPECT_EQ(r.counters[0x38], 2u) << "length " << length << ", DLE at " << at;
      ASSERT_EQ(r.records.size(), 2u) << "length " << length << ", DLE at " << at;
      EXPECT_EQ(r.records[0], payload) << "length " << length << ", DLE at " << at;
      EXPECT_EQ(r.records[1], Record(0x60)) << "length " << length << ", DLE at " << at;
    }
  }
}

TEST(FrameScannerTest, DleFollowedByOtherByteStandsForDleAndLosesTheFollower) {
  // Payload bytes 10 55 give one byte 0x10; the 0x55 is not counted.
  std::string raw = Bytes({0x10, 0x03, 0x10, 0x38, 37, 0x10, 0x55}) + Record().substr(1) +
                    Bytes({0x00, 0x10, 0x03});
  const ScanResult r = Scan(raw);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0], std::string(1, 0x10) + Record().substr(1));
}

TEST(FrameScannerTest, FramesOfAnyLengthAreHandedOverWithTheirOwnBytesOnly) {
  const ScanResult r =
      Scan(kSync + Frame(0x38, Record()) + Frame(0x38, "") + Frame(0x38, Record().substr(0, 36)) +
           Frame(0x38, Record(0x50) + "tail"));
  EXPECT_EQ(r.counters[0x38], 4u);
  const std::vector<std::string> want = {Record(), "", Record().substr(0, 36),
                                         Record(0x50) + "tail"};
  EXPECT_EQ(r.records, want);
}

TEST(FrameScannerTest, EarlyDleEtxAbandonsTheFrameAndTestsWhatFollows) {
  const std::string cut = Bytes({0x10, 0x03, 0x10, 0x38, 37, 1, 2, 3, 0x10, 0x03});
  // The bytes right after the DLE ETX start the next frame.
  const ScanResult r = Scan(cut + Frame(0x38, Record()).substr(0));
  EXPECT_EQ(r.counters[0x38], 2u);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0], Record());

  // In the length and checksum positions alike.
  const ScanResult length = Scan(Bytes({0x10, 0x03, 0x10, 0x38, 0x10, 0x03}) + Frame(0x44, "ab"));
  EXPECT_EQ(length.counters[0x38], 1u);
  EXPECT_EQ(length.counters[0x44], 1u);
  const ScanResult checksum =
      Scan(Bytes({0x10, 0x03, 0x10, 0x44, 1, 7, 0x10, 0x03}) + Frame(0x45, "ab"));
  EXPECT_EQ(checksum.counters[0x44], 1u);
  EXPECT_EQ(checksum.counters[0x45], 1u);
}

TEST(FrameScannerTest, JunkBetweenFramesIsSkippedButAFrameRightAfterJunkIsLost) {
  const ScanResult found =
      Scan(kSync + Frame(0x38, Record()) + "junk" + kSync + Frame(0x38, Record(0x50)));
  EXPECT_EQ(found.records.size(), 2u);
  const ScanResult lost = Scan(kSync + Frame(0x38, Record()) + "junk" + Frame(0x38, Record(0x50)));
  EXPECT_EQ(lost.counters[0x38], 1u);
  EXPECT_EQ(lost.records.size(), 1u);
}

TEST(FrameScannerTest, EveryTruncationEndsTheScanNormally) {
  const std::string capture = kSync + Frame(0x38, Record()) + Frame(0x10, std::string(5, 0x10)) +
                              Frame(0x38, std::string(1, 0x10) + Record().substr(1));
  // A measurement frame is decoded once its checksum has been read.
  const std::size_t first_end = kSync.size() + Frame(0x38, Record()).size() - 2;
  const std::size_t last_end = capture.size() - 2;
  for (std::size_t n = 0; n <= capture.size(); ++n) {
    const ScanResult r = Scan(capture.substr(0, n));
    EXPECT_EQ(r.end, ScanEnd::kCaptureEnded) << "cut after " << n << " bytes";
    const std::size_t complete = (n >= first_end ? 1 : 0) + (n >= last_end ? 1 : 0);
    EXPECT_EQ(r.records.size(), complete) << "cut after " << n << " bytes";
  }
}

TEST(FrameScannerTest, CaptureEndingRightAfterADleInsideAFrameIsANormalEnd) {
  const std::string cases[] = {
      Bytes({0x10, 0x03, 0x10, 0x38, 0x10}),         // length position
      Bytes({0x10, 0x03, 0x10, 0x38, 37, 1, 0x10}),  // payload position
      Bytes({0x10, 0x03, 0x10, 0x44, 1, 7, 0x10}),   // checksum position
      Bytes({0x10, 0x03, 0x10, 0x38, 37, 0x10}),     // after the length, sliding would not
      Bytes({0x00, 0x00, 0x00, 0x00, 0x10}),         // while the window slides
  };
  for (const std::string& capture : cases) {
    const ScanResult r = Scan(capture);
    EXPECT_EQ(r.end, ScanEnd::kCaptureEnded) << ::testing::PrintToString(capture);
    EXPECT_TRUE(r.records.empty());
  }
}

// The scanning rules written out byte by byte, as a reference for the
// buffered scanner on arbitrary bytes.
FrameCounters ReferenceCounts(const std::string& capture, std::size_t& complete) {
  FrameCounters counts{};
  complete = 0;
  std::size_t pos = 0;
  auto take = [&](std::uint8_t& b) {
    if (pos == capture.size()) return false;
    b = static_cast<std::uint8_t>(capture[pos++]);
    return true;
  };
  // 0: data byte, 1: early end, 2: capture end
  auto unstuf = [&](std::uint8_t b) {
    if (b != 0x10) return 0;
    std::uint8_t f;
    if (!take(f)) return 2;
    return f == 0x03 ? 1 : 0;
  };
  std::uint8_t w[5];
  for (auto& b : w)
    if (!take(b)) return counts;
  for (;;) {
    while (!(w[0] == 0x10 && w[1] == 0x03 && w[2] == 0x10)) {
      std::memmove(w, w + 1, 4);
      if (!take(w[4])) return counts;
    }
    ++counts[w[3]];
    const std::uint8_t id = w[3];
    unsigned length = w[4];
    int s = unstuf(w[4]);
    for (unsigned i = 0; s == 0 && i < length; ++i) {
      std::uint8_t b;
      if (!take(b)) return counts;
      s = unstuf(b);
    }
    if (s == 0) {
      std::uint8_t c;
      if (!take(c)) return counts;
      s = unstuf(c);
    }
    if (s == 2) return counts;
    if (s == 1) {
      w[0] = 0x10;
      w[1] = 0x03;
      for (int k = 2; k < 5; ++k)
        if (!take(w[k])) return counts;
      continue;
    }
    if (id == 0x38) ++complete;
    for (auto& b : w)
      if (!take(b)) return counts;
  }
}

TEST(FrameScannerTest, RandomCapturesCountLikeTheByteByByteRules) {
  XorShift64 next;
  for (int round = 0; round < 300; ++round) {
    std::string capture;
    const std::size_t size = next() % 3000;
    for (std::size_t i = 0; i < size; ++i) {
      // Bytes drawn mostly from the framing bytes so that frames start often.
      const std::uint64_t r = next();
      const int pick = static_cast<int>(r % 8);
      const char byte = pick < 3    ? 0x10
                        : pick < 5  ? 0x03
                        : pick == 5 ? 0x38
                                    : static_cast<char>(r >> 8);
      capture.push_back(byte);
    }
    std::size_t expected_complete = 0;
    const FrameCounters expected = ReferenceCounts(capture, expected_complete);
    const ScanResult whole = Scan(capture);
    EXPECT_EQ(whole.counters, expected) << "round " << round;
    EXPECT_EQ(whole.records.size(), expected_complete) << "round " << round;

    // A stream read a few bytes at a time: frames straddle refills, and the
    // buffer never holds enough for the fast path, so only the byte-by-byte
    // rules run. Then a file read through a small buffer, read ahead so that
    // the fast path takes frames that straddle its reads.
    struct Way {
      const char* name;
      std::size_t chunk;
      bool stream;
      std::size_t buffer_size;
    };
    const Way ways[] = {
        {"in chunks", 1 + static_cast<std::size_t>(round) % 7, true, 64 * 1024},
        {"read ahead", 1 + next() % 700, false, 600 + next() % 400},
    };
    for (const Way& way : ways) {
      ChunkReader reader(capture, way.chunk, way.stream);
      CaptureSource source(reader, way.buffer_size);
      FrameCounters counters{};
      PayloadBuffer payload{};
      std::vector<std::string> records;
      Recorder recorder(records);
      ScanFrames(source, counters, payload, recorder);
      EXPECT_EQ(counters, expected) << "round " << round << " " << way.name;
      EXPECT_EQ(records, whole.records) << "round " << round << " " << way.name;
    }
  }
}

// Scans bytes [from, to) of `capture`, standing at their own offsets.
struct Piece {
  ScanOutcome outcome;
  FrameCounters counters{};
  std::vector<std::string> records;
};

Piece ScanPiece(const std::string& capture, std::size_t from, std::size_t to,
                const ScanLimits& limits) {
  const std::vector<std::uint8_t> bytes(capture.begin() + static_cast<std::ptrdiff_t>(from),
                                        capture.begin() + static_cast<std::ptrdiff_t>(to));
  CaptureSource source(bytes, from);
  Piece piece;
  PayloadBuffer payload{};
  Recorder recorder(piece.records);
  piece.outcome = ScanFrames(source, piece.counters, payload, recorder, limits);
  return piece;
}

// What a parallel conversion relies on: a piece scanned up to a limit hands
// over the frame the whole scan would meet next, and a scan begun there, or
// begun earlier and counting only from the limit on, agrees with it.
TEST(FrameScannerTest, PiecesScannedApartAddUpToTheWholeScan) {
  XorShift64 next(0x2545F4914F6CDD1Du);
  constexpr std::size_t kOverlap = 600;  // a frame is at most 518 bytes
  int agreed = 0;
  for (int round = 0; round < 400; ++round) {
    // Real frames, junk, early ends and stuffed DLE ETX patterns.
    std::string capture = kSync;
    while (capture.size() < 3000) {
      switch (next() % 5) {
        case 0: capture += Frame(0x38, Record(static_cast<char>(0x40 + next() % 8))); break;
        case 1:
          capture +=
              Frame(static_cast<std::uint8_t>(next()), Bytes({0x10, 0x03, 0x10, 0x10, 0x03}));
          break;
        case 2: capture += Bytes({0x10, 0x03, 0x10, 0x38, 37, 0x10, 0x03}); break;
        case 3: capture += Bytes({static_cast<int>(next() & 0xFF), 0x10, 0x03}); break;
        default: capture += Frame(0x44, std::string(next() % 40, static_cast<char>(0x10))); break;
      }
    }
    const ScanResult whole = Scan(capture);
    const std::size_t split = 1 + next() % (capture.size() - 1);
    const Piece first =
        ScanPiece(capture, 0, std::min(capture.size(), split + kOverlap), {0, split});
    SCOPED_TRACE("round " + std::to_string(round) + ", split at " + std::to_string(split));
    std::uint64_t resume = first.outcome.floor;
    if (first.outcome.end == ScanEnd::kReachedLimit) resume = first.outcome.limit_start;
    const Piece rest = ScanPiece(capture, resume, capture.size(), {});
    FrameCounters sum = first.counters;
    for (std::size_t id = 0; id < sum.size(); ++id) sum[id] += rest.counters[id];
    ASSERT_EQ(sum, whole.counters);
    std::vector<std::string> records = first.records;
    records.insert(records.end(), rest.records.begin(), rest.records.end());
    ASSERT_EQ(records, whole.records);

    // A scan begun up to 200 bytes early that counts from the split on
    // agrees once it meets the frame the first piece handed over.
    const std::size_t early = split - std::min<std::size_t>(split, next() % 200);
    const Piece late = ScanPiece(capture, early, capture.size(), {split, UINT64_MAX});
    if (first.outcome.end == ScanEnd::kReachedLimit &&
        late.outcome.first == first.outcome.limit_start) {
      ++agreed;
      ASSERT_EQ(late.counters, rest.counters);
      ASSERT_EQ(late.records, rest.records);
    }
  }
  EXPECT_GT(agreed, 300);  // the early scans mostly meet the handed-over frame
}

}  // namespace
}  // namespace kelvra
