/*
 * Writes the quality report as one JSON object. QualityJson opens the object and hands the same
 * writer to one function per section, each of which adds its own keys and values to it, so the
 * order of the calls is the order of the members. Every key has to be followed by exactly one
 * value, and every Begin by its End. Shares, names and times come from the same figure functions
 * that other renderers can use, while the geometry and slip sections depend on optional parts of
 * the report and are left out without them.
 */
#include "report/quality_json.h"

#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "report/epochs_json.h"
#include "report/geometry_figures.h"
#include "report/quality_figures.h"
#include "text/json_writer.h"

namespace kelvra {
namespace {

// Short fixed words that a program can compare. The readable sentence goes out beside them as
// "ending_text", so its wording can change without changing these.
std::string_view EndingKey(RunEnding ending) {
  switch (ending) {
    case RunEnding::kComplete: return "complete";
    case RunEnding::kWindowEnded: return "window_passed";
    case RunEnding::kStreamStopped: return "stream_stopped";
    case RunEnding::kOverflow: return "overflow";
    case RunEnding::kNoObservations: return "no_observations";
  }
  return "";
}

// "2005-03-31T00:04:55": the epoch's GPS time.
std::string IsoTime(std::int32_t week, double time) {
  std::string text = EpochTimeText(week, time);
  // The date takes indexes 0 to 9, so index 10 holds the blank between date and time. The size is
  // tested first to keep the index inside the string.
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  return text;
}

void Heading(JsonWriter& json, const QualityReport& report) {
  json.Key("format");
  json.String("kelvra-summary");
  json.Key("version");
  json.Integer(kSummaryJsonVersion);
  json.Key("capture");
  json.String(report.capture_name);
  json.Key("output");
  json.String(report.output_name);
  json.Key("gps_week");
  json.Integer(report.week);
  std::string run_time;
  AppendRunTime(run_time, report.run_time);
  if (run_time.size() > 10 && run_time[10] == ' ') run_time[10] = 'T';
  json.Key("run_utc");
  // The Z marks UTC. The epoch times from IsoTime carry none, because GPS time does not follow the
  // leap seconds.
  json.String(run_time + "Z");
  json.Key("ending");
  json.String(EndingKey(report.ending));
  json.Key("ending_text");
  json.String(EndingText(report.ending));
}

void Frames(JsonWriter& json, const QualityReport& report) {
  json.Key("frames");
  json.BeginArray();
  for (std::size_t id = 0; id < report.frames.size(); ++id) {
    // Ids that never occurred are left out, so a reader has to take an absent id as a count of 0.
    // The index in the array is the id itself.
    if (report.frames[id] == 0) continue;
    json.BeginObject();
    json.Key("id");
    json.Unsigned(id);
    json.Key("count");
    json.Unsigned(report.frames[id]);
    json.EndObject();
  }
  json.EndArray();
}

// Lists each fate, also those with a count of 0, unlike the frame ids. "measurement_frames" and
// "total" come from two separate tallies, the frame counts and the fate counts, so a reader can
// compare them.
void Fates(JsonWriter& json, const QualityReport& report) {
  json.Key("fates");
  json.BeginObject();
  json.Key("measurement_frames");
  json.Unsigned(MeasurementFrames(report));
  json.Key("total");
  json.Unsigned(report.fates.Total());
  json.Key("counts");
  json.BeginArray();
  std::size_t f = 0;
  for (const FateFigure& figure : FateFigures(report)) {
    json.BeginObject();
    json.Key("fate");
    // FateFigure holds no Fate, so f runs beside the loop to recover it. This relies on
    // FateFigures returning its entries in the order of the enumeration.
    json.String(FateKey(static_cast<Fate>(f++)));
    json.Key("text");
    json.String(figure.name);
    json.Key("frames");
    json.Unsigned(figure.frames);
    json.Key("percent");
    json.Number(figure.percent);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

void Epochs(JsonWriter& json, const QualityReport& report) {
  const QualityStats& stats = report.stats;
  json.Key("epochs");
  // The key is already written, so a value must follow: null stands for a run without epochs,
  // whose first, last and mean would have no meaning.
  if (stats.epochs() == 0) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("first");
  // The times are continuous seconds from the start of report.week, so they are always paired with
  // that week, even for an epoch that lies in a later one.
  json.String(IsoTime(report.week, stats.first()));
  json.Key("last");
  json.String(IsoTime(report.week, stats.last()));
  json.Key("interval");
  json.Integer(stats.interval());
  json.Key("written");
  json.Unsigned(stats.epochs());
  json.Key("possible");
  json.Unsigned(stats.possible_epochs());
  json.Key("present_percent");
  json.Number(Percent(stats.epochs(), stats.possible_epochs()));
  json.Key("gaps");
  json.Unsigned(stats.gap_count());
  json.Key("satellites_fewest");
  json.Unsigned(stats.fewest_satellites());
  json.Key("satellites_mean");
  json.Number(stats.mean_satellites());
  json.Key("satellites_most");
  json.Unsigned(stats.most_satellites());
  json.EndObject();
}

// One entry of the "files" array, used both for the listed files and for the single output, so the
// two cases have the same members.
void File(JsonWriter& json, const QualityReport& report, std::string_view name, double first,
          double last, std::uint64_t epochs, std::uint64_t observations) {
  json.BeginObject();
  json.Key("name");
  json.String(name);
  json.Key("first");
  json.String(IsoTime(report.week, first));
  json.Key("last");
  json.String(IsoTime(report.week, last));
  json.Key("epochs");
  json.Unsigned(epochs);
  json.Key("observations");
  json.Unsigned(observations);
  json.EndObject();
}

// Every file written: a run of one file lists that one.
void Files(JsonWriter& json, const QualityReport& report) {
  json.Key("files");
  json.BeginArray();
  // report.files takes precedence. When it is empty, the single entry is put together from the
  // totals of the run, and its observations are the frames with the fate kWritten. Without epochs,
  // or when the run ended with kNoObservations, the array stays empty.
  if (!report.files.empty()) {
    for (const ReportedFile& f : report.files) {
      File(json, report, f.name, f.first, f.last, f.epochs, f.observations);
    }
  } else if (report.stats.epochs() > 0 && report.ending != RunEnding::kNoObservations) {
    File(json, report, report.output_name, report.stats.first(), report.stats.last(),
         report.stats.epochs(), report.fates.counts[static_cast<std::size_t>(Fate::kWritten)]);
  }
  json.EndArray();
}

// Writes the gaps that longest_gaps() holds. Their full number is "gaps" in the epochs section, so
// the length of this array should not be read as that count.
void Gaps(JsonWriter& json, const QualityReport& report) {
  json.Key("longest_gaps");
  json.BeginArray();
  for (const Gap& gap : report.stats.longest_gaps()) {
    json.BeginObject();
    json.Key("before");
    json.String(IsoTime(report.week, gap.before));
    json.Key("after");
    json.String(IsoTime(report.week, gap.after));
    json.Key("seconds");
    json.Number(gap.seconds());
    json.Key("missing_epochs");
    json.Unsigned(MissingEpochs(gap, report.stats.interval()));
    json.EndObject();
  }
  json.EndArray();
}

// Keeps the member present when there is no value, so readers find null instead of a missing key
// or a misleading 0.
void FixedOrNull(JsonWriter& json, std::optional<double> value, int decimals) {
  if (value) {
    json.Fixed(*value, decimals);
  } else {
    json.Null();
  }
}

// A satellite's geometry with the broadcast ephemeris.
void SatelliteGeometryOf(JsonWriter& json, const SatelliteGeometry& g) {
  json.Key("geometry");
  json.BeginObject();
  json.Key("sighted");
  json.Unsigned(g.sighted);
  json.Key("highest_elevation");
  // Radians become degrees here: pi / 6 is written as 30. A satellite that was never sighted has
  // no highest elevation, hence the null.
  FixedOrNull(
      json,
      g.sighted > 0 ? std::optional(g.highest_elevation * 180.0 / std::numbers::pi) : std::nullopt,
      kAngleDecimals);
  json.Key("below_mask");
  json.Unsigned(g.below_mask);
  json.Key("used");
  json.Unsigned(g.used);
  json.Key("residual_rms");
  FixedOrNull(json, ResidualRms(g), kMetreDecimals);
  json.EndObject();
}

// Goes by SeenPrns, so a satellite without a written observation has no entry, and the first and
// last times read here belong to real observations.
void Satellites(JsonWriter& json, const QualityReport& report) {
  json.Key("satellites");
  json.BeginArray();
  for (const std::int32_t prn : SeenPrns(report.stats)) {
    const SatelliteQuality& s = report.stats.satellite(prn);
    json.BeginObject();
    json.Key("prn");
    json.String(PrnName(prn));
    json.Key("first");
    json.String(IsoTime(report.week, s.first));
    json.Key("last");
    json.String(IsoTime(report.week, s.last));
    json.Key("observations");
    json.Unsigned(s.observations);
    json.Key("arcs");
    json.Unsigned(s.arcs);
    json.Key("digits");
    json.BeginObject();
    for (std::size_t d = 0; d < s.digits.size(); ++d) {
      // Index 0 counts the digit 5, so the keys run from "5" upwards; index 4 is the digit 9.
      json.Key(std::to_string(d + 5));
      json.Unsigned(s.digits[d]);
    }
    json.EndObject();
    // The geometry exists only with navigation data. Without it the member is left out, not set to
    // null.
    if (report.navigation != nullptr) {
      SatelliteGeometryOf(json, report.navigation->geometry.satellite(prn));
    }
    json.EndObject();
  }
  json.EndArray();
}

// A time of the epochs' continuous seconds, or null where there is none.
void TimeOrNull(JsonWriter& json, const QualityReport& report, bool has, double time) {
  if (has) {
    json.String(IsoTime(report.week, time));
  } else {
    json.Null();
  }
}

// Adds three members to the object that the caller has open and opens none itself. Navigation and
// Position both call it inside their own object.
void Xyz(JsonWriter& json, const std::array<double, 3>& xyz) {
  json.Key("x");
  json.Fixed(xyz[0], kMetreDecimals);
  json.Key("y");
  json.Fixed(xyz[1], kMetreDecimals);
  json.Key("z");
  json.Fixed(xyz[2], kMetreDecimals);
}

std::string_view SourceKey(HeaderPosition::Source source) {
  switch (source) {
    case HeaderPosition::Source::kFixed: return "fixed";
    case HeaderPosition::Source::kGiven: return "given";
    case HeaderPosition::Source::kComputed: return "computed";
  }
  return "";
}

// Dereferences report.navigation without a test; Geometry, its caller, returns early when the
// pointer is null. Clock relies on the same test.
void Navigation(JsonWriter& json, const QualityReport& report) {
  const NavigationFacts& navigation = *report.navigation;
  json.Key("navigation");
  json.BeginObject();
  json.Key("files");
  json.BeginArray();
  for (const NavigationFileFacts& file : navigation.files) {
    // A first time after the last marks a file with no time span, and both members then become
    // null. Equal times are a valid span of one moment.
    const bool span = file.first <= file.last;
    json.BeginObject();
    json.Key("name");
    json.String(file.name);
    json.Key("version");
    json.String(file.version);
    json.Key("records");
    json.Unsigned(file.records);
    json.Key("malformed");
    json.Unsigned(file.malformed);
    json.Key("other_systems");
    json.Unsigned(file.other_systems);
    json.Key("first");
    TimeOrNull(json, report, span, file.first);
    json.Key("last");
    TimeOrNull(json, report, span, file.last);
    json.EndObject();
  }
  json.EndArray();
  json.Key("ionosphere");
  json.String(navigation.default_ionosphere ? "default" : "broadcast");
  json.Key("elevation_mask");
  json.Fixed(navigation.elevation_mask, kAngleDecimals);
  json.Key("header_position");
  json.BeginObject();
  json.Key("source");
  json.String(SourceKey(navigation.header.source));
  Xyz(json, navigation.header.xyz);
  json.Key("solutions");
  // The number of solutions belongs to a computed position. For a fixed or given one, 0 is written
  // whatever the field holds.
  json.Integer(navigation.header.source == HeaderPosition::Source::kComputed
                   ? navigation.header.solutions
                   : 0);
  json.EndObject();
  json.EndObject();
}

void Solutions(JsonWriter& json, const GeometryStats& geometry) {
  json.Key("solutions");
  json.BeginObject();
  json.Key("epochs");
  json.Unsigned(geometry.epochs());
  json.Key("solved");
  json.Unsigned(geometry.solved());
  json.Key("unsolved");
  json.BeginObject();
  // Each reason gets its key even at 0, so the set of members is the same in every run with
  // navigation data.
  for (std::size_t k = 0; k < kUnsolvedCount; ++k) {
    const auto why = static_cast<Unsolved>(k);
    json.Key(UnsolvedKey(why));
    json.Unsigned(geometry.unsolved(why));
  }
  json.EndObject();
  json.EndObject();
}

void Position(JsonWriter& json, const NavigationFacts& navigation) {
  json.Key("position");
  // An empty result means that the run has no position, and the whole member is null. When there
  // is one, the distance from the given header position can still be missing by itself, which is
  // why it goes through FixedOrNull.
  const std::optional<RunPosition> position = RunPositionOf(navigation);
  if (!position) {
    json.Null();
    return;
  }
  json.BeginObject();
  Xyz(json, position->xyz);
  json.Key("latitude");
  json.Fixed(position->latitude, kLatitudeDecimals);
  json.Key("longitude");
  json.Fixed(position->longitude, kLatitudeDecimals);
  json.Key("height");
  json.Fixed(position->height, kMetreDecimals);
  json.Key("horizontal_95");
  json.Fixed(position->spread.horizontal, kMetreDecimals);
  json.Key("vertical_95");
  json.Fixed(position->spread.vertical, kMetreDecimals);
  json.Key("from_given_header");
  FixedOrNull(json, position->from_given_header, kMetreDecimals);
  json.EndObject();
}

// One array element, shared by "first_steps" in Clock and "clock_steps" in Slips. The caller must
// have the array open.
void ClockStep(JsonWriter& json, const QualityReport& report, double time,
               std::int64_t milliseconds) {
  json.BeginObject();
  json.Key("epoch");
  json.String(IsoTime(report.week, time));
  json.Key("milliseconds");
  json.Integer(milliseconds);
  json.EndObject();
}

void Clock(JsonWriter& json, const QualityReport& report) {
  const GeometryStats& geometry = report.navigation->geometry;
  json.Key("clock");
  const std::optional<double> first = geometry.first_clock();
  const std::optional<double> last = geometry.last_clock();
  // The clock is written only with both ends known; the optionals are dereferenced below without
  // another test.
  if (!first || !last) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("first");
  json.Fixed(*first, kClockDecimals);
  json.Key("last");
  json.Fixed(*last, kClockDecimals);
  json.Key("steps");
  // The count comes from jump_count(), not from the length of the array below, which lists just
  // the jumps that jumps() holds.
  json.Unsigned(geometry.jump_count());
  json.Key("first_steps");
  json.BeginArray();
  for (const ClockJump& jump : geometry.jumps()) {
    ClockStep(json, report, jump.time, jump.milliseconds);
  }
  json.EndArray();
  json.EndObject();
}

// Adds one member per cause to the object already open: the "by_cause" object for the totals, or
// the satellite's own object, where the counts stand beside "prn".
void SlipCounts(JsonWriter& json, const SlipTally::Counts& counts) {
  for (std::size_t c = 0; c < kSlipCauses; ++c) {
    json.Key(SlipCauseName(static_cast<SlipCause>(c)));
    json.Unsigned(counts[c]);
  }
}

void SlipEvents(JsonWriter& json, const QualityReport& report) {
  json.Key("events");
  json.BeginArray();
  for (const SlipEvent& e : report.slips->slips) {
    json.BeginObject();
    json.Key("epoch");
    json.String(IsoTime(report.week, e.time));
    json.Key("prn");
    json.String(PrnName(e.prn));
    json.Key("cause");
    json.String(SlipCauseName(e.cause));
    json.Key("cycles");
    // A size in cycles is written for these two causes. For the others it is null, so that the
    // field's content is not mistaken for a measured jump.
    if (e.cause == SlipCause::kPhaseJump || e.cause == SlipCause::kCodeMinusCarrier) {
      json.Fixed(e.cycles, 2);
    } else {
      json.Null();
    }
    json.EndObject();
  }
  json.EndArray();
}

// Only where the detector found a slip, a break or a clock step: a run
// without any has no such member.
void Slips(JsonWriter& json, const QualityReport& report) {
  // Has to come before the dereference of report.slips below; SlipEvents also relies on it.
  if (!HasSlips(report)) return;
  const SlipTally& tally = *report.slips;
  json.Key("slips");
  json.BeginObject();
  json.Key("total");
  json.Unsigned(tally.total());
  json.Key("observations");
  json.Unsigned(tally.observations);
  json.Key("observations_per_slip");
  // The total can be 0 here, since a clock step alone is enough to write this section, and the
  // ratio would then divide by zero. With 1000 observations and 8 slips it is 125.0.
  if (tally.total() > 0) {
    json.Fixed(static_cast<double>(tally.observations) / static_cast<double>(tally.total()), 1);
  } else {
    json.Null();
  }
  json.Key("by_cause");
  json.BeginObject();
  SlipCounts(json, tally.by_cause);
  json.EndObject();
  json.Key("undecided_epochs");
  json.Unsigned(tally.undecided_epochs);
  json.Key("clock_steps");
  json.BeginArray();
  for (const ClockJumpEvent& jump : tally.clock_jumps) {
    // Whole milliseconds, within a million of 0: the detector's bounds.
    ClockStep(json, report, jump.time, static_cast<std::int64_t>(jump.milliseconds));
  }
  json.EndArray();
  json.Key("satellites");
  json.BeginArray();
  for (std::int32_t prn = 1; prn <= 32; ++prn) {
    // by_prn is indexed by the PRN itself, so the loop starts at 1 and entry 0 is not read.
    const SlipTally::Counts& counts = tally.by_prn[static_cast<std::size_t>(prn)];
    // Leaves out satellites without a slip. The four causes are summed by hand: one added to
    // SlipCause must join this sum, or a satellite with that cause alone would be missing from the
    // list.
    if (counts[0] + counts[1] + counts[2] + counts[3] == 0) continue;
    json.BeginObject();
    json.Key("prn");
    json.String(PrnName(prn));
    SlipCounts(json, counts);
    json.EndObject();
  }
  json.EndArray();
  SlipEvents(json, report);
  json.EndObject();
}

// The members a run with the broadcast ephemeris adds; a run without one
// has none of them, and its document is as it always was.
void Geometry(JsonWriter& json, const QualityReport& report) {
  // The one test for navigation data on behalf of the four calls below, which all use the pointer
  // or what it points to.
  if (report.navigation == nullptr) return;
  Navigation(json, report);
  Solutions(json, report.navigation->geometry);
  Position(json, *report.navigation);
  Clock(json, report);
}

}  // namespace

// The sections must be called between BeginObject and EndObject, as each starts with a key of this
// outer object. Take() comes last, when the document is closed. Moving a call moves its member in
// the output but changes no values, since the sections only read the report.
std::string QualityJson(const QualityReport& report) {
  JsonWriter json(true);
  json.BeginObject();
  Heading(json, report);
  Frames(json, report);
  Fates(json, report);
  Epochs(json, report);
  Files(json, report);
  Gaps(json, report);
  Satellites(json, report);
  Slips(json, report);
  Geometry(json, report);
  json.EndObject();
  return json.Take();
}

}  // namespace kelvra
