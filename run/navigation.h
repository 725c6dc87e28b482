// The broadcast ephemeris of a run (--nav): the navigation files read and
// told of, the set of their records, the ionosphere they give, and the
// week they date the capture's first epoch in.
#ifndef KELVRA_RUN_NAVIGATION_H_
#define KELVRA_RUN_NAVIGATION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"
#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "report/quality_report.h"
#include "solve/delay_models.h"

namespace kelvra {

// A navigation file as the host read it: its name as the operator gave it
// and its bytes, plain or gzip.
struct NavigationBytes {
  std::string name;
  std::string bytes;
};

struct RunNavigation {
  std::vector<std::string_view> names;  // the bytes' own, in the order given
  std::vector<NavigationFile> files;
  EphemerisSet set;
  Ionosphere ionosphere;
};

// Reads every file; says on the console why one is refused (it does not
// read, or holds no GPS record) and returns nothing, or says what was
// skipped in each and, when no file has ionosphere coefficients, that
// RTKLIB's fixed set stands in.
std::optional<RunNavigation> ReadNavigation(std::span<const NavigationBytes> inputs,
                                            Console& console);

// How near the ephemerides can put a first epoch at `seconds` of its week.
struct WeekMatch {
  std::int32_t week = 0;
  double distance = 0.0;  // s, to the nearest time of ephemeris
};

// An epoch this far from every time of ephemeris is of another day.
inline constexpr double kWeekReach = 4 * 3600.0;

// The week that puts `seconds` of the week nearest to some record's time
// of ephemeris; nothing without records.
std::optional<WeekMatch> WeekOfEphemerides(const EphemerisSet& set, double seconds);

// The distance from the instant to the nearest time of ephemeris, s;
// nothing without records.
std::optional<double> DistanceToEphemerides(const EphemerisSet& set, const GpsInstant& t);

// "NAME covers 2010-07-01 00:00:00 to 2010-07-03 01:59:44" for each file,
// or "NAME has no healthy record".
std::string CoverageText(const RunNavigation& navigation, std::size_t file);

// The report's facts of each file, in continuous seconds of `week`.
std::vector<NavigationFileFacts> FileFacts(const RunNavigation& navigation, std::int32_t week);

}  // namespace kelvra

#endif  // KELVRA_RUN_NAVIGATION_H_
