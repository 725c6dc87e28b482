#include "tests/support/png_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvra::testing {
namespace {

std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A chunk with a zero CRC, which the reader does not check.
std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + std::string(4, '\0');
}

int PaethOf(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The PNG of `rows` (each `width` pixels of `channels` bytes), row y
// filtered with filter type filters[y], as an encoder would write it.
std::string Png(std::uint32_t width, int channels, const std::vector<std::vector<int>>& rows,
                const std::vector<int>& filters, std::uint8_t depth = 8) {
  std::string filtered;
  const std::size_t size = std::size_t{width} * static_cast<std::size_t>(channels);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    filtered += static_cast<char>(filters[y]);
    for (std::size_t i = 0; i < size; ++i) {
      const int x = rows[y][i];
      const int a = i >= static_cast<std::size_t>(channels) ? rows[y][i - channels] : 0;
      const int b = y > 0 ? rows[y - 1][i] : 0;
      const int c =
          y > 0 && i >= static_cast<std::size_t>(channels) ? rows[y - 1][i - channels] : 0;
      const int predicted[] = {0, a, b, (a + b) / 2, PaethOf(a, b, c)};
      const int p = filters[y] < 5 ? predicted[filters[y]] : 0;
      filtered += static_cast<char>((x - p) & 0xFF);
    }
  }
  uLongf bound = compressBound(static_cast<uLong>(filtered.size()));
  std::string deflated(bound, '\0');
  compress(reinterpret_cast<Bytef*>(deflated.data()), &bound,
           reinterpret_cast<const Bytef*>(filtered.data()), static_cast<uLong>(filtered.size()));
  deflated.resize(bound);
  const std::string header =
      BigEndian(width) + BigEndian(static_cast<std::uint32_t>(rows.size())) +
      std::string{static_cast<char>(depth), static_cast<char>(channels == 4 ? 6 : 2), 0, 0, 0};
  // The data split over two IDAT chunks, as encoders may write it.
  const std::size_t half = deflated.size() / 2;
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", deflated.substr(0, half)) +
         Chunk("tEXt", "comment") + Chunk("IDAT", deflated.substr(half)) + Chunk("IEND", "");
}

// Five rows of three RGB pixels, one row for each filter type; the values
// make every predictor matter, with sums that wrap modulo 256.
const std::vector<std::vector<int>> kRows = {
    {10, 20, 30, 200, 100, 50, 255, 0, 128}, {12, 250, 31, 199, 101, 49, 0, 255, 127},
    {90, 80, 70, 60, 50, 40, 30, 20, 10},    {1, 2, 3, 250, 251, 252, 128, 129, 130},
    {255, 255, 255, 0, 0, 0, 77, 66, 55},
};

TEST(PngReaderTest, EveryFilterTypeIsUndone) {
  const Image image = ReadPng(Png(3, 3, kRows, {0, 1, 2, 3, 4}));
  ASSERT_EQ(image.error, "");
  ASSERT_EQ(image.width, 3u);
  ASSERT_EQ(image.height, 5u);
  for (std::uint32_t y = 0; y < 5; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      const Rgb expected{static_cast<std::uint8_t>(kRows[y][3 * x]),
                         static_cast<std::uint8_t>(kRows[y][3 * x + 1]),
                         static_cast<std::uint8_t>(kRows[y][3 * x + 2])};
      EXPECT_EQ(image.at(x, y), expected) << "pixel " << x << "," << y;
    }
  }
  // The same pixels whichever filter each row used.
  EXPECT_EQ(ReadPng(Png(3, 3, kRows, {4, 3, 2, 1, 0})).pixels, image.pixels);
}

TEST(PngReaderTest, AlphaIsDropped) {
  const Image image =
      ReadPng(Png(2, 4, {{1, 2, 3, 255, 4, 5, 6, 0}, {7, 8, 9, 9, 10, 11, 12, 1}}, {1, 4}));
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.at(1, 0), (Rgb{4, 5, 6}));
  EXPECT_EQ(image.at(0, 1), (Rgb{7, 8, 9}));
}

TEST(PngReaderTest, WhatItCannotReadIsAnError) {
  const std::string good = Png(3, 3, kRows, {0, 1, 2, 3, 4});
  struct Row {
    const char* name;
    std::string bytes;
  };
  const Row rows[] = {
      {"no signature", "GIF89a" + good.substr(6)},
      {"cut inside a chunk", good.substr(0, 40)},
      {"16 bits a channel", Png(3, 3, kRows, {0, 0, 0, 0, 0}, 16)},
      // The last byte of the height in IHDR, 2 made 3.
      {"a row too few", Png(3, 3, {kRows[0], kRows[1]}, {0, 0}).replace(23, 1, 1, '\3')},
      {"filter type 5", Png(3, 3, kRows, {0, 1, 5, 3, 4})},
  };
  for (const Row& row : rows) EXPECT_NE(ReadPng(row.bytes).error, "") << row.name;
}

}  // namespace
}  // namespace kelvra::testing
