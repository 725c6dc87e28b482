// What the reports say of the slips of a run: each finding of the epochs
// written, in file order, and the counts per satellite and per cause.
#ifndef KELVRA_SLIPS_SLIP_TALLY_H_
#define KELVRA_SLIPS_SLIP_TALLY_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rinex/epoch.h"
#include "slips/slip_detector.h"

namespace kelvra {

struct SlipEvent {
  double time = 0.0;  // continuous seconds of the run's week
  std::int32_t prn = 0;
  SlipCause cause = SlipCause::kGap;
  double cycles = 0.0;
};

struct ClockJumpEvent {
  double time = 0.0;
  double milliseconds = 0.0;
};

struct SlipTally {
  using Counts = std::array<std::uint64_t, kSlipCauses>;
  std::vector<SlipEvent> slips;
  std::vector<ClockJumpEvent> clock_jumps;
  std::array<Counts, 33> by_prn{};  // by PRN 1..32
  Counts by_cause{};
  std::uint64_t observations = 0;
  std::uint64_t undecided_epochs = 0;

  void Add(const Epoch& epoch, const EpochFindings& findings);
  // Every slip and break, of every cause.
  std::uint64_t total() const;
  bool any() const { return !slips.empty() || !clock_jumps.empty(); }
};

std::string_view SlipCauseName(SlipCause cause);

}  // namespace kelvra

#endif  // KELVRA_SLIPS_SLIP_TALLY_H_
