// The figures of the quality report, worked out once for the plain-text
// summary and the HTML page alike: the fates with their shares, the epoch
// statistics, the gaps and the satellites seen, and epoch times as the civil
// GPS time of the RINEX epoch lines. Nothing here is rounded: the renderers
// write each value with the exact field writers.
#ifndef KELVRA_REPORT_QUALITY_FIGURES_H_
#define KELVRA_REPORT_QUALITY_FIGURES_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/fate.h"
#include "report/quality.h"
#include "report/quality_report.h"
#include "rinex/header.h"

namespace kelvra {

// 100 * part / whole; 0 when whole is 0.
double Percent(std::uint64_t part, std::uint64_t whole);

// A sentence on how the run ended, such as "the whole capture was converted".
std::string_view EndingText(RunEnding ending);

// One line of the fate table; the shares are of the frames with id 0x38.
struct FateFigure {
  std::string_view name;
  std::uint64_t frames;
  double percent;
};
// Every fate in the order of the decoder's tests, written last.
std::array<FateFigure, kFateCount> FateFigures(const QualityReport& report);
// The frames with id 0x38, which the fates add up to.
std::uint64_t MeasurementFrames(const QualityReport& report);

// One epoch statistic: a time, a count, a share in percent or a mean.
struct EpochFigure {
  enum class Kind : std::uint8_t { kTime, kCount, kPercent, kMean };
  std::string_view label;
  Kind kind;
  double time = 0;          // kTime: continuous seconds of the week given
  std::uint64_t count = 0;  // kCount
  double real = 0;          // kPercent, kMean
};
inline constexpr std::size_t kEpochFigureCount = 10;
// Meaningful only when at least one epoch was written.
std::array<EpochFigure, kEpochFigureCount> EpochFigures(const QualityStats& stats);

// The epochs the interval gives strictly between the two ends of `gap`.
std::uint64_t MissingEpochs(const Gap& gap, std::int32_t interval);

// The PRNs with at least one observation written, in ascending order.
std::vector<std::int32_t> SeenPrns(const QualityStats& stats);

// "G07": a PRN as RINEX names the satellite.
std::string PrnName(std::int32_t prn);

// The signal-strength digit a timeline cell's observations have on average,
// rounded half up: 5 .. 9, or 0 for a cell without observations.
std::int32_t MeanDigit(const Timeline::Cell& cell);

// Civil GPS time of an epoch, in continuous seconds from the start of
// `week`. Epochs are whole seconds, so the seconds are whole too.
struct EpochClock {
  std::int64_t year, month, day, hour, minute, second;
};
EpochClock EpochClockOf(std::int32_t week, double time);

// "2005-03-31 00:04:55", 19 columns, appended to `out`.
void AppendDateTime(std::string& out, const EpochClock& clock);
void AppendEpochTime(std::string& out, std::int32_t week, double time);
std::string EpochTimeText(std::int32_t week, double time);
// The run's UTC time in the same columns.
void AppendRunTime(std::string& out, const RunTime& time);

}  // namespace kelvra

#endif  // KELVRA_REPORT_QUALITY_FIGURES_H_
