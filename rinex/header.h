// The RINEX observation header, written in two steps: RINHDR writes every
// line the observations do not decide before the capture is read; RINHD2
// writes TIME OF FIRST OBS and what follows it, up to END OF HEADER, just
// before the first epoch. Each line is 60 columns of content and its label,
// with no trailing blanks after the label. RINEX 2.10 and 3.04 differ only
// in which lines they hold and in a few layouts, kept in one table each.
#ifndef KELVRA_RINEX_HEADER_H_
#define KELVRA_RINEX_HEADER_H_

#include <cstdint>
#include <string_view>

#include "rinex/interval.h"
#include "rinex/misc.h"
#include "rinex/station.h"
#include "util/run_time.h"

namespace kelvra {

// The version in the program field of PGM / RUN BY / DATE, "kelvra   020203"
// in its A20. Not the release that --version prints: it is part of the
// header's fixed text and the same in every release, so that files
// converted by different releases compare equal but for the run date.
inline constexpr std::string_view kPgmVersion = "020203";

// The MARKER NUMBER a RINEX 2.10 header writes when the operator gives none.
inline constexpr std::string_view kDefaultMarkerNumber210 = "0002";

struct HeaderSettings {
  std::string_view version = kPgmVersion;    // 6 characters
  std::int32_t interval = kDefaultInterval;  // decimation interval, seconds
  Station station;
};

// Writes the header lines before TIME OF FIRST OBS to misc.output, in the
// RINEX version of misc.
void RINHDR(MISC& misc, const HeaderSettings& settings, const RunTime& now);

// Writes TIME OF FIRST OBS for a first epoch at `tow` seconds of misc.week
// (continuous: it may run past the week's end) and the closing lines.
void RINHD2(MISC& misc, double tow);

}  // namespace kelvra

#endif  // KELVRA_RINEX_HEADER_H_
