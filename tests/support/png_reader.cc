/*
 * Decodes a PNG held in memory into RGB pixels, or returns an Image whose error says why not.
 * ReadPng walks the chunks up to IEND, taking the size and colour type from IHDR and joining the
 * data of the IDAT chunks. It then inflates the joined bytes into a buffer of exactly the size the
 * header implies, unfilters each row in place and copies out its pixels. Rows must go from top to
 * bottom, because a filter may refer to the unfiltered row above.
 */
#include "tests/support/png_reader.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace kelvra::testing {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
// A chunk: 4-byte big-endian length, 4-byte type, data, 4-byte CRC.
constexpr std::size_t kChunkHead = 8;
constexpr std::size_t kChunkCrc = 4;
// IHDR: width 4, height 4, bit depth 1, colour type 1, compression 1,
// filter method 1, interlace 1.
constexpr std::size_t kHeaderSize = 13;
constexpr std::uint8_t kColourRgb = 2;
constexpr std::uint8_t kColourRgba = 6;
// Large enough for any screenshot; larger images are refused rather than
// allocated.
constexpr std::uint32_t kLargestSide = 1 << 15;

// Needs at least 4 bytes. The cast keeps a byte such as 0xFF from being sign-extended over the
// higher bits.
std::uint32_t BigEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

// Picks whichever of left, above and above-left is nearest to a + b - c, ties going in that order.
// For 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and 20 is chosen.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the filter of one row in place; `above` is the row before, already
// unfiltered (zeros for the first). False for an unknown filter type.
bool Unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t size,
              std::size_t pixel) {
  for (std::size_t i = 0; i < size; ++i) {
    // The step back is a whole pixel, so red is predicted from red. Going left to right, that byte
    // is already unfiltered.
    const int a = i >= pixel ? row[i - pixel] : 0;
    const int b = above[i];
    const int c = i >= pixel ? above[i - pixel] : 0;
    int predicted = 0;
    switch (type) {
      case 0: predicted = 0; break;
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = Paeth(a, b, c); break;
      default: return false;
    }
    // The sum wraps modulo 256, as the filter requires: 250 + 10 gives 4.
    row[i] = static_cast<std::uint8_t>(row[i] + predicted);
  }
  return true;
}

Image Fail(std::string why) {
  Image image;
  image.error = std::move(why);
  return image;
}

}  // namespace

Image ReadPng(std::string_view bytes) {
  if (!bytes.starts_with(kSignature)) return Fail("not a PNG signature");
  bytes.remove_prefix(kSignature.size());
  Image image;
  std::uint8_t colour = 0;
  std::string deflated;
  bool header = false;
  for (;;) {
    if (bytes.size() < kChunkHead) return Fail("the image ends inside a chunk");
    const std::uint32_t length = BigEndian32(bytes);
    const std::string_view type = bytes.substr(4, 4);
    // The check above keeps the subtraction from wrapping. Widening the length first keeps
    // 0xFFFFFFFF + 4 from becoming 3 where std::size_t has 64 bits.
    if (bytes.size() - kChunkHead < std::size_t{length} + kChunkCrc) {
      return Fail("the image ends inside a chunk");
    }
    const std::string_view data = bytes.substr(kChunkHead, length);
    bytes.remove_prefix(kChunkHead + length + kChunkCrc);
    if (type == "IHDR") {
      // Exactly 13 bytes, so the fixed offsets below, up to 12, are in range.
      if (length != kHeaderSize) return Fail("IHDR of the wrong size");
      image.width = BigEndian32(data);
      image.height = BigEndian32(data.substr(4));
      const auto depth = static_cast<std::uint8_t>(data[8]);
      colour = static_cast<std::uint8_t>(data[9]);
      if (depth != 8 || (colour != kColourRgb && colour != kColourRgba)) {
        return Fail("not 8-bit RGB or RGBA");
      }
      if (data[12] != 0) return Fail("interlaced");
      if (image.width == 0 || image.height == 0 || image.width > kLargestSide ||
          image.height > kLargestSide) {
        return Fail("no size, or too large");
      }
      header = true;
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of one zlib stream and inflate only when joined.
      deflated.append(data);
    } else if (type == "IEND") {
      break;
    }
  }
  if (!header) return Fail("no IHDR");

  const std::size_t pixel = colour == kColourRgba ? 4 : 3;
  const std::size_t row = std::size_t{image.width} * pixel;
  // Each row has a filter byte in front: an RGB image 2 pixels wide takes 7 bytes a row.
  std::vector<std::uint8_t> raw((row + 1) * image.height);
  uLongf size = static_cast<uLongf>(raw.size());
  // Too much data fails for lack of room; too little leaves `size` short.
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(deflated.data()),
                 static_cast<uLong>(deflated.size())) != Z_OK ||
      size != raw.size()) {
    return Fail("the image data does not inflate to the image's size");
  }
  const std::vector<std::uint8_t> zeros(row);
  image.pixels.reserve(std::size_t{image.width} * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    std::uint8_t* line = raw.data() + y * (row + 1);
    // One stride is row + 1 bytes, so stepping back by `row` from the filter byte lands on the
    // previous row's first pixel byte.
    const std::uint8_t* above = y == 0 ? zeros.data() : line - row;
    if (!Unfilter(line[0], line + 1, above, row, pixel)) return Fail("unknown filter type");
    for (std::size_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = line + 1 + x * pixel;
      image.pixels.push_back({p[0], p[1], p[2]});
    }
  }
  return image;
}

}  // namespace kelvra::testing
