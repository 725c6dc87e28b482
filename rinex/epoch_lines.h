// The lines of one epoch in RINEX 2.10 or 3.04: the epoch line and an
// observation line per satellite, C1 and L1 each with its loss-of-lock
// indicator and signal-strength digit. The values as a file shows them
// come from ShownObservation alone, so the RINEX text and Compact RINEX
// cannot tell an epoch differently. The same bytes whichever thread
// renders them.
#ifndef KELVRA_RINEX_EPOCH_LINES_H_
#define KELVRA_RINEX_EPOCH_LINES_H_

#include <cstdint>
#include <string_view>

#include "rinex/epoch.h"
#include "rinex/gps_time.h"
#include "rinex/rinex_version.h"
#include "text/line_buffer.h"

namespace kelvra {

// A carrier phase that F14.3 cannot show, moved by whole multiples of 1e9
// cycles into the range it can, as RINEX 2.10 says; `clipped` tells the
// writer to set the loss-of-lock indicator.
struct ShownPhase {
  double cycles;
  bool clipped;
};
ShownPhase ClipPhase(double cycles);

// One satellite of an epoch as the file shows it: the phase clipped into
// F14.3, and L1's loss-of-lock indicator with bit 0 set where it was.
struct ShownObservation {
  std::int32_t prn;
  double pseudorange;
  double phase;
  std::uint8_t lli;
  std::int32_t digit;
};
ShownObservation Shown(const Epoch& epoch, std::size_t entry);

// The A1 text of a loss-of-lock indicator: blank for 0, else its digit;
// '*' for one that does not fit.
std::string_view LockText(std::uint8_t lli);

// The epoch line and one observation line per satellite of `epoch` in
// `version`, appended to `out`, each ended by CR LF. `day` keeps the date of
// the day last rendered.
void RenderEpoch(const Epoch& epoch, std::int32_t week, RinexVersion version, CivilDayCache& day,
                 LineBuffer& out);

// The epoch line alone, without its line end.
void RenderEpochLine(const Epoch& epoch, std::int32_t week, RinexVersion version,
                     CivilDayCache& day, LineBuffer& out);

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_LINES_H_
