/*
 * Draws a run's geometry as SVG: the satellites' tracks over the sky and over time, the mean digit
 * by elevation, the receiver clock, and the scatter of the solutions. Each chart writes its frame
 * first and its data after it, since SVG paints later elements over earlier ones. The two time
 * charts first bring the geometry's columns onto the quality report's timeline, then draw in a
 * nested plot with whole-number units, which has to be closed before the chart itself. They read
 * the report's navigation without checking it, so it must be present. Data is reduced to integer
 * points, and gaps in it break the lines.
 */
#include "report/geometry_charts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "report/chart_axis.h"
#include "report/chart_parts.h"
#include "report/geometry.h"
#include "report/geometry_figures.h"
#include "report/quality.h"
#include "report/quality_figures.h"

namespace kelvra {
namespace {

using namespace chart;

constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr std::int32_t kPrns = static_cast<std::int32_t>(GeometryStats::kPrns);
// One path per digit; the class names t5 to t9 in the style below give each its colour.
constexpr std::size_t kShades = kLastDigit - kFirstDigit + 1;

// The time charts: two units a column across, so that a column's middle is
// a whole number, and tenths of a degree of elevation or microseconds of
// the clock down.
constexpr int kElevationHeight = 180;
constexpr std::int64_t kTenths = 10;
// The elevation plot is 900 units high, one for each tenth of a degree, with 90 degrees at y = 0.
constexpr std::int64_t kElevationUnits = 90 * kTenths;
constexpr std::int64_t kElevationStep = 30;
constexpr int kClockHeight = 140;
constexpr std::size_t kMostClockTicks = 7;
// The square charts: the sky and the solutions, side by side.
constexpr int kSquare = 400;
constexpr int kSkyCentre = kSquare / 2;
// Leaves 24 pixels between the rim and each edge of the square for the compass labels.
constexpr double kSkyRadius = 176.0;
constexpr int kCompassGap = 4;  // from the rim to a compass point's label
constexpr int kPrnOffset = 4;   // from a track's last point to its PRN
constexpr int kScatterLeft = 64;
constexpr int kScatterTop = 12;
constexpr int kScatterSize = 320;
constexpr std::size_t kMostScatterTicks = 7;
// The digit against elevation: a column a band, a row a digit.
constexpr int kBandLeft = 40;
constexpr int kBandWidth = 18;
constexpr int kBandTop = 12;
constexpr int kDigitStep = 60;
// Spans the steps between digits rather than the digits themselves, so the highest lies on the top
// edge and the lowest on the bottom one.
constexpr int kBandPlotHeight = (kLastDigit - kFirstDigit) * kDigitStep;
constexpr double kBandDot = 4.5;
constexpr int kBandChartHeight = kBandTop + kBandPlotHeight + kAxisHeight;

// Tracks are strokes in the digits' shades; the mask and the clock's steps
// in red, which no digit is.
constexpr std::string_view kStyle =
    ".t5{stroke:#fde725}.t6{stroke:#5ec962}.t7{stroke:#21918c}.t8{stroke:#3b528b}"
    ".t9{stroke:#440154}"
    ".track{fill:none;stroke-width:2.5px;stroke-linecap:round;stroke-linejoin:round}"
    ".sky{fill:#f0f3f8}.field{fill:#f5f7fa}.ring{fill:none;stroke:#c3cad3;stroke-width:1px}"
    ".rim{fill:none;stroke:#59636e;stroke-width:1px}"
    ".mask{fill:none;stroke:#b2182b;stroke-width:1.5px;stroke-dasharray:5 3}"
    ".jump{stroke:#b2182b;stroke-width:1px;stroke-dasharray:3 2}"
    ".dot{stroke:#1b1f24;stroke-width:1px}"
    ".fix{fill:none;stroke:#08306b;stroke-width:3px;stroke-linecap:round}"
    ".r95{fill:none;stroke:#e08214;stroke-width:2px}"
    ".pair{display:flex;flex-wrap:wrap;gap:8px 40px}";

void Area(Markup& page, int x, int y, int width, int height, std::string_view area_class) {
  page.Empty("rect",
             {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"class", area_class}});
}

std::string Degrees(std::int64_t v) { return Decimal(v) + "\xC2\xB0"; }

// A real as a whole number of units, for a value already within a plot:
// NaN and anything beyond +-1e12 are kept from the conversion.
std::int64_t Whole(double v) {
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0;
  // llround has no defined result for NaN or a value out of range.
  if (!(std::abs(v) <= 1e12)) return 0;
  return std::llround(v);
}

// The geometry's columns on the tracking chart's: when they are as wide or
// narrower (the same epochs, widened to them or not), those whose middles
// fall in a column gathered into it; when wider, the one that holds the
// column's middle, for each column it spans.
struct TimelineColumns {
  std::size_t used = 0;
  std::vector<SkyCell> sky;  // by (PRN - 1) * used + column
  std::vector<GeometryStats::ClockCell> clock;

