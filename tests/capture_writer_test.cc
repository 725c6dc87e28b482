/*
 * Tests the capture writer from single bytes up to whole sessions. Stuffing, checksum, framing and
 * the measurement record are compared with bytes written out by hand. Sessions are then read back
 * by a parser written here, which shares no code with the writer's stuffing or framing, and the
 * decoded fields are checked for count, range and motion. The session tests need the parser to
 * succeed before they look at a frame, so a framing error stops them early.
 */
#include "tests/support/capture_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kelvra::testing {
namespace {

using namespace std::string_literals;

// Starts at the highest offset and shifts down, so the first byte ends lowest: 01 02 03 04 gives
// 0x04030201. The caller keeps offset + width within bytes, and width at most 8.
std::uint64_t ReadLittleEndian(std::string_view bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    // The cast keeps a char of 0x80 or more from being sign-extended, which would set all the
    // higher bits of value.
    value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  }
  return value;
}

// Reinterprets the eight bytes as a double without a numeric conversion.
double ReadDouble(std::string_view bytes, std::size_t offset) {
  return std::bit_cast<double>(ReadLittleEndian(bytes, offset, 8));
}

// A frame after unstuffing. The checksum is stored as read and not verified here; callers compare
// it with Checksum. The length byte is not kept, since payload.size() equals it.
struct ParsedFrame {
  std::uint8_t id;
  std::string payload;
  std::uint8_t checksum;
  std::size_t raw_size;  // bytes in the capture, stuffing included
};

// A strict reader of well-formed captures: DLE ETX, then frames back to back
// with every 0x10 in length, payload and checksum doubled. Anything else
// gives nullopt.
std::optional<std::vector<ParsedFrame>> ParseCapture(std::string_view capture) {
  // On a capture shorter than two bytes substr gives a shorter view rather than throwing, so the
  // comparison fails and the result is nullopt.
  if (capture.substr(0, 2) != "\x10\x03") return std::nullopt;
  std::size_t pos = 2;
  // Reads one logical byte and moves pos past one raw byte, or past two for a doubled 0x10. A lone
  // 0x10, or the end of the capture, gives nullopt.
  auto take_stuffed = [&]() -> std::optional<std::uint8_t> {
    if (pos >= capture.size()) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(capture[pos++]);
    if (byte != 0x10) return byte;
    if (pos >= capture.size() || capture[pos] != 0x10) return std::nullopt;
    ++pos;
    return byte;
  };
  std::vector<ParsedFrame> frames;
  while (pos < capture.size()) {
    const std::size_t start = pos;
    // The id is read raw, not through take_stuffed, because the frame format leaves it unstuffed.
    if (capture.size() - pos < 2 || capture[pos] != 0x10) return std::nullopt;
    ParsedFrame frame;
    frame.id = static_cast<std::uint8_t>(capture[pos + 1]);
    pos += 2;
    const std::optional<std::uint8_t> length = take_stuffed();
    if (!length) return std::nullopt;
    // Counts logical bytes, so a payload of 05 10 07 has length 3 though it takes four raw bytes.
    for (int i = 0; i < *length; ++i) {
      const std::optional<std::uint8_t> byte = take_stuffed();
      if (!byte) return std::nullopt;
      frame.payload.push_back(static_cast<char>(*byte));
    }
    const std::optional<std::uint8_t> checksum = take_stuffed();
    if (!checksum) return std::nullopt;
    frame.checksum = *checksum;
    // Here pos is at most capture.size(), where substr returns an empty view, so a cut-off frame
    // is refused without an exception.
    if (capture.substr(pos, 2) != "\x10\x03") return std::nullopt;
    pos += 2;
    frame.raw_size = pos - start;
    frames.push_back(frame);
  }
  return frames;
}

// 64-bit FNV-1a: xor first, then multiply, with the unsigned product wrapping modulo 2^64. It lets
// a whole capture be pinned by one number.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (char byte : bytes) {
    hash = (hash ^ static_cast<std::uint8_t>(byte)) * 0x100000001B3u;
  }
  return hash;
}

