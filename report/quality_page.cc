/*
 * Turns the quality report into one HTML page held in a string. QualityPage creates a single
 * Markup object and hands it to the section functions, which append to it in reading order and
 * close the elements they open, so the next section starts at body level again. The figures come
 * from the report or from helpers such as FateFigures, EpochFigures and RunPositionOf; the code
 * here settles rows, wording, decimals and what to leave out. Optional sections return before
 * their heading when they have no data. The tables on navigation facts rely on their caller having
 * checked that pointer.
 */
#include <array>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "report/geometry.h"
#include "report/geometry_charts.h"
#include "report/geometry_figures.h"
#include "report/markup.h"
#include "report/quality_charts.h"
#include "report/quality_figures.h"
#include "report/quality_report.h"

namespace kelvra {
namespace {

// Fonts are the reader's own: nothing is fetched.
constexpr std::string_view kPageStyle =
    "body{font-family:sans-serif;font-size:14px;color:#1b1f24;background:#fff;"
    "margin:12px 20px;max-width:1240px}"
    "h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:20px 0 6px}"
    "p{margin:4px 0 8px}"
    "table{border-collapse:collapse;margin:4px 0 8px}"
    "th,td{padding:2px 10px;border-bottom:1px solid #dde2e8;text-align:right;"
    "font-variant-numeric:tabular-nums}"
    "th{font-weight:600}td:first-child,th:first-child{text-align:left}"
    "tr.total td{font-weight:600;border-top:1px solid #8a96a3}table.facts td{text-align:left}"
    "svg{display:block;margin:4px 0}";

using Cells = std::initializer_list<std::string_view>;

// The caller picks "th" or "td" through `cell_name`, so heading rows and data rows share one path.
// The cells are views: a string built in the argument list, such as Count(n), lives until the full
// expression ends, which covers this call and no more, so the views must not be kept.
void Row(Markup& page, std::string_view cell_name, Cells cells, std::string_view row_class = {}) {
  if (row_class.empty()) {
    page.Open("tr");
  } else {
    page.Open("tr", {{"class", row_class}});
  }
  for (const std::string_view cell : cells) page.Element(cell_name, cell);
  page.Close();
}

// The detour through a signed 64-bit value keeps counts up to 2^63 - 1 as they are.
std::string Count(std::uint64_t n) { return Decimal(static_cast<std::int64_t>(n)); }

// Takes a percentage, not a fraction: a half is passed as 50 and reads "50.00%".
std::string Share(double percent) { return Fixed(percent, 2) + "%"; }

void Heading(Markup& page, const QualityReport& report) {
  page.Element("h1", "Quality of " + std::string(report.capture_name));
  std::string run_time;
  AppendRunTime(run_time, report.run_time);
  page.Open("table", {{"class", "facts"}});
  Row(page, "td", {"capture", report.capture_name});
  // An empty `files` means a run of one file, and output_name is that file. Otherwise output_name
  // is the directory, and three files in `out` read "3 in out".
  if (report.files.empty()) {
    Row(page, "td", {"RINEX file", report.output_name});
  } else {
    Row(page, "td",
        {"RINEX files", Count(report.files.size()) + " in " + std::string(report.output_name)});
  }
  Row(page, "td", {"GPS week", Decimal(report.week)});
  Row(page, "td", {"run (UTC)", run_time});
  Row(page, "td", {"how it ended", EndingText(report.ending)});
  page.Close();
}

void Fates(Markup& page, const QualityReport& report) {
  page.Element("h2", "Measurement frames");
  page.Element("p", "What became of every frame with id 0x38; shares of the " +
                        Count(MeasurementFrames(report)) + " such frames of the capture.");
  page.Open("table");
  Row(page, "th", {"fate", "frames", "share"});
  for (const FateFigure& f : FateFigures(report)) {
    Row(page, "td", {f.name, Count(f.frames), Share(f.percent)});
  }
  // The share is taken of the frame count the paragraph above names, so the row reads 100% when
  // the fates add up to it; 999 fates for 1000 frames would show 99.90%.
  const std::uint64_t total = report.fates.Total();
  Row(page, "td", {"total", Count(total), Share(Percent(total, MeasurementFrames(report)))},
      "total");
  page.Close();
}

void Epochs(Markup& page, const QualityReport& report) {
  using Kind = EpochFigure::Kind;
  page.Element("h2", "Epochs");
  page.Open("table");
  for (const EpochFigure& f : EpochFigures(report.stats)) {
    // The kind tells which member of the figure holds its value: `time`, `count`, or `real`, which
    // percentages and means share. There is no default, so a kind without a case would lose its
    // row without notice; a new kind needs one here and in the text summary.
    switch (f.kind) {
      case Kind::kTime: Row(page, "td", {f.label, EpochTimeText(report.week, f.time)}); break;
      case Kind::kCount: Row(page, "td", {f.label, Count(f.count)}); break;
      case Kind::kPercent: Row(page, "td", {f.label, Share(f.real)}); break;
      case Kind::kMean: Row(page, "td", {f.label, Fixed(f.real, 2)}); break;
    }
  }
  page.Close();
}

void Files(Markup& page, const QualityReport& report) {
  // Leaving ahead of the heading keeps a run of one file from showing a title over an empty table.
  if (report.files.empty()) return;
  page.Element("h2", "Files");
  page.Element("p", "One file a period, in GPS time.");
  page.Open("table");
  Row(page, "th", {"file", "first epoch", "last epoch", "epochs", "observations"});
  for (const ReportedFile& file : report.files) {
    Row(page, "td",
        {file.name, EpochTimeText(report.week, file.first), EpochTimeText(report.week, file.last),
         Count(file.epochs), Count(file.observations)});
  }
  page.Close();
}

void Gaps(Markup& page, const QualityReport& report) {
  const QualityStats& stats = report.stats;
  if (stats.gap_count() == 0) return;
  page.Element("h2", "Gaps");
  // gap_count() counts the gaps of the whole run, while longest_gaps() keeps a limited number of
  // them. With 35 gaps and 20 kept, the caption says "The 20 longest of 35"; with 7 gaps the list
  // is complete and the plain caption holds.
  const bool cut = stats.gap_count() > stats.longest_gaps().size();
  page.Element("p", cut ? "The " + Count(stats.longest_gaps().size()) + " longest of " +
                              Count(stats.gap_count()) +
                              " gaps longer than one interval, longest first."
                        : std::string("The gaps longer than one interval, longest first."));
  page.Open("table");
  Row(page, "th", {"last epoch before", "seconds", "missing epochs"});
  for (const Gap& gap : stats.longest_gaps()) {
    Row(page, "td",
        {EpochTimeText(report.week, gap.before), Decimal(static_cast<std::int64_t>(gap.seconds())),
         Count(MissingEpochs(gap, stats.interval()))});
  }
  page.Close();
}

// The slips the converter found, per satellite and cause; nothing where it
// found none.
void Slips(Markup& page, const QualityReport& report) {
  // Has to come before `*report.slips`: HasSlips also tests the pointer, which is null for a run
  // that passes no tally.
  if (!HasSlips(report)) return;
  const SlipTally& tally = *report.slips;
  page.Element("h2", "Cycle slips");
  std::string text = Count(tally.total()) + " slips and breaks of L1 found in " +
                     Count(tally.observations) + " observations";
  // The ratio needs a slip to divide by, so the clause is left out at zero. 1000 observations with
  // 8 slips give 125.0 observations per slip.
  if (tally.total() > 0) {
    text += ", " +
            Fixed(static_cast<double>(tally.observations) / static_cast<double>(tally.total()), 1) +
            " observations per slip";
  }
  text += "; " + Count(tally.clock_jumps.size()) + " receiver clock steps, " +
          Count(tally.undecided_epochs) +
          " epochs with too few satellites to tell. The tracking chart marks each.";
  page.Element("p", text);
  page.Open("table");
  Row(page, "th", {"satellite", "gaps", "clipping changed", "phase jumps", "code less carrier"});
  // by_prn is indexed by the PRN itself, not by PRN less one, so slot 0 is not read. The four
  // counts of a satellite stand in the order of the column headings, and a satellite with four
  // zeros gets no row.
  for (std::int32_t prn = 1; prn <= 32; ++prn) {
    const SlipTally::Counts& c = tally.by_prn[static_cast<std::size_t>(prn)];
    if (c[0] + c[1] + c[2] + c[3] == 0) continue;
    Row(page, "td", {PrnName(prn), Count(c[0]), Count(c[1]), Count(c[2]), Count(c[3])});
  }
  page.Close();
}

// The geometry's charts need a solution: without one, the directions are
// from no position, and there is no clock.
const NavigationFacts* Solved(const QualityReport& report) {
  const NavigationFacts* navigation = report.navigation;
  // One null result stands for two cases, a run without navigation facts and one where no epoch
  // was solved, so callers need a single test.
  return navigation != nullptr && navigation->geometry.solved() > 0 ? navigation : nullptr;
}

// A chart of the geometry over time, below the tracking chart it matches.
void GeometryTimeChart(Markup& page, const QualityReport& report, std::string_view title,
                       std::string_view caption, void (*chart)(Markup&, const QualityReport&)) {
  // The elevation and clock charts share this test and the heading through the function pointer,
  // so neither can leave a title and caption without a chart below.
  if (Solved(report) == nullptr) return;
  page.Element("h2", title);
  page.Element("p", caption);
  chart(page, report);
}

void Charts(Markup& page, const QualityReport& report) {
  const Timeline& timeline = report.stats.timeline();
  // Both captions that speak of columns quote this width, taken from the timeline, so the text
  // follows when the column width changes with the run.
  const std::string column = Decimal(static_cast<std::int64_t>(timeline.column_seconds));
  page.Element("h2", "Tracking");
  page.Element("p", "A row for each satellite, GPS time across in columns of " + column +
                        " s, each shaded by the mean signal-strength digit of the satellite's "
                        "observations in it; empty where none was written.");
  DigitLegend(page);
  TrackingChart(page, report);
  // Must stay directly after the tracking chart: its caption says "the same columns" and "shaded
  // as above", which refer to the width, the legend and the chart just written.
  GeometryTimeChart(page, report, "Elevation",
                    "Each satellite's mean elevation in the same columns, in degrees, shaded "
                    "as above and named at the top of each pass; the dashed line is the "
                    "elevation mask of the solutions.",
                    ElevationChart);
  page.Element("h2", "Satellites per epoch");
  page.Element("p", "In each column of " + column +
                        " s: the band spans the fewest to the most satellites of an epoch, "
                        "the line is the mean.");
  SatelliteCountChart(page, report);
  // The caption speaks of "each column" without a width and leans on the paragraph of the
  // satellite count chart before it, so the two belong in this order.
  GeometryTimeChart(page, report, "Receiver clock",
                    "The receiver clock offset of the solutions (receiver less GPS time), "
                    "their mean in each column, in ms; dashed lines mark its steps of whole "
                    "milliseconds.",
                    ClockChart);
  page.Element("h2", "Signal strength");
  page.Element("p", "The observations of each satellite, stacked by signal-strength digit.");
  DigitLegend(page);
  DigitChart(page, report);
}

void Satellites(Markup& page, const QualityReport& report) {
  page.Element("h2", "Satellites");
  page.Open("table");
  Row(page, "th",
      {"PRN", "first epoch", "last epoch", "observations", "arcs", "digit 5", "6", "7", "8", "9"});
  // The rows come from the satellites seen in the written epochs, not from a fixed run of 1 to 32,
  // so a satellite that was not seen leaves no row of zeros.
  for (const std::int32_t prn : SeenPrns(report.stats)) {
    const SatelliteQuality& s = report.stats.satellite(prn);
    // `digits` starts at signal-strength digit 5: index 0 is digit 5 and index 4 is digit 9,
    // matching the last five headings.
    Row(page, "td",
        {PrnName(prn), EpochTimeText(report.week, s.first), EpochTimeText(report.week, s.last),
         Count(s.observations), Count(s.arcs), Count(s.digits[0]), Count(s.digits[1]),
         Count(s.digits[2]), Count(s.digits[3]), Count(s.digits[4])});
  }
  page.Close();
}

// ---- With the broadcast ephemeris ----

std::string Metres(double value, int decimals) { return Fixed(value, decimals) + " m"; }

// The two bytes are the degree sign, U+00B0, in UTF-8. They read correctly because QualityPage
// declares that charset in the head.
std::string Angle(double degrees, int decimals) { return Fixed(degrees, decimals) + "\xC2\xB0"; }

// Three decimals, a millimetre for coordinates in metres. The unit is left to the callers, which
// append " m" once after the three numbers.
std::string Xyz(const std::array<double, 3>& xyz) {
  return Fixed(xyz[0], 3) + " " + Fixed(xyz[1], 3) + " " + Fixed(xyz[2], 3);
}

// A reason added to Unsolved needs a pair here. The array takes its size from kUnsolvedCount, and
// a pair left out is zero-filled without an error, which would give a nameless entry that repeats
// the reason with value 0.
constexpr std::array<std::pair<Unsolved, std::string_view>, kUnsolvedCount> kUnsolvedNames = {{
    {Unsolved::kTooFewSatellites, "too few satellites"},
    {Unsolved::kBadGeometry, "geometry not solvable or GDOP too large"},
    {Unsolved::kNotConverged, "did not converge"},
    {Unsolved::kOutlier, "residuals fail the chi-square test"},
}};

// Adds rows to a table the caller has already opened and will close. Both the position table and
// the page's no-solution branch use it, so the reasons are told even where there is no position.
// Reasons that did not occur are skipped.
void Solutions(Markup& page, const GeometryStats& geometry) {
  Row(page, "td", {"epochs solved", Count(geometry.solved()) + " of " + Count(geometry.epochs())});
  for (const auto& [why, name] : kUnsolvedNames) {
    if (geometry.unsolved(why) == 0) continue;
    Row(page, "td", {"unsolved: " + std::string(name), Count(geometry.unsolved(why))});
  }
}

std::string_view HeaderSource(const HeaderPosition& header) {
  switch (header.source) {
    case HeaderPosition::Source::kGiven: return "given (--position)";
    case HeaderPosition::Source::kComputed: return "the median of the first solutions";
    case HeaderPosition::Source::kFixed: break;
  }
  // Serves kFixed, whose case breaks out of the switch, and gives the function a result on every
  // path.
  return "the fixed value: nothing told it";
}

void PositionTable(Markup& page, const NavigationFacts& navigation, const RunPosition& position) {
  const GeometryStats& geometry = navigation.geometry;
  page.Open("table", {{"class", "facts"}});
  Solutions(page, geometry);
  Row(page, "td", {"latitude", Angle(position.latitude, 8)});
  Row(page, "td", {"longitude", Angle(position.longitude, 8)});
  Row(page, "td", {"ellipsoidal height", Metres(position.height, 3)});
  Row(page, "td", {"X Y Z", Xyz(position.xyz) + " m"});
  Row(page, "td", {"horizontal spread (95%)", Metres(position.spread.horizontal, 2)});
  Row(page, "td", {"vertical spread (95%)", Metres(position.spread.vertical, 2)});
  const HeaderPosition& header = navigation.header;
  std::string source(HeaderSource(header));
  // The count has a meaning for a computed position alone; with 60 solutions the cell ends in
  // "solutions (60)".
  if (header.source == HeaderPosition::Source::kComputed) {
    source += " (" + Decimal(header.solutions) + ")";
  }
  Row(page, "td", {"header position", source});
  Row(page, "td", {"header X Y Z", Xyz(header.xyz) + " m"});
  // An optional figure: the row is left out when there is no distance to tell, instead of showing
  // a zero that would read as perfect agreement.
  if (position.from_given_header) {
    Row(page, "td", {"median from the given position", Metres(*position.from_given_header, 3)});
  }
  const double ms = 1e3;
  // The offsets are kept in seconds; the factor 1e3 turns them into milliseconds, whose six
  // decimals reach down to a nanosecond. An offset of 0.0005 s reads "0.500000 ms". An absent
  // offset would be written as zero.
  Row(page, "td",
      {"receiver clock, first and last solution",
       Fixed(geometry.first_clock().value_or(0.0) * ms, 6) + " ms, " +
           Fixed(geometry.last_clock().value_or(0.0) * ms, 6) + " ms"});
  Row(page, "td", {"clock steps of whole milliseconds", Count(geometry.jump_count())});
  Row(page, "td", {"elevation mask", Angle(navigation.elevation_mask, 1)});
  Row(page, "td",
      {"ionosphere", navigation.default_ionosphere ? "no coefficients in the files: a default set"
                                                   : "Klobuchar, from the navigation files"});
  page.Close();
}

void SatelliteGeometryTable(Markup& page, const QualityReport& report) {
  // Dereferenced without a test: Geometry calls this, and QualityPage calls Geometry only when the
  // pointer is set.
  const GeometryStats& geometry = report.navigation->geometry;
  page.Element("h2", "Satellites in the solutions");
  page.Element("p",
               "Observations of each satellite with a direction (an ephemeris), its "
               "highest elevation, those below the mask and those used, and the RMS of "
               "the code residuals of those used.");
  page.Open("table");
  Row(page, "th", {"PRN", "sighted", "highest elevation", "below mask", "used", "residual RMS"});
  for (const std::int32_t prn : SeenPrns(report.stats)) {
    const SatelliteGeometry& s = geometry.satellite(prn);
    const std::optional<double> rms = ResidualRms(s);
    // The highest elevation is held in radians, unlike the elevation mask, which is already in
    // degrees, so it alone is converted: pi/4 becomes 45.0.
    constexpr double kDegrees = 180.0 / std::numbers::pi;
    // The rows follow the satellites seen, so one that was tracked but had no ephemeris still
    // appears, with 0 sighted and dashes where an elevation or a residual would need data.
    Row(page, "td",
        {PrnName(prn), Count(s.sighted),
         s.sighted > 0 ? Angle(s.highest_elevation * kDegrees, 1) : std::string("-"),
         Count(s.below_mask), Count(s.used), rms ? Metres(*rms, 2) : std::string("-")});
  }
  page.Close();
}

void NavigationFiles(Markup& page, const QualityReport& report) {
  page.Element("h2", "Navigation files");
  page.Open("table");
  Row(page, "th", {"file", "version", "GPS records", "malformed", "other systems", "from", "to"});
  for (const NavigationFileFacts& f : report.navigation->files) {
    // A file without healthy records keeps first above last, as the defaults 0 and -1 do, and gets
    // two dashes. Equal ends still count as a span.
    const bool reach = f.first <= f.last;
    Row(page, "td",
        {f.name, f.version, Count(f.records), Count(f.malformed), Count(f.other_systems),
         reach ? EpochTimeText(report.week, f.first) : std::string("-"),
         reach ? EpochTimeText(report.week, f.last) : std::string("-")});
  }
  page.Close();
}

void Geometry(Markup& page, const QualityReport& report) {
  const NavigationFacts& navigation = *report.navigation;
  page.Element("h2", "Position");
  // Settled before anything is drawn, since the table and both charts of the sky describe this
  // position. Without one, the reasons for the unsolved epochs and the navigation files are still
  // listed, as they help to tell why.
  const std::optional<RunPosition> position = RunPositionOf(navigation);
  if (!position) {
    page.Element("p",
                 "No epoch was solved with the broadcast ephemeris, so there is no "
                 "position, clock or sky to show.");
    page.Open("table", {{"class", "facts"}});
    Solutions(page, navigation.geometry);
    page.Close();
    NavigationFiles(page, report);
    return;
  }
  page.Element("p",
               "The single-point solutions of C1 with the broadcast ephemeris: their "
               "median, and how far they spread about it. Right, each solution's east "
               "and north of the median; the circle holds 95% of them.");
  // The paragraph calls the scatter the one on the right, so the table has to stay the first child
  // of the pair.
  page.Open("div", {{"class", "pair"}});
  PositionTable(page, navigation, *position);
  ScatterChart(page, navigation);
  page.Close();
  page.Element("h2", "Sky");
  page.Element("p",
               "Left, each satellite's track as seen from the position, north up, the "
               "horizon at the rim and the elevation mask dashed, shaded by digit and "
               "named at its last point. Right, the mean signal-strength digit of the "
               "observations in each band of 5 degrees of elevation.");
  // Sky plot first, band chart second: the paragraph names them "Left" and "Right".
  page.Open("div", {{"class", "pair"}});
  SkyPlot(page, navigation);
  BandChart(page, navigation);
  page.Close();
  SatelliteGeometryTable(page, report);
  NavigationFiles(page, report);
}

}  // namespace

std::string QualityPage(const QualityReport& report) {
  Markup page;
  page.Doctype();
  page.Open("html", {{"lang", "en"}});
  page.Open("head");
  page.Empty("meta", {{"charset", "utf-8"}});
  page.Element("title", "kelvra quality report: " + std::string(report.capture_name));
  page.Open("style");
  page.Raw(kPageStyle);
  page.Raw(ChartStyle());
  // Added only with navigation facts, so that a page without them carries no trace of the
  // geometry, not even unused style rules.
  if (report.navigation != nullptr) page.Raw(GeometryChartStyle());
  // Close takes no name and ends the innermost open element: here `style`, then `head`. The calls
  // must mirror the order of the Open calls.
  page.Close();
  page.Close();
  page.Open("body");
  Heading(page, report);
  Fates(page, report);
  // A run that wrote no epoch has no statistics and no charts: its fates
  // are the report.
  if (report.stats.epochs() == 0) {
    page.Element("p", "No epochs were written: the fates above say why nothing was kept.");
    // `body` and `html` are still open at both returns and are left to Finish. It takes the page
    // as an rvalue, so nothing may be appended afterwards.
    return std::move(page).Finish();
  }
  Epochs(page, report);
  Files(page, report);
  Gaps(page, report);
  Slips(page, report);
  Charts(page, report);
  Satellites(page, report);
  // Out of reach for a run that wrote no epoch, because of the return above: such a page does not
  // list its navigation files, while the text summary does.
  if (report.navigation != nullptr) Geometry(page, report);
  return std::move(page).Finish();
}

}  // namespace kelvra
