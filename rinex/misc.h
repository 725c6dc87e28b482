// The run's shared block MISC: the RINEX file that every writer writes to,
// and the GPS week that turns seconds of week into civil dates. The driver
// sets both before the header is written; nothing changes them afterwards.
#ifndef KELVRA_RINEX_MISC_H_
#define KELVRA_RINEX_MISC_H_

#include <cstdint>

#include "rinex/output.h"

namespace kelvra {

struct MISC {
  RinexFile* output = nullptr;  // the observation file
  std::int32_t week = 0;        // GPS week, at least 1 once accepted
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_MISC_H_
