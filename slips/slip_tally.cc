/*
 * Gathers the findings of a run, one epoch at a time, into event lists and counts, and gives each
 * cause its name as text. Events are appended as Add is called, so the lists keep the callers'
 * epoch order.
 */
#include "slips/slip_tally.h"

#include <numeric>

namespace kelvra {

void SlipTally::Add(const Epoch& epoch, const EpochFindings& findings) {
  observations += static_cast<std::uint64_t>(epoch.count);
  if (findings.undecided) ++undecided_epochs;
  if (findings.clock_jump_ms != 0.0) clock_jumps.push_back({epoch.time, findings.clock_jump_ms});
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    const SlipFinding& f = findings.satellites[i];
    if (!f.slipped) continue;
    slips.push_back({epoch.time, epoch.prn[i], f.cause, f.cycles});
    const auto cause = static_cast<std::size_t>(f.cause);
    ++by_cause[cause];
    // A PRN outside 1..32 has no row here, but its slip is already in slips and by_cause, so
    // total() still counts it.
    if (epoch.prn[i] >= 1 && epoch.prn[i] <= 32)
      ++by_prn[static_cast<std::size_t>(epoch.prn[i])][cause];
  }
}

std::uint64_t SlipTally::total() const {
  return std::accumulate(by_cause.begin(), by_cause.end(), std::uint64_t{0});
}

std::string_view SlipCauseName(SlipCause cause) {
  switch (cause) {
    case SlipCause::kGap: return "gap";
    case SlipCause::kClipped: return "clipped";
    case SlipCause::kPhaseJump: return "phase_jump";
    case SlipCause::kCodeMinusCarrier: return "code_minus_carrier";
  }
  return "gap";
}

}  // namespace kelvra
