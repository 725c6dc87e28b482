/*
 * Writes the quality report as plain text, appending line after line to one string. The shape of a
 * line is a Layout constant parsed at compile time from a Fortran-style format, and Line renders
 * values through it and adds the console's line end. Values that may be missing or vary in length
 * are first turned into strings, by ShortTime, SpanEnd and FigureOrDash, and then enter their line
 * as text. QualitySummary fixes the order of the sections; from Files on, a section writes the
 * blank line before itself, so one that is skipped leaves no gap. The functions on navigation
 * facts count on Geometry having tested the pointer.
 */
#include <algorithm>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

#include "report/geometry_figures.h"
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

// The raw string needs its delimiter x: the text holds a closing parenthesis followed by a quote,
// right after 0x38, which would end a plain raw string too early.
constexpr Layout kFateHeading =
    Layout::Parse(R"x("      frames   share  fate of the measurement frames (id 0x38)")x");
// Lines up with the heading above: the count ends in column 12 under "frames", the percent sign in
// column 20 under "share", and the name starts in column 23.
constexpr Layout kFateLine = Layout::Parse(R"(I12,F7.2,"%  ",A)");
constexpr std::string_view kFateTotal = "total";

constexpr Layout kEpochHeading = Layout::Parse(R"("Epochs")");
// The figure layouts fill 21 columns before two blanks and the label: 2 blanks and 19 characters
// of time here, then I21, F20.2 with its percent sign, and F21.2. A new one has to fill the same
// 21 for its label to start in column 24 with the others.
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
// The two short times take 14 columns each with a blank between, so the epochs end in column 38
// and the observations in column 52, under their headings. The name comes last, where its length
// disturbs nothing.
constexpr Layout kFileLine = Layout::Parse(R"(A," ",A,I9,I14,"  ",A)");

constexpr Layout kGapHeading = Layout::Parse(R"("Gaps longer than one interval, longest first")");
constexpr Layout kLongestGapHeading =
    Layout::Parse(R"("Gaps longer than one interval: the 20 longest, longest first")");
// The heading above spells out the number 20. This stops the build if the statistics ever keep
// another number of gaps, until the text is changed too.
static_assert(QualityStats::kLongestGaps == 20);
constexpr Layout kGapColumns =
    Layout::Parse(R"("  last epoch before          seconds   missing epochs")");
constexpr Layout kGapLine = Layout::Parse(R"("  ",A,I15,I17)");

constexpr Layout kSlipHeading = Layout::Parse(R"("Cycle slips and breaks of L1 found")");
constexpr Layout kRatioFigure = Layout::Parse(R"(F21.1,"  ",A)");
constexpr Layout kSlipColumns = Layout::Parse(R"("  sat   gaps clipped  jumps    c-l")");
constexpr Layout kSlipSatellite = Layout::Parse(R"("  G",I2.2,I7,I8,I7,I7)");
// Caps the list of single slips, so that a capture with thousands of them does not flood the
// console; the totals and the table by satellite still count them all.
constexpr std::size_t kListedSlips = 20;
constexpr Layout kSlipListHeading = Layout::Parse(R"("  the first",I3," of",I9,":")");
constexpr Layout kSlipListColumns =
    Layout::Parse(R"("  epoch                sat  cause                 cycles")");
constexpr Layout kSlipListLine = Layout::Parse(R"("  ",A,"  G",I2.2,"  ",A,A)");
// Fits the longest cause that carries a size, "code less carrier" with its 17 characters, and one
// blank. The F10.2 that follows then ends under "cycles" in the heading.
constexpr std::size_t kCauseWidth = 18;
constexpr Layout kCyclesField = Layout::Parse(R"(F10.2,$)");
constexpr Layout kSatelliteHeading = Layout::Parse(
    R"("Satellites: first and last epoch (month-day, GPS time), observations, arcs")");
constexpr Layout kDigitHeading =
    Layout::Parse(R"("                                              signal-strength digit")");
constexpr Layout kSatelliteColumns = Layout::Parse(
    R"("PRN first          last               obs arcs     5     6     7     8     9")");
