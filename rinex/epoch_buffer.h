// The epoch buffer RINBUF: observations of one instant collected one record
// at a time, in arrival order, up to 12 satellites, into the epoch that
// PUTRIN hands back when a later time closes it. It writes nothing: the
// epochs it gives are the file's, in file order, strictly increasing in
// time. The time of week wraps at the end of every week and is carried on
// in continuous time, and an epoch that jumps away from its neighbours is
// held until the next epoch confirms it.
#ifndef KELVRA_RINEX_EPOCH_BUFFER_H_
#define KELVRA_RINEX_EPOCH_BUFFER_H_

#include <cstdint>
#include <span>

#include "decode/measurement.h"
#include "decode/observation_run.h"
#include "rinex/epoch.h"
#include "rinex/misc.h"

namespace kelvra {

// What became of the observations handed to PUTRIN, for the run's messages.
struct EpochTally {
  std::uint64_t written = 0;       // in an epoch handed out
  std::uint64_t repeated = 0;      // a satellite already in its epoch
  std::uint64_t out_of_order = 0;  // dropped, or discarded with a held epoch
  std::uint64_t after_2079 = 0;    // beyond what two-digit years can date
};

struct RINBUF {
  static constexpr std::int32_t kCapacity = Epoch::kCapacity;

  // The epoch being collected, in continuous time: seconds from the start
  // of the week given (MISC), below 0 while no epoch is open; and the
  // multiple of a week added to its receive times to get there.
  Epoch epoch;
  // The last epoch handed out, as PUTRIN and DUMPRB point to it.
  Epoch closed;
  double week_offset = 0.0;
  // The first and the last epoch handed out, in the same terms; below 0
  // before the first.
  double first_written_time = -1.0;
  double written_time = -1.0;
  double written_offset = 0.0;
  EpochTally tally;
};

enum class PutResult {
  kStored,    // taken, or dropped by the rules of time order or repetition
  kOverflow,  // a thirteenth satellite for one epoch: the run cannot go on
};

// What PUTRIN did with one observation, and the epoch it closed, if any:
// written, in file order; it stays until the buffer's next call.
struct Put {
  PutResult result = PutResult::kStored;
  const Epoch* closed = nullptr;
};

// Empties the buffer before the run's first observation.
void RININI(RINBUF& buffer);

// Whether `prn` is among the buffered epoch's satellites.
bool DUPPRN(const RINBUF& buffer, std::int32_t prn);

// Hands out the buffered epoch as written and remembers it as the last one
// written; nothing while no epoch is open. The buffer keeps its entries,
// as RINBUF always has; the epoch handed out stays until the buffer's next
// call.
const Epoch* DUMPRB(RINBUF& buffer);

// Takes one observation, whose time is seconds of the week as decoded. An
// observation later than the buffered epoch closes that epoch and opens
// the next; one between the last written epoch and the buffered one
// discards the buffered epoch as a jump ahead; one at or before the last
// written epoch is dropped. The time window is not the buffer's: it
// filters the epochs handed out (rinex/epoch_window.h).
Put PUTRIN(RINBUF& buffer, const MISC& misc, const Observation& obs);

// What PutObservationRun took, and the epoch it closed, if any.
struct RunPut {
  PutResult result;
  std::size_t taken;  // observations handed over, the one that overflowed included
  const Epoch* closed = nullptr;
};

// PUTRIN of the observations of `run`, a run of one receive time, in turn,
// with the same effect, but quicker where the run opens an epoch of its
// own: its entries then come from `shape` at once. Stops at an overflow,
// and after an observation that closed an epoch where more are left: the
// rest, without their shape, go in a call of their own.
RunPut PutObservationRun(RINBUF& buffer, const MISC& misc, std::span<const Observation> run,
                         const ObservationRun& shape);

// The same without a shape: each observation through PUTRIN.
RunPut PutObservations(RINBUF& buffer, const MISC& misc, std::span<const Observation> run);

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_BUFFER_H_
