/*
 * Draws the tracking, satellite-count and digit charts as inline SVG, with the legend and the axis
 * helpers they share. Each of the three charts is an outer svg in pixels, holding labels and grid,
 * around an inner plot whose units are timeline columns or observations, stretched to the plot's
 * size. The outer parts are written first, so the data is painted over the grid, and two Close
 * calls at the end shut the plot and then the chart. Neighbouring columns that would look the same
 * share one shape, which keeps the markup short.
 */
#include "report/quality_charts.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/chart_axis.h"
#include "report/chart_parts.h"
#include "report/quality.h"
#include "report/quality_figures.h"

namespace kelvra {
namespace {

using namespace chart;

// A plot maps the timeline's columns (at most 1200) onto its pixels, so
// every bar stands on whole column numbers.
constexpr int kRow = 16;  // a satellite's row
constexpr int kBar = 12;  // its bar, centred in the row
constexpr int kBarInset = (kRow - kBar) / 2;
constexpr int kRowBaseline = 12;  // of the row's label, from the row's top
constexpr int kCountPlotHeight = 160;
// Satellite counts are drawn a hundred units to a satellite, so that a mean
// rounds to a hundredth.
constexpr std::int64_t kCountScale = 100;
constexpr std::size_t kMostTimeTicks = 12;
constexpr std::size_t kMostCountTicks = 10;
constexpr std::size_t kMostSatelliteTicks = 7;
constexpr int kSwatch = 14;
constexpr int kLegendHeight = kSwatch + 6;
constexpr int kLegendStep = 40;  // from one swatch to the next
constexpr int kSwatchGap = 4;    // from a swatch to its digit

// Viridis, weak (light) to strong (dark): told apart in grey and by readers
// with the common colour-vision deficiencies.
constexpr std::string_view kStyle =
    ".d5{fill:#fde725}.d6{fill:#5ec962}.d7{fill:#21918c}.d8{fill:#3b528b}.d9{fill:#440154}"
    ".plot{fill:#eef2f7}.grid{stroke:#c3cad3;stroke-width:1px}"
    ".axis{stroke:#59636e;stroke-width:1px}"
    ".band{fill:#c6dbef}.mean{fill:none;stroke:#08306b;stroke-width:1.5px}"
    "svg text{font-size:11px;fill:#2b3138}";

// Written in the outer chart's pixels, so the text is not stretched with the plot; the end anchor
// lines the labels up on their right.
void RowLabel(Markup& page, int top, std::string_view label) {
  page.Element(
      "text", {{"x", kLeft - kLabelGap}, {"y", top + kRowBaseline}, {"text-anchor", "end"}}, label);
}

}  // namespace

namespace chart {

// a * b / c rounded to the nearest whole number, halves up: Scale(1, 5, 2) is 12 / 4 = 3. It holds
// for a and b not negative and c above 0, since division truncates towards zero, and 2 * a * b
// must fit in 64 bits.
std::int64_t Scale(std::int64_t a, std::int64_t b, std::int64_t c) {
  return (2 * a * b + c) / (2 * c);
}

std::string DigitClass(std::int32_t digit) { return "d" + Decimal(digit); }

void OpenChart(Markup& page, int height, std::string_view title) {
  OpenChart(page, kWidth, height, title);
}

// Leaves the svg open: the caller draws into it and must Close it.
void OpenChart(Markup& page, int width, int height, std::string_view title) {
  page.Open("svg", {{"width", width}, {"height", height}, {"role", "img"}, {"aria-label", title}});
}

// The view box lets callers draw in whole columns and units: a bar at x 3 of width 2 covers
// columns 3 and 4 however wide they come out. Without the aspect ratio set to none, the drawing
// would be scaled evenly and no longer fill the plot. The element stays open for the caller to
// Close.
void OpenPlot(Markup& page, int top, int height, std::int64_t columns, std::int64_t units) {
  page.Open("svg", {{"x", kLeft},
                    {"y", top},
                    {"width", kPlotWidth},
                    {"height", height},
                    {"viewBox", "0 0 " + Decimal(columns) + " " + Decimal(units)},
                    {"preserveAspectRatio", "none"},
                    {"shape-rendering", "crispEdges"},
                    {"overflow", "visible"}});
}

void VerticalLine(Markup& page, std::int64_t x, std::int64_t y1, std::int64_t y2,
                  std::string_view line_class) {
  // A line one pixel wide is centred on its coordinate, so the half puts it on one pixel column
  // instead of across two.
  const double at = static_cast<double>(x) + 0.5;
  page.Empty("line", {{"x1", at}, {"y1", y1}, {"x2", at}, {"y2", y2}, {"class", line_class}});
}

void HorizontalLine(Markup& page, std::int64_t y, std::string_view line_class) {
  const double at = static_cast<double>(y) + 0.5;
  page.Empty(
      "line",
      {{"x1", kLeft}, {"y1", at}, {"x2", kLeft + kPlotWidth}, {"y2", at}, {"class", line_class}});
}

TimeSpan SpanOf(const Timeline& t) {
  const auto start = static_cast<std::int64_t>(t.origin);
  const auto width = static_cast<std::int64_t>(t.column_seconds);
  // Counts the last column at its full width: 100 columns of 30 s span 3000 s. At least 1, because
  // TimeAxis divides by the length.
  return {start, std::max<std::int64_t>(width * static_cast<std::int64_t>(t.used), 1)};
}

void TimeAxis(Markup& page, const QualityReport& report, int top, int height) {
  const TimeSpan span = SpanOf(report.stats.timeline());
  const TimeTicks ticks = TimeTicksFor(span.start, span.start + span.length, kMostTimeTicks);
  // "2005-03-31 00:04:55": the date, then hours and minutes, and seconds
  // where the step is shorter than a minute.
  constexpr std::size_t kDate = 10;
  constexpr std::size_t kClockAt = 11;
  constexpr std::size_t kHoursMinutes = 5;
  constexpr std::size_t kWithSeconds = 8;
  // A step of 300 s shows 00:05, one of 15 s shows 00:05:15. The offsets rely on AppendEpochTime
  // writing a date of ten characters and one separator before the clock.
  const std::size_t clock = ticks.step % 60 == 0 ? kHoursMinutes : kWithSeconds;
  const int bottom = top + height;
  std::string last_date;
  for (const std::int64_t t : ticks.times) {
    const std::int64_t x = kLeft + Scale(t - span.start, kPlotWidth, span.length);
    // Ticks on the plot's edges have no grid line over the plot.
    const bool inside = x > kLeft && x < kLeft + kPlotWidth;
    VerticalLine(page, x, inside ? top : bottom, bottom + kTick, "grid");
    std::string text;
    AppendEpochTime(text, report.week, static_cast<double>(t));
    const std::string date = text.substr(0, kDate);
    page.Element("text", {{"x", x}, {"y", bottom + kFirstLabel}, {"text-anchor", "middle"}},
                 std::string_view(text).substr(kClockAt, clock));
    // The date stands under the first tick and then only where it changes, so the ticks of one day
    // carry it once.
    if (date != last_date) {
      page.Element("text", {{"x", x}, {"y", bottom + kSecondLabel}, {"text-anchor", "middle"}},
                   date);
      last_date = date;
    }
  }
  HorizontalLine(page, bottom, "axis");
}

// SVG's y grows downwards, so the distance is taken from the upper end: over 0 to 12 at height
// 160, the value 4 lies Scale(8, 160, 12) = 107 below the top. It needs to above from, or Scale
// divides by zero, and a step above 0, or the loop does not end.
void ValueAxis(Markup& page, int top, int height, std::int64_t from, std::int64_t to,
               std::int64_t step, const std::function<std::string(std::int64_t)>& label) {
  for (std::int64_t v = from; v <= to; v += step) {
    const std::int64_t y = top + Scale(to - v, height, to - from);
    HorizontalLine(page, y, v == from ? "axis" : "grid");
    page.Element("text", {{"x", kLeft - kLabelGap}, {"y", y + kCentring}, {"text-anchor", "end"}},
                 label(v));
  }
}

void CountAxis(Markup& page, int top, int height, std::int64_t top_count, std::int64_t step) {
  ValueAxis(page, top, height, 0, top_count, step, Decimal);
}

}  // namespace chart

std::string_view ChartStyle() { return kStyle; }

void DigitLegend(Markup& page) {
  OpenChart(page, kLegendHeight, "signal-strength digits 5 to 9");
  const int top = (kLegendHeight - kSwatch) / 2;
  const int baseline = top + kSwatch - 2;  // text level with its swatch
  int x = kLeft;
  // x ends one step past the last swatch, which is where the caption starts.
  for (int d = kFirstDigit; d <= kLastDigit; ++d, x += kLegendStep) {
    page.Empty(
        "rect",
        {{"x", x}, {"y", top}, {"width", kSwatch}, {"height", kSwatch}, {"class", DigitClass(d)}});
    page.Element("text", {{"x", x + kSwatch + kSwatchGap}, {"y", baseline}}, Decimal(d));
  }
  page.Element("text", {{"x", x}, {"y", baseline}},
               "signal-strength digit: 5 weakest, 9 strongest");
  page.Close();
}

// A mark across a satellite's row at the column of each slip the converter
// found; a gap shows as itself. None where it found none, so the chart is
// as before.
void SlipMarks(Markup& page, const QualityReport& report, const std::vector<std::int32_t>& prns) {
  const auto shown = [](const SlipEvent& e) { return e.cause != SlipCause::kGap; };
  // HasSlips is asked first, so report.slips is not read where it says no. With gaps alone the
  // function returns before it opens a group, which leaves no empty one behind.
  if (!HasSlips(report) ||
      std::none_of(report.slips->slips.begin(), report.slips->slips.end(), shown)) {
    return;
  }
  const Timeline& timeline = report.stats.timeline();
  page.Open("g", {{"class", "slips"}, {"fill", "#c0392b"}});
  for (const SlipEvent& e : report.slips->slips) {
    if (e.cause == SlipCause::kGap) continue;
    const auto row = std::find(prns.begin(), prns.end(), e.prn);
    const double column = (e.time - timeline.origin) / timeline.column_seconds;
    // Written as negations so that a column that is not a number is dropped too, along with slips
    // outside the columns drawn and satellites without a row. The cast below is therefore in
    // range.
    if (row == prns.end() || !(column >= 0.0) || !(column < static_cast<double>(timeline.used))) {
      continue;
    }
    const auto r = static_cast<std::int64_t>(row - prns.begin());
    // One column wide and the full 16 units of the row, so it stands out 2 units above and below
    // the 12-unit bar.
    page.Empty("rect", {{"x", static_cast<std::int64_t>(column)},
                        {"y", r * kRow},
                        {"width", std::int64_t{1}},
                        {"height", std::int64_t{kRow}}});
  }
  page.Close();
}

void TrackingChart(Markup& page, const QualityReport& report) {
  const Timeline& timeline = report.stats.timeline();
  // The order of this list is the order of the rows; labels, bars and slip marks all take their
  // row from it.
  const std::vector<std::int32_t> prns = SeenPrns(report.stats);
  const int rows = static_cast<int>(prns.size());
  const int height = rows * kRow;
  OpenChart(page, kTop + height + kAxisHeight, "tracking of each satellite over GPS time");
  page.Empty(
      "rect",
      {{"x", kLeft}, {"y", kTop}, {"width", kPlotWidth}, {"height", height}, {"class", "plot"}});
  TimeAxis(page, report, kTop, height);
  for (int r = 0; r < rows; ++r) RowLabel(page, kTop + r * kRow, PrnName(prns[r]));

  const auto used = static_cast<std::int64_t>(timeline.used);
  // One unit down is one pixel here, so row offsets are the same as outside, but without kTop.
  OpenPlot(page, kTop, height, used, height);
  for (int r = 0; r < rows; ++r) {
    const auto& cells = timeline.cells[static_cast<std::size_t>(prns[r] - 1)];
    // One bar for each run of columns of the same shade, grouped by shade
    // so that a bar carries only its columns.
    for (std::int32_t shade = kFirstDigit; shade <= kLastDigit; ++shade) {
      bool open = false;
      // Each pass walks all the runs and draws those of its own shade. Columns with digits 7 7 7 8
      // 8 give a bar at 0 of width 3 in the pass for 7 and one at 3 of width 2 in the pass for 8.
      // A run whose digit is none of the shades is drawn in no pass and shows the background.
      for (std::int64_t k = 0; k < used;) {
        const std::int32_t digit = MeanDigit(cells[k]);
        std::int64_t end = k + 1;
        while (end < used && MeanDigit(cells[end]) == digit) ++end;
        if (digit == shade) {
          // The group opens at the shade's first bar, so an unused shade writes nothing. It
          // carries the class and the offset, 34 for row 2, which each bar would otherwise repeat.
          if (!open) {
            page.Open("g", {{"class", DigitClass(shade)},
                            {"transform", "translate(0," + Decimal(r * kRow + kBarInset) + ")"}});
            open = true;
          }
          page.Empty("rect", {{"x", k}, {"width", end - k}, {"height", kBar}});
        }
        k = end;
      }
      if (open) page.Close();
    }
  }
  // Must come before the plot is closed, as the marks are in its units, and after the bars, so
  // that they lie on top.
  SlipMarks(page, report, prns);
  page.Close();
  page.Close();
}

void SatelliteCountChart(Markup& page, const QualityReport& report) {
  const Timeline& timeline = report.stats.timeline();
  const auto used = static_cast<std::int64_t>(timeline.used);
  // At least 1, so that the axis has a height to divide by even when no epoch held a satellite.
  const auto most = std::max<std::int64_t>(report.stats.most_satellites(), 1);
  const auto step =
      static_cast<std::int64_t>(CountStep(static_cast<std::uint64_t>(most), kMostSatelliteTicks));
  // Rounded up to a whole step, so the highest grid line is the plot's top edge: 11 with a step of
  // 2 gives 12.
  const std::int64_t top_count = (most + step - 1) / step * step;
  const int height = kCountPlotHeight;
  OpenChart(page, kTop + height + kAxisHeight, "satellites per epoch over GPS time");
  CountAxis(page, kTop, height, top_count, step);
  TimeAxis(page, report, kTop, height);

  OpenPlot(page, kTop, height, used, top_count * kCountScale);
  const auto column = [&](std::int64_t k) -> const Timeline::Column& {
    return timeline.columns[static_cast<std::size_t>(k)];
  };
  // The band: one rectangle for each run of columns with the same range.
  for (std::int64_t k = 0; k < used;) {
    const Timeline::Column& c = column(k);
    std::int64_t end = k + 1;
    // The epochs are compared as well because a column without one holds 0 and 0, just like a
    // column whose epochs had no satellite.
    while (end < used && (column(end).epochs > 0) == (c.epochs > 0) &&
           column(end).fewest == c.fewest && column(end).most == c.most) {
      ++end;
    }
    // A constant count has a band of no height; the mean line alone shows it.
    if (c.epochs > 0 && c.most > c.fewest) {
      page.Empty("rect", {{"x", k},
                          {"y", (top_count - c.most) * kCountScale},
                          {"width", end - k},
                          {"height", (c.most - c.fewest) * kCountScale},
                          {"class", "band"}});
    }
    k = end;
  }
  // The mean: a level for each run of columns with the same rounded mean,
  // joined where the columns touch, broken where a column has no epoch.
  std::string path;
  std::int64_t level = -1;  // of the column before, -1 for none
  for (std::int64_t k = 0; k < used; ++k) {
    const Timeline::Column& c = column(k);
    if (c.epochs == 0) {
      level = -1;
      continue;
    }
    const auto epochs = static_cast<std::int64_t>(c.epochs);
    // The mean's distance below the top, multiplied out so that it is rounded once. With a top of
    // 12 and 34 satellites over 4 epochs, the mean is 8.5 and y is Scale(14, 100, 4) = 350. It is
    // never negative, so -1 is free to mean no level.
    const std::int64_t y =
        Scale(top_count * epochs - static_cast<std::int64_t>(c.satellites), kCountScale, epochs);
    if (level < 0) {
      path += "M" + Decimal(k) + " " + Decimal(y);
    } else if (y != level) {
      path += "H" + Decimal(k) + "V" + Decimal(y);
    }
    level = y;
    // Carries the level to the far edge of the last column before a break or the end. Three
    // columns at 350, 350 and 400 give M0 350, H2V400 and H3.
    if (k + 1 == used || column(k + 1).epochs == 0) path += "H" + Decimal(k + 1);
  }
  // The plot is stretched differently across and down; this keeps the line equally thick in both
  // directions.
  page.Empty("path", {{"d", path}, {"class", "mean"}, {"vector-effect", "non-scaling-stroke"}});
  page.Close();
  page.Close();
}

void DigitChart(Markup& page, const QualityReport& report) {
  const std::vector<std::int32_t> prns = SeenPrns(report.stats);
  const int rows = static_cast<int>(prns.size());
  const int height = rows * kRow;
  // Starts at 1 so that the scale is not zero when nothing was observed.
  std::uint64_t most = 1;
  for (const std::int32_t prn : prns)
    most = std::max(most, report.stats.satellite(prn).observations);
  const std::uint64_t step = CountStep(most, kMostCountTicks);
  const auto top_count = static_cast<std::int64_t>((most + step - 1) / step * step);
  OpenChart(page, kTop + height + kAxisHeight, "observations of each satellite by digit");
  const int bottom = kTop + height;
  for (std::int64_t v = 0; v <= top_count; v += static_cast<std::int64_t>(step)) {
    const std::int64_t x = kLeft + Scale(v, kPlotWidth, top_count);
    VerticalLine(page, x, kTop, bottom + kTick, v == 0 ? "axis" : "grid");
    page.Element("text", {{"x", x}, {"y", bottom + kFirstLabel}, {"text-anchor", "middle"}},
                 Decimal(v));
  }
  for (int r = 0; r < rows; ++r) RowLabel(page, kTop + r * kRow, PrnName(prns[r]));

  // One unit across is one observation, so a count serves directly as a bar's width.
  OpenPlot(page, kTop, height, top_count, height);
  for (int r = 0; r < rows; ++r) {
    const SatelliteQuality& s = report.stats.satellite(prns[r]);
    std::int64_t x = 0;
    // Index d stands for the digit d above the first. The parts lie end to end: counts 2, 0, 5, 0,
    // 1 draw widths 2, 5 and 1 at 0, 2 and 7, and the bar ends at 8, the satellite's total.
    for (std::size_t d = 0; d < s.digits.size(); ++d) {
      const auto n = static_cast<std::int64_t>(s.digits[d]);
      if (n == 0) continue;
      page.Empty("rect", {{"x", x},
                          {"y", r * kRow + kBarInset},
                          {"width", n},
                          {"height", kBar},
                          {"class", DigitClass(kFirstDigit + static_cast<int>(d))}});
      x += n;
    }
  }
  page.Close();
  page.Close();
}

}  // namespace kelvra
