#include "rinex/epoch_lines.h"

#include <array>
#include <cmath>
#include <span>

#include "text/compiled_layout.h"
#include "text/fields.h"
#include "text/layout.h"
#include "text/record.h"

namespace kelvra {
namespace {

// The epoch and observation records of each RINEX version: the same
// values, each version's own columns.
template <RinexVersion kVersion>
struct EpochRecords;

template <>
struct EpochRecords<RinexVersion::k210> {
  // Two-digit year zero-padded as RINEX 2.10 writes it (1X,I2.2), month,
  // day, hour, minute, seconds, epoch flag 0, satellite count and the
  // satellites as G and PRN. The five groups of the observation line are
  // the five observations RINEX 2 puts on one line; C1 and L1 take two, and
  // the line ends at the first field without a value.
  static constexpr Layout kEpoch = Layout::Parse(R"(I3.2,4I3,F11.7,"  0",I3,n("G",I2))");
  static constexpr Layout kObservation = Layout::Parse(R"(5(F14.3,A,I1))");

  static void Epoch(std::string_view end, LineBuffer& out, const CivilTime& t,
                    std::span<const std::int32_t> prns) {
    const std::int64_t year = t.year > 1999 ? t.year - 2000 : t.year - 1900;
    RenderCompiled<kEpoch>(end, out, year, t.month, t.day, t.hour, t.minute, t.seconds,
                           static_cast<std::int32_t>(prns.size()), prns);
  }
  static void Observation(LineBuffer& out, const ShownObservation& o) {
    RenderCompiled<kObservation>(kFileLineEnd, out, o.pseudorange, LockText(0), o.digit, o.phase,
                                 LockText(o.lli), o.digit);
  }
};

template <>
struct EpochRecords<RinexVersion::k304> {
  // ">" then the four-digit year, month, day, hour, minute, seconds, flag 0
  // and the satellite count; each satellite on a line of its own, led by
  // its system letter and PRN, C1C and L1C as in RINEX 2.
  static constexpr Layout kEpoch = Layout::Parse(R"(">"," ",I4,4(" ",I2.2),F11.7,"  ",I1,I3)");
  static constexpr Layout kObservation = Layout::Parse(R"("G",I2.2,5(F14.3,A,I1))");

  static void Epoch(std::string_view end, LineBuffer& out, const CivilTime& t,
                    std::span<const std::int32_t> prns) {
    RenderCompiled<kEpoch>(end, out, t.year, t.month, t.day, t.hour, t.minute, t.seconds, 0,
                           static_cast<std::int32_t>(prns.size()));
  }
  static void Observation(LineBuffer& out, const ShownObservation& o) {
    RenderCompiled<kObservation>(kFileLineEnd, out, o.prn, o.pseudorange, LockText(0), o.digit,
                                 o.phase, LockText(o.lli), o.digit);
  }
};

template <RinexVersion kVersion>
void RenderAs(const Epoch& epoch, std::int32_t week, CivilDayCache& day, LineBuffer& out) {
  using Records = EpochRecords<kVersion>;
  Records::Epoch(kFileLineEnd, out, SOWCIV(week, epoch.time, day), epoch.prns());
  const auto count = static_cast<std::size_t>(epoch.count);
  for (std::size_t i = 0; i < count; ++i) Records::Observation(out, Shown(epoch, i));
}

// F14.3, the observation field of RINEX 2.10.
constexpr int kObservationWidth = 14;
constexpr int kObservationDecimals = 3;
constexpr double kClipStep = 1e9;  // cycles

}  // namespace

ShownPhase ClipPhaseNearTheEdges(double cycles) {
  if (!std::isfinite(cycles)) return {cycles, false};
  bool clipped = false;
  // Adding 1e9 to a phase of 32-bit magnitude is exact; the loop ends after
  // a few steps for any finite phase the decoder can give.
  while (!FitsFixed(cycles, kObservationWidth, kObservationDecimals)) {
    cycles += cycles < 0 ? kClipStep : -kClipStep;
    clipped = true;
  }
  return {cycles, clipped};
}

void RenderEpoch(const Epoch& epoch, std::int32_t week, RinexVersion version, CivilDayCache& day,
                 LineBuffer& out) {
  switch (version) {
    case RinexVersion::k210: return RenderAs<RinexVersion::k210>(epoch, week, day, out);
    case RinexVersion::k304: return RenderAs<RinexVersion::k304>(epoch, week, day, out);
  }
}

void RenderEpochLine(const Epoch& epoch, std::int32_t week, RinexVersion version,
                     CivilDayCache& day, LineBuffer& out) {
  const CivilTime t = SOWCIV(week, epoch.time, day);
  switch (version) {
    case RinexVersion::k210:
      return EpochRecords<RinexVersion::k210>::Epoch("", out, t, epoch.prns());
    case RinexVersion::k304:
      return EpochRecords<RinexVersion::k304>::Epoch("", out, t, epoch.prns());
  }
}

}  // namespace kelvra
