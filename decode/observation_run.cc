/*
 * Folds observations one by one into the summary of their run.
 */
#include "decode/observation_run.h"

namespace kelvra {

void ObservationRun::Add(const Observation& obs, std::uint32_t index) {
  if (count == 0) begin = index;
  const std::uint64_t bit = std::uint64_t{1} << (obs.prn & 63);
  if (obs.prn >= 0 && obs.prn < 64 && (seen & bit) != 0) {
    ++repeated;
  } else if (distinct < firsts.size()) {
    // A fourteenth distinct satellite is not recorded here, only added to count.
    firsts[distinct++] = index - begin;
    if (obs.prn >= 0 && obs.prn < 64) seen |= bit;
  }
  ++count;
}

}  // namespace kelvra
