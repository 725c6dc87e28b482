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

 private:
  std::uint64_t state_;
};

}  // namespace kelvra

#endif  // KELVRA_TESTS_SUPPORT_XORSHIFT_H_
