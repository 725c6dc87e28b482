// The epoch buffer RINBUF: observations of one instant collected one record
// at a time, in arrival order, up to 12 satellites. An observation with
// another time closes the epoch, which DUMPRB writes as an epoch line and one
// C1/L1 line per satellite. Epochs are written in arrival order, never sorted.
#ifndef KELVRA_RINEX_EPOCH_BUFFER_H_
#define KELVRA_RINEX_EPOCH_BUFFER_H_

#include <array>
#include <cstdint>

#include "decode/measurement.h"
#include "rinex/misc.h"

namespace kelvra {

struct RINBUF {
  static constexpr std::int32_t kCapacity = 12;  // satellites in one epoch line

  std::array<double, kCapacity> pseudorange{};  // metres
  std::array<double, kCapacity> phase{};        // L1 cycles
  std::array<std::int32_t, kCapacity> prn{};
  std::array<std::int32_t, kCapacity> digit{};  // signal-strength digit 5..9
  double epoch_time = -1.0;  // seconds of week; below 0 while no epoch is open
  std::int32_t count = 0;    // entries in use
};

enum class PutResult {
  kStored,    // buffered, or dropped as a repeated satellite
  kOverflow,  // a thirteenth satellite for one epoch: the run cannot go on
};

// Empties the buffer before the run's first observation.
void RININI(RINBUF& buffer);

// Whether `prn` is among the buffered epoch's satellites.
bool DUPPRN(const RINBUF& buffer, std::int32_t prn);

// Writes the buffered epoch to misc.output; nothing while none is open.
void DUMPRB(const RINBUF& buffer, const MISC& misc);

// Takes one observation. The run's first one completes the header through
// RINHD2; one with another time writes the buffered epoch first.
PutResult PUTRIN(RINBUF& buffer, MISC& misc, const Observation& obs);

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_BUFFER_H_
