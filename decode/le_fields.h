// Numbers in receiver records, read in place from their bytes. Fixed-width
// fields are stored least significant byte first, floats as IEEE 754
// binary64; the result is the same on any host. No bounds checking beyond
// the span's fixed extent, and no check of the value read.
#ifndef KELVRA_DECODE_LE_FIELDS_H_
#define KELVRA_DECODE_LE_FIELDS_H_

#include <bit>
#include <cstdint>
#include <span>

namespace kelvra {

// A byte as an unsigned number 0..255.
inline std::int32_t MYBYTE(std::uint8_t byte) { return static_cast<std::int32_t>(byte); }

// Signed 16-bit two's complement, byte 0 least significant.
inline std::int16_t BA2IN2(std::span<const std::uint8_t, 2> bytes) {
  const auto pattern = static_cast<std::uint16_t>(static_cast<std::uint16_t>(bytes[0]) |
                                                  static_cast<std::uint16_t>(bytes[1] << 8));
  return std::bit_cast<std::int16_t>(pattern);
}

// Signed 32-bit two's complement, byte 0 least significant.
inline std::int32_t BA2INT(std::span<const std::uint8_t, 4> bytes) {
  const std::uint32_t pattern =
      static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
      (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return std::bit_cast<std::int32_t>(pattern);
}

// IEEE 754 binary64; byte 7 holds the sign and the high exponent bits. The
// pattern is taken unchanged, so NaNs, infinities and denormals come back
// as such.
inline double BA2DBL(std::span<const std::uint8_t, 8> bytes) {
  // Spelled out, so that compilers see one 64-bit load on a little-endian host.
  const std::uint64_t pattern =
      static_cast<std::uint64_t>(bytes[0]) | (static_cast<std::uint64_t>(bytes[1]) << 8) |
      (static_cast<std::uint64_t>(bytes[2]) << 16) | (static_cast<std::uint64_t>(bytes[3]) << 24) |
      (static_cast<std::uint64_t>(bytes[4]) << 32) | (static_cast<std::uint64_t>(bytes[5]) << 40) |
      (static_cast<std::uint64_t>(bytes[6]) << 48) | (static_cast<std::uint64_t>(bytes[7]) << 56);
  return std::bit_cast<double>(pattern);
}

}  // namespace kelvra

#endif  // KELVRA_DECODE_LE_FIELDS_H_
