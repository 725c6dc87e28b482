/*
 * Checks how one raw measurement record becomes an observation or a reason for dropping it.
 * RecordValues holds field values with plausible defaults, MakeRecord lays them out as bytes, and
 * Decode passes the bytes to DO38 with a time grid. A test changes only the fields it is about, so
 * a different outcome comes from those fields. Observed hides the contents of a dropped record,
 * and doubles are compared by bit pattern where the exact result matters. Further tests call the
 * strength digits, the raw time bits and the grid check directly.
 */
#include "decode/measurement.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using Record = std::array<std::uint8_t, kMeasurementRecordSize>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Field values of one measurement record; the defaults are a plausible
// measurement of PRN 7 at second 345600 of the week.
struct RecordValues {
  // DO38 uses the low eleven bits as a fraction of a cycle, so 1024 / 2048 = 0.5, and with the
  // 100000 whole cycles below the phase is 100000.5.
  std::uint32_t phase_word = 1024;  // half a cycle
  std::uint8_t valid = 1;
  std::int32_t cycles = 100000;
  double pseudorange = 21000000.0;
  // In metres, and well inside the accepted range, so that small changes of the receive time do
  // not push the corrected value out of it.
  std::int16_t strength = 4500;
  // A multiple of 1, 5 and 30, so the default record is on each positive grid that the decimation
  // rows pair with it.
  double receive_time = 345600.0;
  std::uint8_t satellite = 6;
  std::uint8_t filler = 0xA5;  // the bytes the decoder must not read
};

