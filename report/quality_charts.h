// The charts of the quality page, as inline SVG: the tracking of each
// satellite over GPS time, shaded by signal strength; the satellites per
// epoch over time; the signal-strength digits of each satellite. They are
// drawn at the timeline's fixed resolution, so their size does not grow
// with the capture. Only for a run that wrote at least one epoch.
#ifndef KELVRA_REPORT_QUALITY_CHARTS_H_
#define KELVRA_REPORT_QUALITY_CHARTS_H_

#include <string_view>

#include "report/markup.h"
#include "report/quality_report.h"

namespace kelvra {

// The style sheet rules of the charts: the shades of the digits, the plot
// areas, grid and lines. No '<' and no '&' in it.
std::string_view ChartStyle();

// The five shades of the digits 5 to 9 with their names.
void DigitLegend(Markup& page);

// A row per satellite seen, time across: a bar where it was tracked, each
// column shaded by the mean digit of its observations.
void TrackingChart(Markup& page, const QualityReport& report);

// Per column of the timeline: the fewest to the most satellites in an
// epoch as a band, and the mean as a line.
void SatelliteCountChart(Markup& page, const QualityReport& report);

// A row per satellite seen: its observations, stacked by digit.
void DigitChart(Markup& page, const QualityReport& report);

}  // namespace kelvra

#endif  // KELVRA_REPORT_QUALITY_CHARTS_H_