TEST(StuffTest, DoublesExactlyTheDleBytes) {
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
  };
  // The s suffix matters where a literal holds a zero byte: as a plain C string, "\x00\x10\x00"
  // would convert to an empty string.
  const Row rows[] = {
      {"empty", "", ""},
      {"no dle", "\x01\x03\x11\xff"s, "\x01\x03\x11\xff"s},
      {"lone dle", "\x10"s, "\x10\x10"s},
      {"dle pair", "\x10\x10"s, "\x10\x10\x10\x10"s},
      {"dle etx", "\x10\x03"s, "\x10\x10\x03"s},
      {"dle amid", "\x00\x10\x00"s, "\x00\x10\x10\x00"s},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Stuff(row.input), row.expected) << row.name;
  }
  // Sweeps every byte value, to show that 0x10 is the only one doubled.
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    EXPECT_EQ(Stuff(byte), value == 0x10 ? "\x10\x10"s : byte) << "byte " << value;
  }
}

// The checksum is the negated sum of id, payload length and payload bytes, modulo 256. For id 0x38
// with payload 01 02 the sum is 0x3D, and 0x100 - 0x3D = 0xC3.
TEST(ChecksumTest, MakesTheByteSumOfTheFrameZero) {
  struct Row {
    const char* name;
    std::uint8_t id;
    std::string payload;
    std::uint8_t expected;
  };
  const Row rows[] = {
      {"all zero", 0x00, "", 0x00},
      {"id only", 0x01, "", 0xFF},
      {"id, length and payload", 0x38, "\x01\x02"s, 0xC3},  // 0x38+2+1+2
      {"sum wraps", 0xFF, "\xFF"s, 0x01},                   // 0x1FF
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Checksum(row.id, row.payload), row.expected) << row.name;
  }
}

TEST(FrameTest, StuffsLengthPayloadAndChecksumButNotIdOrEnds) {
  struct Row {
    const char* name;
    std::string frame;
    std::string expected;
  };
  // Sixteen bytes make the length itself 0x10, and the first payload byte is 0x10 too, so two
  // doubled pairs stand side by side in the expected frame.
  std::string sixteen = "\x10"s + std::string(15, '\x01');
  // In the "checksum dle" row the third argument replaces the computed checksum, which would be
  // 0xC8 for an empty 0x38 frame, to force one that needs doubling.
  const Row rows[] = {
      {"plain", Frame(0x33, "\x01\x02"s), "\x10\x33\x02\x01\x02\xC8\x10\x03"s},
      {"dle in payload", Frame(0x33, "\x05\x10\x07"s), "\x10\x33\x03\x05\x10\x10\x07\xAE\x10\x03"s},
      // 0x34 + 16 + 0x10 + 15 = 0x63, checksum 0x9D.
      {"length sixteen", Frame(0x34, sixteen),
       "\x10\x34\x10\x10\x10\x10"s + std::string(15, '\x01') + "\x9D\x10\x03"s},
      {"checksum dle", Frame(0x38, "", 0x10), "\x10\x38\x00\x10\x10\x10\x03"s},
      {"empty", Frame(0x72, ""), "\x10\x72\x00\x8E\x10\x03"s},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.frame, row.expected) << row.name;
  }
}

// The length has to fit one byte. With 255 bytes of 0x01 the sum is 0x72 + 0xFF + 0xFF = 0x270 and
// the checksum 0x90, so nothing is doubled and the size is exact.
TEST(FrameTest, AcceptsAtMost255PayloadBytes) {
  const std::string frame = Frame(0x72, std::string(255, '\x01'));
  EXPECT_EQ(static_cast<std::uint8_t>(frame[2]), 255);
  EXPECT_EQ(frame.size(), 2u + 1 + 255 + 1 + 2);
  EXPECT_THROW(Frame(0x72, std::string(256, '\x01')), std::length_error);
}