  const SkyCell& at(std::int32_t prn, std::size_t k) const {
    return sky[static_cast<std::size_t>(prn - 1) * used + k];
  }
};

// Adds to column k instead of replacing it, because several of the geometry's columns may fall
// into one of the timeline's. Adding counts along with sums keeps each mean weighted by its
// observations.
void Gather(TimelineColumns& columns, std::size_t k, const GeometryStats& g, std::size_t c) {
  for (std::int32_t prn = 1; prn <= kPrns; ++prn) {
    const SkyCell& from = g.cell(prn, c);
    SkyCell& to = columns.sky[static_cast<std::size_t>(prn - 1) * columns.used + k];
    to.count += from.count;
    to.east += from.east;
    to.north += from.north;
    to.elevation += from.elevation;
    to.digit_sum += from.digit_sum;
  }
  columns.clock[k].count += g.clock_cell(c).count;
  columns.clock[k].sum += g.clock_cell(c).sum;
}

// The column of width `width` from `origin` that holds `time`, if one of
// the `used`.
std::optional<std::size_t> ColumnAt(double time, double origin, double width, std::size_t used) {
  // Floored before the test, so a time just before the origin gives -1 and is refused, where a
  // plain conversion would cut it to column 0. The negated test refuses NaN as well.
  const double at = std::floor((time - origin) / width);
  if (!(at >= 0.0 && at < static_cast<double>(used))) return std::nullopt;
  return static_cast<std::size_t>(at);
}

TimelineColumns OnTimeline(const GeometryStats& g, const Timeline& t) {
  TimelineColumns columns{t.used, std::vector<SkyCell>(GeometryStats::kPrns * t.used),
                          std::vector<GeometryStats::ClockCell>(t.used)};
  // With geometry columns of 60 s and timeline columns of 30 s from the same origin, the middles
  // at 15 s and 45 s both find geometry column 0. Its sums are then repeated in two columns, which
  // leaves the means as they were. Walking the timeline here, not the geometry, is what keeps
  // every second column from staying empty.
  if (g.column_seconds() > t.column_seconds) {
    for (std::size_t k = 0; k < t.used; ++k) {
      const double middle = t.origin + (static_cast<double>(k) + 0.5) * t.column_seconds;
      const auto c = ColumnAt(middle, g.origin(), g.column_seconds(), g.used_columns());
      if (c) Gather(columns, k, g, *c);
    }
    return columns;
  }
  // Here each geometry column goes to at most one timeline column: 30 s columns with middles at 15
  // s and 45 s both join the first 60 s one. Middles are used because an edge could tip into the
  // neighbour by rounding.
  for (std::size_t c = 0; c < g.used_columns(); ++c) {
    const double middle = g.origin() + (static_cast<double>(c) + 0.5) * g.column_seconds();
    const auto k = ColumnAt(middle, t.origin, t.column_seconds, t.used);
    if (k) Gather(columns, *k, g, c);
  }
  return columns;
}

std::int32_t DigitOf(const SkyCell& cell) {
  return MeanDigit(Timeline::Cell{cell.count, cell.digit_sum});
}

// A point of a satellite's track, in a plot's units.
struct TrackPoint {
  bool present = false;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int32_t digit = 0;  // 5 .. 9
};

// The caller picks the meaning of the coordinates: absolute for an upper-case command, relative to
// the current point for a lower-case one.
void AppendMove(std::string& d, char command, std::int64_t x, std::int64_t y) {
  d += command;
  d += Decimal(x);
  d += ' ';
  d += Decimal(y);
}

// A path per digit of one satellite's points: a run of present points is
// one line, joined from the point before wherever the digit changes so
// that the track is unbroken, and a lone point is a dot.
void Track(Markup& page, std::span<const TrackPoint> points) {
  // Digits 7, 7, 8 at (1,10), (3,12), (5,11) give the path of 7 "M1 10h0l2 2" and the path of 8
  // "M3 12l2 -1": the second shade starts from the last point of the first.
  std::array<std::string, kShades> paths;
  // Both use index plus one, so that 0 can mean no point. A path can be continued without a new
  // move when its pen equals `previous`.
  std::array<std::size_t, kShades> pen{};  // the point each path rests on, plus one
  std::size_t previous = 0;                // the point before, plus one; 0 for none
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TrackPoint& p = points[i];
    if (!p.present) {
      previous = 0;
      continue;
    }
    const auto shade =
        static_cast<std::size_t>(std::clamp(p.digit, kFirstDigit, kLastDigit) - kFirstDigit);
    std::string& d = paths[shade];
    if (previous == 0) {
      AppendMove(d, 'M', p.x, p.y);
      // A segment of no length: with the track's round caps it shows as a dot, so a point with no
      // neighbour is still visible.
      d += "h0";
    } else {
      const TrackPoint& q = points[previous - 1];
      if (pen[shade] != previous) AppendMove(d, 'M', q.x, q.y);
      // A point that repeats the previous place in the same shade adds nothing to the path. In a
      // new shade the empty segment is still written, or the move alone would draw nothing.
      if (pen[shade] != previous || p.x != q.x || p.y != q.y) {
        AppendMove(d, 'l', p.x - q.x, p.y - q.y);
      }
    }
    pen[shade] = i + 1;
    previous = i + 1;
  }
  for (std::size_t s = 0; s < kShades; ++s) {
    if (paths[s].empty()) continue;
    // The stroke keeps its width in screen pixels even where the plot's units are scaled
    // differently across and down.
    page.Empty("path", {{"d", paths[s]},
                        {"class", "track t" + Decimal(kFirstDigit + static_cast<int>(s))},
                        {"vector-effect", "non-scaling-stroke"}});
  }
}