constexpr Layout kSatelliteLine = Layout::Parse(R"("G",I2.2," ",A," ",A,I8,I5,5I6)");
// Month, day and time of an epoch: 14 columns.
constexpr Layout kShortTime = Layout::Parse(R"(I2.2,"-",I2.2," ",I2.2,":",I2.2,":",I2.2,$)");

// With the broadcast ephemeris (--nav): the navigation files, the models,
// the run's position and its spread, the header's position, the receiver
// clock and each satellite's geometry. Metres to 0.1 mm as RINEX's
// APPROX POSITION XYZ, degrees of latitude and longitude to 1e-9 (0.1 mm
// on the ground), spreads and distances to 1 mm, clock offsets to 1 ns,
// elevations to 0.01 degree and residual RMS to 1 cm. A figure the run
// does not have (no satellite sighted, none used) is a dash.
constexpr Layout kNavigationHeading = Layout::Parse(
    R"x("Navigation files: the span of their healthy records (month-day, GPS time)")x");
constexpr Layout kNavigationColumns =
    Layout::Parse(R"("first          last            records malformed   other  version file")");
constexpr Layout kNavigationLine = Layout::Parse(R"(A," ",A,I9,I10,I8,"  ",A,A)");
constexpr Layout kIonosphereLine = Layout::Parse(R"("  ionosphere: ",A)");
constexpr Layout kMaskLine = Layout::Parse(R"("  elevation mask: ",F6.2," degrees")");
// The seven letters of the heading "version" and a blank; a longer version text widens its own
// line.
constexpr int kVersionColumns = 8;
constexpr std::string_view kNoSpan = "(none)";

constexpr Layout kPositionHeading =
    Layout::Parse(R"x("Position: the median of the single-point solutions (WGS 84)")x");
constexpr Layout kDegreeFigure = Layout::Parse(R"(F21.9,"  ",A)");
constexpr Layout kMetreFigure = Layout::Parse(R"(F21.4,"  ",A)");
constexpr Layout kSpreadFigure = Layout::Parse(R"(F21.3,"  ",A)");
constexpr Layout kNoSolution = Layout::Parse(R"("  no epoch solved")");

constexpr Layout kHeaderHeading = Layout::Parse(R"x("Header position (APPROX POSITION XYZ): ",A)x");
// Two adjacent literals joined into one format: the first ends after the A and its comma, the
// second adds the closing text. The count goes in as text, so it takes no padding within the
// sentence.
constexpr Layout kComputedHeader =
    Layout::Parse(R"x("Header position (APPROX POSITION XYZ): the median of the first ",A,)x"
                  R"(" solutions")");

constexpr Layout kClockHeading = Layout::Parse(R"("Receiver clock: receiver less GPS time")");
constexpr Layout kClockFigure = Layout::Parse(R"(F21.6,"  ",A)");
constexpr Layout kJumpHeading = Layout::Parse(R"("  steps, the first ",A," of ",A)");
constexpr Layout kJumpColumns = Layout::Parse(R"("  first epoch after                 ms")");
constexpr Layout kJumpLine = Layout::Parse(R"("  ",A,I15)");
constexpr std::size_t kJumpsShown = 5;

constexpr Layout kGeometryHeading =
    Layout::Parse(R"("Satellites with the broadcast ephemeris: observations with a direction,")");