TEST(MeasurementRecordTest, PutsEachFieldAtItsOffsetLittleEndian) {
  // The values are chosen so that a swapped byte order or a lost sign shows: four different bytes
  // in the phase word, and -2 as FE FF FF FF in four bytes but FE FF in two.
  MeasurementFields m;
  m.phase_word = 0x04030201;
  m.valid = 0xA5;
  m.whole_cycles = -2;
  m.pseudorange = 21000000.0;  // 0x417406F400000000
  m.strength = -2;
  m.receive_time = 345600.0;  // 0x4115180000000000
  m.satellite = 31;
  const std::string record = MeasurementRecord(m);
  ASSERT_EQ(record.size(), 37u);
  struct Row {
    const char* name;
    std::size_t offset;
    std::string bytes;
  };
  // The rows cover all 37 bytes without a gap, including the unused ones, which must be zero.
  const Row rows[] = {
      {"phase word", 0, "\x01\x02\x03\x04"s},
      {"validity", 4, "\xA5"s},
      {"unused 5..9", 5, std::string(5, '\0')},
      {"whole cycles", 10, "\xFE\xFF\xFF\xFF"s},
      {"pseudorange", 14, "\x00\x00\x00\x00\xF4\x06\x74\x41"s},
      {"unused 22..25", 22, std::string(4, '\0')},
      {"strength", 26, "\xFE\xFF"s},
      {"receive time", 28, "\x00\x00\x00\x00\x00\x18\x15\x41"s},
      {"satellite", 36, "\x1F"s},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(record.substr(row.offset, row.bytes.size()), row.bytes) << row.name;
  }
  EXPECT_EQ(MeasurementFrame(m), Frame(0x38, record));
}

TEST(SessionTest, IsTheSameForASeedAndDiffersBetweenSeeds) {
  const SessionPlan plan = {345600 - 3, 10, 7, 8, 12};
  const std::string capture = Session(plan);
  EXPECT_EQ(Session(plan), capture);
  // Pins the bytes: the bundled sample and the fuzz seeds are made from them.
  EXPECT_EQ(Fnv1a(capture), 4458813763088064222u);
  SessionPlan other = plan;
  other.seed = 8;
  EXPECT_NE(Session(other), capture);

  // Each second is made from the plan and its index alone, so the pieces must join up to the same
  // bytes as the whole session.
  std::string joined = "\x10\x03";
  for (int i = 0; i < plan.seconds; ++i) joined += SessionSecond(plan, i);
  EXPECT_EQ(joined, capture) << "a session is DLE ETX and its seconds in turn";
}