// ---- The sky ----

double SkyRadiusAt(double elevation_degrees) {
  // Linear in elevation, from the centre at the zenith to the rim at the horizon: 30 degrees lies
  // at 176 * 60 / 90, about 117.3 pixels.
  return kSkyRadius * (90.0 - elevation_degrees) / 90.0;
}

TrackPoint SkyPoint(const SkyCell& cell) {
  if (cell.count == 0) return {};
  const double elevation = cell.elevation / cell.count * kDegrees;
  // The azimuth comes from the summed components, not from averaged angles, so that sights at 359
  // and 1 degrees at like elevations average to north and not to south.
  const double azimuth = std::atan2(cell.east, cell.north);
  if (!std::isfinite(elevation) || !std::isfinite(azimuth)) return {};
  // A direction below the horizon is drawn on it.
  const double r = SkyRadiusAt(std::clamp(elevation, 0.0, 90.0));
  // North is up and y grows downwards, hence the minus. A satellite on the horizon due east lands
  // at (376, 200).
  return {true, Whole(kSkyCentre + r * std::sin(azimuth)),
          Whole(kSkyCentre - r * std::cos(azimuth)), DigitOf(cell)};
}

void SkyGrid(Markup& page, double mask) {
  const auto circle = [&](double r, std::string_view circle_class) {
    page.Empty("circle",
               {{"cx", kSkyCentre}, {"cy", kSkyCentre}, {"r", r}, {"class", circle_class}});
  };
  // The filled disc has to come first, or it would cover the lines and rings; the rim is drawn
  // again after them so that its edge stays whole.
  circle(kSkyRadius, "sky");
  const auto near = static_cast<int>(kSkyCentre - kSkyRadius);
  const auto far = static_cast<int>(kSkyCentre + kSkyRadius);
  page.Empty(
      "line",
      {{"x1", kSkyCentre}, {"y1", near}, {"x2", kSkyCentre}, {"y2", far}, {"class", "ring"}});
  page.Empty(
      "line",
      {{"x1", near}, {"y1", kSkyCentre}, {"x2", far}, {"y2", kSkyCentre}, {"class", "ring"}});
  for (const int elevation : {30, 60}) {
    const double r = SkyRadiusAt(elevation);
    circle(r, "ring");
    page.Element("text", {{"x", kSkyCentre + kCompassGap}, {"y", kSkyCentre - r - kCompassGap}},
                 Degrees(elevation));
  }
  circle(kSkyRadius, "rim");
  // The mask is in degrees. At 0 the circle would coincide with the rim and at 90 shrink to a
  // point, so neither is drawn.
  if (mask > 0.0 && mask < 90.0) circle(SkyRadiusAt(mask), "mask");
  page.Element("text", {{"x", kSkyCentre}, {"y", near - kCompassGap}, {"text-anchor", "middle"}},
               "N");
  page.Element(
      "text",
      {{"x", kSkyCentre}, {"y", far + kCompassGap + 2 * kCentring}, {"text-anchor", "middle"}},
      "S");
  page.Element("text", {{"x", far + kCompassGap}, {"y", kSkyCentre + kCentring}}, "E");
  page.Element("text",
               {{"x", near - kCompassGap}, {"y", kSkyCentre + kCentring}, {"text-anchor", "end"}},
               "W");
}

