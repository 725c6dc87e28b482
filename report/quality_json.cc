#include "report/quality_json.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "report/quality_figures.h"
#include "text/json_writer.h"

namespace kelvra {
namespace {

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
  if (stats.epochs() == 0) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("first");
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
      json.Key(std::to_string(d + 5));
      json.Unsigned(s.digits[d]);
    }
    json.EndObject();
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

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
  json.EndObject();
  return json.Take();
}

}  // namespace kelvra
