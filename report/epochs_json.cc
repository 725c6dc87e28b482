#include "report/epochs_json.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "report/quality_figures.h"
#include "solve/geodesy.h"
#include "text/json_writer.h"

namespace kelvra {
namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
// Continuous times beyond this many weeks from the week given are no
// epoch's: their week is written as null rather than converted.
constexpr double kMostWeeks = 10000.0;

void AppendInteger(std::string& out, std::int64_t value) {
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

void AppendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// "G07", as RINEX names the satellite.
void AppendPrn(std::string& out, std::int32_t prn) {
  out += "\"G";
  if (prn >= 0 && prn < 10) out += '0';
  AppendInteger(out, prn);
  out += '"';
}

}  // namespace

std::string_view UnsolvedKey(Unsolved why) {
  switch (why) {
    case Unsolved::kTooFewSatellites: return "too_few_satellites";
    case Unsolved::kBadGeometry: return "bad_geometry";
    case Unsolved::kNotConverged: return "not_converged";
    case Unsolved::kOutlier: return "outlier";
  }
  return "";
}

void EpochJsonLines::Time(double time) {
  const double weeks = std::floor(time / kSecondsPerWeek);
  if (!(std::fabs(weeks) <= kMostWeeks)) {
    line_ += R"("gps_week":null,"seconds_of_week":null,"gps_time":null)";
    return;
  }
  const double seconds = time - weeks * kSecondsPerWeek;
  const std::int64_t week = week_ + static_cast<std::int64_t>(weeks);
  line_ += R"("gps_week":)";
  AppendInteger(line_, week);
  line_ += R"(,"seconds_of_week":)";
  AppendJsonFixed(line_, seconds, kSecondDecimals);
  line_ += R"(,"gps_time":")";
  const CivilTime t = SOWCIV(week, seconds, days_);
  // The calendar of the RINEX epoch line, to its whole second.
  AppendDateTime(line_, {t.year, t.month, t.day, t.hour, t.minute,
                         static_cast<std::int64_t>(std::floor(t.seconds))});
  line_[line_.size() - 9] = 'T';
  line_ += '"';
}

void EpochJsonLines::Solution(const EpochGeometry& epoch) {
  line_ += R"(,"solved":)";
  AppendBool(line_, !epoch.unsolved);
  line_ += R"(,"unsolved":)";
  if (epoch.unsolved) {
    line_ += '"';
    line_ += UnsolvedKey(*epoch.unsolved);
    line_ += '"';
    line_ += R"(,"position":null,"clock":null)";
    return;
  }
  line_ += R"(null,"position":{"x":)";
  AppendJsonFixed(line_, epoch.position[0], kMetreDecimals);
  line_ += R"(,"y":)";
  AppendJsonFixed(line_, epoch.position[1], kMetreDecimals);
  line_ += R"(,"z":)";
  AppendJsonFixed(line_, epoch.position[2], kMetreDecimals);
  const Geodetic g = GeodeticOf(epoch.position);
  line_ += R"(,"latitude":)";
  AppendJsonFixed(line_, g.latitude * kDegrees, kLatitudeDecimals);
  line_ += R"(,"longitude":)";
  AppendJsonFixed(line_, g.longitude * kDegrees, kLatitudeDecimals);
  line_ += R"(,"height":)";
  AppendJsonFixed(line_, g.height, kMetreDecimals);
  line_ += R"(},"clock":)";
  AppendJsonFixed(line_, epoch.clock_seconds, kClockDecimals);
}

void EpochJsonLines::Satellite(const SatelliteSight& sight) {
  line_ += R"({"prn":)";
  AppendPrn(line_, sight.prn);
  if (sight.seen) {
    line_ += R"(,"azimuth":)";
    AppendJsonFixed(line_, sight.azimuth * kDegrees, kAngleDecimals);
    line_ += R"(,"elevation":)";
    AppendJsonFixed(line_, sight.elevation * kDegrees, kAngleDecimals);
  } else {
    line_ += R"(,"azimuth":null,"elevation":null)";
  }
  line_ += R"(,"residual":)";
  if (sight.used) {
    AppendJsonFixed(line_, sight.residual, kMetreDecimals);
  } else {
    line_ += "null";
  }
  line_ += R"(,"used":)";
  AppendBool(line_, sight.used);
  line_ += R"(,"below_mask":)";
  AppendBool(line_, sight.below_mask);
  line_ += R"(,"digit":)";
  AppendInteger(line_, sight.digit);
  line_ += '}';
}

std::string_view EpochJsonLines::Line(const EpochGeometry& epoch) {
  line_.clear();
  line_ += '{';
  Time(epoch.time);
  Solution(epoch);
  line_ += R"(,"satellites":[)";
  bool first = true;
  for (const SatelliteSight& sight : epoch.satellites) {
    if (!first) line_ += ',';
    first = false;
    Satellite(sight);
  }
  line_ += "]}\n";
  return line_;
}

}  // namespace kelvra
