// The epoch buffer RINBUF: observations of one instant collected one record
// at a time, in arrival order, up to 12 satellites, then written by DUMPRB
// as an epoch line and one C1/L1 line per satellite (by the epoch's
// listeners). Epochs reach the file in strictly increasing time: the time
// of week wraps at the end of every week and is carried on in continuous
// time, and an epoch that jumps away from its neighbours is held until the
// next epoch confirms it.
#ifndef KELVRA_RINEX_EPOCH_BUFFER_H_
#define KELVRA_RINEX_EPOCH_BUFFER_H_

#include <array>
#include <cstdint>
#include <span>

#include "decode/measurement.h"
#include "decode/observation_run.h"
#include "rinex/epoch_listener.h"
#include "rinex/gps_time.h"
#include "rinex/misc.h"
#include "text/line_buffer.h"

namespace kelvra {

// What became of the observations handed to PUTRIN, for the run's messages.
struct EpochTally {
  std::uint64_t written = 0;         // in an epoch of the file
  std::uint64_t repeated = 0;        // a satellite already in its epoch
  std::uint64_t out_of_order = 0;    // dropped, or discarded with a held epoch
  std::uint64_t after_2079 = 0;      // beyond what two-digit years can date
  std::uint64_t outside_window = 0;  // before --start or at or after --end
};

struct RINBUF {
  static constexpr std::int32_t kCapacity = 12;  // satellites in one epoch line

  std::array<double, kCapacity> pseudorange{};  // metres
  std::array<double, kCapacity> phase{};        // L1 cycles
  std::array<std::int32_t, kCapacity> prn{};
  std::array<std::int32_t, kCapacity> digit{};  // signal-strength digit 5..9
  // The buffered epoch in continuous time: seconds from the start of the
  // week given (MISC), below 0 while no epoch is open; and the multiple of
  // a week added to its receive times to get there.
  double epoch_time = -1.0;
  double week_offset = 0.0;
  std::int32_t count = 0;  // entries in use
  // The first and the last epoch written, in the same terms; below 0
  // before the first.
  double first_written_time = -1.0;
  double written_time = -1.0;
  double written_offset = 0.0;
  // The last observation dropped before the time window opened, in the
  // same terms: until an epoch is written it carries the week's rollovers.
  double skipped_time = -1.0;
  double skipped_offset = 0.0;
  EpochTally tally;
};

enum class PutResult {
  kStored,    // taken, or dropped by the rules of time order or repetition
  kOverflow,  // a thirteenth satellite for one epoch: the run cannot go on
};

// Empties the buffer before the run's first observation.
void RININI(RINBUF& buffer);

// Whether `prn` is among the buffered epoch's satellites.
bool DUPPRN(const RINBUF& buffer, std::int32_t prn);

// Writes the buffered epoch: completes the header in misc.output first if
// it is the first epoch, hands the epoch to misc.listeners, and remembers
// it as the last one written. Nothing while no epoch is open.
void DUMPRB(RINBUF& buffer, MISC& misc);

// Whether the epochs written still reach the file: false once a write of
// misc.output, or of a listener that renders them elsewhere, failed.
bool EpochsReachFile(const MISC& misc);

// Takes one observation, whose time is seconds of the week as decoded. An
// observation later than the buffered epoch writes that epoch and opens the
// next; one between the last written epoch and the buffered one discards
// the buffered epoch as a jump ahead; one at or before the last written
// epoch is dropped. An observation outside misc.window is dropped before
// any of that. At an overflow before any epoch was written, the header is
// completed with the buffered epoch's time.
PutResult PUTRIN(RINBUF& buffer, MISC& misc, const Observation& obs);

// The lines of one epoch in `version`, appended to `out`: the epoch line
// and one observation line per satellite. `day` keeps the date of the day
// last rendered. The same bytes whichever thread renders them.
void RenderEpoch(const RINBUF& epoch, std::int32_t week, RinexVersion version, CivilDayCache& day,
                 LineBuffer& out);

// Renders each epoch written into misc.output where it stands: the lines of
// a single pass.
class EpochWriter final : public EpochListener {
 public:
  explicit EpochWriter(const MISC& misc) : misc_(misc) {}
  void EpochWritten(const RINBUF& epoch) override;

 private:
  const MISC& misc_;
  CivilDayCache day_;  // the date of the day last written
};

struct RunPut {
  PutResult result;
  std::size_t taken;  // observations handed over, the one that overflowed included
};

// PUTRIN of each observation of `run`, a run of one receive time, in turn,
// with the same effect, but quicker where the run opens an epoch of its
// own: its entries then come from `shape` at once. Stops at an overflow.
RunPut PutObservationRun(RINBUF& buffer, MISC& misc, std::span<const Observation> run,
                         const ObservationRun& shape);

// A carrier phase that F14.3 cannot show, moved by whole multiples of 1e9
// cycles into the range it can, as RINEX 2.10 says; `clipped` tells the
// writer to set the loss-of-lock indicator.
struct ShownPhase {
  double cycles;
  bool clipped;
};
ShownPhase ClipPhase(double cycles);

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_BUFFER_H_
