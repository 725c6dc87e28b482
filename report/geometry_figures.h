// The figures of a run's geometry that the summary, the page and the JSON
// summary all show, computed once here so that the three agree to the
// last digit they print.
#ifndef KELVRA_REPORT_GEOMETRY_FIGURES_H_
#define KELVRA_REPORT_GEOMETRY_FIGURES_H_

#include <array>
#include <optional>
#include <string_view>

#include "report/geometry.h"
#include "report/quality_report.h"

namespace kelvra {

// The run's position: the median of its solutions.
struct RunPosition {
  std::array<double, 3> xyz{};   // ECEF, m
  double latitude = 0.0;         // degrees, geodetic
  double longitude = 0.0;        // degrees, east
  double height = 0.0;           // m above the ellipsoid
  GeometryStats::Spread spread;  // 95%, m
  // From the header's position to the median, metres: only when the header
  // holds a position given by the operator (--position).
  std::optional<double> from_given_header;
};

// Nothing when no epoch solved.
std::optional<RunPosition> RunPositionOf(const NavigationFacts& navigation);

// Why an epoch has no solution, as the summary and the page say it, such
// as "unsolved: fewer than four satellites above the mask".
std::string_view UnsolvedText(Unsolved why);

// The code residual RMS of a satellite's observations used in solutions,
// metres; nothing when none was used.
std::optional<double> ResidualRms(const SatelliteGeometry& satellite);

// The mean signal-strength digit of a band of elevation; nothing when no
// observation was sighted there.
std::optional<double> MeanDigit(const GeometryStats::Band& band);

}  // namespace kelvra

#endif  // KELVRA_REPORT_GEOMETRY_FIGURES_H_