// ---- The time charts ----

// The x of a plot unit across, in the chart's pixels.
std::int64_t PixelAcross(std::int64_t units, std::int64_t across) {
  // Takes a position from the nested plot to the surrounding chart, for labels that are placed
  // outside the plot.
  return kLeft + Scale(units, kPlotWidth, across);
}

// Decimals enough to tell ticks `step` apart in units of `per_unit` of them
// (1000 us to a millisecond, 100 cm to a metre).
int DecimalsFor(std::int64_t step, std::int64_t per_unit) {
  // A step of 200 us gives one decimal of a millisecond, as 200 is a multiple of 100 but not of
  // 1000; 50 us gives two. `per_unit` must be a power of ten, and the loop stops at 1 at the
  // latest.
  int decimals = 0;
  for (std::int64_t whole = per_unit; step % whole != 0 && whole > 1; whole /= 10) ++decimals;
  return decimals;
}

// A tick's label: `v` units of `per_unit` to the unit shown, with
// `decimals`, and a whole number without a point.
std::string TickLabel(std::int64_t v, std::int64_t per_unit, int decimals) {
  // The division leaves no remainder: no decimals means that the step is a multiple of the unit,
  // and each tick is a multiple of the step.
  if (decimals == 0) return Decimal(v / per_unit);
  return Fixed(static_cast<double>(v) / static_cast<double>(per_unit), decimals);
}

// An axis from `low` to `high` (whole units, low <= high) at a 1-2-5 step
// that gives at most `most` ticks, both ends on ticks.
struct Axis {
  std::int64_t from, to, step;
};

Axis AxisOver(std::int64_t low, std::int64_t high, std::size_t most) {
  // `most` ticks have one interval fewer between them. The range counts as at least 1, so that
  // equal ends still yield a step.
  const auto step = static_cast<std::int64_t>(
      CountStep(static_cast<std::uint64_t>(std::max<std::int64_t>(high - low, 1)), most - 1));
  // Rounds towards minus infinity, where integer division alone would round a negative towards
  // zero: with a step of 5, -7 becomes -10 and not -5.
  const auto down = [step](std::int64_t v) { return (v >= 0 ? v : v - step + 1) / step * step; };
  Axis axis{down(low), down(high), step};
  // Adds a tick when rounding down fell short of the highest value, so 12 with a step of 5 ends at
  // 15. It also keeps the two ends apart, since the plots divide by their distance.
  if (axis.to < high || axis.to == axis.from) axis.to += step;
  return axis;
}

