#include "tests/support/orbit_capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nav/ephemeris.h"
#include "nav/gps_constants.h"
#include "tests/support/capture_writer.h"
#include "tests/support/receiver_record.h"
#include "tests/support/xorshift.h"

namespace kelvra::testing {
namespace {

constexpr int kMaxPrn = 32;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// The signal's travel time, solved with the Earth turning under it: each
// step's error shrinks by v/c, some 1e-5, so four steps leave none.
constexpr int kLightTimeSteps = 4;
constexpr double kNominalTravel = 0.075;  // s
// Each satellite's carrier ambiguity: whole cycles within +-2e7, so that
// the phase stays far inside the record's 32 bits.
constexpr int kMaxAmbiguity = 20000000;

// A seed for one epoch and satellite's draws; never 0, which xorshift
// cannot take.
std::uint64_t SeedOf(std::uint64_t seed, std::uint64_t epoch, std::uint64_t prn) {
  std::uint64_t z = seed * 0x9E3779B97F4A7C15u + epoch * 0xBF58476D1CE4E5B9u + prn + 1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return z == 0 ? 1 : z;
}

// Close to a standard normal: the sum of twelve uniform draws less six.
double Gaussian(XorShift64& rng) {
  double sum = -6.0;
  for (int i = 0; i < 12; ++i) sum += rng.Uniform(0.0, 1.0);
  return sum;
}

// A satellite as the receiver sees it at one instant.
struct Sighting {
  std::int32_t prn = 0;
  double range = 0.0;            // m
  double satellite_clock = 0.0;  // s, with the relativistic term and less TGD
  Direction direction;
};

// Satellite `eph` seen from `receiver` at GPS time `t`: the light time
// solved with the satellite's position at transmission turned by the
// Earth's rotation during the travel, into the frame of reception.
Sighting Sight(const Ephemeris& eph, const GpsInstant& t, const Ecef& receiver, const Geodetic& g) {
  double travel = kNominalTravel;
  Ecef turned{};
  SatelliteState state;
  double range = 0.0;
  for (int step = 0; step < kLightTimeSteps; ++step) {
    state = SatelliteAt(eph, Plus(t, -travel));
    const double angle = kEarthRotationRate * travel;
    turned = {state.position[0] * std::cos(angle) + state.position[1] * std::sin(angle),
              -state.position[0] * std::sin(angle) + state.position[1] * std::cos(angle),
              state.position[2]};
    const double dx = turned[0] - receiver[0];
    const double dy = turned[1] - receiver[1];
    const double dz = turned[2] - receiver[2];
    range = std::sqrt(dx * dx + dy * dy + dz * dz);
    travel = range / kSpeedOfLight;
  }
  return {eph.prn, range, state.clock, DirectionOf(g, receiver, turned)};
}

// The receiver clock's offset `elapsed` seconds after the first epoch.
double ClockOffset(const ReceiverClockPlan& clock, double elapsed) {
  const double drifted = clock.offset + clock.drift * elapsed;
  double b = drifted - clock.step * std::round(drifted / clock.step);
  for (const ReceiverClockPlan::Jump& jump : clock.jumps) {
    if (elapsed >= jump.elapsed) b += jump.seconds;
  }
  return b;
}

// The satellites above the mask at one epoch, by PRN.
std::vector<Sighting> InView(const EphemerisSet& ephemerides, const OrbitPlan& plan,
                             const GpsInstant& epoch, const GpsInstant& t, const Geodetic& g) {
  std::vector<Sighting> seen;
  for (std::int32_t prn = 1; prn <= kMaxPrn; ++prn) {
    // The record a solution of this epoch takes: chosen at its time.
    const ChosenEphemeris chosen = ephemerides.Choose(prn, epoch);
    if (chosen.choice != EphemerisChoice::kChosen) continue;
    const Sighting s = Sight(*chosen.record, t, plan.receiver, g);
    if (s.direction.elevation >= plan.mask * kDegree) seen.push_back(s);
  }
  return seen;
}

// The channels' satellites after this epoch: those tracked that are still
// up, in their channels, then the highest of the others while channels
// are free.
std::vector<Sighting> Track(std::vector<Sighting> seen, const std::vector<std::int32_t>& tracked,
                            int channels) {
  std::vector<Sighting> kept;
  for (const std::int32_t prn : tracked) {
    for (const Sighting& s : seen) {
      if (s.prn == prn) kept.push_back(s);
    }
  }
  std::sort(seen.begin(), seen.end(), [](const Sighting& a, const Sighting& b) {
    return a.direction.elevation > b.direction.elevation;
  });
  for (const Sighting& s : seen) {
    if (static_cast<int>(kept.size()) >= channels) break;
    const bool already =
        std::any_of(kept.begin(), kept.end(), [&](const Sighting& k) { return k.prn == s.prn; });
    if (!already) kept.push_back(s);
  }
  return kept;
}

// What the receiver reports of one sighting at clock offset `b` (s).
OrbitObservation Observe(const Sighting& s, const Ionosphere& ionosphere, const OrbitPlan& plan,
                         const OrbitEpoch& epoch, const Geodetic& g, std::uint64_t index) {
  XorShift64 rng(SeedOf(plan.noise.seed, index, static_cast<std::uint64_t>(s.prn)));
  XorShift64 ambiguity(SeedOf(plan.noise.seed, UINT64_MAX, static_cast<std::uint64_t>(s.prn)));
  const double iono = KlobucharDelay(ionosphere.coefficients, epoch.time.seconds, g, s.direction);
  const double tropo = SaastamoinenDelay(g, s.direction.elevation);
  const double clocks = kSpeedOfLight * (epoch.clock - s.satellite_clock);
  const double code_noise = plan.noise.code_sigma * Gaussian(rng);
  const double phase_noise = plan.noise.phase_sigma * Gaussian(rng);
  OrbitObservation o;
  o.prn = s.prn;
  o.range = s.range;
  o.elevation = s.direction.elevation;
  o.azimuth = s.direction.azimuth;
  o.pseudorange = s.range + clocks + iono + tropo + code_noise;
  // The carrier is advanced by the ionosphere as the code is delayed.
  o.phase = (s.range + clocks - iono + tropo + phase_noise) / kL1Wavelength +
            static_cast<double>(ambiguity.Between(-kMaxAmbiguity, kMaxAmbiguity));
  const Referral referral = ReferralOf(epoch.receive_time);
  o.c1 = o.pseudorange - referral.metres;
  o.l1 = o.phase - referral.cycles;
  o.strength = static_cast<std::int16_t>(
      std::clamp(2500.0 + 7000.0 * std::sin(s.direction.elevation), 1.0, 32000.0));
  return o;
}

}  // namespace

OrbitPlan NoonPlan(std::int64_t span, std::uint64_t seed) {
  OrbitPlan plan;
  plan.receiver = {-2700000.5, -4290000.25, 3850000.0};
  plan.start = {1590, 4 * 86400.0 + 12 * 3600.0};
  plan.span = span;
  plan.noise = {3.0, 0.003, seed};
  return plan;
}

std::vector<OrbitEpoch> OrbitEpochs(const EphemerisSet& ephemerides, const Ionosphere& ionosphere,
                                    const OrbitPlan& plan) {
  std::vector<OrbitEpoch> epochs;
  const Geodetic g = GeodeticOf(plan.receiver);
  std::vector<std::int32_t> tracked;
  const std::int64_t interval = std::max<std::int32_t>(plan.interval, 1);
  for (std::int64_t elapsed = 0, index = 0; elapsed < plan.span; elapsed += interval, ++index) {
    OrbitEpoch epoch;
    epoch.time = Plus(plan.start, static_cast<double>(elapsed));
    XorShift64 sampling(SeedOf(plan.noise.seed, static_cast<std::uint64_t>(index), 0));
    const double f = sampling.Uniform(plan.min_sampling_offset, plan.max_sampling_offset);
    epoch.receive_time = epoch.time.seconds + f;
    epoch.clock = ClockOffset(plan.clock, static_cast<double>(elapsed));
    epoch.rinex_clock = epoch.clock - ReferralOf(epoch.receive_time).dt;
    // Measured at GPS time n + f - b.
    const GpsInstant t = Plus(epoch.time, f - epoch.clock);
    const std::vector<Sighting> kept =
        Track(InView(ephemerides, plan, epoch.time, t, g), tracked, plan.channels);
    tracked.clear();
    for (const Sighting& s : kept) {
      tracked.push_back(s.prn);
      epoch.satellites.push_back(
          Observe(s, ionosphere, plan, epoch, g, static_cast<std::uint64_t>(index)));
    }
    epochs.push_back(std::move(epoch));
  }
  return epochs;
}

std::string OrbitCapture(const std::vector<OrbitEpoch>& epochs) {
  std::string capture = "\x10\x03";
  for (const OrbitEpoch& epoch : epochs) {
    for (const OrbitObservation& o : epoch.satellites) {
      const std::optional<MeasurementFields> record =
          ReceiverRecord(epoch.receive_time, o.prn, o.pseudorange, o.phase, o.strength);
      if (record) capture += MeasurementFrame(*record);
    }
  }
  return capture;
}

}  // namespace kelvra::testing
