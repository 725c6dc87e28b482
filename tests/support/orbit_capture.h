// Captures whose truth is known: the ranges and phases a GARMIN 12XL at a
// chosen position would have measured of the satellites of a broadcast
// navigation file, computed with nav/ and solve/'s own models (orbits and
// clocks, the signal's travel time and the Earth's rotation during it,
// Klobuchar and Saastamoinen), so that a solution of a noiseless capture
// lands within millimetres of the position.
//
// Where the receiver's clock lives. The receiver stamps each measurement
// with its own clock's reading, the record's receive time: a whole second
// n plus a sampling offset f of a fraction of a millisecond. Its clock is
// off GPS time by b (receiver less GPS), which drifts and steps by whole
// milliseconds to stay within half a millisecond, as this receiver's does;
// b lives in the ranges and phases, c b metres and f1 b cycles in each, and
// the measurement is of GPS time t = n + f - b. The conversion refers a
// record to its whole second n by taking f c off the pseudorange and f f1
// off the phase. So the RINEX file has every epoch at a whole second, and
// a receiver clock offset of b - f in its C1 and L1 (what a solution
// estimates), which jumps by 299,792.458 m and 1,575,420 cycles where b
// steps.
//
// Made in two steps, so that later effects (cycle slips of chosen
// satellites, gaps) are edits of the epochs between them
// (tests/support/slip_injection.h); extra clock jumps are in the plan: OrbitEpochs computes what
// the receiver reports, epoch by epoch, and OrbitCapture writes it as 0x38 records.
#ifndef KELVRA_TESTS_SUPPORT_ORBIT_CAPTURE_H_
#define KELVRA_TESTS_SUPPORT_ORBIT_CAPTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nav/ephemeris_set.h"
#include "nav/gps_instant.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"

namespace kelvra::testing {

// The receiver's clock, b = wrap(offset + drift (t - start)) to within half
// a step of 0, the wrap being its whole-millisecond steps.
struct ReceiverClockPlan {
  double offset = 3.0e-4;  // s at the first epoch
  double drift = 4.0e-7;   // s/s: a step about every 40 minutes
  double step = 1.0e-3;    // s
  // Steps beside the wrap: from `elapsed` seconds after the start on, b
  // is `seconds` more. A step moves the instant each satellite is measured
  // at, so it is made here rather than as an edit of the epochs.
  struct Jump {
    double elapsed = 0.0;
    double seconds = 1.0e-3;
  };
  std::vector<Jump> jumps;
};

// Gaussian noise (twelve uniform draws less six), each epoch and satellite
// drawn on its own from the seed. Zero sigmas: noiseless.
struct NoisePlan {
  double code_sigma = 0.0;   // m
  double phase_sigma = 0.0;  // m
  std::uint64_t seed = 1;
};

struct OrbitPlan {
  Ecef receiver{};
  GpsInstant start;           // the first epoch, receiver time, whole seconds
  std::int64_t span = 3600;   // s: epochs from start to before start + span
  std::int32_t interval = 1;  // s
  double mask = 10.0;         // degrees: satellites above it are tracked
  int channels = 12;          // satellites tracked at once
  // Each epoch's sampling offset f, uniform in this range (s), drawn from
  // the noise seed; it never reaches the RINEX epoch, only the clock.
  double min_sampling_offset = 1.0e-4;
  double max_sampling_offset = 9.0e-4;
  ReceiverClockPlan clock;
  NoisePlan noise;
};

// One satellite of an epoch: what the 0x38 record carries, and what the
// RINEX file then shows.
struct OrbitObservation {
  std::int32_t prn = 0;
  double pseudorange = 0.0;  // m, as the record holds it (with b)
  double phase = 0.0;        // L1 cycles, as the record holds it
  double c1 = 0.0;           // m: pseudorange less f c, the file's C1
  double l1 = 0.0;           // cycles: phase less f f1, the file's L1
  std::int16_t strength = 0;
  double range = 0.0;      // m, geometric, the truth
  double elevation = 0.0;  // rad
  double azimuth = 0.0;    // rad
};

struct OrbitEpoch {
  GpsInstant time;                           // the whole second n, receiver time
  double receive_time = 0.0;                 // n + f, seconds of week: the records' time
  double clock = 0.0;                        // b, s
  double rinex_clock = 0.0;                  // b - f, s: the offset the file's values carry
  std::vector<OrbitObservation> satellites;  // by the channels' order
};

// Thursday 2010-07-01 12:00 (GPS week 1590, brdc1820.10n's day) at 1 s
// for `span` seconds, seen from a site in the United States with 3 m of
// code and 3 mm of phase noise drawn from `seed`.
OrbitPlan NoonPlan(std::int64_t span, std::uint64_t seed);

// The epochs of `plan`: every satellite with a healthy record above the
// mask, at most `channels` of them, the ones tracked already kept while
// they stay up and new ones taken highest first.
std::vector<OrbitEpoch> OrbitEpochs(const EphemerisSet& ephemerides, const Ionosphere& ionosphere,
                                    const OrbitPlan& plan);

// DLE ETX, then a 0x38 record per satellite of each epoch, in order. An
// observation whose phase the record cannot hold is left out.
std::string OrbitCapture(const std::vector<OrbitEpoch>& epochs);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_ORBIT_CAPTURE_H_
