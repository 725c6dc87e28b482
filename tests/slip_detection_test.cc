// The slip detector on orbit captures whose slips are known: the share of
// the injected slips of each size flagged at their epoch, and the flags
// where there was none, at 1 s, 5 s and 30 s, with the broadcast geometry
// and without.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "run/exit_status.h"
#include "slips/slip_detector.h"
#include "solve/delay_models.h"
#include "tests/support/memory_run.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/program.h"
#include "tests/support/rinex_capture.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/slip_injection.h"

namespace kelvra {
namespace {

const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";
constexpr std::int32_t kWeek = 1590;

struct Orbit {
  EphemerisSet set;
  Ionosphere ionosphere;
};

const std::optional<Orbit>& Brdc() {
  static const std::optional<Orbit> orbit = []() -> std::optional<Orbit> {
    // Two days of broadcast records, for a day at 30 s from noon.
    std::vector<Ephemeris> records;
    std::optional<KlobucharCoefficients> klobuchar;
    for (const char* name : {"brdc1820.10n", "brdc1830.10n"}) {
      const NavigationReading reading = ReadNavigationFile(testing::ReadFile(kData / name));
      if (!reading.file) return std::nullopt;
      records.insert(records.end(), reading.file->ephemerides.begin(),
                     reading.file->ephemerides.end());
      if (!klobuchar) klobuchar = reading.file->klobuchar;
    }
    return Orbit{EphemerisSet(std::move(records)), IonosphereOf(klobuchar)};
  }();
  return orbit;
}

// Thursday 2010-07-01 from 12:00, with a code of 3 m and a phase of 3 mm
// of noise, the receiver's drifting clock and Klobuchar's ionosphere, at
// the steady sampling offset of a receiver.
std::vector<testing::OrbitEpoch> OrbitOf(std::int32_t interval, std::int64_t span,
                                         std::uint64_t seed) {
  // Two steps beside the receiver's own: up by 1 ms at a third, down by
  // 2 ms at two thirds.
  const double third = static_cast<double>(span / 3 / interval * interval);
  testing::OrbitPlan plan = testing::NoonPlan(span, seed);
  plan.interval = interval;
  plan.min_sampling_offset = plan.max_sampling_offset = 4.0e-4;
  plan.clock.jumps = {{third + interval, 1.0e-3}, {2 * third + 2 * interval, -2.0e-3}};
  return testing::OrbitEpochs(Brdc()->set, Brdc()->ionosphere, plan);
}

struct Rates {
  std::map<double, std::pair<int, int>> by_size;  // |cycles|: flagged at the epoch, injected
  std::uint64_t false_alarms = 0;                 // a phase flagged where none was injected
  std::uint64_t satellite_epochs = 0;
  std::uint64_t jumps_found = 0;   // clock steps found at their epoch
  std::uint64_t jumps_missed = 0;  // steps of the capture's clock not found, or found elsewhere
  std::uint64_t slips_at_jumps = 0;
  double Found(double size) const {
    const auto& [found, all] = by_size.at(size);
    return all == 0 ? 0.0 : static_cast<double>(found) / all;
  }
  double FalsePer10000() const {
    return 1e4 * static_cast<double>(false_alarms) / static_cast<double>(satellite_epochs);
  }
};

// Where the capture's own truth jumps: it computes each epoch with the
// nearest record, and two records' orbits and clocks differ by decimetres
// where the nearest changes. A detector is right to flag it; those
// satellite-epochs count neither way.
bool RecordChanges(std::int32_t prn, double before, double after) {
  return Brdc()->set.Choose(prn, Normalised({kWeek, before})).record !=
         Brdc()->set.Choose(prn, Normalised({kWeek, after})).record;
}

bool IsPhaseFinding(const SlipFinding& f) {
  return f.slipped && (f.cause == SlipCause::kPhaseJump || f.cause == SlipCause::kCodeMinusCarrier);
}

void Count(const std::vector<testing::OrbitEpoch>& orbit, std::size_t k, double found_ms,
           Rates& rates) {
  const double truth = k == 0 ? 0.0 : std::round((orbit[k].clock - orbit[k - 1].clock) * 1e3);
  if (truth != 0.0 && found_ms == truth) {
    ++rates.jumps_found;
  } else if (truth != found_ms) {
    ++rates.jumps_missed;
  }
}

Rates Detect(const std::vector<testing::OrbitEpoch>& orbit,
             const std::vector<testing::InjectedSlip>& slips, std::int32_t interval,
             bool geometry) {
  SlipDetector detector(
      interval, geometry ? SlipGeometry{&Brdc()->set, kWeek, &Brdc()->ionosphere} : SlipGeometry{});
  // The header's position of a run: a few metres off.
  if (geometry) {
    const Ecef truth = testing::NoonPlan(0, 1).receiver;
    detector.SetReceiver(Ecef{truth[0] + 3.0, truth[1] - 2.0, truth[2] + 2.5});
  }
  std::map<std::pair<std::size_t, std::int32_t>, double> injected;
  for (const testing::InjectedSlip& s : slips) injected[{s.epoch, s.prn}] = std::fabs(s.cycles);
  Rates rates;
  for (const auto& [at, size] : injected) ++rates.by_size[size].second;
  const std::vector<Epoch> epochs = testing::EpochsOf(orbit, kWeek);
  for (std::size_t k = 0; k < epochs.size(); ++k) {
    const EpochFindings findings = detector.Take(epochs[k]);
    Count(orbit, k, findings.clock_jump_ms, rates);
    for (std::size_t i = 0; i < static_cast<std::size_t>(epochs[k].count); ++i) {
      const SlipFinding& f = findings.satellites[i];
      const auto it = injected.find({k, epochs[k].prn[i]});
      if (it != injected.end()) {
        if (f.slipped) ++rates.by_size[it->second].first;
        continue;
      }
      if (k > 0 && RecordChanges(epochs[k].prn[i], epochs[k - 1].time, epochs[k].time)) continue;
      ++rates.satellite_epochs;
      if (!IsPhaseFinding(f)) continue;
      ++rates.false_alarms;
      if (findings.clock_jump_ms != 0.0) ++rates.slips_at_jumps;
    }
  }
  return rates;
}

constexpr double kSizes[] = {0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 1000.0};

struct RateCase {
  std::int32_t interval;
  std::int64_t span;  // s
  bool geometry;
  double smallest;  // cycles: every size from it on...
  double share;     // ...flagged at its epoch at least this often
  double half;      // half cycles at least this often
};

// Slips of each size and sign, one every seven epochs on the satellites in
// turn, two extra clock steps beside the receiver's own: the figures of the
// README's table, on fixed seeds.
TEST(SlipDetectionTest, SlipsOfEachSizeAreFlaggedAtTheirEpochAndCleanPhasesAreNot) {
  if (!Brdc()) GTEST_SKIP() << "no brdc1820.10n and brdc1830.10n in " << kData;
  const RateCase cases[] = {
      {1, 3600, true, 1.0, 0.99, 0.95},      {5, 4 * 3600, true, 1.0, 0.99, 0.0},
      {30, 24 * 3600, true, 2.0, 0.99, 0.0}, {1, 3600, false, 10.0, 0.98, 0.0},
      {5, 4 * 3600, false, 10.0, 0.95, 0.0}, {30, 24 * 3600, false, 1000.0, 0.95, 0.0},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " s" + (c.geometry ? " with" : " without") +
                 " the geometry");
    std::vector<testing::OrbitEpoch> orbit = OrbitOf(c.interval, c.span, 7);
    const std::vector<testing::InjectedSlip> slips = testing::SlipSchedule(orbit, kSizes, 20, 7);
    testing::Inject(orbit, slips);
    const Rates r = Detect(orbit, slips, c.interval, c.geometry);
    std::printf("%2d s %-7s", c.interval, c.geometry ? "nav" : "no nav");
    for (double size : kSizes) {
      std::printf(" %g:%d/%d", size, r.by_size.at(size).first, r.by_size.at(size).second);
    }
    std::printf("  false %llu / %llu  clock steps %llu\n",
                static_cast<unsigned long long>(r.false_alarms),
                static_cast<unsigned long long>(r.satellite_epochs),
                static_cast<unsigned long long>(r.jumps_found));
    for (double size : kSizes) {
      if (size >= c.smallest) {
        EXPECT_GE(r.Found(size), c.share) << size << " cycles";
      }
    }
    EXPECT_GE(r.Found(0.5), c.half);
    EXPECT_LT(r.FalsePer10000(), 1.0);
    EXPECT_GE(r.jumps_found, 2U);
    EXPECT_EQ(r.jumps_missed, 0U);
    EXPECT_EQ(r.slips_at_jumps, 0U);
  }
}

// The station's hour (07590920.05o, 30 s) as make_capture from-rinex
// makes it, converted with its navigation file.
struct Station {
  std::string nav;
  std::string capture;
  // (whole second, PRN) where the station's own file has L1 blank or its
  // loss-of-lock bit set, and the epoch after a blank: breaks of its own.
  std::set<std::pair<std::int64_t, std::int32_t>> own;
};

std::int64_t SecondOf(double time) { return static_cast<std::int64_t>(std::floor(time)); }

const std::optional<Station>& StationHour() {
  static const std::optional<Station> station = []() -> std::optional<Station> {
    const std::string text = testing::ReadFile(kData / "07590920.05o");
    std::string nav = testing::ReadFile(kData / "07590920.05n");
    if (text.empty() || nav.empty()) return std::nullopt;
    const testing::RinexCapture made = testing::CaptureFromRinex(text);
    const testing::RinexReading reading =
        testing::ReadRinexObservations(text, testing::LineEnds::kLfOrCrLf);
    if (!made.capture || !reading.file) return std::nullopt;
    Station out{std::move(nav), *made.capture, {}};
    const std::vector<std::string>* types = reading.file->header.TypesOf('G');
    const auto l1 =
        static_cast<std::size_t>(std::find(types->begin(), types->end(), "L1") - types->begin());
    const std::vector<Epoch> epochs = testing::EpochsOf(*reading.file, 1316);
    std::size_t k = 0;
    for (const testing::RinexEpoch& e : reading.file->epochs) {
      if (!e.time || e.flag > 1) continue;
      const std::int64_t second = SecondOf(epochs[k++].time);
      for (const testing::SatelliteObservations& sat : e.satellites) {
        const testing::ObservationValue& v = sat.values.at(l1);
        if (!v.thousandths) out.own.insert({second + 30, sat.prn});
        if (!v.thousandths || (v.loss_of_lock.value_or(0) & 1) != 0)
          out.own.insert({second, sat.prn});
      }
    }
    return out;
  }();
  return station;
}

testing::RunOutput ConvertStation(bool mark) {
  testing::MemoryRunOptions options;
  options.settings.header.interval = 30;
  options.settings.header.marks_slips = mark;
  options.navigation = {{"07590920.05n", StationHour()->nav}};
  return testing::RunInMemory(StationHour()->capture, options);
}

// APPROX POSITION XYZ of a file the program wrote.
Ecef HeaderPositionOf(const std::string& rinex) {
  const std::size_t at = rinex.find("APPROX POSITION XYZ");
  const std::size_t start = rinex.rfind('\n', at) + 1;
  Ecef xyz{};
  for (std::size_t axis = 0; axis < 3; ++axis)
    xyz[axis] = std::stod(rinex.substr(start + 14 * axis, 14));
  return xyz;
}

#define NEEDS_STATION() \
  if (!StationHour()) GTEST_SKIP() << "no 07590920.05o and .05n in " << kData

TEST(SlipDetectionTest, TheStationsHourHasNoFlagButWhereItsOwnFileHasABreak) {
  NEEDS_STATION();
  const testing::RunOutput run = ConvertStation(true);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const testing::RinexReading reading = testing::ReadRinexObservations(run.rinex);
  ASSERT_TRUE(reading.file) << reading.error;
  const std::vector<Epoch> epochs = testing::EpochsOf(*reading.file, 1316);
  std::size_t k = 0, flags = 0;
  for (const testing::RinexEpoch& e : reading.file->epochs) {
    const std::int64_t second = SecondOf(epochs[k++].time);
    for (const testing::SatelliteObservations& sat : e.satellites) {
      if ((sat.values.at(1).loss_of_lock.value_or(0) & 1) == 0) continue;
      ++flags;
      EXPECT_EQ(StationHour()->own.count({second, sat.prn}), 1U) << second << " G" << sat.prn;
    }
  }
  EXPECT_GT(flags, 0U);
}

TEST(SlipDetectionTest, SlipsInjectedIntoTheStationsHourAreFlaggedAtTheirEpoch) {
  NEEDS_STATION();
  const testing::RunOutput run = ConvertStation(false);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const testing::RinexReading reading = testing::ReadRinexObservations(run.rinex);
  ASSERT_TRUE(reading.file) << reading.error;
  std::vector<Epoch> epochs = testing::EpochsOf(*reading.file, 1316);
  constexpr double kStationSizes[] = {2.0, 5.0, 10.0, 20.0, 1000.0};
  std::vector<testing::InjectedSlip> slips;
  for (const testing::InjectedSlip& s : testing::SlipSchedule(epochs, kStationSizes, 2, 3)) {
    // Not where the station's own file breaks the phase, nor the epoch after.
    const std::int64_t second = SecondOf(epochs[s.epoch].time);
    if (StationHour()->own.count({second, s.prn}) +
            StationHour()->own.count({second + 30, s.prn}) ==
        0)
      slips.push_back(s);
  }
  testing::Inject(epochs, slips);
  const NavigationReading nav = ReadNavigationFile(StationHour()->nav);
  ASSERT_TRUE(nav.file);
  const EphemerisSet set(nav.file->ephemerides);
  const Ionosphere ionosphere = IonosphereOf(nav.file->klobuchar);
  SlipDetector detector(30, SlipGeometry{&set, 1316, &ionosphere});
  detector.SetReceiver(HeaderPositionOf(run.rinex));
  std::map<std::pair<std::size_t, std::int32_t>, double> injected;
  for (const testing::InjectedSlip& s : slips) injected[{s.epoch, s.prn}] = std::fabs(s.cycles);
  std::map<double, std::pair<int, int>> by_size;
  int false_alarms = 0;
  for (std::size_t k = 0; k < epochs.size(); ++k) {
    const EpochFindings findings = detector.Take(epochs[k]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(epochs[k].count); ++i) {
      const auto it = injected.find({k, epochs[k].prn[i]});
      if (it != injected.end()) {
        ++by_size[it->second].second;
        if (findings.satellites[i].slipped) ++by_size[it->second].first;
      } else if (findings.satellites[i].slipped &&
                 StationHour()->own.count({SecondOf(epochs[k].time), epochs[k].prn[i]}) == 0) {
        ++false_alarms;
      }
    }
  }
  ASSERT_EQ(by_size.size(), std::size(kStationSizes));
  for (const auto& [size, counts] : by_size) {
    std::printf("station %g cycles: %d of %d\n", size, counts.first, counts.second);
    EXPECT_EQ(counts.first, counts.second) << size << " cycles";
  }
  EXPECT_EQ(false_alarms, 0);
}

// make_capture from-rinex --slips: slips added to the station's own phases
// before the capture is written are flagged by the program at their epoch,
// with no flag but theirs and the station's own breaks.
TEST(SlipDetectionTest, TheProgramFlagsSlipsWrittenIntoTheStationsCapture) {
  NEEDS_STATION();
  const std::string text = testing::ReadFile(kData / "07590920.05o");
  const testing::InjectedSlip slips[] = {{10, 3, 2.0},   {20, 7, -5.0},  {33, 19, 3.0},
                                         {55, 24, -2.0}, {70, 28, 20.0}, {100, 11, -1000.0}};
  const testing::RinexCapture made = testing::CaptureFromRinex(text, slips);
  ASSERT_TRUE(made.capture);
  testing::MemoryRunOptions options;
  options.settings.header.interval = 30;
  options.settings.header.marks_slips = true;
  options.navigation = {{"07590920.05n", StationHour()->nav}};
  const testing::RunOutput run = testing::RunInMemory(*made.capture, options);
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  const testing::RinexReading reading = testing::ReadRinexObservations(run.rinex);
  ASSERT_TRUE(reading.file) << reading.error;
  // The station's file has an epoch per 30 s from 00:00 and no event, so
  // its epochs and the program's are counted alike.
  std::set<std::pair<std::int64_t, std::int32_t>> expected;
  const std::vector<Epoch> epochs = testing::EpochsOf(*reading.file, 1316);
  for (const testing::InjectedSlip& s : slips)
    expected.insert({SecondOf(epochs[s.epoch].time), s.prn});
  std::set<std::pair<std::int64_t, std::int32_t>> flagged;
  for (std::size_t k = 0; k < epochs.size(); ++k) {
    for (const testing::SatelliteObservations& sat : reading.file->epochs[k].satellites) {
      if ((sat.values.at(1).loss_of_lock.value_or(0) & 1) == 0) continue;
      const std::pair<std::int64_t, std::int32_t> at{SecondOf(epochs[k].time), sat.prn};
      if (StationHour()->own.count(at) == 0) flagged.insert(at);
    }
  }
  EXPECT_EQ(flagged, expected);
}

}  // namespace
}  // namespace kelvra
