// The charts of a run's geometry on the quality page (--nav), as inline
// SVG: each satellite's track across the sky, its elevation over GPS time,
// the signal-strength digit against elevation, the receiver clock over
// time and the solutions about their median. The time charts stand on the
// tracking chart's columns; everything is drawn at the geometry's fixed
// resolution (at most 1200 columns, 1000 solutions), so the page does not
// grow with the run. Only for a run that wrote an epoch and solved one.
#ifndef KELVRA_REPORT_GEOMETRY_CHARTS_H_
#define KELVRA_REPORT_GEOMETRY_CHARTS_H_

#include <cstddef>
#include <string_view>

#include "report/markup.h"
#include "report/quality_report.h"

namespace kelvra {

// The style sheet rules the geometry's charts add to ChartStyle's: no '<'
// and no '&' in it.
std::string_view GeometryChartStyle();

// The solutions the position chart draws at most, evenly over the run.
inline constexpr std::size_t kMostScatterPoints = 1000;

// Polar, north up and east right, the horizon at the rim: a track per
// satellite through the mean direction of each column it was sighted in,
// shaded by the column's mean digit, its PRN at its last point; rings at
// 0, 30 and 60 degrees and the elevation mask.
void SkyPlot(Markup& page, const NavigationFacts& navigation);

// Per satellite, its mean elevation in each of the tracking chart's
// columns, 0 to 90 degrees up, shaded by digit, its PRN at the top of each
// arc; the mask as a line.
void ElevationChart(Markup& page, const QualityReport& report);

// The mean digit of each 5-degree band of elevation, as a point; a band
// with no observation has none.
void BandChart(Markup& page, const NavigationFacts& navigation);

// The mean receiver clock offset of the solutions in each of the tracking
// chart's columns, in ms, with the clock's steps marked.
void ClockChart(Markup& page, const QualityReport& report);

// East and north of the solutions from their median, metres, on equal
// scales, with the circle that holds 95% of them.
void ScatterChart(Markup& page, const NavigationFacts& navigation);

}  // namespace kelvra

#endif  // KELVRA_REPORT_GEOMETRY_CHARTS_H_
