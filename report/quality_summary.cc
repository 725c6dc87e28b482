#include <cstdint>
#include <string>

#include "report/quality_figures.h"
#include "report/quality_report.h"
#include "text/compiled_layout.h"
#include "text/printable.h"
#include "text/record.h"

namespace kelvra {
namespace {

// Every line below fits 79 columns, but for the names in the heading. A
// table's numbers come first, right-aligned, and its labels last, so that
// texts of any length leave the columns as they are. Counts take 12
// columns (a capture of some 37 TB of measurement frames would overflow
// them) and 8 in the satellite table, digit counts 6 (a satellite tracked
// for some 23 days at one digit, at 1 s).
constexpr Layout kHeading = Layout::Parse(R"("kelvra: quality of ",A)");
constexpr Layout kOutputLine = Layout::Parse(R"("  RINEX file ",A)");
constexpr Layout kOutputsLine = Layout::Parse(R"("  RINEX files ",A," in ",A)");
constexpr Layout kRunLine = Layout::Parse(R"("  GPS week ",I4,", run ",A," UTC")");
constexpr Layout kTextLine = Layout::Parse(R"("  ",A)");
constexpr Layout kBlankLine = Layout::Parse("");

constexpr Layout kFateHeading =
    Layout::Parse(R"x("      frames   share  fate of the measurement frames (id 0x38)")x");
constexpr Layout kFateLine = Layout::Parse(R"(I12,F7.2,"%  ",A)");
constexpr std::string_view kFateTotal = "total";

constexpr Layout kEpochHeading = Layout::Parse(R"("Epochs")");
constexpr Layout kTimeFigure = Layout::Parse(R"("  ",A,"  ",A)");
constexpr Layout kCountFigure = Layout::Parse(R"(I21,"  ",A)");
constexpr Layout kPercentFigure = Layout::Parse(R"(F20.2,"%  ",A)");
constexpr Layout kMeanFigure = Layout::Parse(R"(F21.2,"  ",A)");
constexpr Layout kNoEpochs =
    Layout::Parse(R"("No epochs were written: the fates above say why nothing was kept.")");

constexpr Layout kFilesHeading =
    Layout::Parse(R"("Files: first and last epoch (month-day, GPS time), epochs, observations")");
constexpr Layout kFileColumns =
    Layout::Parse(R"("first          last             epochs  observations  file")");
constexpr Layout kFileLine = Layout::Parse(R"(A," ",A,I9,I14,"  ",A)");

constexpr Layout kGapHeading = Layout::Parse(R"("Gaps longer than one interval, longest first")");
constexpr Layout kLongestGapHeading =
    Layout::Parse(R"("Gaps longer than one interval: the 20 longest, longest first")");
static_assert(QualityStats::kLongestGaps == 20);
constexpr Layout kGapColumns =
    Layout::Parse(R"("  last epoch before          seconds   missing epochs")");
constexpr Layout kGapLine = Layout::Parse(R"("  ",A,I15,I17)");

constexpr Layout kSatelliteHeading = Layout::Parse(
    R"("Satellites: first and last epoch (month-day, GPS time), observations, arcs")");
constexpr Layout kDigitHeading =
    Layout::Parse(R"("                                              signal-strength digit")");
constexpr Layout kSatelliteColumns = Layout::Parse(
    R"("PRN first          last               obs arcs     5     6     7     8     9")");
constexpr Layout kSatelliteLine = Layout::Parse(R"("G",I2.2," ",A," ",A,I8,I5,5I6)");
// Month, day and time of an epoch: 14 columns.
constexpr Layout kShortTime = Layout::Parse(R"(I2.2,"-",I2.2," ",I2.2,":",I2.2,":",I2.2,$)");

template <const Layout& kLayout, typename... Values>
void Line(std::string& out, const Values&... values) {
  RenderCompiled<kLayout>(kConsoleLineEnd, out, values...);
}

std::string ShortTime(std::int32_t week, double time) {
  const EpochClock c = EpochClockOf(week, time);
  std::string text;
  RenderCompiled<kShortTime>("", text, c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

void Heading(const QualityReport& report, std::string& out) {
  std::string run_time;
  AppendRunTime(run_time, report.run_time);
  Line<kHeading>(out, Printable(report.capture_name));
  if (report.files.empty()) {
    Line<kOutputLine>(out, Printable(report.output_name));
  } else {
    Line<kOutputsLine>(out, std::to_string(report.files.size()), Printable(report.output_name));
  }
  Line<kRunLine>(out, report.week, run_time);
  Line<kTextLine>(out, EndingText(report.ending));
}

void Fates(const QualityReport& report, std::string& out) {
  Line<kFateHeading>(out);
  for (const FateFigure& f : FateFigures(report)) Line<kFateLine>(out, f.frames, f.percent, f.name);
  const std::uint64_t total = report.fates.Total();
  Line<kFateLine>(out, total, Percent(total, MeasurementFrames(report)), kFateTotal);
}

void Epochs(const QualityReport& report, std::string& out) {
  using Kind = EpochFigure::Kind;
  Line<kEpochHeading>(out);
  for (const EpochFigure& f : EpochFigures(report.stats)) {
    switch (f.kind) {
      case Kind::kTime: Line<kTimeFigure>(out, EpochTimeText(report.week, f.time), f.label); break;
      case Kind::kCount: Line<kCountFigure>(out, f.count, f.label); break;
      case Kind::kPercent: Line<kPercentFigure>(out, f.real, f.label); break;
      case Kind::kMean: Line<kMeanFigure>(out, f.real, f.label); break;
    }
  }
}

void Files(const QualityReport& report, std::string& out) {
  if (report.files.empty()) return;
  Line<kBlankLine>(out);
  Line<kFilesHeading>(out);
  Line<kFileColumns>(out);
  for (const ReportedFile& file : report.files) {
    Line<kFileLine>(out, ShortTime(report.week, file.first), ShortTime(report.week, file.last),
                    file.epochs, file.observations, Printable(file.name));
  }
}

void Gaps(const QualityReport& report, std::string& out) {
  const QualityStats& stats = report.stats;
  if (stats.gap_count() == 0) return;
  Line<kBlankLine>(out);
  if (stats.gap_count() > stats.longest_gaps().size()) {
    Line<kLongestGapHeading>(out);
  } else {
    Line<kGapHeading>(out);
  }
  Line<kGapColumns>(out);
  for (const Gap& gap : stats.longest_gaps()) {
    Line<kGapLine>(out, EpochTimeText(report.week, gap.before),
                   static_cast<std::int64_t>(gap.seconds()), MissingEpochs(gap, stats.interval()));
  }
}

void Satellites(const QualityReport& report, std::string& out) {
  Line<kBlankLine>(out);
  Line<kSatelliteHeading>(out);
  Line<kDigitHeading>(out);
  Line<kSatelliteColumns>(out);
  for (const std::int32_t prn : SeenPrns(report.stats)) {
    const SatelliteQuality& s = report.stats.satellite(prn);
    Line<kSatelliteLine>(out, prn, ShortTime(report.week, s.first), ShortTime(report.week, s.last),
                         s.observations, s.arcs, s.digits[0], s.digits[1], s.digits[2], s.digits[3],
                         s.digits[4]);
  }
}

}  // namespace

std::string QualitySummary(const QualityReport& report) {
  std::string out;
  Heading(report, out);
  Line<kBlankLine>(out);
  Fates(report, out);
  Line<kBlankLine>(out);
  // A run that wrote no epoch has no statistics: its fates are the report.
  if (report.stats.epochs() == 0) {
    Line<kNoEpochs>(out);
    return out;
  }
  Epochs(report, out);
  Files(report, out);
  Gaps(report, out);
  Satellites(report, out);
  return out;
}

}  // namespace kelvra