// The mean clock of each column that has a solution, whole microseconds.
std::vector<std::optional<std::int64_t>> ClockMeans(const TimelineColumns& columns) {
  std::vector<std::optional<std::int64_t>> means(columns.used);
  for (std::size_t k = 0; k < columns.used; ++k) {
    const GeometryStats::ClockCell& c = columns.clock[k];
    if (c.count > 0) means[k] = Whole(c.sum / c.count * 1e6);
  }
  return means;
}

}  // namespace

std::string_view GeometryChartStyle() { return kStyle; }

// Uses the geometry's own columns, as a sky plot has no time axis to match.
void SkyPlot(Markup& page, const NavigationFacts& navigation) {
  const GeometryStats& g = navigation.geometry;
  OpenChart(page, kSquare, kSquare, "tracks of the satellites across the sky");
  SkyGrid(page, navigation.elevation_mask);
  std::vector<TrackPoint> points(g.used_columns());
  for (std::int32_t prn = 1; prn <= kPrns; ++prn) {
    std::optional<TrackPoint> last;
    for (std::size_t c = 0; c < points.size(); ++c) {
      points[c] = SkyPoint(g.cell(prn, c));
      // The label goes at the end of the track, so the last present point is remembered; a
      // satellite without one gets neither track nor label.
      if (points[c].present) last = points[c];
    }
    if (!last) continue;
    Track(page, points);
    // The bounds keep the PRN inside the square: 24 pixels for its text at the right, 10 for its
    // height at the top.
    const std::int64_t x = std::clamp<std::int64_t>(last->x + kPrnOffset, 0, kSquare - 24);
    const std::int64_t y = std::clamp<std::int64_t>(last->y - kPrnOffset, 10, kSquare);
    page.Element("text", {{"x", x}, {"y", y}}, PrnName(prn));
  }
  page.Close();
}

void ElevationChart(Markup& page, const QualityReport& report) {
  const Timeline& t = report.stats.timeline();
  const TimelineColumns columns = OnTimeline(report.navigation->geometry, t);
  // With two units a column, the middle of column k is the whole number 2k + 1.
  const auto across = 2 * static_cast<std::int64_t>(t.used);
  const int height = kElevationHeight;
  OpenChart(page, kTop + height + kAxisHeight, "elevation of each satellite over GPS time");
  Area(page, kLeft, kTop, kPlotWidth, height, "plot");
  ValueAxis(page, kTop, height, 0, 90, kElevationStep, Degrees);
  TimeAxis(page, report, kTop, height);
  const double mask = std::clamp(report.navigation->elevation_mask, 0.0, 90.0);
  // In the chart's pixels, as it is drawn before the plot opens and so lies under the tracks. A
  // mask of 10 degrees is 160 pixels below the top of the plot.
  const double mask_y = kTop + height * (90.0 - mask) / 90.0;
  page.Empty("line", {{"x1", kLeft},
                      {"y1", mask_y},
                      {"x2", kLeft + kPlotWidth},
                      {"y2", mask_y},
                      {"class", "mask"}});

  OpenPlot(page, kTop, height, across, kElevationUnits);
  struct Label {
    std::int64_t x, y;
    std::int32_t prn;
  };
  std::vector<Label> labels;
  std::vector<TrackPoint> points(t.used);
  for (std::int32_t prn = 1; prn <= kPrns; ++prn) {
    bool any = false;
    std::optional<Label> peak;  // of the arc so far
    // Runs one step beyond the last column, with a null cell, so that an arc still open at the end
    // of the run also gives up its label.
    for (std::size_t k = 0; k <= t.used; ++k) {
      const SkyCell* cell = k < t.used ? &columns.at(prn, k) : nullptr;
      if (cell == nullptr || cell->count == 0) {
        if (peak) labels.push_back(*peak);
        peak.reset();
        // The points are reused from satellite to satellite, so an empty column must erase what
        // the previous one left there.
        if (cell != nullptr) points[k] = {};
        continue;
      }
      const double elevation = std::clamp(cell->elevation / cell->count * kDegrees, 0.0, 90.0);
      const std::int64_t y = kElevationUnits - Whole(elevation * kTenths);
      points[k] = {true, 2 * static_cast<std::int64_t>(k) + 1, y, DigitOf(*cell)};
      // A smaller y is higher in the sky. The strict comparison leaves the label on the first of
      // several equally high columns.
      if (!peak || y < peak->y) peak = Label{points[k].x, y, prn};
      any = true;
    }
    if (any) Track(page, points);
  }
  // Ends the plot only; the labels that follow are placed in the chart's pixels.
  page.Close();
  for (const Label& label : labels) {
    // Back from tenths of a degree to pixels: y = 450, an elevation of 45 degrees, is 90 pixels
    // down. The label sits a little above its peak, but never higher than kFirstLabel.
    const std::int64_t y = kTop + Scale(label.y, height, kElevationUnits) - kPrnOffset;
    page.Element("text",
                 {{"x", PixelAcross(label.x, across)},
                  {"y", std::max<std::int64_t>(y, kFirstLabel)},
                  {"text-anchor", "middle"}},
                 PrnName(label.prn));
  }
  page.Close();
}

