/*
 * Gathers what each epoch reports into fixed-width time columns, per-satellite totals and a list
 * of solutions, and derives the median, spread and scatter from that list. Add must receive the
 * epochs in time order, since the first one fixes the origin of the columns and the reference
 * position. When time runs past the last column, pairs of columns are merged in place, so the
 * table keeps its size however long the run is. Settle stores the median and spread once the run
 * is complete.
 */
#include "report/geometry.h"

#include <algorithm>
#include <cmath>

#include "solve/median.h"

namespace kelvra {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBandWidth = 5.0 * kPi / 180.0;
// A difference of the clock this large between consecutive solutions is
// one of its steps: it drifts by microseconds between epochs, and steps by
// whole milliseconds.
constexpr double kJumpSeconds = 0.5e-3;

// The value below which 95% of `values` lie (nearest rank).
double Percentile95(std::vector<double> values) {
  // Ten values give ceil(9.5) = 10, hence index 9. The list must not be empty, as the clamp would
  // then have its bounds reversed; Spread95 returns before this point when there are no solutions.
  const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(values.size())));
  const std::size_t at = std::clamp<std::size_t>(rank, 1, values.size()) - 1;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// East, north and up unit vectors at the geodetic latitude and longitude
// of an ECEF position (a sphere's are within a fraction of a degree, which
// the spread does not feel).
struct Axes {
  std::array<double, 3> east, north, up;
};

Axes AxesAt(const std::array<double, 3>& r) {
  const double lon = std::atan2(r[1], r[0]);
  const double p = std::hypot(r[0], r[1]);
  // The geodetic latitude, from the geocentric one: WGS 84's e^2.
  constexpr double kE2 = 6.69437999014e-3;
  // Dividing z by p(1 - e^2) gives the geodetic latitude exactly on the ellipsoid, and atan2 still
  // gives 90 degrees at a pole, where p is 0.
  const double lat = std::atan2(r[2], p * (1.0 - kE2));
  const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
  return {{-so, co, 0.0}, {-sl * co, -sl * so, cl}, {cl * co, cl * so, sl}};
}

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// Widens until the time fits: with 1 s columns, 1200 s after the origin is column 1200, one too
// many, so the width becomes 2 s and the column 600. The width must be above zero, or doubling it
// would never end.
std::size_t GeometryStats::ColumnOf(double time) {
  for (;;) {
    const double column = (time - origin_) / column_seconds_;
    if (column < static_cast<double>(kColumns)) return static_cast<std::size_t>(column);
    Widen();
  }
}

void GeometryStats::Widen() {
  // Going upwards in place works because column k is written after 2k and 2k + 1 are read, and no
  // later pair reads it again. Sums and counts are added, so the means stay weighted by
  // observation.
  for (std::size_t k = 0; k < kColumns / 2; ++k) {
    for (auto& row : cells_) {
      const SkyCell& a = row[2 * k];
      const SkyCell& b = row[2 * k + 1];
      row[k] = {a.count + b.count, a.east + b.east, a.north + b.north, a.elevation + b.elevation,
                a.digit_sum + b.digit_sum};
    }
    clock_cells_[k] = {clock_cells_[2 * k].count + clock_cells_[2 * k + 1].count,
                       clock_cells_[2 * k].sum + clock_cells_[2 * k + 1].sum};
  }
  // The upper half still holds columns already merged into the lower one, and would be counted
  // twice if kept.
  for (std::size_t k = kColumns / 2; k < kColumns; ++k) {
    for (auto& row : cells_) row[k] = {};
    clock_cells_[k] = {};
  }
  column_seconds_ *= 2;
  // Rounded up, so that an odd last column keeps its place: 5 used columns become 3.
  used_ = (used_ + 1) / 2;
}

// Before the first epoch the width is 0 and doubling would not end. Widths go by powers of two, so
// 1 s columns asked for 5 s end at 8 s.
void GeometryStats::WidenTo(double seconds) {
  while (epochs_ > 0 && column_seconds_ < seconds) Widen();
}

