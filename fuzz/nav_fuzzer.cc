// libFuzzer target: the navigation file reader on any bytes, plain or
// gzip, and what the ephemerides it gives lead to. Whatever the bytes, the
// reader gives a file or a one-line reason, never both; every record it
// gives holds values a GPS record can have (PRN 1 to 32, eccentricity
// below 1, a GPS orbit's semi-major axis, toe within its week and within
// half a week of toc), one per PRN, toe and IODE, in the order of PRN and
// toe; and a set of them chooses, covers and solves an epoch, and tests a
// few for cycle slips against its geometry, without undefined behaviour. Anything else aborts with
// a description on stderr.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "nav/ephemeris_set.h"
#include "nav/gps_constants.h"
#include "nav/navigation_file.h"
#include "rinex/gps_time.h"
#include "slips/slip_detector.h"
#include "solve/delay_models.h"
#include "solve/single_point.h"

namespace {

using namespace kelvra;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "nav check: %s\n", what);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

void CheckRecord(const Ephemeris& e) {
  Check(e.prn >= 1 && e.prn <= 32, "a PRN outside 1 to 32");
  Check(e.eccentricity >= 0.0 && e.eccentricity < 1.0, "an eccentricity outside [0, 1)");
  Check(e.sqrt_a >= 2000.0 && e.sqrt_a <= 10000.0, "no GPS orbit's sqrt(A)");
  Check(e.toe.seconds >= 0.0 && e.toe.seconds < 604800.0, "toe outside its week");
  Check(e.toc.seconds >= 0.0 && e.toc.seconds < 604800.0, "toc outside its week");
  Check(std::fabs(SecondsBetween(e.toe, e.toc)) <= 302400.0, "toe half a week from toc");
  Check(IsDatableWeek(e.toe.week), "toe in a week RINEX cannot date");
  Check(std::isfinite(e.af0) && std::isfinite(e.m0) && std::isfinite(e.omega_dot),
        "a value that is not finite");
  Check(e.iode >= 0 && e.iode <= 1023 && e.iodc >= 0 && e.iodc <= 1023, "IODE or IODC");
  Check(e.health >= 0 && e.accuracy >= 0.0, "negative health or accuracy");
}

void CheckFile(const NavigationFile& file) {
  const std::vector<Ephemeris>& records = file.ephemerides;
  Check(!records.empty(), "a file without records");
  Check(file.counts.gps_records == records.size() + file.counts.repeated,
        "records read do not add up");
  Check((file.counts.malformed == 0) == (file.counts.first_malformed_line == 0),
        "the first malformed line without a malformed record");
  for (std::size_t i = 0; i < records.size(); ++i) {
    CheckRecord(records[i]);
    if (i == 0) continue;
    const Ephemeris& a = records[i - 1];
    const Ephemeris& b = records[i];
    const auto key = [](const Ephemeris& e) {
      return std::tuple(e.prn, e.toe.week, e.toe.seconds);
    };
    Check(key(a) <= key(b), "records out of PRN and toe order");
    Check(!(a.prn == b.prn && a.toe == b.toe && a.iode == b.iode), "a repeated issue kept");
  }
}

// A set of the records chooses a record at each toe, covers it when the
// choice is healthy, and solves an epoch there from ranges of 22,000 km.
// Three epochs a second apart from `start` through the slip detector
// against the geometry of `set`: whatever the records, its findings are
// numbers and its clock steps whole milliseconds.
void CheckSlips(const EphemerisSet& set, const Ionosphere& ionosphere, const GpsInstant& start,
                std::span<const CodeObservation> codes) {
  SlipDetector detector(1, SlipGeometry{&set, start.week, &ionosphere});
  detector.SetReceiver(Ecef{-2700000.5, -4290000.25, 3850000.0});
  for (int k = 0; k < 3; ++k) {
    Epoch epoch;
    epoch.time = start.seconds + k;
    for (const CodeObservation& c : codes) {
      if (epoch.count == Epoch::kCapacity) break;
      const auto i = static_cast<std::size_t>(epoch.count++);
      epoch.prn[i] = c.prn;
      epoch.pseudorange[i] = c.pseudorange + 700.0 * k;
      epoch.phase[i] = epoch.pseudorange[i] / kL1Wavelength;
    }
    const EpochFindings findings = detector.Take(epoch);
    Check(findings.clock_jump_ms == std::round(findings.clock_jump_ms), "a clock step not whole");
    for (const SlipFinding& f : findings.satellites) {
      Check(std::isfinite(f.cycles), "a slip of no number of cycles");
    }
  }
}

void CheckUse(const NavigationFile& file) {
  const EphemerisSet set(file.ephemerides);
  Check(set.repeats_removed() == 0, "the set found repeats the file kept");
  std::vector<CodeObservation> codes;
  for (std::int32_t prn = 1; prn <= 32; ++prn) {
    if (!set.Of(prn).empty()) codes.push_back({prn, 2.2e7 + prn * 1e5});
  }
  const Ionosphere ionosphere = IonosphereOf(file.klobuchar);
  std::size_t solved = 0;
  for (const Ephemeris& e : set.records()) {
    const ChosenEphemeris chosen = set.Choose(e.prn, e.toe);
    Check(chosen.choice != EphemerisChoice::kNone && chosen.record != nullptr,
          "no choice at a record's own toe");
    Check(chosen.record->toe == e.toe, "a choice at a toe of another");
    Check((chosen.choice == EphemerisChoice::kChosen) == chosen.record->healthy(),
          "a choice that does not follow health");
    if (chosen.choice == EphemerisChoice::kChosen) {
      Check(set.Covers(e.toe), "a healthy choice that covers nothing");
    }
    // A few epochs: the solver's work is the same for each.
    if (solved++ < 4) {
      const EpochSolution s = SolveEpoch(set, ionosphere, e.toe, codes);
      Check(s.satellites.size() == codes.size(), "a fit per observation");
      CheckSlips(set, ionosphere, e.toe, codes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const NavigationReading reading =
      ReadNavigationFile(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(reading.file.has_value() == reading.error.empty(), "a file and an error, or neither");
  Check(reading.error.find('\n') == std::string_view::npos, "an error of more than one line");
  if (!reading.file) return 0;
  CheckFile(*reading.file);
  CheckUse(*reading.file);
  return 0;
}