void BandChart(Markup& page, const NavigationFacts& navigation) {
  const std::span<const GeometryStats::Band> bands = navigation.geometry.bands();
  const int plot_width = kBandWidth * static_cast<int>(bands.size());
  OpenChart(page, kBandLeft + plot_width + kBandLeft, kBandChartHeight,
            "mean signal-strength digit in each band of 5 degrees of elevation");
  Area(page, kBandLeft, kBandTop, plot_width, kBandPlotHeight, "plot");
  const int bottom = kBandTop + kBandPlotHeight;
  for (int d = kFirstDigit; d <= kLastDigit; ++d) {
    // The half pixel added to y below centres a 1-pixel line on a row of pixels instead of
    // spreading it over two.
    const int y = kBandTop + (kLastDigit - d) * kDigitStep;
    page.Empty("line", {{"x1", kBandLeft},
                        {"y1", y + 0.5},
                        {"x2", kBandLeft + plot_width},
                        {"y2", y + 0.5},
                        {"class", d == kFirstDigit ? "axis" : "grid"}});
    page.Element("text",
                 {{"x", kBandLeft - kLabelGap}, {"y", y + kCentring}, {"text-anchor", "end"}},
                 Decimal(d));
  }
  // A band is 5 degrees: a label every sixth.
  for (int band = 0; band <= static_cast<int>(bands.size()); band += 6) {
    // The loop includes the right edge of the last band, so 18 bands are labelled 0, 30, 60 and 90
    // degrees.
    const int x = kBandLeft + band * kBandWidth;
    page.Empty("line", {{"x1", x + 0.5},
                        {"y1", bottom},
                        {"x2", x + 0.5},
                        {"y2", bottom + kTick},
                        {"class", "axis"}});
    page.Element("text", {{"x", x}, {"y", bottom + kFirstLabel}, {"text-anchor", "middle"}},
                 Degrees(std::int64_t{5} * band));
  }
  for (std::size_t b = 0; b < bands.size(); ++b) {
    // A band in which nothing was sighted has no mean, and gets no dot.
    const std::optional<double> mean = MeanDigit(bands[b]);
    if (!mean) continue;
    // The height shows the exact mean while the shade needs a whole digit: a mean of 6.6 is drawn
    // at y = 12 + 2.4 * 60 = 156 in the shade of 7.
    const double y = kBandTop + (kLastDigit - std::clamp(*mean, 5.0, 9.0)) * kDigitStep;
    const auto digit = static_cast<std::int32_t>(std::lround(std::clamp(*mean, 5.0, 9.0)));
    page.Empty("circle", {{"cx", kBandLeft + static_cast<int>(b) * kBandWidth + kBandWidth / 2},
                          {"cy", y},
                          {"r", kBandDot},
                          {"class", DigitClass(digit) + " dot"}});
  }
  page.Close();
}

