// Reads the PNG images a browser writes as screenshots, for tests that look
// at pixels: 8-bit RGB or RGBA, not interlaced, the image data deflated with
// zlib and filtered row by row. Chunk checksums are not verified; anything
// else (another depth or colour type, a short or corrupt stream) is an error.
#ifndef KELVRA_TESTS_SUPPORT_PNG_READER_H_
#define KELVRA_TESTS_SUPPORT_PNG_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::testing {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Rgb> pixels;  // row by row from the top; alpha is dropped
  std::string error;        // why the image could not be read; empty if it was

  Rgb at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

Image ReadPng(std::string_view bytes);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_PNG_READER_H_
