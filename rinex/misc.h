// The run's shared block MISC: the RINEX file that every writer writes to,
// the GPS week that turns seconds of week into civil dates, the RINEX
// version of every line, and who is told of each epoch written. The run
// sets them before the header is written; nothing changes them afterwards.
#ifndef KELVRA_RINEX_MISC_H_
#define KELVRA_RINEX_MISC_H_

#include <cstdint>
#include <limits>
#include <vector>

#include "rinex/epoch_listener.h"
#include "rinex/rinex_file.h"
#include "rinex/rinex_version.h"

namespace kelvra {

// The epochs a run keeps, in the continuous time of the epoch buffer
// (seconds from the start of MISC's week): at or after `start`, before `end`.
struct TimeWindow {
  double start = -std::numeric_limits<double>::infinity();
  double end = std::numeric_limits<double>::infinity();
};

struct MISC {
  RinexFile* output = nullptr;                // the observation file
  std::int32_t week = 0;                      // GPS week, at least 1 once accepted
  RinexVersion version = RinexVersion::k210;  // of every line written
  // Told of every epoch written, in this order; one of them renders it.
  std::vector<EpochListener*> listeners{};
  TimeWindow window{};  // everything, unless the operator gave --start or --end
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_MISC_H_
