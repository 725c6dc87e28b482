// The lines of one epoch in RINEX 2.10 or 3.04: the epoch line and an
// observation line per satellite, C1 and L1 each with its loss-of-lock
// indicator and signal-strength digit. The values as a file shows them
// come from ShownObservation alone, so the RINEX text and Compact RINEX
// cannot tell an epoch differently. The same bytes whichever thread
// renders them.
#ifndef KELVRA_RINEX_EPOCH_LINES_H_
#define KELVRA_RINEX_EPOCH_LINES_H_

#include <algorithm>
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
ShownPhase ClipPhaseNearTheEdges(double cycles);
inline ShownPhase ClipPhase(double cycles) {
  // Every phase of a 32-bit cycle count lies far inside these bounds; the
  // exact test is needed only near the edges of F14.3.
  if (cycles > -999999999.0 && cycles < 9999999999.0) return {cycles, false};
  return ClipPhaseNearTheEdges(cycles);
}

// One satellite of an epoch as the file shows it: the phase clipped into
// F14.3, and L1's loss-of-lock indicator with bit 0 set where it was.
struct ShownObservation {
  std::int32_t prn;
  double pseudorange;
  double phase;
  std::uint8_t lli;
  std::int32_t digit;
};
inline ShownObservation Shown(const Epoch& epoch, std::size_t entry) {
  // Bit 0 of the loss-of-lock indicator: lock lost, or a phase shown clipped.
  constexpr std::uint8_t kLockLost = 1;
  const ShownPhase phase = ClipPhase(epoch.phase[entry]);
  const auto lli = static_cast<std::uint8_t>(epoch.lli[entry] | (phase.clipped ? kLockLost : 0));
  return {epoch.prn[entry], epoch.pseudorange[entry], phase.cycles, lli, epoch.digit[entry]};
}

// The A1 text of a loss-of-lock indicator: blank for 0, else its digit;
// '*' for one that does not fit.
inline std::string_view LockText(std::uint8_t lli) {
  constexpr std::string_view kTexts = " 123456789*";
  return kTexts.substr(std::min<std::size_t>(lli, kTexts.size() - 1), 1);
}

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
