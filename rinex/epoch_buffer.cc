#include "rinex/epoch_buffer.h"

#include <algorithm>

#include "rinex/gps_time.h"

namespace kelvra {
namespace {

// An observation this far or more before the last written epoch belongs to
// a later week: half a week either way tells a wrap of the time of week
// from a record that merely steps back.
constexpr double kHalfWeek = kSecondsPerWeek / 2;

void Store(Epoch& e, std::int32_t entry, const Observation& obs) {
  e.pseudorange[entry] = obs.pseudorange;
  e.phase[entry] = obs.phase;
  e.prn[entry] = obs.prn;
  e.digit[entry] = obs.digit;
  e.lli[entry] = 0;
}

void Open(RINBUF& b, double time, double offset, const Observation& obs) {
  b.epoch.time = time;
  b.week_offset = offset;
  b.epoch.count = 1;
  Store(b.epoch, 0, obs);
}

// The continuous time of a receive time of week, and the week offset that
// takes it there.
struct Continuous {
  double time;
  double offset;
};

Continuous ContinuousTime(const RINBUF& buffer, double time_of_week) {
  // Carried on from the last written epoch.
  const double since = buffer.written_time;
  Continuous c{time_of_week + buffer.written_offset, buffer.written_offset};
  // The time of week wrapped: carry it on.
  while (since >= 0.0 && c.time <= since - kHalfWeek) {
    c.time += kSecondsPerWeek;
    c.offset += kSecondsPerWeek;
  }
  return c;
}

}  // namespace

void RININI(RINBUF& buffer) {
  buffer.epoch.time = -1.0;
  buffer.week_offset = 0.0;
  buffer.epoch.count = 0;
  buffer.first_written_time = -1.0;
  buffer.written_time = -1.0;
  buffer.written_offset = 0.0;
  buffer.tally = {};
}

bool DUPPRN(const RINBUF& buffer, std::int32_t prn) {
  for (std::int32_t i = 0; i < buffer.epoch.count; ++i) {
    if (buffer.epoch.prn[i] == prn) return true;
  }
  return false;
}

const Epoch* DUMPRB(RINBUF& buffer) {
  if (!(buffer.epoch.time >= 0.0)) return nullptr;
  if (buffer.written_time < 0.0) buffer.first_written_time = buffer.epoch.time;
  buffer.written_time = buffer.epoch.time;
  buffer.written_offset = buffer.week_offset;
  buffer.tally.written += static_cast<std::uint64_t>(buffer.epoch.count);
  buffer.closed = buffer.epoch;
  return &buffer.closed;
}

Put PUTRIN(RINBUF& buffer, const MISC& misc, const Observation& obs) {
  const bool any_written = buffer.written_time >= 0.0;
  const auto [c, offset] = ContinuousTime(buffer, obs.time);
  // Two-digit years end in 2079.
  if (c >= UndatableFrom(misc.week)) {
    ++buffer.tally.after_2079;
    return {};
  }

  Epoch& epoch = buffer.epoch;
  if (c == epoch.time) {
    // A repeated satellite is dropped before the capacity counts, so a
    // repeat in a full epoch is as harmless as in any other.
    if (DUPPRN(buffer, obs.prn)) {
      ++buffer.tally.repeated;
      return {};
    }
    if (epoch.count >= RINBUF::kCapacity) return {PutResult::kOverflow, nullptr};
    Store(epoch, epoch.count, obs);
    ++epoch.count;
    return {};
  }
  if (c > epoch.time) {
    Put put{PutResult::kStored, DUMPRB(buffer)};
    Open(buffer, c, offset, obs);
    return put;
  }
  // Earlier than the buffered epoch: that epoch jumped ahead of its
  // neighbours (a corrupt time), unless this one comes back to an epoch
  // already written, which RINEX cannot take again.
  if (!any_written || c > buffer.written_time) {
    buffer.tally.out_of_order += static_cast<std::uint64_t>(epoch.count);
    Open(buffer, c, offset, obs);
    return {};
  }
  ++buffer.tally.out_of_order;
  return {};
}

// A run's shape keeps the satellite that overflows an epoch.
static_assert(ObservationRun::kFirsts == RINBUF::kCapacity + 1);

RunPut PutObservations(RINBUF& buffer, const MISC& misc, std::span<const Observation> run) {
  for (std::size_t i = 0; i < run.size(); ++i) {
    Put put = PUTRIN(buffer, misc, run[i]);
    if (put.result == PutResult::kOverflow || put.closed) {
      return {put.result, i + 1, put.closed};
    }
  }
  return {PutResult::kStored, run.size(), nullptr};
}

RunPut PutObservationRun(RINBUF& buffer, const MISC& misc, std::span<const Observation> run,
                         const ObservationRun& shape) {
  const double before = buffer.epoch.time;
  if (run.empty()) return {PutResult::kStored, 0, nullptr};
  Put first = PUTRIN(buffer, misc, run[0]);
  if (first.result == PutResult::kOverflow) return {PutResult::kOverflow, 1, nullptr};
  // The first observation opened an epoch, and the rest of the run comes
  // to that same epoch: what PUTRIN would do with each is known from the
  // run's shape. Anything else takes them one by one.
  Epoch& epoch = buffer.epoch;
  const bool opened = epoch.time != before;
  if (opened && run.size() == shape.count &&
      ContinuousTime(buffer, run[0].time).time == epoch.time) {
    const std::uint32_t keep = std::min<std::uint32_t>(shape.distinct, RINBUF::kCapacity);
    for (std::uint32_t d = 1; d < keep; ++d) {
      Store(epoch, static_cast<std::int32_t>(d), run[shape.firsts[d]]);
    }
    epoch.count = static_cast<std::int32_t>(keep);
    if (shape.distinct > RINBUF::kCapacity) {
      // The thirteenth satellite: the repeats before it were dropped.
      const std::uint32_t at = shape.firsts[RINBUF::kCapacity];
      buffer.tally.repeated += at - RINBUF::kCapacity;
      return {PutResult::kOverflow, at + std::size_t{1}, first.closed};
    }
    buffer.tally.repeated += shape.repeated;
    return {PutResult::kStored, run.size(), first.closed};
  }
  if (first.closed) return {PutResult::kStored, 1, first.closed};
  RunPut rest = PutObservations(buffer, misc, run.subspan(1));
  rest.taken += 1;
  return rest;
}

}  // namespace kelvra
