#include "rinex/epoch_buffer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "rinex/gps_time.h"
#include "rinex/header.h"
#include "text/compiled_layout.h"
#include "text/fields.h"
#include "text/layout.h"
#include "text/record.h"

namespace kelvra {
namespace {

// An observation this far or more before the last written epoch belongs to
// a later week: half a week either way tells a wrap of the time of week
// from a record that merely steps back.
constexpr double kHalfWeek = kSecondsPerWeek / 2;

constexpr std::string_view kLockKept = " ";
constexpr std::string_view kPhaseClipped = "1";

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

  static void Epoch(LineBuffer& out, const CivilTime& t, std::span<const std::int32_t> prns) {
    const std::int64_t year = t.year > 1999 ? t.year - 2000 : t.year - 1900;
    RenderCompiled<kEpoch>(kFileLineEnd, out, year, t.month, t.day, t.hour, t.minute, t.seconds,
                           static_cast<std::int32_t>(prns.size()), prns);
  }
  static void Observation(LineBuffer& out, std::int32_t /*prn*/, double pseudorange,
                          std::int32_t digit, const ShownPhase& phase) {
    RenderCompiled<kObservation>(kFileLineEnd, out, pseudorange, kLockKept, digit, phase.cycles,
                                 phase.clipped ? kPhaseClipped : kLockKept, digit);
  }
};

template <>
struct EpochRecords<RinexVersion::k304> {
  // ">" then the four-digit year, month, day, hour, minute, seconds, flag 0
  // and the satellite count; each satellite on a line of its own, led by
  // its system letter and PRN, C1C and L1C as in RINEX 2.
  static constexpr Layout kEpoch = Layout::Parse(R"(">"," ",I4,4(" ",I2.2),F11.7,"  ",I1,I3)");
  static constexpr Layout kObservation = Layout::Parse(R"("G",I2.2,5(F14.3,A,I1))");

  static void Epoch(LineBuffer& out, const CivilTime& t, std::span<const std::int32_t> prns) {
    RenderCompiled<kEpoch>(kFileLineEnd, out, t.year, t.month, t.day, t.hour, t.minute, t.seconds,
                           0, static_cast<std::int32_t>(prns.size()));
  }
  static void Observation(LineBuffer& out, std::int32_t prn, double pseudorange, std::int32_t digit,
                          const ShownPhase& phase) {
    RenderCompiled<kObservation>(kFileLineEnd, out, prn, pseudorange, kLockKept, digit,
                                 phase.cycles, phase.clipped ? kPhaseClipped : kLockKept, digit);
  }
};

template <RinexVersion kVersion>
void RenderAs(const RINBUF& epoch, std::int32_t week, CivilDayCache& day, LineBuffer& out) {
  using Records = EpochRecords<kVersion>;
  const auto count = static_cast<std::size_t>(epoch.count);
  const CivilTime t = SOWCIV(week, epoch.epoch_time, day);
  Records::Epoch(out, t, std::span(epoch.prn).first(count));
  for (std::size_t i = 0; i < count; ++i) {
    Records::Observation(out, epoch.prn[i], epoch.pseudorange[i], epoch.digit[i],
                         ClipPhase(epoch.phase[i]));
  }
}

// F14.3, the observation field of RINEX 2.10.
constexpr int kObservationWidth = 14;
constexpr int kObservationDecimals = 3;
constexpr double kClipStep = 1e9;  // cycles

void Store(RINBUF& b, std::int32_t entry, const Observation& obs) {
  b.pseudorange[entry] = obs.pseudorange;
  b.phase[entry] = obs.phase;
  b.prn[entry] = obs.prn;
  b.digit[entry] = obs.digit;
}

void Open(RINBUF& b, double time, double offset, const Observation& obs) {
  b.epoch_time = time;
  b.week_offset = offset;
  b.count = 1;
  Store(b, 0, obs);
}

}  // namespace

