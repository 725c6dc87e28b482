/*
 * Turns the statistics gathered over a run into the figures and phrases shown to readers.
 * RunPositionOf joins the median solution, its 95% spread and the header's position, while
 * ResidualRms and MeanDigit divide a stored sum by its count and give nothing where that count is
 * 0.
 */
#include "report/geometry_figures.h"

#include <cmath>
#include <numbers>

#include "solve/geodesy.h"

namespace kelvra {

std::optional<RunPosition> RunPositionOf(const NavigationFacts& navigation) {
  const GeometryStats& geometry = navigation.geometry;
  const std::optional<std::array<double, 3>> median = geometry.Median();
  const std::optional<GeometryStats::Spread> spread = geometry.Spread95();
  if (!median || !spread) return std::nullopt;
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  const Geodetic g = GeodeticOf(*median);
  // The braces fill RunPosition in the order its members are declared, so a member moved there
  // must move here too. The angles come in radians and leave in degrees.
  RunPosition position{*median, g.latitude * kDegrees, g.longitude * kDegrees, g.height,
                       *spread, std::nullopt};
  if (navigation.header.source == HeaderPosition::Source::kGiven) {
    const std::array<double, 3>& header = navigation.header.xyz;
    position.from_given_header =
        std::hypot((*median)[0] - header[0], (*median)[1] - header[1], (*median)[2] - header[2]);
  }
  return position;
}

std::string_view UnsolvedText(Unsolved why) {
  switch (why) {
    case Unsolved::kTooFewSatellites: return "unsolved: fewer than four satellites above the mask";
    case Unsolved::kBadGeometry: return "unsolved: geometry not solvable, or GDOP too large";
    case Unsolved::kNotConverged: return "unsolved: the iterations did not converge";
    case Unsolved::kOutlier: return "unsolved: the residuals failed the chi-square test";
  }
  // Reached only by a value that no case names.
  return "";
}

std::optional<double> ResidualRms(const SatelliteGeometry& satellite) {
  if (satellite.used == 0) return std::nullopt;
  return std::sqrt(satellite.residual_squares / static_cast<double>(satellite.used));
}

std::optional<double> MeanDigit(const GeometryStats::Band& band) {
  if (band.count == 0) return std::nullopt;
  // A digit sum of 20 over 3 observations gives 6.67.
  return static_cast<double>(band.digit_sum) / static_cast<double>(band.count);
}

}  // namespace kelvra
