// One epoch of the observation file, as a value: the observations of one
// instant in the order they arrived, at most 12 satellites, each PRN once.
// The epoch buffer assembles it; every stage after reads it, and a stage
// that decides loss of lock may set an observation's indicator.
#ifndef KELVRA_RINEX_EPOCH_H_
#define KELVRA_RINEX_EPOCH_H_

#include <array>
#include <cstdint>
#include <span>

namespace kelvra {

struct Epoch {
  static constexpr std::int32_t kCapacity = 12;  // satellites in one epoch line

  // Continuous seconds from the start of the run's GPS week (MISC): the
  // time of week carried on across the week's end; below 0 for no epoch.
  double time = -1.0;
  std::int32_t count = 0;                       // satellites, the first `count` entries below
  std::array<double, kCapacity> pseudorange{};  // C1, metres
  std::array<double, kCapacity> phase{};        // L1, cycles, as the receiver gave it
  std::array<std::int32_t, kCapacity> prn{};
  std::array<std::int32_t, kCapacity> digit{};  // signal-strength digit 5..9
  // The loss-of-lock indicator of L1, RINEX's bits: 0 while the receiver
  // kept lock. The files add bit 0 where they clip the phase.
  std::array<std::uint8_t, kCapacity> lli{};

  std::span<const std::int32_t> prns() const {
    return std::span(prn).first(static_cast<std::size_t>(count));
  }
  std::span<const std::int32_t> digits() const {
    return std::span(digit).first(static_cast<std::size_t>(count));
  }
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_H_