ShownPhase ClipPhase(double cycles) {
  // Every phase of a 32-bit cycle count lies far inside these bounds; the
  // exact test is needed only near the edges of F14.3.
  if (cycles > -999999999.0 && cycles < 9999999999.0) return {cycles, false};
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

void RININI(RINBUF& buffer) {
  buffer.epoch_time = -1.0;
  buffer.week_offset = 0.0;
  buffer.count = 0;
  buffer.first_written_time = -1.0;
  buffer.written_time = -1.0;
  buffer.written_offset = 0.0;
  buffer.tally = {};
}

bool DUPPRN(const RINBUF& buffer, std::int32_t prn) {
  for (std::int32_t i = 0; i < buffer.count; ++i) {
    if (buffer.prn[i] == prn) return true;
  }
  return false;
}

void RenderEpoch(const RINBUF& epoch, std::int32_t week, RinexVersion version, CivilDayCache& day,
                 LineBuffer& out) {
  switch (version) {
    case RinexVersion::k210: return RenderAs<RinexVersion::k210>(epoch, week, day, out);
    case RinexVersion::k304: return RenderAs<RinexVersion::k304>(epoch, week, day, out);
  }
}

void DUMPRB(RINBUF& buffer, MISC& misc) {
  if (!(buffer.epoch_time >= 0.0)) return;
  // The header closes with the time of the epoch that opens the file.
  if (buffer.written_time < 0.0) RINHD2(misc, buffer.epoch_time);

  for (EpochListener* listener : misc.listeners) listener->EpochWritten(buffer);
  if (buffer.written_time < 0.0) buffer.first_written_time = buffer.epoch_time;
  buffer.written_time = buffer.epoch_time;
  buffer.written_offset = buffer.week_offset;
  buffer.tally.written += static_cast<std::uint64_t>(buffer.count);
}

bool EpochsReachFile(const MISC& misc) {
  if (!misc.output->ok()) return false;
  for (const EpochListener* listener : misc.listeners) {
    if (!listener->ok()) return false;
  }
  return true;
}

void EpochWriter::EpochWritten(const RINBUF& epoch) {
  RenderEpoch(epoch, misc_.week, misc_.version, day_, misc_.output->lines());
  misc_.output->Wrote();
}

namespace {

// The continuous time of a receive time of week, and the week offset that
// takes it there.
struct Continuous {
  double time;
  double offset;
};

Continuous ContinuousTime(const RINBUF& buffer, double time_of_week) {
  // Carried on from the last written epoch, or before the first from the
  // last observation the time window dropped.
  const bool any_written = buffer.written_time >= 0.0;
  const double since = any_written ? buffer.written_time : buffer.skipped_time;
  const double offset = any_written ? buffer.written_offset : buffer.skipped_offset;
  Continuous c{time_of_week + offset, offset};
  // The time of week wrapped: carry it on.
  while (since >= 0.0 && c.time <= since - kHalfWeek) {
    c.time += kSecondsPerWeek;
    c.offset += kSecondsPerWeek;
  }
  return c;
}

}  // namespace

PutResult PUTRIN(RINBUF& buffer, MISC& misc, const Observation& obs) {
  const bool any_written = buffer.written_time >= 0.0;
  const auto [c, offset] = ContinuousTime(buffer, obs.time);
  // Two-digit years end in 2079.
  if (c >= UndatableFrom(misc.week)) {
    ++buffer.tally.after_2079;
    return PutResult::kStored;
  }
  if (!(c >= misc.window.start && c < misc.window.end)) {
    ++buffer.tally.outside_window;
    if (!any_written && c < misc.window.start) {
      buffer.skipped_time = c;
      buffer.skipped_offset = offset;
    }
    return PutResult::kStored;
  }

  if (c == buffer.epoch_time) {
    // A repeated satellite is dropped before the capacity counts, so a
    // repeat in a full epoch is as harmless as in any other.
    if (DUPPRN(buffer, obs.prn)) {
      ++buffer.tally.repeated;
      return PutResult::kStored;
    }
    if (buffer.count >= RINBUF::kCapacity) {
      // The stopped file ends with a complete header, as it always has.
      if (!any_written) RINHD2(misc, buffer.epoch_time);
      return PutResult::kOverflow;
    }
    Store(buffer, buffer.count, obs);
    ++buffer.count;
    return PutResult::kStored;
  }
  if (c > buffer.epoch_time) {
    DUMPRB(buffer, misc);
    Open(buffer, c, offset, obs);
    return PutResult::kStored;
  }
  // Earlier than the buffered epoch: that epoch jumped ahead of its
  // neighbours (a corrupt time), unless this one comes back to an epoch
  // already written, which RINEX cannot take again.
  if (!any_written || c > buffer.written_time) {
    buffer.tally.out_of_order += static_cast<std::uint64_t>(buffer.count);
    Open(buffer, c, offset, obs);
    return PutResult::kStored;
  }
  ++buffer.tally.out_of_order;
  return PutResult::kStored;
}

// A run's shape keeps the satellite that overflows an epoch.
static_assert(ObservationRun::kFirsts == RINBUF::kCapacity + 1);

RunPut PutObservationRun(RINBUF& buffer, MISC& misc, std::span<const Observation> run,
                         const ObservationRun& shape) {
  const double before = buffer.epoch_time;
  if (run.empty()) return {PutResult::kStored, 0};
  if (PUTRIN(buffer, misc, run[0]) == PutResult::kOverflow) return {PutResult::kOverflow, 1};
  // The first observation opened an epoch, and the rest of the run comes
  // to that same epoch: what PUTRIN would do with each is known from the
  // run's shape. Anything else takes them one by one.
  const bool opened = buffer.epoch_time != before;
  if (opened && run.size() == shape.count &&
      ContinuousTime(buffer, run[0].time).time == buffer.epoch_time) {
    const std::uint32_t keep = std::min<std::uint32_t>(shape.distinct, RINBUF::kCapacity);
    for (std::uint32_t d = 1; d < keep; ++d) {
      Store(buffer, static_cast<std::int32_t>(d), run[shape.firsts[d]]);
    }
    buffer.count = static_cast<std::int32_t>(keep);
    if (shape.distinct > RINBUF::kCapacity) {
      // The thirteenth satellite: the repeats before it were dropped.
      const std::uint32_t at = shape.firsts[RINBUF::kCapacity];
      buffer.tally.repeated += at - RINBUF::kCapacity;
      if (buffer.written_time < 0.0) RINHD2(misc, buffer.epoch_time);
      return {PutResult::kOverflow, at + std::size_t{1}};
    }
    buffer.tally.repeated += shape.repeated;
    return {PutResult::kStored, run.size()};
  }
  for (std::size_t i = 1; i < run.size(); ++i) {
    if (PUTRIN(buffer, misc, run[i]) == PutResult::kOverflow) return {PutResult::kOverflow, i + 1};
  }
  return {PutResult::kStored, run.size()};
}

}  // namespace kelvra
