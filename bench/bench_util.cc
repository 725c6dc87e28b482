/*
 * Reads input files whole, interprets the round count and reduces timings to a median for the
 * benchmark programs.
 */
#include "bench/bench_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace kelvra::bench {

std::optional<std::string> ReadWholeFile(std::string_view program, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  // A failed open shows in the stream state; an empty file needs its own test.
  if (!in || text.empty()) {
    std::fprintf(stderr, "%.*s: cannot read %s\n", static_cast<int>(program.size()), program.data(),
                 path.c_str());
    return std::nullopt;
  }
  return text;
}

int Usage(std::string_view usage) {
  std::fprintf(stderr, "usage: %.*s\n", static_cast<int>(usage.size()), usage.data());
  return 2;
}

// Text that is no number becomes 0 and is raised to 1.
int Rounds(std::string_view text) { return std::max(1, std::atoi(std::string(text).c_str())); }

double Median(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  // Seven values give index 3, four give index 2; there must be at least one.
  return sorted[sorted.size() / 2];
}

}  // namespace kelvra::bench
