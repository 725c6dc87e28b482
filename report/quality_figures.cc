/*
 * Turns the counters and times of a finished run into the values and texts that a report prints.
 * FateFigures and EpochFigures build fixed-size tables from the report and its statistics, taking
 * their shares from Percent, so an empty run gives 0 instead of a division by zero. The time
 * functions form a chain: week and seconds become an EpochClock, and AppendDateTime writes that
 * through one layout, which the run's own time uses too. No state is kept between calls; the
 * Append functions add to the caller's string.
 */
#include "report/quality_figures.h"

#include "decode/fate.h"
#include "decode/measurement.h"
#include "rinex/gps_time.h"
#include "text/compiled_layout.h"

namespace kelvra {
namespace {

// Civil date and time as ISO 8601 writes them, without a line end.
constexpr Layout kDateTime = Layout::Parse(R"(I4,"-",I2.2,"-",I2.2," ",I2.2,":",I2.2,":",I2.2,$)");
// I2.2 pads to two digits, so PRN 7 becomes "G07" and the names sort in the order of the numbers.
constexpr Layout kPrnName = Layout::Parse(R"("G",I2.2,$)");

}  // namespace

// Multiplies before it divides: 1 of 8 gives 100 / 8 = 12.5.
double Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0.0;
  return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

std::string_view EndingText(RunEnding ending) {
  switch (ending) {
    case RunEnding::kComplete: return "the whole capture was converted";
    case RunEnding::kWindowEnded:
      return "the time window had passed; the capture was read no further";
    case RunEnding::kStreamStopped:
      return "a stop signal ended the stream; what was read was converted";
    case RunEnding::kOverflow: return "stopped at a thirteenth satellite in one epoch";
    case RunEnding::kNoObservations: return "nothing was kept, so no RINEX file was written";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new ending lacks its sentence.
  return "";
}

std::uint64_t MeasurementFrames(const QualityReport& report) {
  return report.frames[kMeasurementId];
}

// The index is the numeric value of the Fate, so entry f belongs to static_cast<Fate>(f). The JSON
// writer counts along with this order to find each key.
std::array<FateFigure, kFateCount> FateFigures(const QualityReport& report) {
  const std::uint64_t whole = MeasurementFrames(report);
  std::array<FateFigure, kFateCount> figures{};
  for (std::size_t f = 0; f < kFateCount; ++f) {
    const std::uint64_t n = report.fates.counts[f];
    figures[f] = {FateName(static_cast<Fate>(f)), n, Percent(n, whole)};
  }
  return figures;
}

std::array<EpochFigure, kEpochFigureCount> EpochFigures(const QualityStats& stats) {
  using Kind = EpochFigure::Kind;
  // Fills the fields by position: label, kind, time, count, real. The kind tells a renderer which
  // of the last three to read; the others stay 0.
  const auto count = [](std::string_view label, std::uint64_t n) {
    return EpochFigure{label, Kind::kCount, 0, n, 0};
  };
  return {{
      {"first epoch", Kind::kTime, stats.first()},
      {"last epoch", Kind::kTime, stats.last()},
      count("interval in seconds", static_cast<std::uint64_t>(stats.interval())),
      count("epochs written", stats.epochs()),
      count("epochs the interval gives from first to last", stats.possible_epochs()),
      {"present, of the epochs the interval gives", Kind::kPercent, 0, 0,
       Percent(stats.epochs(), stats.possible_epochs())},
      count("gaps longer than one interval", stats.gap_count()),
      count("satellites per epoch, fewest", stats.fewest_satellites()),
      {"satellites per epoch, mean", Kind::kMean, 0, 0, stats.mean_satellites()},
      count("satellites per epoch, most", stats.most_satellites()),
  }};
}

std::uint64_t MissingEpochs(const Gap& gap, std::int32_t interval) {
  // Epochs are whole seconds: the length and the quotient are exact.
  const auto seconds = static_cast<std::uint64_t>(gap.seconds());
  const auto step = static_cast<std::uint64_t>(interval);
  // Rounds the quotient up and takes off the epoch that ends the gap. With an interval of 30, a
  // gap of 90 s gives 119 / 30 = 3, less 1 is 2; one of 100 s gives 129 / 30 = 4, less 1 is 3. The
  // interval must be above 0, and so must the gap, since 0 seconds would wrap the unsigned result.
  return (seconds + step - 1) / step - 1;
}

std::vector<std::int32_t> SeenPrns(const QualityStats& stats) {
  std::vector<std::int32_t> prns;
  for (std::int32_t prn = 1; prn <= static_cast<std::int32_t>(Timeline::kPrns); ++prn) {
    if (stats.satellite(prn).observations > 0) prns.push_back(prn);
  }
  return prns;
}

std::string PrnName(std::int32_t prn) {
  std::string name;
  RenderCompiled<kPrnName>("", name, prn);
  return name;
}

std::int32_t MeanDigit(const Timeline::Cell& cell) {
  if (cell.observations == 0) return 0;
  // Integer form of sum / n + 1/2, rounded down. A sum of 13 over 2 observations gives (26 + 2) /
  // 4 = 7, and 19 over 3 gives 41 / 6 = 6. The doubling is done in 64 bits.
  return static_cast<std::int32_t>((2 * std::uint64_t{cell.digit_sum} + cell.observations) /
                                   (2 * std::uint64_t{cell.observations}));
}

EpochClock EpochClockOf(std::int32_t week, double time) {
  const CivilTime t = SOWCIV(week, time);
  // A whole second of week gives whole seconds, so the cast drops nothing.
  return {t.year, t.month, t.day, t.hour, t.minute, static_cast<std::int64_t>(t.seconds)};
}

void AppendDateTime(std::string& out, const EpochClock& c) {
  RenderCompiled<kDateTime>("", out, c.year, c.month, c.day, c.hour, c.minute, c.second);
}

void AppendEpochTime(std::string& out, std::int32_t week, double time) {
  AppendDateTime(out, EpochClockOf(week, time));
}

std::string EpochTimeText(std::int32_t week, double time) {
  std::string text;
  AppendEpochTime(text, week, time);
  return text;
}

void AppendRunTime(std::string& out, const RunTime& t) {
  AppendDateTime(out, {t.year, t.month, t.day, t.hour, t.minute, t.second});
}

}  // namespace kelvra