void ClockChart(Markup& page, const QualityReport& report) {
  const Timeline& t = report.stats.timeline();
  const GeometryStats& g = report.navigation->geometry;
  const std::vector<std::optional<std::int64_t>> means = ClockMeans(OnTimeline(g, t));
  // Without a solution both stay 0; AxisOver still returns an axis of one step or more, so the
  // frame can be drawn.
  std::int64_t low = 0, high = 0;
  bool any = false;
  for (const std::optional<std::int64_t>& m : means) {
    if (!m) continue;
    // The first mean sets both ends, so that 0 is not forced into the range.
    low = any ? std::min(low, *m) : *m;
    high = any ? std::max(high, *m) : *m;
    any = true;
  }
  const Axis axis = AxisOver(low, high, kMostClockTicks);
  const auto across = 2 * static_cast<std::int64_t>(t.used);
  const int height = kClockHeight;
  constexpr std::int64_t kPerMillisecond = 1000;
  const int decimals = DecimalsFor(axis.step, kPerMillisecond);
  OpenChart(page, kTop + height + kAxisHeight, "receiver clock offset over GPS time");
  Area(page, kLeft, kTop, kPlotWidth, height, "plot");
  ValueAxis(page, kTop, height, axis.from, axis.to, axis.step,
            [decimals](std::int64_t v) { return TickLabel(v, kPerMillisecond, decimals); });
  TimeAxis(page, report, kTop, height);
  OpenPlot(page, kTop, height, across, axis.to - axis.from);
  for (const ClockJump& jump : g.jumps()) {
    // In plot units, two a column: a step 90 s after the origin with 30 s columns is at x = 6, the
    // left edge of column 3.
    const double x = 2.0 * (jump.time - t.origin) / t.column_seconds;
    if (!(x >= 0.0 && x <= static_cast<double>(across))) continue;
    page.Empty("line", {{"x1", x},
                        {"y1", 0},
                        {"x2", x},
                        {"y2", axis.to - axis.from},
                        {"class", "jump"},
                        {"vector-effect", "non-scaling-stroke"}});
  }
  std::string path;
  for (std::size_t k = 0; k < means.size(); ++k) {
    if (!means[k]) continue;
    const bool joined = k > 0 && means[k - 1];
    // The axis runs upwards and y downwards. With the top at 150, means of 120, none, 80 and 90
    // give "M1 30h0M5 70L7 60": a column without a solution breaks the line.
    AppendMove(path, joined ? 'L' : 'M', 2 * static_cast<std::int64_t>(k) + 1, axis.to - *means[k]);
    // A mean with no neighbour on either side needs the empty segment, as a move by itself draws
    // nothing.
    if (!joined && (k + 1 == means.size() || !means[k + 1])) path += "h0";
  }
  page.Empty("path", {{"d", path},
                      {"class", "mean"},
                      {"vector-effect", "non-scaling-stroke"},
                      {"stroke-linecap", "round"}});
  page.Close();
  page.Close();
}

