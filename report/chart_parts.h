// The pieces every chart of the quality page is built of: one SVG a chart,
// labels left of its plot and room on the right for half of the last time
// label; a plot mapped onto its pixels through a nested SVG's viewBox; grid
// lines on whole pixels; the time axis of the timeline's columns, and count
// axes. Shared by the tracking charts and the geometry's, so that a chart of
// either stands on the same pixels as the other's.
#ifndef KELVRA_REPORT_CHART_PARTS_H_
#define KELVRA_REPORT_CHART_PARTS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "report/markup.h"
#include "report/quality_report.h"

namespace kelvra::chart {

inline constexpr int kLeft = 48;
inline constexpr int kPlotWidth = 1140;
inline constexpr int kRight = 52;
inline constexpr int kWidth = kLeft + kPlotWidth + kRight;
inline constexpr int kTop = 8;
inline constexpr int kLabelGap = 6;      // between a row label and the plot
inline constexpr int kTick = 4;          // tick marks below a plot
inline constexpr int kFirstLabel = 16;   // baselines below a plot: times
inline constexpr int kSecondLabel = 30;  // and dates
inline constexpr int kAxisHeight = 40;
inline constexpr int kCentring = 4;  // from a line down to its label's baseline
inline constexpr int kFirstDigit = 5;
inline constexpr int kLastDigit = 9;

// a * b / c rounded half up, for a, b >= 0 and c > 0 small enough to
// multiply exactly: pixel positions from whole seconds and counts.
std::int64_t Scale(std::int64_t a, std::int64_t b, std::int64_t c);

// "d7": the class that shades a digit.
std::string DigitClass(std::int32_t digit);

// An SVG of `width` (kWidth unless told) by `height` pixels, titled for
// readers that do not see it.
void OpenChart(Markup& page, int height, std::string_view title);
void OpenChart(Markup& page, int width, int height, std::string_view title);

// The plot's own coordinates: `columns` across and `units` down, stretched
// over the plot's pixels from kLeft, `top` down.
void OpenPlot(Markup& page, int top, int height, std::int64_t columns, std::int64_t units);

// Lines one pixel wide, on the pixels right of x or below y: a stroke on
// the half pixel covers whole pixels, so no edge is shaded by it. The
// horizontal one spans the plot.
void VerticalLine(Markup& page, std::int64_t x, std::int64_t y1, std::int64_t y2,
                  std::string_view line_class);
void HorizontalLine(Markup& page, std::int64_t y, std::string_view line_class);

// The continuous seconds the timeline spans: from the start of its first
// column over every column used; whole seconds.
struct TimeSpan {
  std::int64_t start;
  std::int64_t length;
};
TimeSpan SpanOf(const Timeline& t);

// Grid lines at the time ticks across a plot of the timeline, with their
// times below it and the date below the first and wherever the day changes.
void TimeAxis(Markup& page, const QualityReport& report, int top, int height);

// Grid lines at `from`, `from + step` ... `to` up a plot from `from` at its
// bottom to `to` (> from) at its top, labelled on the left by `label`.
void ValueAxis(Markup& page, int top, int height, std::int64_t from, std::int64_t to,
               std::int64_t step, const std::function<std::string(std::int64_t)>& label);

// Grid lines at the count ticks up a plot of `top_count` counts, labelled
// on the left.
void CountAxis(Markup& page, int top, int height, std::int64_t top_count, std::int64_t step);

}  // namespace kelvra::chart

#endif  // KELVRA_REPORT_CHART_PARTS_H_
