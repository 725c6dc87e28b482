// The run's shared block MISC: the RINEX file that every writer writes to,
// the GPS week that turns seconds of week into civil dates, and where the
// quality of the epochs written is gathered. The driver sets them before the
// header is written; nothing changes them afterwards.
#ifndef KELVRA_RINEX_MISC_H_
#define KELVRA_RINEX_MISC_H_

#include <cstdint>

#include "rinex/rinex_file.h"
#include "rinex/rinex_version.h"

namespace kelvra {

class EpochSink;
class QualityStats;

struct MISC {
  RinexFile* output = nullptr;  // the observation file
  std::int32_t week = 0;        // GPS week, at least 1 once accepted
  QualityStats* quality = nullptr;  // told of every epoch written, if set
  RinexVersion version = RinexVersion::k210;  // of every line written
  EpochSink* epochs = nullptr;  // if set, renders the epochs instead of DUMPRB
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_MISC_H_
