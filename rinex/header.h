// The RINEX 2.10 observation header, written in two steps: RINHDR writes
// lines 1 to 14 (everything the observations do not decide) before the
// capture is read; RINHD2 writes TIME OF FIRST OBS and END OF HEADER when the
// first kept measurement arrives. Each line is 60 columns of content and its
// label, with no trailing blanks after the label.
#ifndef KELVRA_RINEX_HEADER_H_
#define KELVRA_RINEX_HEADER_H_

#include <cstdint>
#include <string_view>

#include "rinex/misc.h"
#include "rinex/station.h"

namespace kelvra {

// Date and time of the run on the UTC clock, for PGM / RUN BY / DATE.
struct RunTime {
  int year = 1980, month = 1, day = 6, hour = 0, minute = 0, second = 0;
};

struct HeaderSettings {
  std::string_view version = "020203";  // program version, 6 characters
  std::int32_t interval = 5;            // decimation interval, seconds
  Station station;
};

// Writes header lines 1 to 14 to misc.output.
void RINHDR(MISC& misc, const HeaderSettings& settings, const RunTime& now);

// Writes header lines 15 and 16 for a first observation at `tow` seconds of
// misc.week.
void RINHD2(MISC& misc, double tow);

}  // namespace kelvra

#endif  // KELVRA_RINEX_HEADER_H_
