// The run's settings as every stage from the epochs down reads them, the
// block MISC: the output the files go to, the GPS week that turns seconds
// of week into civil dates, the RINEX version of every line, the time
// window and what the headers say of the station. The run sets it up
// once the week is known and hands it on as a const reference: no stage
// writes it.
#ifndef KELVRA_RINEX_MISC_H_
#define KELVRA_RINEX_MISC_H_

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "rinex/interval.h"
#include "rinex/rinex_version.h"
#include "rinex/station.h"

namespace kelvra {

// The version in the program field of PGM / RUN BY / DATE, "kelvra   020203"
// in its A20. Not the release that --version prints: it is part of the
// header's fixed text and the same in every release, so that files
// converted by different releases compare equal but for the run date.
inline constexpr std::string_view kPgmVersion = "020203";

// What every header of the run says that the capture does not carry.
struct HeaderSettings {
  std::string_view version = kPgmVersion;    // 6 characters
  std::int32_t interval = kDefaultInterval;  // decimation interval, seconds
  Station station;
  // --mark-slips: the header says the converter set L1's loss-of-lock
  // flags of the slips it found.
  bool marks_slips = false;
};

// The epochs a run keeps, in the continuous time of the epoch buffer
// (seconds from the start of MISC's week): at or after `start`, before `end`.
struct TimeWindow {
  double start = -std::numeric_limits<double>::infinity();
  double end = std::numeric_limits<double>::infinity();
};

struct MISC {
  // The RINEX file as the operator named it, or the directory its files
  // go into: for messages, and for the names the files are shown by.
  std::string output;
  std::int32_t week = 0;                      // GPS week, at least 1 once accepted
  RinexVersion version = RinexVersion::k210;  // of every line written
  TimeWindow window{};  // everything, unless the operator gave --start or --end
  HeaderSettings header{};
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_MISC_H_