TEST(SessionTest, HasOneValidFramePerSatelliteEachSecond) {
  struct Row {
    const char* name;
    SessionPlan plan;
    int expected_measurements;
  };
  // The last two numbers of a plan bound the satellites in view. Making them equal fixes the
  // count, so the expected total is simply seconds times satellites.
  const Row rows[] = {
      {"twelve always", {345600, 60, 3, 12, 12}, 12 * 60},
      {"one always", {0, 7, 4, 1, 1}, 7},
      {"none", {0, 5, 4, 0, 0}, 0},
      {"no seconds", {345600, 0, 4, 8, 12}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A session of no seconds is just DLE ETX, which parses to an empty list and not to nullopt.
    const std::optional<std::vector<ParsedFrame>> frames = ParseCapture(Session(row.plan));
    ASSERT_TRUE(frames.has_value());
    int measurements = 0;
    for (const ParsedFrame& frame : *frames) {
      EXPECT_EQ(frame.checksum, Checksum(frame.id, frame.payload));
      if (frame.id == 0x38) {
        ++measurements;
        EXPECT_EQ(frame.payload.size(), 37u);
      }
    }
    EXPECT_EQ(measurements, row.expected_measurements);
  }
  // Refused plans: a minimum of 9 above a maximum of 8, a maximum of 25, and a negative number of
  // seconds.
  EXPECT_THROW(Session({0, 1, 0, 9, 8}), std::invalid_argument);
  EXPECT_THROW(Session({0, 1, 0, 8, 25}), std::invalid_argument);
  EXPECT_THROW(Session({0, -1, 0, 8, 12}), std::invalid_argument);
}

// The properties the bundled sample relies on: satellites rising and setting
// within the bounds, plausible ranges, one receive time per second near the
// whole second, every signal digit, and stuffed bytes.
TEST(SessionTest, SampleLikeSessionIsPlausible) {
  const std::optional<std::vector<ParsedFrame>> frames = ParseCapture(Session(kSamplePlan));
  ASSERT_TRUE(frames.has_value());

  std::map<std::int64_t, std::set<int>> satellites_by_second;
  std::map<std::int64_t, std::set<double>> times_by_second;
  std::set<int> prns;
  int weak = 0;
  int strong = 0;
  bool stuffed = false;
  for (const ParsedFrame& frame : *frames) {
    // An unstuffed frame adds six bytes to its payload: DLE, id, length, checksum, DLE, ETX. A
    // 37-byte record thus takes 43, and anything above that means a doubled 0x10.
    if (frame.raw_size > frame.payload.size() + 6) stuffed = true;
    if (frame.id != 0x38) continue;
    const double pseudorange = ReadDouble(frame.payload, 14);
    const double time = ReadDouble(frame.payload, 28);
    const auto strength = static_cast<std::int16_t>(ReadLittleEndian(frame.payload, 26, 2));
    const int satellite = static_cast<std::uint8_t>(frame.payload[36]);
    // Rounding finds the whole second because the receive time lies less than a millisecond from
    // it, on either side.
    const auto second = static_cast<std::int64_t>(std::round(time));
    EXPECT_GT(pseudorange, 20.0e6);
    EXPECT_LT(pseudorange, 26.0e6);
    // The offset must be 0.1 to 0.9 ms in size; the 1e-9 allows for the rounding of a time near
    // 345600 held in a double.
    EXPECT_GE(std::fabs(time - static_cast<double>(second)), 0.0001 - 1e-9);
    EXPECT_LE(std::fabs(time - static_cast<double>(second)), 0.0009 + 1e-9);
    EXPECT_LT(satellite, 32);
    EXPECT_TRUE(satellites_by_second[second].insert(satellite).second)
        << "PRN " << satellite + 1 << " twice at " << second;
    // The set compares doubles exactly, so a size of one later proves that all satellites of a
    // second carry the identical receive time.
    times_by_second[second].insert(time);
    prns.insert(satellite);
    if (strength < 2500) ++weak;
    if (strength >= 9000) ++strong;
  }
  EXPECT_EQ(satellites_by_second.size(), 300u);
  EXPECT_EQ(satellites_by_second.begin()->first, 345597);
  // An ordered set, so its first element is the smallest number of satellites seen in a second and
  // its last the largest; both bounds must actually be reached.
  std::set<std::size_t> counts;
  for (const auto& [second, satellites] : satellites_by_second) {
    counts.insert(satellites.size());
    EXPECT_EQ(times_by_second[second].size(), 1u) << "second " << second;
  }
  EXPECT_EQ(*counts.begin(), 8u);
  EXPECT_EQ(*counts.rbegin(), 12u);
  // At most 12 are in view at once, so more than 12 different PRNs can only come from satellites
  // replacing one another.
  EXPECT_GT(prns.size(), 12u) << "satellites rise and set";
  EXPECT_GT(weak, 0);
  EXPECT_GT(strong, 0);
  EXPECT_TRUE(stuffed);
}

TEST(SessionTest, CarrierPhaseFollowsThePseudorange) {
  // One satellite in view, over 40 s in which it neither rises nor sets:
  // referred to the whole second, the phase in L1 wavelengths moves with
  // the pseudorange by the same distance, to within the pseudorange noise.
  constexpr double kSpeedOfLight = 299792458.0;
  constexpr double kL1Frequency = 1575420000.0;
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    // 41 seconds give 41 records, the first and last 40 s apart.
    const SessionPlan plan = {345600, 41, seed, 1, 1};
    const std::optional<std::vector<ParsedFrame>> frames = ParseCapture(Session(plan));
    ASSERT_TRUE(frames.has_value());
    std::vector<std::string> records;
    for (const ParsedFrame& frame : *frames) {
      if (frame.id == 0x38) records.push_back(frame.payload);
    }
    ASSERT_EQ(records.size(), 41u);
    ASSERT_EQ(records.front()[36], records.back()[36]);
    // Removes the receive time's offset from the whole second, which shifts both measurements: 0.5
    // ms is about 149,896 m of range and 787,710 cycles of phase, far more than the 7 m allowed
    // below.
    auto referred = [&](const std::string& r) {
      const double t = ReadDouble(r, 28);
      const double dt = t - std::round(t);
      // The narrowing to 32 bits restores the sign: 0xFFFFFFFE becomes -2.
      const auto whole = static_cast<std::int32_t>(ReadLittleEndian(r, 10, 4));
      // The low 11 bits of the phase word are the fraction in 1/2048 cycle, so 1024 is half a
      // cycle.
      const double phase = static_cast<double>(ReadLittleEndian(r, 0, 4) & 0x7FF) / 2048.0 +
                           static_cast<double>(whole);
      return std::pair{ReadDouble(r, 14) - dt * kSpeedOfLight, phase - dt * kL1Frequency};
    };
    const auto [range0, phase0] = referred(records.front());
    const auto [range1, phase1] = referred(records.back());
    EXPECT_LT(std::fabs(range1 - range0), 40 * 500.0);
    // Only differences are compared, so any constant offset between phase and range cancels. One
    // cycle is about 0.19 m.
    EXPECT_NEAR((phase1 - phase0) * kSpeedOfLight / kL1Frequency, range1 - range0, 7.0);
  }
}