void GeometryStats::Add(const EpochGeometry& epoch) {
  if (epochs_ == 0) {
    origin_ = epoch.time;
    column_seconds_ = interval_;
  }
  ++epochs_;
  // Found before used_ is raised, because finding it may widen the columns and halve used_.
  const std::size_t column = ColumnOf(epoch.time);
  used_ = std::max(used_, column + 1);
  if (epoch.unsolved) {
    ++unsolved_[static_cast<std::size_t>(*epoch.unsolved)];
  } else {
    // Offsets from the first solution are small enough for floats: at an Earth radius a float
    // resolves half a metre, at a few metres better than a micrometre.
    if (solutions_.empty()) reference_ = epoch.position;
    Solution s{epoch.time, {}, epoch.clock_seconds};
    for (std::size_t i = 0; i < 3; ++i) {
      s.offset[i] = static_cast<float>(epoch.position[i] - reference_[i]);
    }
    // Compared before the push, while back() is still the previous solution; unsolved epochs
    // between the two are passed over.
    if (!solutions_.empty()) {
      const double step = epoch.clock_seconds - solutions_.back().clock;
      if (std::abs(step) >= kJumpSeconds) {
        ++jump_count_;
        if (jumps_.size() < kMostJumps) {
          jumps_.push_back({epoch.time, static_cast<std::int64_t>(std::lround(step * 1e3))});
        }
      }
    }
    solutions_.push_back(s);
    ClockCell& c = clock_cells_[column];
    ++c.count;
    c.sum += epoch.clock_seconds;
  }
  for (const SatelliteSight& sight : epoch.satellites) {
    // The range check guards both tables below: satellites_ is indexed by PRN, cells_ by PRN - 1.
    if (sight.prn < 1 || sight.prn > static_cast<std::int32_t>(kPrns) || !sight.seen) continue;
    SatelliteGeometry& g = satellites_[static_cast<std::size_t>(sight.prn)];
    ++g.sighted;
    g.highest_elevation = std::max(g.highest_elevation, sight.elevation);
    if (sight.below_mask) ++g.below_mask;
    if (sight.used) {
      ++g.used;
      g.residual_squares += sight.residual * sight.residual;
    }
    const std::int32_t digit = std::clamp(sight.digit, 5, 9);
    // A sight below the horizon belongs to no band but still counts in its sky cell. Exactly 90
    // degrees would give band 18, so it is put in the last, 17.
    if (sight.elevation >= 0.0) {
      const auto band =
          std::min(static_cast<std::size_t>(sight.elevation / kBandWidth), kBands - 1);
      ++bands_[band].count;
      bands_[band].digit_sum += static_cast<std::uint64_t>(digit);
    }
    SkyCell& cell = cells_[static_cast<std::size_t>(sight.prn - 1)][column];
    ++cell.count;
    cell.east += sight.east;
    cell.north += sight.north;
    cell.elevation += sight.elevation;
    cell.digit_sum += static_cast<std::uint32_t>(digit);
  }
}

void GeometryStats::Settle() {
  // Cleared first so that both calls compute afresh instead of returning the stored values.
  settled_ = false;
  median_ = Median();
  spread_ = Spread95();
  settled_ = true;
}

std::optional<std::array<double, 3>> GeometryStats::Median() const {
  if (settled_) return median_;
  if (solutions_.empty()) return std::nullopt;
  std::array<double, 3> median{};
  std::vector<double> values(solutions_.size());
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < solutions_.size(); ++k) values[k] = solutions_[k].offset[i];
    median[i] = reference_[i] + MedianValue(values);
  }
  return median;
}

std::optional<GeometryStats::Spread> GeometryStats::Spread95() const {
  if (settled_) return spread_;
  const std::optional<std::array<double, 3>> median = Median();
  if (!median) return std::nullopt;
  const Axes axes = AxesAt(*median);
  std::vector<double> across(solutions_.size());
  std::vector<double> up(solutions_.size());
  for (std::size_t k = 0; k < solutions_.size(); ++k) {
    std::array<double, 3> d{};
    for (std::size_t i = 0; i < 3; ++i) {
      d[i] = reference_[i] + solutions_[k].offset[i] - (*median)[i];
    }
    across[k] = std::hypot(Dot(d, axes.east), Dot(d, axes.north));
    up[k] = std::abs(Dot(d, axes.up));
  }
  return Spread{Percentile95(std::move(across)), Percentile95(std::move(up))};
}

std::vector<std::array<double, 2>> GeometryStats::Scatter(std::size_t most) const {
  std::vector<std::array<double, 2>> points;
  const std::optional<std::array<double, 3>> median = Median();
  if (!median || most == 0) return points;
  const Axes axes = AxesAt(*median);
  const std::size_t n = solutions_.size();
  // Rounded up to stay within the limit: 1000 solutions and at most 300 points give a step of 4
  // and 250 points.
  const std::size_t step = (n + most - 1) / most;
  for (std::size_t k = 0; k < n; k += step) {
    std::array<double, 3> d{};
    for (std::size_t i = 0; i < 3; ++i) {
      d[i] = reference_[i] + solutions_[k].offset[i] - (*median)[i];
    }
    points.push_back({Dot(d, axes.east), Dot(d, axes.north)});
  }
  return points;
}

std::optional<double> GeometryStats::first_clock() const {
  if (solutions_.empty()) return std::nullopt;
  return solutions_.front().clock;
}

std::optional<double> GeometryStats::last_clock() const {
  if (solutions_.empty()) return std::nullopt;
  return solutions_.back().clock;
}

}  // namespace kelvra
