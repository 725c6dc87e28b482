#include "rinex/epoch_buffer.h"

#include <cmath>

#include "rinex/gps_time.h"
#include "rinex/header.h"
#include "text/layout.h"

namespace kelvra {
namespace {

// Times are whole seconds at least one interval apart, so any difference of
// a millisecond or more is another epoch.
constexpr double kSameEpoch = 0.001;

// Epoch line: two-digit year zero-padded as RINEX 2.10 writes it (1X,I2.2),
// month, day, hour, minute, seconds, epoch flag 0, satellite count and the
// satellites as G and PRN.
constexpr Layout kEpochLine = Layout::Parse(R"(I3.2,4I3,F11.7,"  0",I3,n("G",I2))");

// Observation line: C1 and L1, each with an empty loss-of-lock column and
// the signal-strength digit.
constexpr Layout kObservationLine = Layout::Parse(R"(5(F14.3," ",I1))");

void Store(RINBUF& b, std::int32_t entry, const Observation& obs) {
  b.pseudorange[entry] = obs.pseudorange;
  b.phase[entry] = obs.phase;
  b.prn[entry] = obs.prn;
  b.digit[entry] = obs.digit;
}

}  // namespace

void RININI(RINBUF& buffer) {
  buffer.epoch_time = -1.0;
  buffer.count = 0;
}

bool DUPPRN(const RINBUF& buffer, std::int32_t prn) {
  for (std::int32_t i = 0; i < buffer.count; ++i) {
    if (buffer.prn[i] == prn) return true;
  }
  return false;
}

void DUMPRB(const RINBUF& buffer, const MISC& misc) {
  if (!(buffer.epoch_time >= 0.0)) return;
  const CivilTime t = SOWCIV(misc.week, buffer.epoch_time);
  const std::int64_t year = t.year > 1999 ? t.year - 2000 : t.year - 1900;

  std::array<Value, 7 + RINBUF::kCapacity> epoch = {
      year, t.month, t.day, t.hour, t.minute, t.seconds, buffer.count};
  for (std::int32_t i = 0; i < buffer.count; ++i) epoch[7 + i] = buffer.prn[i];
  misc.output->WriteLine(kEpochLine, std::span(epoch).first(7 + buffer.count), buffer.count);

  for (std::int32_t i = 0; i < buffer.count; ++i) {
    const Value obs[] = {buffer.pseudorange[i], buffer.digit[i], buffer.phase[i],
                         buffer.digit[i]};
    misc.output->WriteLine(kObservationLine, obs);
  }
}

PutResult PUTRIN(RINBUF& buffer, MISC& misc, const Observation& obs) {
  const double d = std::fabs(buffer.epoch_time - obs.time);
  if (d >= kSameEpoch) {
    if (buffer.epoch_time >= 0.0) {
      DUMPRB(buffer, misc);
    } else {
      RINHD2(misc, obs.time);  // the run's first observation
    }
    buffer.epoch_time = obs.time;
    buffer.count = 1;
    Store(buffer, 0, obs);
    return PutResult::kStored;
  }
  // A repeated satellite is dropped before the capacity counts, so a
  // repeat in a full epoch is as harmless as in any other.
  if (DUPPRN(buffer, obs.prn)) return PutResult::kStored;
  if (buffer.count >= RINBUF::kCapacity) return PutResult::kOverflow;
  Store(buffer, buffer.count, obs);
  ++buffer.count;
  return PutResult::kStored;
}

}  // namespace kelvra