// Byte i of the value goes to offset + i. The strength 4500 is 0x1194, so offset 26 gets 0x94 and
// offset 27 gets 0x11. The width must not exceed 8, or the shift would reach the size of the type.
void PutLittleEndian(Record& record, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Lays the values out at the receiver's offsets, least significant byte
// first, with the unused bytes set to `filler`.
Record MakeRecord(const RecordValues& v) {
  Record record;
  // The filler goes in first, because the fields written afterwards must overwrite it; what
  // remains is the gaps, such as offsets 5 to 9 and 22 to 25.
  record.fill(v.filler);
  PutLittleEndian(record, 0, v.phase_word, 4);
  record[4] = v.valid;
  // The signed value is reinterpreted as unsigned of the same size, so -5 is stored as FB FF FF
  // FF.
  PutLittleEndian(record, 10, std::bit_cast<std::uint32_t>(v.cycles), 4);
  PutLittleEndian(record, 14, std::bit_cast<std::uint64_t>(v.pseudorange), 8);
  PutLittleEndian(record, 26, std::bit_cast<std::uint16_t>(v.strength), 2);
  PutLittleEndian(record, 28, std::bit_cast<std::uint64_t>(v.receive_time), 8);
  record[36] = v.satellite;
  return record;
}

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// DO38 on the grid of `interval` whole seconds, the run's 5 s unless given.
Decoded Decode(const Record& record, std::int32_t interval = 5) {
  return DO38(record, Decimation(interval));
}

std::optional<Observation> Observed(const Decoded& decoded) {
  // A dropped record gives an empty optional, so no test can take its observation for a valid one
  // by mistake.
  if (!decoded.kept()) return std::nullopt;
  return decoded.observation;
}

// Compares every double bit for bit, so -0.0 and last-place errors show.
void ExpectObservation(const std::optional<Observation>& got, const Observation& want) {
  // A failed ASSERT returns from this helper only, which is enough to keep the lines below from
  // reading an empty optional.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(Bits(got->time), Bits(want.time)) << got->time;
  EXPECT_EQ(got->prn, want.prn);
  EXPECT_EQ(Bits(got->pseudorange), Bits(want.pseudorange)) << got->pseudorange;
  EXPECT_EQ(Bits(got->phase), Bits(want.phase)) << got->phase;
  EXPECT_EQ(got->digit, want.digit);
}

TEST(MeasurementTest, RecordOnWholeSecondPassesFieldsThrough) {
  ExpectObservation(Observed(Decode(MakeRecord({}))), {345600.0, 7, 21000000.0, 100000.5, 7});
}

// The offset dt is the receive time minus its rounded second. The pseudorange loses dt times the
// speed of light and the phase loses dt times the L1 frequency. The half-second cases start from a
// negative pseudorange because the correction adds 149896229 m: -130000000 + 149896229 = 19896229,
// which is inside the limits.
TEST(MeasurementTest, ReceiveOffsetIsTakenOffPseudorangeAndPhase) {
  // dt = 2^-10: 292766.072265625 m and 1538496.09375 cycles come off.
  ExpectObservation(Observed(Decode(MakeRecord({.receive_time = 345600.0009765625}))),
                    {345600.0, 7, 20707233.927734375, -1438495.59375, 7});
  // A half second rounds away from zero, to 345605, so dt = -0.5 adds half
  // a second of light travel and of L1 cycles.
  ExpectObservation(
      Observed(Decode(MakeRecord({.pseudorange = -130000000.0, .receive_time = 345604.5}))),
      {345605.0, 7, 19896229.0, 787810000.5, 7});
  // 0.49999999999999994 + 0.5 rounds to 1.0 in binary64, so the record
  // belongs to second 1, and dt rounds to -0.5.
  ExpectObservation(
      Observed(Decode(
          MakeRecord({.pseudorange = -130000000.0, .receive_time = 0.49999999999999994}), 1)),
      {1.0, 7, 19896229.0, 787810000.5, 7});
}

TEST(MeasurementTest, DecimationKeepsOnlyWholeMultiplesOfInterval) {
  struct Row {
    const char* name;
    double receive_time;
    std::int32_t interval;
    std::optional<double> epoch;
  };
  const Row rows[] = {
      {"345601.4999 rounds to 345601", 345601.4999, 5, std::nullopt},
      {"345602.5 rounds up to 345603", 345602.5, 5, std::nullopt},
      {"345599.9999 rounds up to 345600", 345599.9999, 5, 345600.0},
      {"345605 on the 5 s grid", 345605.0, 5, 345605.0},
      {"345601 on the 1 s grid", 345601.0, 1, 345601.0},
      {"345603 on the 1 s grid", 345603.0, 1, 345603.0},
      {"345600 on the 30 s grid", 345600.0, 30, 345600.0},
      {"345630 on the 30 s grid", 345630.0, 30, 345630.0},
      {"345605 off the 30 s grid", 345605.0, 30, std::nullopt},
      {"345615 off the 30 s grid", 345615.0, 30, std::nullopt},
      {"interval 0 keeps nothing", 345600.0, 0, std::nullopt},
      {"negative interval keeps nothing", 345600.0, -5, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Within 0.0001 s of the whole second the pseudorange stays plausible.
    const std::optional<Observation> got =
        Observed(Decode(MakeRecord({.receive_time = row.receive_time}), row.interval));
    // This must be an ASSERT, since a record kept against expectation would lead to reading an
    // empty expected epoch below.
    ASSERT_EQ(got.has_value(), row.epoch.has_value());
    if (got) {
      EXPECT_EQ(Bits(got->time), Bits(*row.epoch));
    }
  }
}

// Both ends of the range are kept, second 1 and second 1604801, and the seconds just outside, 0
// and 1604802, are dropped.
TEST(MeasurementTest, EpochTimeMustLieInsideTheTimeLimits) {
  struct Row {
    const char* name;
    double receive_time;
    std::int32_t interval;
    bool kept;
  };
  const Row rows[] = {
      {"0.3 rounds to second 0", 0.3, 5, false},
      {"0.4 rounds to second 0 on the 1 s grid", 0.4, 1, false},
      {"0.0", 0.0, 5, false},
      {"-0.0", -0.0, 5, false},
      {"-5.0 is on the grid but before the week", -5.0, 5, false},
      {"-4.5 rounds away from zero to -5", -4.5, 5, false},
      {"1.0 is the first second kept", 1.0, 1, true},
      {"5.0", 5.0, 5, true},
      {"1604800.0", 1604800.0, 5, true},
      {"1604801.0 is the limit itself", 1604801.0, 1, true},
      {"1604802.0", 1604802.0, 1, false},
      {"1604805.0", 1604805.0, 5, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(
        Observed(Decode(MakeRecord({.receive_time = row.receive_time}), row.interval)).has_value(),
        row.kept);
  }
}

// Converting a NaN or an out-of-range double to a 32-bit integer is undefined in C++, so the range
// has to be checked before any conversion. The values with .4 do fit and must be stopped by the
// time limits instead.
TEST(MeasurementTest, ReceiveTimeWithoutA32BitWholeSecondIsDropped) {
  struct Row {
    const char* name;
    double receive_time;
  };
  const Row rows[] = {
      {"NaN", kNaN},
      {"negative NaN", -kNaN},
      {"+infinity", kInf},
      {"-infinity", -kInf},
      {"2147483647.5 rounds to 2^31", 2147483647.5},
      {"-2147483648.5 rounds to -2^31 - 1", -2147483648.5},
      {"2147483647.4 fits but is past the time limit", 2147483647.4},
      {"-2147483648.4 fits but is before the week", -2147483648.4},
      {"1e300", 1e300},
      {"-1e300", -1e300},
      {"largest double", std::numeric_limits<double>::max()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Neither end of the 32-bit range is a multiple of 5, so with interval 5 the grid alone would
    // drop those rows. Interval 1 lets them reach the time limits.
    for (const std::int32_t interval : {1, 5}) {
      EXPECT_FALSE(Observed(Decode(MakeRecord({.receive_time = row.receive_time}), interval)))
          << "interval " << interval;
    }
  }
}

// The lower limit 1400000 is itself dropped and the upper limit 30000000 is itself kept. Two rows
// start off a whole second to show that the corrected value decides: 30292766.072265625 -
// 292766.072265625 = 30000000 is kept although the raw value is too long.
TEST(MeasurementTest, PseudorangeLimitsApplyAfterCorrection) {
  struct Row {
    const char* name;
    double pseudorange;
    double receive_time;
    bool kept;
  };
  // 292766.072265625 m is the light travel in 2^-10 s.
  const Row rows[] = {
      {"1400000.0", 1400000.0, 345600.0, false},
      {"just above 1400000.0", std::nextafter(1400000.0, kInf), 345600.0, true},
      {"30000000.0", 30000000.0, 345600.0, true},
      {"just above 30000000.0", std::nextafter(30000000.0, kInf), 345600.0, false},
      {"corrected down to 30000000.0", 30292766.072265625, 345600.0009765625, true},
      {"corrected down to 1400000.0", 1692766.072265625, 345600.0009765625, false},
      {"NaN", kNaN, 345600.0, false},
      {"negative NaN", -kNaN, 345600.0, false},
      {"+infinity", kInf, 345600.0, false},
      {"-infinity", -kInf, 345600.0, false},
      {"negative", -21000000.0, 345600.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Observation> got = Observed(
        Decode(MakeRecord({.pseudorange = row.pseudorange, .receive_time = row.receive_time})));
    ASSERT_EQ(got.has_value(), row.kept);
  }
}

TEST(MeasurementTest, SatelliteByteIsPrnMinusOne) {
  struct Row {
    std::uint8_t satellite;
    std::optional<std::int32_t> prn;
  };
  // Bytes 0x80 and 0xFF would turn negative if read as signed; 0xFF must be 255 and out of range,
  // not -1 and so PRN 0.
  const Row rows[] = {
      {0, 1}, {6, 7}, {31, 32}, {32, std::nullopt}, {0x80, std::nullopt}, {0xFF, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("satellite byte " + std::to_string(row.satellite));
    const std::optional<Observation> got =
        Observed(Decode(MakeRecord({.satellite = row.satellite})));
    ASSERT_EQ(got.has_value(), row.prn.has_value());
    if (got) {
      EXPECT_EQ(got->prn, *row.prn);
    }
  }
}

TEST(MeasurementTest, AnyNonzeroValidityFlagIsValid) {
  struct Row {
    std::uint8_t valid;
    bool kept;
  };
  // The value 0x80 has its lowest bit clear, so a check of that bit alone would wrongly drop it.
  const Row rows[] = {{0, false}, {1, true}, {0x80, true}, {0xFF, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE("validity flag " + std::to_string(row.valid));
    EXPECT_EQ(Observed(Decode(MakeRecord({.valid = row.valid}))).has_value(), row.kept);
  }
}

TEST(MeasurementTest, SignalStrengthMapsToDigitAtThresholds) {
  struct Row {
    std::int16_t strength;
    std::int32_t digit;
  };
  // Each threshold is tested from both sides: the digit rises to 6 at 2500, 7 at 4000, 8 at 6000
  // and 9 at 9000. Zero and negative strengths still give 5 here.
  const Row rows[] = {
      {-32768, 5}, {-1, 5},   {0, 5},    {1, 5},    {2499, 5}, {2500, 6},  {3999, 6},
      {4000, 7},   {5999, 7}, {6000, 8}, {8999, 8}, {9000, 9}, {32767, 9},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GETQCODE(row.strength), row.digit) << "strength " << row.strength;
  }
}

TEST(MeasurementTest, RecordCarriesDigitAndNeedsPositiveStrength) {
  struct Row {
    const char* name;
    std::int16_t strength;
    std::optional<std::int32_t> digit;
  };
  // GETQCODE has a digit for zero and negative strengths too, so it is DO38 that must drop these
  // records before the digit is used.
  const Row rows[] = {
      {"1", 1, 5},
      {"2500", 2500, 6},
      {"6000", 6000, 8},
      {"32767", 32767, 9},
      {"0", 0, std::nullopt},
      {"FF FF", -1, std::nullopt},
      {"00 80", -32768, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Observation> got = Observed(Decode(MakeRecord({.strength = row.strength})));
    ASSERT_EQ(got.has_value(), row.digit.has_value());
    if (got) {
      EXPECT_EQ(got->digit, *row.digit);
    }
  }
}

TEST(MeasurementTest, PhaseFractionIsLowElevenBitsOfPhaseWord) {
  struct Row {
    const char* name;
    std::uint32_t phase_word;
    std::int32_t cycles;
    double phase;
  };
  // Bits above the lowest eleven must not count: 0xFFFFF800 adds nothing, while 0x7FF adds 2047 /
  // 2048 = 0.99951171875. The fraction is added to negative cycles as well, so -5 and one count
  // give -4.99951171875.
  const Row rows[] = {
      {"all bits set", 0xFFFFFFFF, 100000, 100000.99951171875},
      {"low bits only", 0x000007FF, 100000, 100000.99951171875},
      {"high bits only", 0xFFFFF800, 100000, 100000.0},
      {"one count on negative cycles", 0x00000001, -5, -4.99951171875},
      {"most negative cycles", 0x00000000, -2147483647 - 1, -2147483648.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Observation> got =
        Observed(Decode(MakeRecord({.phase_word = row.phase_word, .cycles = row.cycles})));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Bits(got->phase), Bits(row.phase)) << got->phase;
  }
}

TEST(MeasurementTest, DroppedRecordSaysWhichTestItFailed) {
  struct Row {
    const char* name;
    RecordValues values;
    std::int32_t interval;
    DropReason drop;
  };
  // The row that is both off the grid and not valid fixes the order of those two tests, the grid
  // first. An infinite pseudorange counts as out of range, whereas a NaN has its own reason.
  const Row rows[] = {
      {"kept", {}, 5, DropReason::kNone},
      {"receive time NaN", {.receive_time = kNaN}, 5, DropReason::kNotANumber},
      {"receive time beyond 32 bits", {.receive_time = 3e9}, 5, DropReason::kNotANumber},
      {"off the grid", {.receive_time = 345601.0}, 5, DropReason::kOffGrid},
      {"off the grid and not valid",
       {.valid = 0, .receive_time = 345601.0},
       5,
       DropReason::kOffGrid},
      {"not valid", {.valid = 0}, 5, DropReason::kNotValid},
      {"satellite byte 32", {.satellite = 32}, 5, DropReason::kBadSatellite},
      {"second 0", {.receive_time = 0.0}, 5, DropReason::kBadTime},
      {"beyond the time limit", {.receive_time = 1604805.0}, 5, DropReason::kBadTime},
      {"pseudorange too short", {.pseudorange = 1400000.0}, 5, DropReason::kBadPseudorange},
      {"pseudorange infinite", {.pseudorange = kInf}, 5, DropReason::kBadPseudorange},
      {"pseudorange NaN", {.pseudorange = kNaN}, 5, DropReason::kNotANumber},
      {"no signal", {.strength = 0}, 5, DropReason::kNoSignal},
      {"interval 0", {}, 0, DropReason::kOffGrid},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Decode(MakeRecord(row.values), row.interval).drop, row.drop) << row.name;
  }
}

TEST(MeasurementTest, UnusedBytesDoNotMatter) {
  const std::optional<Observation> zeros = Observed(Decode(MakeRecord({.filler = 0x00})));
  ASSERT_TRUE(zeros.has_value());
  ExpectObservation(Observed(Decode(MakeRecord({.filler = 0xFF}))), *zeros);
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

TEST(MeasurementTest, ReceiveTimeBitsAreThoseTheRecordHolds) {
  // The NaN carries a payload and the zeros differ only in sign, so a detour through comparing or
  // normalising doubles would show.
  const std::uint64_t patterns[] = {
      Bits(345600.0), Bits(-0.0), Bits(0.0), 0x7FF8000000000123u, Bits(kInf),
  };
  for (const std::uint64_t bits : patterns) {
    const Record record = MakeRecord({.receive_time = std::bit_cast<double>(bits)});
    EXPECT_EQ(ReceiveTimeBits(record), bits) << std::hex << bits;
  }
}

TEST(DecimationTest, OnGridExactlyWhenTheIntervalDividesTheSecond) {
  const std::int32_t intervals[] = {1, 2, 3, 5, 7, 30, 86400, 604800, INT32_MAX};
  // The ends of the 32-bit range and their neighbours are listed because arithmetic that replaces
  // a division is most likely to overflow or be off by one there.
  std::vector<std::int32_t> seconds = {0,      1,         -1,         5,
                                       -5,     INT32_MAX, INT32_MIN,  INT32_MIN + 1,
                                       604800, 1604800,   2147483645, -2147483645};
  for (std::int32_t n = -2000; n <= 2000; ++n) seconds.push_back(n);
  // The step is 1361477, which spreads 1578 seconds over the positive range. The counter has 64
  // bits because the last step passes INT32_MAX.
  for (std::int64_t n = 0; n <= INT32_MAX; n += 104729 * 13) {
    seconds.push_back(static_cast<std::int32_t>(n));
  }
  for (const std::int32_t interval : intervals) {
    const Decimation grid(interval);
    for (const std::int32_t n : seconds) {
      // The remainder of a negative second is zero or negative, but it is zero exactly for
      // multiples, so the comparison holds on both sides of zero.
      ASSERT_EQ(grid.OnGrid(n), n % interval == 0) << n << " on a grid of " << interval;
    }
  }
  // These stand apart because a remainder by zero is undefined, and 10 % -5 is 0 although a
  // negative interval must keep nothing.
  EXPECT_FALSE(Decimation(0).OnGrid(0));
  EXPECT_FALSE(Decimation(-5).OnGrid(10));
}

}  // namespace
}  // namespace kelvra
