// A tiny deterministic generator for randomized tests: the same seed gives
// the same stream with every compiler and standard library.
#ifndef KELVRA_TESTS_SUPPORT_XORSHIFT_H_
#define KELVRA_TESTS_SUPPORT_XORSHIFT_H_

#include <cstdint>

namespace kelvra {

// Marsaglia's xorshift64; the seed must not be zero.
class XorShift64 {
 public:
  explicit XorShift64(std::uint64_t seed = 0x9E3779B97F4A7C15u) : state_(seed) {}

  std::uint64_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // 0 to n - 1 for n > 0; the modulo bias does not matter to a test.
  std::uint64_t Below(std::uint64_t n) { return (*this)() % n; }
  // low to high, both included.
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<std::uint64_t>(high - low) + 1));
  }
  // In [low, high), from the top 53 bits.
  double Uniform(double low, double high) {
    return low + (high - low) * static_cast<double>((*this)() >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t state_;
};

}  // namespace kelvra

#endif  // KELVRA_TESTS_SUPPORT_XORSHIFT_H_
