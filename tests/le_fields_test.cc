/*
 * Checks the readers that turn the bytes of a record into numbers, least significant byte first.
 * Each table pairs raw bytes with the value they must give, including the ends of the signed
 * ranges, where a wrong sign or byte order shows. The last test reads the same kinds of field out
 * of one larger buffer through fixed-size spans, as a caller holding a whole record would.
 */
#include "decode/le_fields.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(LeFieldsTest, MyByteReadsUnsigned) {
  struct Row {
    std::uint8_t byte;
    std::int32_t expected;
  };
  const Row rows[] = {{0x00, 0}, {0x7F, 127}, {0x80, 128}, {0xFF, 255}};
  for (const Row& row : rows) {
    // The braces turn the byte into an int, since a uint8_t would be streamed as a character.
    EXPECT_EQ(MYBYTE(row.byte), row.expected) << "byte " << int{row.byte};
  }
}

TEST(LeFieldsTest, Int16IsLeastSignificantFirstTwosComplement) {
  struct Row {
    const char* name;
    std::array<std::uint8_t, 2> bytes;
    std::int16_t expected;
  };
  // For 30 F8 the pattern is 0xF830, or 63536, and taking off 65536 gives -2000.
  const Row rows[] = {
      {"30 F8", {0x30, 0xF8}, -2000},  {"FF 7F", {0xFF, 0x7F}, 32767},
      {"00 80", {0x00, 0x80}, -32768}, {"FF FF", {0xFF, 0xFF}, -1},
      {"34 12", {0x34, 0x12}, 0x1234},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BA2IN2(row.bytes), row.expected) << row.name;
  }
}

TEST(LeFieldsTest, Int32IsLeastSignificantFirstTwosComplement) {
  struct Row {
    const char* name;
    std::array<std::uint8_t, 4> bytes;
    std::int32_t expected;
  };
  // The smallest value is written as a difference because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  const Row rows[] = {
      {"FF FF FF FF", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {"00 00 00 80", {0x00, 0x00, 0x00, 0x80}, -2147483647 - 1},
      {"FF FF FF 7F", {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
      {"78 56 34 12", {0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"A0 86 01 00", {0xA0, 0x86, 0x01, 0x00}, 100000},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BA2INT(row.bytes), row.expected) << row.name;
  }
}

TEST(LeFieldsTest, DoubleIsBinary64PatternLeastSignificantFirst) {
  struct Row {
    const char* name;
    std::array<std::uint8_t, 8> bytes;
    std::uint64_t expected_bits;
  };
  const Row rows[] = {
      {"1.0", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, std::bit_cast<std::uint64_t>(1.0)},
      {"299792458.0",
       {0x00, 0x00, 0x00, 0x4A, 0x78, 0xDE, 0xB1, 0x41},
       std::bit_cast<std::uint64_t>(299792458.0)},
      {"byte order", {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201},
      // Taken unchanged, without any check of what the pattern encodes.
      {"quiet NaN with payload", {0x01, 0, 0, 0, 0, 0, 0xF8, 0x7F}, 0x7FF8000000000001},
      {"negative signalling NaN", {0x01, 0, 0, 0, 0, 0, 0xF0, 0xFF}, 0xFFF0000000000001},
      {"-infinity", {0, 0, 0, 0, 0, 0, 0xF0, 0xFF}, 0xFFF0000000000000},
      {"smallest denormal", {0x01, 0, 0, 0, 0, 0, 0, 0}, 0x0000000000000001},
      {"-0.0", {0, 0, 0, 0, 0, 0, 0, 0x80}, 0x8000000000000000},
  };
  for (const Row& row : rows) {
    // Bit patterns are compared because a NaN is unequal even to itself and -0.0 equals 0.0, so
    // comparing doubles would fail the NaN rows and miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(BA2DBL(row.bytes)), row.expected_bits) << row.name;
  }
}

// Fields sit at any offset of a record, so reads must not assume alignment.
TEST(LeFieldsTest, ReadsInPlaceAtUnalignedOffsets) {
  const std::array<std::uint8_t, 15> buffer = {
      0xEE,                                            // before the fields
      0x30, 0xF8,                                      // int16 @1
      0x78, 0x56, 0x34, 0x12,                          // int32 @3
      0x00, 0x00, 0x00, 0x4A, 0x78, 0xDE, 0xB1, 0x41,  // double @7
  };
  const std::span<const std::uint8_t> all(buffer);
  // The three fields follow one another without padding: 1 + 2 = 3, 3 + 4 = 7 and 7 + 8 = 15, the
  // size of the buffer.
  EXPECT_EQ(BA2IN2(all.subspan<1, 2>()), -2000);
  EXPECT_EQ(BA2INT(all.subspan<3, 4>()), 0x12345678);
  EXPECT_EQ(BA2DBL(all.subspan<7, 8>()), 299792458.0);
  EXPECT_EQ(MYBYTE(buffer[0]), 0xEE);
}

}  // namespace
}  // namespace kelvra
