// The shape of a run of observations with one receive time, as the piece of
// a parallel conversion that decoded them sees it: the first observation of
// each satellite in arrival order, as far as the one that overflows an
// epoch, and how many repeat a satellite before them. The epoch buffer takes
// a run that opens an epoch of its own from its shape at once.
#ifndef KELVRA_DECODE_OBSERVATION_RUN_H_
#define KELVRA_DECODE_OBSERVATION_RUN_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/measurement.h"

namespace kelvra {

struct ObservationRun {
  // Satellites an epoch holds, and one more: the thirteenth overflows it.
  static constexpr std::size_t kFirsts = 12 + 1;

  std::uint32_t begin = 0;  // index of its first observation in the piece
  std::uint32_t count = 0;  // observations in the run
  std::uint32_t repeated = 0;
  std::uint32_t distinct = 0;                   // satellites found, kFirsts at most
  std::array<std::uint32_t, kFirsts> firsts{};  // offsets from begin
  std::uint64_t seen = 0;                       // PRNs met, a bit each

  // Takes the observation at `index` of the piece, which has the run's time.
  void Add(const Observation& obs, std::uint32_t index);
};

}  // namespace kelvra

#endif  // KELVRA_DECODE_OBSERVATION_RUN_H_