constexpr Layout kGeometryHeading2 =
    Layout::Parse(R"("the highest elevation, below the mask, used, the code residuals' RMS")");
constexpr Layout kGeometryColumns =
    Layout::Parse(R"("PRN  sighted  highest deg  below mask      used  residual RMS m")");
constexpr Layout kGeometryLine = Layout::Parse(R"("G",I2.2,I9,A,I12,I10,A)");
// The widths 13 and 16 of these two fields are repeated as arguments to FigureOrDash in
// SatelliteGeometries. A dash stays in line with the numbers only while both places agree.
constexpr Layout kElevationField = Layout::Parse(R"(F13.2,$)");
constexpr Layout kResidualField = Layout::Parse(R"(F16.2,$)");

// The layout is a template argument by reference, so it has to be a constant with static storage,
// such as those above; a local constexpr variable would not compile. What varies from line to line
// is passed as values, in the order of the format's fields.
template <const Layout& kLayout, typename... Values>
void Line(std::string& out, const Values&... values) {
  RenderCompiled<kLayout>(kConsoleLineEnd, out, values...);
}

// Makes a field, not a line: the empty line end and the `$` in the layout leave the text open for
// the caller to place. The year is dropped, so 2005-03-31 00:04:55 becomes "03-31 00:04:55".
std::string ShortTime(std::int32_t week, double time) {
  const EpochClock c = EpochClockOf(week, time);
  std::string text;
  RenderCompiled<kShortTime>("", text, c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

void Heading(const QualityReport& report, std::string& out) {
  std::string run_time;
  AppendRunTime(run_time, report.run_time);
  // Texts that come from outside the program, here the capture's name and later file names and
  // versions, go through Printable before they reach the console. A new line that shows such a
  // text should do the same.
  Line<kHeading>(out, Printable(report.capture_name));
  if (report.files.empty()) {
    Line<kOutputLine>(out, Printable(report.output_name));
  } else {
    // The number is passed as text because an integer field has a fixed width and would put blanks
    // inside the sentence.
    Line<kOutputsLine>(out, std::to_string(report.files.size()), Printable(report.output_name));
  }
  Line<kRunLine>(out, report.week, run_time);
  Line<kTextLine>(out, EndingText(report.ending));
}

void Fates(const QualityReport& report, std::string& out) {
  Line<kFateHeading>(out);
  for (const FateFigure& f : FateFigures(report)) Line<kFateLine>(out, f.frames, f.percent, f.name);
  const std::uint64_t total = report.fates.Total();
  // Uses the layout of the rows above so that the total stands in their columns. It is measured
  // against the measurement frames, and reads 100.00% when the fates add up to them.
  Line<kFateLine>(out, total, Percent(total, MeasurementFrames(report)), kFateTotal);
}

void Epochs(const QualityReport& report, std::string& out) {
  using Kind = EpochFigure::Kind;
  Line<kEpochHeading>(out);
  for (const EpochFigure& f : EpochFigures(report.stats)) {
    // The kind decides both the member to read and the layout to use; percentages and means share
    // `real`, and differ in the percent sign. A kind without a case would print nothing.
    switch (f.kind) {
      case Kind::kTime: Line<kTimeFigure>(out, EpochTimeText(report.week, f.time), f.label); break;
      case Kind::kCount: Line<kCountFigure>(out, f.count, f.label); break;
      case Kind::kPercent: Line<kPercentFigure>(out, f.real, f.label); break;
      case Kind::kMean: Line<kMeanFigure>(out, f.real, f.label); break;
    }
  }
}

void Files(const QualityReport& report, std::string& out) {
  // The return precedes the blank line as well as the headings, so a run of one file shows no
  // double spacing here.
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
  // More gaps counted than kept means the list is cut, and the heading must say so: 35 gaps with
  // 20 kept take the first form, 7 gaps the second.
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

std::string_view CauseText(SlipCause cause) {
  switch (cause) {
    case SlipCause::kGap: return "gap";
    case SlipCause::kClipped: return "clipping changed";
    case SlipCause::kPhaseJump: return "phase jump";
    case SlipCause::kCodeMinusCarrier: return "code less carrier";
  }
  // Not reached for the four causes above; it gives a value outside them a text, so the function
  // returns on every path.
  return "gap";
}

// Expects `slips` to be set, which Slips has tested before calling. It lists the first slips in
// the tally's own order, not the largest ones.
void SlipList(const QualityReport& report, std::string& out) {
  const SlipTally& tally = *report.slips;
  if (tally.slips.empty()) return;
  Line<kBlankLine>(out);
  // With 35 slips this is 20, with 7 it is 7. The heading and the loop both use it, so the number
  // announced is the number of lines, and the index stays within the vector.
  const std::size_t listed = std::min(tally.slips.size(), kListedSlips);
  Line<kSlipListHeading>(out, static_cast<std::int64_t>(listed),
                         static_cast<std::int64_t>(tally.slips.size()));
  Line<kSlipListColumns>(out);
  for (std::size_t i = 0; i < listed; ++i) {
    const SlipEvent& e = tally.slips[i];
    std::string cycles;
    // A size in cycles is printed for phase jumps and code less carrier alone. The other two
    // causes leave `cycles` empty, and their name is not padded either, so their lines end without
    // trailing blanks.
    const bool sized = e.cause == SlipCause::kPhaseJump || e.cause == SlipCause::kCodeMinusCarrier;
    if (sized) RenderCompiled<kCyclesField>("", cycles, e.cycles);
    std::string cause(CauseText(e.cause));
    if (sized) cause.resize(kCauseWidth, ' ');
    Line<kSlipListLine>(out, EpochTimeText(report.week, e.time), e.prn, cause, cycles);
  }
}

// Only where the detector found something: otherwise the summary is the
// one of a run without it.
void Slips(const QualityReport& report, std::string& out) {
  // Also guards the dereference below and the one in SlipList, since HasSlips is false for a null
  // tally.
  if (!HasSlips(report)) return;
  const SlipTally& tally = *report.slips;
  const auto count = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
  // by_cause is indexed by the numeric value of the cause, so the enumerators must keep matching
  // the array's order; a changed order would put counts under the wrong label.
  const auto by = [&tally](SlipCause c) { return tally.by_cause[static_cast<std::size_t>(c)]; };
  Line<kBlankLine>(out);
  Line<kSlipHeading>(out);
  Line<kCountFigure>(out, count(tally.total()), "slips and breaks, flagged");
  Line<kCountFigure>(out, count(by(SlipCause::kGap)), "gaps in a satellite's arc");
  Line<kCountFigure>(out, count(by(SlipCause::kClipped)), "changes of the phase's clipping");
  Line<kCountFigure>(out, count(by(SlipCause::kPhaseJump)), "phase jumps");
  Line<kCountFigure>(out, count(by(SlipCause::kCodeMinusCarrier)), "code less carrier jumps");
  // Avoids a division by zero: with no slip counted there is no ratio to tell, and the line is
  // left out.
  if (tally.total() > 0) {
    Line<kRatioFigure>(out,
                       static_cast<double>(tally.observations) / static_cast<double>(tally.total()),
                       "observations per slip (o/slps)");
  }
  Line<kCountFigure>(out, count(tally.clock_jumps.size()), "receiver clock steps, no slip");
  Line<kCountFigure>(out, count(tally.undecided_epochs), "epochs with too few satellites to tell");
  Line<kSlipColumns>(out);
  // Index and PRN are the same number here, so slot 0 is passed over. Satellites with no slip of
  // the four kinds are skipped, which keeps the table to those worth a look.
  for (std::int32_t prn = 1; prn <= 32; ++prn) {
    const SlipTally::Counts& c = tally.by_prn[static_cast<std::size_t>(prn)];
    if (c[0] + c[1] + c[2] + c[3] == 0) continue;
    Line<kSlipSatellite>(out, prn, count(c[0]), count(c[1]), count(c[2]), count(c[3]));
  }
  SlipList(report, out);
}

void Satellites(const QualityReport& report, std::string& out) {
  Line<kBlankLine>(out);
  Line<kSatelliteHeading>(out);
  Line<kDigitHeading>(out);
  Line<kSatelliteColumns>(out);
  for (const std::int32_t prn : SeenPrns(report.stats)) {
    const SatelliteQuality& s = report.stats.satellite(prn);
    // The five digit columns are the signal-strength digits 5 to 9, held at indices 0 to 4. Both
    // times go in as text of 14 columns, which the heading's spacing counts on.
    Line<kSatelliteLine>(out, prn, ShortTime(report.week, s.first), ShortTime(report.week, s.last),
                         s.observations, s.arcs, s.digits[0], s.digits[1], s.digits[2], s.digits[3],
                         s.digits[4]);
  }
}

// A figure in the columns `kField` gives it, or a dash in its last column.
template <const Layout& kField>
std::string FigureOrDash(std::optional<double> value, std::size_t width) {
  std::string text;
  if (value) {
    RenderCompiled<kField>("", text, *value);
  } else {
    // For a width of 13 this gives 12 blanks and the dash, so the dash stands where a number's
    // last decimal would. The width must be at least 1, since the subtraction is unsigned and
    // would wrap at 0.
    text.assign(width - 1, ' ');
    text += '-';
  }
  return text;
}

std::string SpanEnd(const QualityReport& report, const NavigationFileFacts& file, double time) {
  // Tests the file's span, not `time`, so both ends of a file without healthy records read
  // "(none)". The 14 is the width of ShortTime: six characters and eight blanks keep the next
  // columns in place.
  if (file.first > file.last) return std::string(kNoSpan) + std::string(14 - kNoSpan.size(), ' ');
  return ShortTime(report.week, time);
}

void NavigationFiles(const QualityReport& report, std::string& out) {
  const NavigationFacts& navigation = *report.navigation;
  Line<kBlankLine>(out);
  Line<kNavigationHeading>(out);
  Line<kNavigationColumns>(out);
  for (const NavigationFileFacts& file : navigation.files) {
    std::string version = Printable(file.version);
    // Pads to eight columns but keeps at least one blank before the file name: "2.11" grows to 8
    // characters, while a version of 10 characters grows to 11 and pushes its own line to the
    // right.
    version.resize(std::max<std::size_t>(version.size() + 1, kVersionColumns), ' ');
    Line<kNavigationLine>(out, SpanEnd(report, file, file.first), SpanEnd(report, file, file.last),
                          file.records, file.malformed, file.other_systems, version,
                          Printable(file.name));
  }
  Line<kIonosphereLine>(out, navigation.default_ionosphere
                                 ? "RTKLIB's fixed set (the files give no coefficients)"
                                 : "the files' Klobuchar coefficients");
  Line<kMaskLine>(out, navigation.elevation_mask);
}

void Xyz(const std::array<double, 3>& xyz, std::string& out) {
  Line<kMetreFigure>(out, xyz[0], "X, m");
  Line<kMetreFigure>(out, xyz[1], "Y, m");
  Line<kMetreFigure>(out, xyz[2], "Z, m");
}

void Position(const QualityReport& report, const std::optional<RunPosition>& position,
              std::string& out) {
  const GeometryStats& geometry = report.navigation->geometry;
  Line<kBlankLine>(out);
  Line<kPositionHeading>(out);
  // Without a position a note takes the place of the coordinates, and the counts below still
  // follow, since they tell why the epochs were not solved.
  if (position) {
    Line<kDegreeFigure>(out, position->latitude, "latitude, degrees north");
    Line<kDegreeFigure>(out, position->longitude, "longitude, degrees east");
    Line<kMetreFigure>(out, position->height, "height above the ellipsoid, m");
    Xyz(position->xyz, out);
  } else {
    Line<kNoSolution>(out);
  }
  Line<kCountFigure>(out, geometry.epochs(), "epochs written");
  Line<kCountFigure>(out, geometry.solved(), "epochs solved");
  Line<kPercentFigure>(out, Percent(geometry.solved(), geometry.epochs()), "solved");
  // Relies on the values of Unsolved running from 0 to kUnsolvedCount - 1 without a hole. Reasons
  // that did not occur are printed with a zero, unlike in the HTML page, so these lines stay the
  // same from run to run.
  for (std::size_t k = 0; k < kUnsolvedCount; ++k) {
    const auto why = static_cast<Unsolved>(k);
    Line<kCountFigure>(out, geometry.unsolved(why), UnsolvedText(why));
  }
  // The spread is measured about the median position, so there is none to print when no epoch gave
  // one.
  if (!position) return;
  Line<kSpreadFigure>(out, position->spread.horizontal, "horizontal spread, 95%, m");
  Line<kSpreadFigure>(out, position->spread.vertical, "vertical spread, 95%, m");
}

// Runs with or without a solved position: the header has a position in either case, and this tells
// which of the three sources it came from.
void Header(const NavigationFacts& navigation, const std::optional<RunPosition>& position,
            std::string& out) {
  Line<kBlankLine>(out);
  switch (navigation.header.source) {
    case HeaderPosition::Source::kFixed:
      Line<kHeaderHeading>(out, "the fixed value, nothing told it");
      break;
    case HeaderPosition::Source::kGiven: Line<kHeaderHeading>(out, "given (--position)"); break;
    case HeaderPosition::Source::kComputed:
      Line<kComputedHeader>(out, std::to_string(navigation.header.solutions));
      break;
  }
  Xyz(navigation.header.xyz, out);
  // The order of the test matters: `position` must hold a value before its member is read. The
  // distance itself is a second optional and is printed only when it is present.
  if (position && position->from_given_header) {
    Line<kSpreadFigure>(out, *position->from_given_header, "from it to the run's median, m");
  }
}

void Clock(const QualityReport& report, std::string& out) {
  const GeometryStats& geometry = report.navigation->geometry;
  const std::optional<double> first = geometry.first_clock();
  const std::optional<double> last = geometry.last_clock();
  // No solution means no clock, and the whole section goes, heading included.
  if (!first || !last) return;
  Line<kBlankLine>(out);
  Line<kClockHeading>(out);
  // Seconds become milliseconds: an offset of 0.0005 s prints as 0.500000.
  Line<kClockFigure>(out, *first * 1e3, "ms at the first solution");
  Line<kClockFigure>(out, *last * 1e3, "ms at the last solution");
  Line<kCountFigure>(out, geometry.jump_count(), "whole-millisecond steps");
  const std::span<const ClockJump> jumps = geometry.jumps();
  if (jumps.empty()) return;
  // Bounds the span taken below, as first(n) requires n not to exceed the size. With 12 jumps in
  // the list 5 are shown, with 3 all of them. The heading's total comes from jump_count(), the
  // same figure as the line above.
  const std::size_t shown = std::min(jumps.size(), kJumpsShown);
  Line<kJumpHeading>(out, std::to_string(shown), std::to_string(geometry.jump_count()));
  Line<kJumpColumns>(out);
  for (const ClockJump& jump : jumps.first(shown)) {
    Line<kJumpLine>(out, EpochTimeText(report.week, jump.time), jump.milliseconds);
  }
}

void SatelliteGeometries(const QualityReport& report, std::string& out) {
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  Line<kBlankLine>(out);
  Line<kGeometryHeading>(out);
  Line<kGeometryHeading2>(out);
  Line<kGeometryColumns>(out);
  // Goes by the satellites seen in the statistics, not by those with an ephemeris, so this table
  // has the same rows as the satellite table. One without a direction shows 0 sighted and dashes.
  for (const std::int32_t prn : SeenPrns(report.stats)) {
    const SatelliteGeometry& g = report.navigation->geometry.satellite(prn);
    // Converts from radians, so 1.2 becomes 68.75 degrees. With nothing sighted the stored
    // elevation says nothing, and the empty optional becomes a dash.
    const std::optional<double> highest =
        g.sighted > 0 ? std::optional<double>(g.highest_elevation * kDegrees) : std::nullopt;
    Line<kGeometryLine>(out, prn, g.sighted, FigureOrDash<kElevationField>(highest, 13),
                        g.below_mask, g.used, FigureOrDash<kResidualField>(ResidualRms(g), 16));
  }
}

void Geometry(const QualityReport& report, std::string& out) {
  if (report.navigation == nullptr) return;
  // Worked out once and handed to both Position and Header, so the coordinates and the distance
  // from the given position speak of the same median.
  const std::optional<RunPosition> position = RunPositionOf(*report.navigation);
  NavigationFiles(report, out);
  // The navigation files are listed even for a run that wrote no epoch. What follows describes
  // epochs and has nothing to draw on then, not even a total for the solved share.
  if (report.stats.epochs() == 0) return;
  Position(report, position, out);
  Header(*report.navigation, position, out);
  Clock(report, out);
  SatelliteGeometries(report, out);
}

}  // namespace

std::string QualitySummary(const QualityReport& report) {
  std::string out;
  Heading(report, out);
  Line<kBlankLine>(out);
  Fates(report, out);
  // Stands before the branch because both ways need it: neither the no-epochs line nor Epochs
  // writes a blank line of its own, as the later sections do.
  Line<kBlankLine>(out);
  // A run that wrote no epoch has no statistics: its fates are the report.
  if (report.stats.epochs() == 0) {
    Line<kNoEpochs>(out);
    // Still called here for the list of navigation files; Geometry itself stops after that list
    // when no epoch was written, and does nothing without navigation facts.
    Geometry(report, out);
    return out;
  }
  Epochs(report, out);
  Files(report, out);
  Gaps(report, out);
  Satellites(report, out);
  Slips(report, out);
  Geometry(report, out);
  return out;
}

}  // namespace kelvra
