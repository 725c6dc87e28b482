/*
 * Turns parsed RINEX epochs into solver input and runs the single-point solver over them.
 * CodeEpochsOf picks the C1 column and converts each observation epoch through GpsInstantOf, and
 * SolveEach then hands the resulting list to SolveEpoch one entry at a time. No result is carried
 * from one epoch to the next, so the fixes stand in the order of the input.
 */
#include "tests/support/rinex_solutions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rinex/gps_time.h"

namespace kelvra::testing {
namespace {

constexpr std::int64_t kGpsEpochMjd = 44244;
constexpr std::int64_t kSecondsE7 = 10000000;

}  // namespace

GpsInstant GpsInstantOf(const RinexTime& t) {
  const std::int64_t mjd = ModifiedJulianDate(t.year, t.month, t.day);
  const std::int64_t week = GpsWeekOfDay(mjd);
  // The bracket is the day within the week, 0 for Sunday: 2002-04-05 is MJD 52369, 8125 days after
  // the start of GPS time, hence week 1160, day 5, and 14:07:09 gives 482829 s.
  const std::int64_t whole = (mjd - kGpsEpochMjd - 7 * week) * 86400 + t.hour * 3600 +
                             t.minute * 60 + t.seconds_e7 / kSecondsE7;
  return {static_cast<std::int32_t>(week),
          static_cast<double>(whole) +
              static_cast<double>(t.seconds_e7 % kSecondsE7) / static_cast<double>(kSecondsE7)};
}

std::optional<std::vector<CodeEpoch>> CodeEpochsOf(const RinexObservationFile& file) {
  const std::vector<std::string>* types = file.header.TypesOf('G');
  if (types == nullptr) return std::nullopt;
  std::optional<std::size_t> c1;
  for (std::size_t i = 0; i < types->size(); ++i) {
    if ((*types)[i] == "C1" || (*types)[i] == "C1C") c1 = i;
  }
  if (!c1) return std::nullopt;
  std::vector<CodeEpoch> epochs;
  for (const RinexEpoch& e : file.epochs) {
    if (e.flag > 1 || !e.time) continue;
    CodeEpoch epoch{GpsInstantOf(*e.time), e.line, {}};
    for (const SatelliteObservations& s : e.satellites) {
      const std::optional<std::int64_t>& value = s.values[*c1].thousandths;
      if (s.system != 'G' || !value) continue;
      epoch.observations.push_back({s.prn, static_cast<double>(*value) / 1000.0});
    }
    // Pushed even with no usable satellite, so the result keeps one entry for each epoch of
    // observations.
    epochs.push_back(std::move(epoch));
  }
  return epochs;
}

std::vector<EpochFix> SolveEach(const std::vector<CodeEpoch>& epochs,
                                const EphemerisSet& ephemerides, const Ionosphere& ionosphere,
                                const SolverSettings& settings) {
  std::vector<EpochFix> fixes;
  fixes.reserve(epochs.size());
  for (const CodeEpoch& e : epochs) {
    fixes.push_back(
        {e.time, SolveEpoch(ephemerides, ionosphere, e.time, e.observations, settings)});
  }
  return fixes;
}

}  // namespace kelvra::testing