// Each kind of range as its plan says: referred to the whole second, a
// satellite's pseudorange changes from second to second by metres of noise
// (noisy), by the few centimetres an orbit bends (smooth) or not at all
// beyond rounding (steady, whose satellites also stay in view and locked);
// and the changing plan's set of satellites differs every second.
TEST(SessionTest, RangesMoveAsThePlanSays) {
  constexpr double kSpeedOfLight = 299792458.0;
  struct Row {
    const char* name;
    SessionPlan plan;
    double least_bend;  // m: the largest second difference, at least
    double most_bend;   // m: and at most
    bool same_satellites;
    bool new_set_every_second;
  };
  const Row rows[] = {
      {"noisy", BenchPlan(120), 1.0, 30.0, false, false},
      {"smooth", SmoothPlan(120), 0.0, 0.1, false, false},
      {"steady", SteadyPlan(120), 0.0, 1e-6, true, false},
      {"changing", ChangingPlan(120), 1.0, 30.0, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<std::vector<ParsedFrame>> frames = ParseCapture(Session(row.plan));
    ASSERT_TRUE(frames.has_value());
    std::map<std::int64_t, std::map<int, double>> ranges;  // second, satellite: metres
    int unlocked = 0;
    for (const ParsedFrame& frame : *frames) {
      if (frame.id != 0x38) continue;
      const double t = ReadDouble(frame.payload, 28);
      const auto second = static_cast<std::int64_t>(std::round(t));
      // Without this correction the sub-millisecond receive time offsets, up to some 270 km of
      // range, would swamp the bends being measured.
      const double range = ReadDouble(frame.payload, 14) - (t - std::round(t)) * kSpeedOfLight;
      ranges[second][static_cast<std::uint8_t>(frame.payload[36])] = range;
      if (frame.payload[4] == 0) ++unlocked;
    }
    ASSERT_EQ(ranges.size(), 120u);
    double bend = 0;
    double fastest = 0;
    int same_sets = 0;
    // Visits the seconds that have both a neighbour before and one after: 118 of the 120. The size
    // assertion above keeps std::next off the end of an empty map.
    for (auto it = std::next(ranges.begin()); std::next(it) != ranges.end(); ++it) {
      const std::map<int, double>& before = std::prev(it)->second;
      const std::map<int, double>& now = it->second;
      const std::map<int, double>& after = std::next(it)->second;
      // Compares satellite numbers only, since the ranges differ from second to second.
      const auto same_satellite = [](const auto& a, const auto& b) { return a.first == b.first; };
      if (std::equal(before.begin(), before.end(), now.begin(), now.end(), same_satellite)) {
        ++same_sets;
      }
      for (const auto& [satellite, range] : now) {
        // A satellite that has just risen or is about to set lacks one of the three ranges, so it
        // has no second difference.
        if (before.count(satellite) == 0 || after.count(satellite) == 0) continue;
        // A steady speed cancels in the second difference: ranges of 100, 200 and 301 m bend by 1
        // m, while 100, 200 and 300 bend by none.
        bend = std::max(bend, std::fabs(after.at(satellite) - 2 * range + before.at(satellite)));
        fastest = std::max(fastest, std::fabs(after.at(satellite) - range));
      }
    }
    EXPECT_GE(bend, row.least_bend);
    EXPECT_LE(bend, row.most_bend);
    // Limits the change over one second to 800 m of motion, plus an allowance for noise: 860 m for
    // the noisy plan.
    EXPECT_LT(fastest, 800.0 + 2 * row.most_bend);
    if (row.same_satellites) {
      EXPECT_EQ(same_sets, 118) << "the same satellites throughout";
      EXPECT_EQ(unlocked, 0);
      EXPECT_EQ(ranges.begin()->second.size(), 12u);
    }
    if (row.new_set_every_second) {
      EXPECT_EQ(same_sets, 0);
    }
  }
  EXPECT_THROW(Session({0, 1, 0, 8, 12, Ranges::kNoisy, -1}), std::invalid_argument);
}

}  // namespace
}  // namespace kelvra::testing
