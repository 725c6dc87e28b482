// The geometry of a run with the broadcast ephemeris, gathered epoch by
// epoch in file order: where the receiver was (the single-point solutions,
// their median and spread), how its clock ran (offset over time and its
// whole-millisecond steps), and how each satellite was seen (elevation,
// observations below the mask, code residuals), with what the page's
// charts draw at the timeline's resolution. Times are continuous seconds
// from the start of the GPS week given, as the epochs' own.
#ifndef KELVRA_REPORT_GEOMETRY_H_
#define KELVRA_REPORT_GEOMETRY_H_

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelvra {

// One satellite of an epoch as the solution saw it.
struct SatelliteSight {
  std::int32_t prn = 0;
  bool seen = false;        // it has a direction: an ephemeris, and an estimate to look from
  bool used = false;        // in the solution
  bool below_mask = false;  // below the elevation mask
  double azimuth = 0.0;     // rad, from north through east
  double elevation = 0.0;   // rad
  double residual = 0.0;    // m, code residual of a satellite used
  std::int32_t digit = 0;   // signal-strength digit 5 .. 9
  // The direction's horizontal components, cos(elevation) times sin and
  // cos of the azimuth: worked out once, where the direction is found, on
  // any thread, for the sky's mean directions.
  double east = 0.0;
  double north = 0.0;

  // Sets the direction and its horizontal components.
  void Look(double azimuth_, double elevation_) {
    azimuth = azimuth_;
    elevation = elevation_;
    const double horizontal = std::cos(elevation_);
    east = horizontal * std::sin(azimuth_);
    north = horizontal * std::cos(azimuth_);
  }
};

// Why an epoch has no solution, in the order the summary lists them.
enum class Unsolved : std::uint8_t {
  kTooFewSatellites,  // fewer than four satellites with an ephemeris above the mask
  kBadGeometry,       // the geometry could not be solved, or GDOP too large
  kNotConverged,
  kOutlier,  // the residuals fail the chi-square test
};
inline constexpr std::size_t kUnsolvedCount = 4;

struct EpochGeometry {
  double time = 0.0;
  std::optional<Unsolved> unsolved;  // nothing: solved
  std::array<double, 3> position{};  // ECEF, m, when solved
  double clock_seconds = 0.0;        // receiver clock offset, when solved
  std::span<const SatelliteSight> satellites;
};

// A step of the receiver's clock between two consecutive solutions: it
// keeps within a millisecond of GPS time by whole milliseconds.
struct ClockJump {
  double time = 0.0;  // the first epoch after it
  std::int64_t milliseconds = 0;
};

struct SatelliteGeometry {
  std::uint64_t sighted = 0;        // observations with a direction
  double highest_elevation = -1.0;  // rad; below 0 while none was sighted
  std::uint64_t below_mask = 0;
  std::uint64_t used = 0;
  double residual_squares = 0.0;  // of the observations used
};

// Per column of the timeline, per satellite: the mean direction and digit.
struct SkyCell {
  std::uint32_t count = 0;
  double east = 0.0;   // sums of the unit vector's horizontal components and
  double north = 0.0;  //   of the elevation, for the mean direction
  double elevation = 0.0;
  std::uint32_t digit_sum = 0;
};

class GeometryStats {
 public:
  static constexpr std::size_t kColumns = 1200;
  static constexpr std::size_t kPrns = 32;
  static constexpr std::size_t kBands = 18;  // of 5 degrees of elevation
  static constexpr std::size_t kMostJumps = 100;

  explicit GeometryStats(std::int32_t interval) : interval_(interval) {}

  void Add(const EpochGeometry& epoch);

  std::uint64_t epochs() const { return epochs_; }
  std::uint64_t solved() const { return solutions_.size(); }
  std::uint64_t unsolved(Unsolved why) const { return unsolved_[static_cast<std::size_t>(why)]; }
  const SatelliteGeometry& satellite(std::int32_t prn) const { return satellites_[prn]; }

  // Once every epoch is in: the median and the spreads worked out once, for
  // the reports that each ask for them. Add must not follow.
  void Settle();

  // The median of the solutions, per coordinate; nothing with none.
  std::optional<std::array<double, 3>> Median() const;
  // The radius about the median that holds 95% of the solutions across,
  // and the height difference that holds 95% of them up and down, metres.
  struct Spread {
    double horizontal = 0.0;
    double vertical = 0.0;
  };
  std::optional<Spread> Spread95() const;
  // East and north of each solution from the median, metres: at most
  // `most` of them, evenly spaced over the run.
  std::vector<std::array<double, 2>> Scatter(std::size_t most) const;

  // The receiver clock of the first and the last solution, seconds.
  std::optional<double> first_clock() const;
  std::optional<double> last_clock() const;
  std::uint64_t jump_count() const { return jump_count_; }
  std::span<const ClockJump> jumps() const { return jumps_; }

  // Per 5-degree band of elevation, the observations sighted there and the
  // sum of their digits.
  struct Band {
    std::uint64_t count = 0;
    std::uint64_t digit_sum = 0;
  };
  std::span<const Band> bands() const { return bands_; }

  // The charts' columns: each `column_seconds` wide from `origin`, as the
  // tracking chart's are, `used` of them.
  double origin() const { return origin_; }
  double column_seconds() const { return column_seconds_; }
  std::size_t used_columns() const { return used_; }
  const SkyCell& cell(std::int32_t prn, std::size_t column) const {
    return cells_[static_cast<std::size_t>(prn - 1)][column];
  }
  // The mean receiver clock of the solutions in a column, and how many.
  struct ClockCell {
    std::uint32_t count = 0;
    double sum = 0.0;
  };
  const ClockCell& clock_cell(std::size_t column) const { return clock_cells_[column]; }
  // Columns merged two by two until they are `seconds` wide, to match the
  // tracking chart's.
  void WidenTo(double seconds);

 private:
  struct Solution {
    double time;
    std::array<float, 3> offset;  // from the first solution, m
    double clock;
  };
  std::size_t ColumnOf(double time);
  void Widen();

  std::int32_t interval_;
  std::uint64_t epochs_ = 0;
  std::array<std::uint64_t, kUnsolvedCount> unsolved_{};
  std::array<double, 3> reference_{};  // the first solution
  std::vector<Solution> solutions_;
  std::uint64_t jump_count_ = 0;
  std::vector<ClockJump> jumps_;
  std::array<SatelliteGeometry, kPrns + 1> satellites_{};
  std::array<Band, kBands> bands_{};
  double origin_ = 0.0;
  double column_seconds_ = 0.0;
  std::size_t used_ = 0;
  std::vector<std::array<SkyCell, kColumns>> cells_ =
      std::vector<std::array<SkyCell, kColumns>>(kPrns);
  std::array<ClockCell, kColumns> clock_cells_{};
  bool settled_ = false;
  std::optional<std::array<double, 3>> median_;
  std::optional<Spread> spread_;
};

}  // namespace kelvra

#endif  // KELVRA_REPORT_GEOMETRY_H_
