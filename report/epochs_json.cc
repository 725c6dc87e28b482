/*
 * Turns one epoch's geometry into one line of JSON: time, solution or the reason there is none,
 * then an array of satellites. Line first sizes a buffer kept between calls for the longest line
 * the epoch could give, then passes a write pointer through the Put functions, each of which
 * returns where the next must start. Since none of them checks for room, the size constants and
 * the members written have to change together. Members write their own leading commas, so their
 * order is fixed by the code.
 */
#include "report/epochs_json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "solve/geodesy.h"
#include "text/json_writer.h"

namespace kelvra {
namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
// Continuous times beyond this many weeks from the week given are no
// epoch's: their week is written as null rather than converted.
constexpr double kMostWeeks = 10000.0;

// The most a line's fixed members take beside its numbers, and the most
// one satellite's take beside its three reals.
constexpr std::size_t kLineText = 512;
constexpr std::size_t kSatelliteText = 192;
// Seconds of the week, x, y, z, latitude, longitude, height and clock. A real added to the line
// outside the satellites has to be counted here, and one added to a satellite in kSatelliteReals,
// or the writers may run past the buffer.
constexpr std::size_t kLineReals = 8;
constexpr std::size_t kSatelliteReals = 3;

// The writers below put their bytes at p and return the end: the buffer
// has room for the longest line of the epoch, so none checks for room.
template <std::size_t kSize>
char* Put(char* p, const char (&text)[kSize]) {
  // The array's size counts the terminating zero, which must not reach the text: "null" has size 5
  // and 4 bytes are copied.
  std::memcpy(p, text, kSize - 1);
  return p + kSize - 1;
}

char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// An int64 takes at most 20 characters, sign included, so the bound of 24 is never too small for
// to_chars.
char* PutInteger(char* p, std::int64_t value) { return std::to_chars(p, p + 24, value).ptr; }

char* PutBool(char* p, bool value) { return value ? Put(p, "true") : Put(p, "false"); }

// Two digits of a calendar field, 0 to 99.
char* PutTwo(char* p, std::int64_t value) {
  // A value that two digits cannot hold is written in full instead of as characters that are no
  // digits.
  if (value < 0 || value > 99) return PutInteger(p, value);
  *p++ = static_cast<char>('0' + value / 10);
  *p++ = static_cast<char>('0' + value % 10);
  return p;
}

// "G07", as RINEX names the satellite.
char* PutPrn(char* p, std::int32_t prn) {
  p = Put(p, "\"G");
  // Pads to two digits: 7 gives G07, 12 gives G12.
  if (prn >= 0 && prn < 10) *p++ = '0';
  p = PutInteger(p, prn);
  *p++ = '"';
  return p;
}

char* PutPosition(char* p, const std::array<double, 3>& r) {
  p = Put(p, R"("position":{"x":)");
  p = WriteJsonFixed(p, r[0], kMetreDecimals);
  p = Put(p, R"(,"y":)");
  p = WriteJsonFixed(p, r[1], kMetreDecimals);
  p = Put(p, R"(,"z":)");
  p = WriteJsonFixed(p, r[2], kMetreDecimals);
  const Geodetic g = GeodeticOf(r);
  p = Put(p, R"(,"latitude":)");
  p = WriteJsonFixed(p, g.latitude * kDegrees, kLatitudeDecimals);
  p = Put(p, R"(,"longitude":)");
  p = WriteJsonFixed(p, g.longitude * kDegrees, kLatitudeDecimals);
  p = Put(p, R"(,"height":)");
  p = WriteJsonFixed(p, g.height, kMetreDecimals);
  *p++ = '}';
  return p;
}

char* PutSolution(char* p, const EpochGeometry& epoch) {
  p = Put(p, R"(,"solved":)");
  p = PutBool(p, !epoch.unsolved);
  p = Put(p, R"(,"unsolved":)");
  if (epoch.unsolved) {
    *p++ = '"';
    p = Put(p, UnsolvedKey(*epoch.unsolved));
    *p++ = '"';
    return Put(p, R"(,"position":null,"clock":null)");
  }
  // The comma is written here because PutPosition starts with its key alone.
  p = Put(p, "null,");
  p = PutPosition(p, epoch.position);
  p = Put(p, R"(,"clock":)");
  return WriteJsonFixed(p, epoch.clock_seconds, kClockDecimals);
}

char* PutSatellite(char* p, const SatelliteSight& sight) {
  p = Put(p, R"({"prn":)");
  p = PutPrn(p, sight.prn);
  if (sight.seen) {
    p = Put(p, R"(,"azimuth":)");
    p = WriteJsonFixed(p, sight.azimuth * kDegrees, kAngleDecimals);
    p = Put(p, R"(,"elevation":)");
    p = WriteJsonFixed(p, sight.elevation * kDegrees, kAngleDecimals);
  } else {
    p = Put(p, R"(,"azimuth":null,"elevation":null)");
  }
  p = Put(p, R"(,"residual":)");
  p = sight.used ? WriteJsonFixed(p, sight.residual, kMetreDecimals) : Put(p, "null");
  p = Put(p, R"(,"used":)");
  p = PutBool(p, sight.used);
  p = Put(p, R"(,"below_mask":)");
  p = PutBool(p, sight.below_mask);
  p = Put(p, R"(,"digit":)");
  p = PutInteger(p, sight.digit);
  *p++ = '}';
  return p;
}

}  // namespace

