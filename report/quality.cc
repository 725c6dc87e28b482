#include "report/quality.h"

#include <algorithm>

namespace kelvra {

std::uint64_t QualityStats::possible_epochs() const {
  // Both ends start at -1, so without this check an empty run would count one epoch.
  if (epochs_ == 0) return 0;
  // Epochs lie on the interval's grid of their week, so the quotient is
  // whole, unless a week's end broke the grid (an interval that does not
  // divide 604800 s): its floor is then off by at most one epoch for each
  // week's end crossed.
  return static_cast<std::uint64_t>((last_ - first_) / interval_) + 1;
}

double QualityStats::mean_satellites() const {
  return epochs_ == 0 ? 0.0 : static_cast<double>(satellite_sum_) / static_cast<double>(epochs_);
}

void QualityStats::AddGap(const Gap& gap) {
  ++gap_count_;
  // Kept longest first; a gap as long as one listed comes after it, so the
  // earlier of equal gaps stays.
  const auto longer = [](const Gap& a, const Gap& b) { return a.seconds() > b.seconds(); };
  Gap* const end = longest_.data() + longest_count_;
  Gap* const at = std::upper_bound(longest_.data(), end, gap, longer);
  // The list is full and holds no shorter gap, so this one is only counted.
  if (at == longest_.data() + kLongestGaps) return;
  if (longest_count_ < kLongestGaps) ++longest_count_;
  // Shifts the shorter gaps down one place; in a full list the last drops out.
  std::copy_backward(at, longest_.data() + longest_count_ - 1, longest_.data() + longest_count_);
  *at = gap;
}

std::size_t QualityStats::ColumnOf(double time) {
  Timeline& t = timeline_;
  for (;;) {
    const double column = (time - t.origin) / t.column_seconds;
    // One merge may not be enough after a long gap: at 30 s columns, 100000 s after the origin is
    // column 3333, then 1666, then 833, which fits.
    if (column < static_cast<double>(Timeline::kColumns)) return static_cast<std::size_t>(column);
    // Twice as wide: columns 2k and 2k + 1 become column k.
    for (std::size_t k = 0; k < Timeline::kColumns / 2; ++k) {
      const Timeline::Column& a = t.columns[2 * k];
      const Timeline::Column& b = t.columns[2 * k + 1];
      // Built aside because at k = 0 the target is also a source; later targets lie below the
      // columns still to be read.
      Timeline::Column merged;
      merged.epochs = a.epochs + b.epochs;
      merged.satellites = a.satellites + b.satellites;
      // An empty column's 0 must not pass for a minimum.
      merged.fewest = a.epochs == 0   ? b.fewest
                      : b.epochs == 0 ? a.fewest
                                      : std::min(a.fewest, b.fewest);
      merged.most = std::max(a.most, b.most);
      t.columns[k] = merged;
      for (auto& row : t.cells) {
        row[k] = {row[2 * k].observations + row[2 * k + 1].observations,
                  row[2 * k].digit_sum + row[2 * k + 1].digit_sum};
      }
    }
    // The upper half still holds counts already merged below.
    for (std::size_t k = Timeline::kColumns / 2; k < Timeline::kColumns; ++k) {
      t.columns[k] = {};
      for (auto& row : t.cells) row[k] = {};
    }
    t.column_seconds *= 2;
    t.used = (t.used + 1) / 2;
  }
}

// Both spans must be equally long, as one index reads both.
void QualityStats::AddEpoch(double time, std::span<const std::int32_t> prns,
                            std::span<const std::int32_t> digits) {
  const auto count = static_cast<std::uint32_t>(prns.size());
  if (epochs_ == 0) {
    first_ = time;
    fewest_ = most_ = count;
    timeline_.origin = time;
    timeline_.column_seconds = interval_;
  } else if (time - last_ > interval_) {
    AddGap({last_, time});
  }
  ++epochs_;
  last_ = time;
  fewest_ = std::min(fewest_, count);
  most_ = std::max(most_, count);
  satellite_sum_ += count;

  const std::size_t column = ColumnOf(time);
  timeline_.used = std::max(timeline_.used, column + 1);
  Timeline::Column& c = timeline_.columns[column];
  c.fewest = c.epochs == 0 ? count : std::min(c.fewest, count);
  c.most = std::max(c.most, count);
  ++c.epochs;
  c.satellites += count;

  for (std::size_t i = 0; i < prns.size(); ++i) {
    const std::int32_t prn = prns[i];
    // Such a satellite still counts in the epoch's totals above.
    if (prn < 1 || prn > static_cast<std::int32_t>(Timeline::kPrns)) continue;
    SatelliteQuality& s = satellites_[static_cast<std::size_t>(prn)];
    // At 30 s, sightings at 0, 30 and 90 make two arcs.
    if (s.observations == 0 || time - s.last > interval_) ++s.arcs;
    if (s.observations == 0) s.first = time;
    s.last = time;
    ++s.observations;
    const std::int32_t digit = std::clamp(digits[i], 5, 9);
    ++s.digits[static_cast<std::size_t>(digit - 5)];
    Timeline::Cell& cell = timeline_.cells[static_cast<std::size_t>(prn - 1)][column];
    ++cell.observations;
    cell.digit_sum += static_cast<std::uint32_t>(digit);
  }
}

}  // namespace kelvra
