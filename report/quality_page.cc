#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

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

void Row(Markup& page, std::string_view cell_name, Cells cells, std::string_view row_class = {}) {
  if (row_class.empty()) {
    page.Open("tr");
  } else {
    page.Open("tr", {{"class", row_class}});
  }
  for (const std::string_view cell : cells) page.Element(cell_name, cell);
  page.Close();
}

std::string Count(std::uint64_t n) { return Decimal(static_cast<std::int64_t>(n)); }

std::string Share(double percent) { return Fixed(percent, 2) + "%"; }

void Heading(Markup& page, const QualityReport& report) {
  page.Element("h1", "Quality of " + std::string(report.capture_name));
  std::string run_time;
  AppendRunTime(run_time, report.run_time);
  page.Open("table", {{"class", "facts"}});
  Row(page, "td", {"capture", report.capture_name});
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

void Charts(Markup& page, const QualityReport& report) {
  const Timeline& timeline = report.stats.timeline();
  const std::string column = Decimal(static_cast<std::int64_t>(timeline.column_seconds));
  page.Element("h2", "Tracking");
  page.Element("p", "A row for each satellite, GPS time across in columns of " + column +
                        " s, each shaded by the mean signal-strength digit of the satellite's "
                        "observations in it; empty where none was written.");
  DigitLegend(page);
  TrackingChart(page, report);
  page.Element("h2", "Satellites per epoch");
  page.Element("p", "In each column of " + column +
                        " s: the band spans the fewest to the most satellites of an epoch, "
                        "the line is the mean.");
  SatelliteCountChart(page, report);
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
  for (const std::int32_t prn : SeenPrns(report.stats)) {
    const SatelliteQuality& s = report.stats.satellite(prn);
    Row(page, "td",
        {PrnName(prn), EpochTimeText(report.week, s.first), EpochTimeText(report.week, s.last),
         Count(s.observations), Count(s.arcs), Count(s.digits[0]), Count(s.digits[1]),
         Count(s.digits[2]), Count(s.digits[3]), Count(s.digits[4])});
  }
  page.Close();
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
  page.Close();
  page.Close();
  page.Open("body");
  Heading(page, report);
  Fates(page, report);
  // A run that wrote no epoch has no statistics and no charts: its fates
  // are the report.
  if (report.stats.epochs() == 0) {
    page.Element("p", "No epochs were written: the fates above say why nothing was kept.");
    return std::move(page).Finish();
  }
  Epochs(page, report);
  Files(page, report);
  Gaps(page, report);
  Charts(page, report);
  Satellites(page, report);
  return std::move(page).Finish();
}

}  // namespace kelvra
