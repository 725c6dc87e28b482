#include "run/slip_sink.h"

namespace kelvra {

bool SlipSink::Begin(const HeaderFacts& facts) {
  // The header's own position: the median of the first solutions, which a
  // single-point position of each epoch would scatter by metres.
  const std::optional<ComputedPosition>& computed = facts.computed_position;
  detector_.SetReceiver(computed && computed->solutions > 0 ? std::optional<Ecef>(computed->xyz)
                                                            : given_);
  return next_.Begin(facts);
}

bool SlipSink::Put(const Epoch& epoch) {
  const EpochFindings findings = detector_.Take(epoch);
  tally_.Add(epoch, findings);
  if (!mark_) return next_.Put(epoch);
  Epoch marked = epoch;
  // RINEX's bit 0 of the LLI: lock lost since the last observation. A bit
  // already set (a clipped phase) stays set.
  constexpr std::uint8_t kLockLost = 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    if (findings.satellites[i].slipped) marked.lli[i] |= kLockLost;
  }
  return next_.Put(marked);
}

}  // namespace kelvra