void ScatterChart(Markup& page, const NavigationFacts& navigation) {
  const GeometryStats& g = navigation.geometry;
  const std::vector<std::array<double, 2>> points = g.Scatter(kMostScatterPoints);
  const std::optional<GeometryStats::Spread> spread = g.Spread95();
  // Returns before a chart is opened, so a run without solutions adds nothing to the page.
  if (points.empty() || !spread) return;
  // Starts from the circle's radius so that it fits even when the thinned points all lie closer
  // in.
  double reach = spread->horizontal;
  for (const auto& p : points) reach = std::max({reach, std::abs(p[0]), std::abs(p[1])});
  // No axis reaches beyond a million kilometres, so that its centimetres
  // stay whole numbers that multiply exactly into pixels.
  reach = std::min(reach, 1e9);
  // In centimetres, the axis from -extent to +extent.
  constexpr std::int64_t kPerMetre = 100;
  // At least 1 cm, so that solutions which all coincide still give an axis with some width.
  const std::int64_t extent_cm = std::max<std::int64_t>(Whole(std::ceil(reach * kPerMetre)), 1);
  const Axis axis = AxisOver(-extent_cm, extent_cm, kMostScatterTicks);
  // The median is at the centre of the square, so the larger end serves for both sides and both
  // directions.
  const std::int64_t extent = std::max(-axis.from, axis.to);
  const int decimals = DecimalsFor(axis.step, kPerMetre);
  const auto span = static_cast<double>(2 * extent);
  // With an extent of 500 cm, 0 m maps to pixel 160 and 2.5 m to (250 + 500) * 320 / 1000 = 240.
  const auto pixel = [&](double metres) {
    return Whole((metres * kPerMetre + static_cast<double>(extent)) * kScatterSize / span);
  };
  OpenChart(page, kSquare, kSquare, "east and north of the solutions from their median");
  Area(page, kScatterLeft, kScatterTop, kScatterSize, kScatterSize, "field");
  const int bottom = kScatterTop + kScatterSize;
  // Starting on a multiple of the step makes v pass through 0 exactly, which the choice of the
  // heavier axis line relies on.
  for (std::int64_t v = -extent + (extent % axis.step); v <= extent; v += axis.step) {
    // One offset serves both axes: measured from the left for east and from the bottom for north.
    const std::int64_t at = Scale(v + extent, kScatterSize, 2 * extent);
    const double across = static_cast<double>(kScatterLeft + at) + 0.5;
    const double up = static_cast<double>(bottom - at) + 0.5;
    const std::string_view line = v == 0 ? "axis" : "grid";
    const std::string label = TickLabel(v, kPerMetre, decimals);
    page.Empty("line", {{"x1", across},
                        {"y1", kScatterTop},
                        {"x2", across},
                        {"y2", bottom + kTick},
                        {"class", line}});
    page.Empty("line", {{"x1", kScatterLeft - kTick},
                        {"y1", up},
                        {"x2", kScatterLeft + kScatterSize},
                        {"y2", up},
                        {"class", line}});
    page.Element("text",
                 {{"x", kScatterLeft + at}, {"y", bottom + kFirstLabel}, {"text-anchor", "middle"}},
                 label);
    page.Element(
        "text",
        {{"x", kScatterLeft - kLabelGap}, {"y", bottom - at + kCentring}, {"text-anchor", "end"}},
        label);
  }
  page.Element(
      "text",
      {{"x", kScatterLeft + kScatterSize}, {"y", bottom + kSecondLabel}, {"text-anchor", "end"}},
      "east, m");
  page.Element("text", {{"x", kScatterLeft}, {"y", kScatterTop - 2}, {"text-anchor", "end"}},
               "north, m");
  // The viewBox has the same size as the viewport, so a unit is still a pixel; the nested element
  // moves the origin to the plot's corner and clips what sticks out.
  page.Open("svg", {{"x", kScatterLeft},
                    {"y", kScatterTop},
                    {"width", kScatterSize},
                    {"height", kScatterSize},
                    {"viewBox", "0 0 " + Decimal(kScatterSize) + " " + Decimal(kScatterSize)}});
  std::string path;
  std::optional<std::array<std::int64_t, 2>> previous;
  for (const auto& p : points) {
    const std::array<std::int64_t, 2> at = {pixel(p[0]), kScatterSize - pixel(p[1])};
    // Solutions that follow each other on the same pixel would draw the same dot again, so leaving
    // them out shortens the path and changes nothing visible.
    if (previous == at) continue;
    AppendMove(path, 'M', at[0], at[1]);
    path += "h0";
    previous = at;
  }
  page.Empty("path", {{"d", path}, {"class", "fix"}});
  const double half = kScatterSize / 2.0;
  // Centred on the plot because the offsets are taken from the median. A radius of 2.5 m at an
  // extent of 500 cm is 80 pixels.
  page.Empty("circle", {{"cx", half},
                        {"cy", half},
                        {"r", spread->horizontal * kPerMetre * kScatterSize / span},
                        {"class", "r95"}});
  page.Close();
  page.Close();
}

}  // namespace kelvra