// The keys go between quotes unescaped, so they must hold no character that JSON escapes.
std::string_view UnsolvedKey(Unsolved why) {
  switch (why) {
    case Unsolved::kTooFewSatellites: return "too_few_satellites";
    case Unsolved::kBadGeometry: return "bad_geometry";
    case Unsolved::kNotConverged: return "not_converged";
    case Unsolved::kOutlier: return "outlier";
  }
  return "";
}

char* EpochJsonLines::Time(char* p, double time) {
  const double weeks = std::floor(time / kSecondsPerWeek);
  // Negated so that NaN, for which every comparison is false, also ends in nulls and never reaches
  // the integer cast.
  if (!(std::fabs(weeks) <= kMostWeeks)) {
    return Put(p, R"("gps_week":null,"seconds_of_week":null,"gps_time":null)");
  }
  // As floor rounds down, a time before the week given still has seconds from 0 up: -1 s gives
  // week -1 and a second less than a full week.
  const double seconds = time - weeks * kSecondsPerWeek;
  const std::int64_t week = week_ + static_cast<std::int64_t>(weeks);
  p = Put(p, R"("gps_week":)");
  p = PutInteger(p, week);
  p = Put(p, R"(,"seconds_of_week":)");
  p = WriteJsonFixed(p, seconds, kSecondDecimals);
  // The calendar of the RINEX epoch line, to its whole second.
  const CivilTime t = SOWCIV(week, seconds, days_);
  p = Put(p, R"(,"gps_time":")");
  p = PutTwo(p, t.year / 100);
  p = PutTwo(p, t.year % 100);
  *p++ = '-';
  p = PutTwo(p, t.month);
  *p++ = '-';
  p = PutTwo(p, t.day);
  *p++ = 'T';
  p = PutTwo(p, t.hour);
  *p++ = ':';
  p = PutTwo(p, t.minute);
  *p++ = ':';
  // Rounded down, so 59.9 gives 59, not a 60 that would have to carry into the minute.
  p = PutTwo(p, static_cast<std::int64_t>(std::floor(t.seconds)));
  *p++ = '"';
  return p;
}

// The view points into buffer_, so the next call overwrites it: use or copy the line first.
std::string_view EpochJsonLines::Line(const EpochGeometry& epoch) {
  const std::size_t room =
      kLineText + kLineReals * kJsonFixedMost +
      epoch.satellites.size() * (kSatelliteText + kSatelliteReals * kJsonFixedMost);
  // Grows before p is taken, since resizing may move the bytes, and never shrinks. Ten satellites
  // need 512 + 10 * 192 = 2432 bytes of text and room for 8 + 30 = 38 reals.
  if (buffer_.size() < room) buffer_.resize(room);
  char* p = buffer_.data();
  *p++ = '{';
  p = Time(p, epoch.time);
  p = PutSolution(p, epoch);
  p = Put(p, R"(,"satellites":[)");
  for (std::size_t i = 0; i < epoch.satellites.size(); ++i) {
    if (i > 0) *p++ = ',';
    p = PutSatellite(p, epoch.satellites[i]);
  }
  p = Put(p, "]}\n");
  return {buffer_.data(), static_cast<std::size_t>(p - buffer_.data())};
}

}  // namespace kelvra
