#include "slips/slip_detector.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "nav/ephemeris.h"
#include "nav/gps_constants.h"
#include "nav/gps_instant.h"
#include "rinex/epoch_lines.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"
#include "solve/median.h"

namespace kelvra {
namespace {

constexpr double kMillisecond = 1.0e-3 * kSpeedOfLight;  // m of C1 a receiver clock step moves
// Beyond any receiver clock a capture could show: no step is counted, and
// the rounding below stays far inside binary64's whole numbers.
constexpr double kMostClockStep = 1.0e6;  // ms
// How near a whole millisecond the common change of C1 must be to be a
// step of the receiver's clock.
constexpr double kStepTolerance = 0.2;  // ms
// An epoch more than this many intervals after a satellite's last leaves
// at least one epoch of the interval out: a gap in its arc.
constexpr double kGapIntervals = 1.5;
// The test against the geometry: a quarter cycle at 1 s, growing with the
// step as the ionosphere moves L1 (up to 0.4 cycles in 30 s) and a metre or
// two of error in the receiver's position turns into range rate.
constexpr double kGeometryCycles = 0.25;
constexpr double kGeometryCyclesPerSecond = 0.035;
// The weight of the newest change in an arc's running mean of them.
constexpr double kGeometryWeight = 0.2;
// The second differences and the code less carrier: a departure beyond
// this many of the arc's standard deviations, and never below a floor.
constexpr double kSigmas = 6.0;
constexpr double kSecondDifferenceFloor = 1.0 * kL1Wavelength;  // m
constexpr double kSecondDifferenceStart =
    1.0 * kL1Wavelength;                                    // m, sigma before the arc shows its own
constexpr double kCodeCarrierFloor = 20.0 * kL1Wavelength;  // m
constexpr std::int32_t kCodeCarrierLearning = 10;           // epochs of an arc before its test
// The weight of the newest departure in an arc's running mean and mean
// square, once the first few have set them.
constexpr double kSecondDifferenceWeight = 0.1;
// Second differences an arc shows before it is tested on them: the first
// set the range acceleration it differs from the others by.
constexpr std::int32_t kSecondDifferenceLearning = 4;
// Beyond this step the range's acceleration (some 0.1 m/s^2, 90 m in
// 30 s) changes too much from step to step for a second difference to
// show a slip: only the code less carrier is left.
constexpr double kLongestSecondDifference = 10.0;  // s
constexpr double kCodeCarrierWeight = 0.02;

bool HasPrn(std::int32_t prn) { return prn >= 1 && prn <= 32; }

std::size_t IndexOf(std::int32_t prn) { return static_cast<std::size_t>(prn); }

// A running mean and mean square of departures: the first samples set
// them, then each new one weighs `weight`.
void Learn(double departure, double weight, std::int32_t& count, double& mean, double& square) {
  const double w = std::max(1.0 / static_cast<double>(count + 1), weight);
  const double centred = departure - mean;
  mean += w * centred;
  if (count > 0) square = (1.0 - w) * square + w * centred * centred;
  ++count;
}

GpsInstant InstantOf(std::int32_t week, double time) { return Normalised({week, time}); }

// At most the satellites of one epoch, without allocating: the detector
// takes every epoch on the run's own thread.
template <class T>
class Few {
 public:
  void push_back(T value) {
    if (size_ < items_.size()) items_[size_++] = value;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + size_; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + size_; }

 private:
  std::array<T, Epoch::kCapacity> items_{};
  std::size_t size_ = 0;
};

double MedianOf(Few<double> values) {
  return MedianInPlace(std::span(values.begin(), values.size()));
}

}  // namespace

// The satellites of an epoch that continue from the last without a break,
// each with the epoch's change of one quantity.
struct SlipDetector::Pair {
  Few<std::size_t> entries;
  Few<double> changes;
};

void SlipDetector::FindBreaks(const Epoch& epoch, EpochFindings& findings) const {
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    if (!HasPrn(epoch.prn[i])) continue;
    const Arc& arc = arcs_[IndexOf(epoch.prn[i])];
    if (!arc.seen) continue;
    SlipFinding& f = findings.satellites[i];
    if (!(epoch.time - arc.time <= kGapIntervals * interval_)) {
      f = {true, SlipCause::kGap, 0.0};
    } else if (epoch.phase[i] - ClipPhase(epoch.phase[i]).cycles != arc.clip) {
      f = {true, SlipCause::kClipped, 0.0};
    }
  }
}

// The satellites continuing from the last epoch, unbroken; with `step`,
// only those whose last step was as long as this one.
namespace {
template <class Arcs>
Few<std::size_t> Continuing(const Epoch& epoch, const EpochFindings& findings, const Arcs& arcs,
                            double last_time, bool step) {
  Few<std::size_t> entries;
  const double dt = epoch.time - last_time;
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    if (!HasPrn(epoch.prn[i]) || findings.satellites[i].slipped) continue;
    const auto& arc = arcs[IndexOf(epoch.prn[i])];
    if (!arc.seen || arc.time != last_time) continue;
    if (step && !(arc.step && arc.step_seconds == dt)) continue;
    entries.push_back(i);
  }
  return entries;
}
}  // namespace

void SlipDetector::FindClockJump(const Epoch& epoch, EpochFindings& findings) {
  const Few<std::size_t> entries = Continuing(epoch, findings, arcs_, last_time_, false);
  if (entries.empty()) return;
  Few<double> changes;
  for (std::size_t i : entries)
    changes.push_back(epoch.pseudorange[i] - arcs_[IndexOf(epoch.prn[i])].code);
  const double common = MedianOf(changes);
  // The clock's drift (a few microseconds a second) and the satellites'
  // median range rate (at most 0.08 ms in 30 s) stay far inside the
  // tolerance.
  const double steps = common / kMillisecond;
  if (!(std::fabs(steps) < kMostClockStep)) return;
  const double whole = std::round(steps);
  // A step is of whole milliseconds; a change that is not (a sampling
  // offset that wandered) is none.
  if (whole != 0.0 && std::fabs(steps - whole) < kStepTolerance) findings.clock_jump_ms = whole;
}

namespace {

// Range less satellite clock, with the troposphere's delay and the
// ionosphere's advance, m, as the carrier of a satellite holds it at
// receiver time `time` with C1 `code`, from the one record `eph`.
double ModelledCarrier(const SlipGeometry& geometry, const FixedReceiver& receiver,
                       const Ephemeris& eph, double time, double code) {
  const Ecef& x = receiver.xyz;
  const GpsInstant rx = InstantOf(geometry.week, time);
  const GpsInstant tx = TransmissionTime(eph, rx, code);
  const SatelliteState s = SatelliteAt(eph, tx);
  const Ecef& p = s.position;
  const double dx = p[0] - x[0], dy = p[1] - x[1], dz = p[2] - x[2];
  const double r = std::sqrt(dx * dx + dy * dy + dz * dz) +
                   kEarthRotationRate * (p[0] * x[1] - p[1] * x[0]) / kSpeedOfLight;
  const Direction direction = DirectionOf(receiver.geodetic, x, p);
  double delays = SaastamoinenDelay(receiver.geodetic, direction.elevation);
  if (geometry.ionosphere != nullptr) {
    delays -=
        KlobucharDelay(geometry.ionosphere->coefficients, rx.seconds, receiver.geodetic, direction);
  }
  return r - kSpeedOfLight * s.clock + delays;
}

}  // namespace

EpochModels ModelsOf(const SlipGeometry& geometry, const FixedReceiver& receiver,
                     const Epoch& epoch) {
  EpochModels models;
  if (geometry.set == nullptr || !std::isfinite(epoch.time)) return models;
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    if (!HasPrn(epoch.prn[i])) continue;
    const ChosenEphemeris chosen =
        geometry.set->Choose(epoch.prn[i], InstantOf(geometry.week, epoch.time));
    if (chosen.choice != EphemerisChoice::kChosen) continue;
    models.record[i] = chosen.record;
    models.carrier[i] =
        ModelledCarrier(geometry, receiver, *chosen.record, epoch.time, epoch.pseudorange[i]);
  }
  return models;
}

std::optional<double> SlipDetector::RangeChange(const Epoch& epoch, std::size_t entry,
                                                const Arc& arc, const EpochModels& models) const {
  if (arc.ephemeris == nullptr) return std::nullopt;
  // Both epochs of the pair from the record of the first; this epoch's own
  // choice is almost always the same, and then already computed.
  const double now = models.record[entry] == arc.ephemeris
                         ? models.carrier[entry]
                         : ModelledCarrier(geometry_, *receiver_, *arc.ephemeris, epoch.time,
                                           epoch.pseudorange[entry]);
  const double change = now - arc.model;
  if (!std::isfinite(change)) return std::nullopt;
  return change;
}

namespace {

// The receiver clock's change: the median, then the mean of the
// satellites near it, which the slipped ones do not pull.
double CommonChange(const Few<double>& changes, double threshold) {
  const double median = MedianOf(changes);
  double sum = 0.0;
  int near = 0;
  for (double change : changes) {
    if (std::fabs(change - median) <= threshold) {
      sum += change;
      ++near;
    }
  }
  return near > 0 ? sum / near : median;
}

// A step of the receiver's clock that the file's epochs show as a shift
// of the instant measured at (a time tag of 30.001 s referred to 30 s):
// each satellite departs by its range rate times the shift. Whole
// milliseconds of it fitted to the departures, or 0.
double ShiftOf(const Few<double>& departures, const Few<double>& rates) {
  double along = 0.0, norm = 0.0;
  for (std::size_t k = 0; k < departures.size(); ++k) {
    along += departures[k] * rates[k];
    norm += rates[k] * rates[k];
  }
  if (!(norm > 0.0)) return 0.0;
  const double ms = along / norm * 1.0e3;
  return std::fabs(ms) < kMostClockStep ? std::round(ms) : 0.0;
}

std::size_t Beyond(const Few<double>& departures, double threshold) {
  return static_cast<std::size_t>(
      std::count_if(departures.begin(), departures.end(),
                    [threshold](double d) { return std::fabs(d) > threshold; }));
}

}  // namespace

bool SlipDetector::TestGeometry(const Epoch& epoch, const EpochModels* models,
                                EpochFindings& findings) {
  if (models == nullptr) return false;
  const double dt = epoch.time - last_time_;
  Pair pair;
  Few<double> rates;
  for (std::size_t i : Continuing(epoch, findings, arcs_, last_time_, false)) {
    Arc& arc = arcs_[IndexOf(epoch.prn[i])];
    const std::optional<double> range = RangeChange(epoch, i, arc, *models);
    if (!range) continue;
    pair.entries.push_back(i);
    // Less the slowly varying delays' change its arc has shown (the
    // ionosphere, a metre of error in the position seen as range rate).
    pair.changes.push_back(epoch.phase[i] * kL1Wavelength - arc.carrier - *range - arc.tdcp_mean);
    rates.push_back(*range / dt);
  }
  if (pair.entries.empty()) return false;
  findings.with_geometry = true;
  if (pair.entries.size() < static_cast<std::size_t>(kFewestCompared)) {
    findings.undecided = true;
    return true;
  }
  const double threshold = (kGeometryCycles + kGeometryCyclesPerSecond * dt) * kL1Wavelength;
  const double clock = CommonChange(pair.changes, threshold);
  Few<double> departures;
  for (double change : pair.changes) departures.push_back(change - clock);
  // A shift of the instant measured at leaves few satellites departing
  // once it is taken off; a slip of one satellite leaves all the others.
  const std::size_t beyond = Beyond(departures, threshold);
  const double ms = beyond > 0 ? ShiftOf(departures, rates) : 0.0;
  if (ms != 0.0) {
    Few<double> shifted = departures;
    for (std::size_t k = 0; k < shifted.size(); ++k) shifted[k] -= rates[k] * ms * 1.0e-3;
    const double rest = CommonChange(shifted, threshold);
    for (double& d : shifted) d -= rest;
    const std::size_t left = Beyond(shifted, threshold);
    if (left < beyond && 3 * left <= shifted.size()) {
      if (findings.clock_jump_ms == 0.0) findings.clock_jump_ms = ms;
      departures = shifted;
    }
  }
  for (std::size_t k = 0; k < pair.entries.size(); ++k) {
    const double departure = departures[k];
    Arc& arc = arcs_[IndexOf(epoch.prn[pair.entries[k]])];
    const std::optional<double> flagged = std::exchange(arc.tdcp_flagged, std::nullopt);
    // Departing as far again as when last flagged: the delays of a new or
    // low arc, not a slip, and the arc's mean from here.
    const bool bias = flagged && std::fabs(departure - *flagged) <= threshold;
    if (std::fabs(departure) > threshold && !bias) {
      findings.satellites[pair.entries[k]] = {true, SlipCause::kPhaseJump,
                                              departure / kL1Wavelength};
      arc.tdcp_flagged = departure;
      continue;
    }
    if (bias) arc.tdcp_count = 0;
    Learn(departure + arc.tdcp_mean, kGeometryWeight, arc.tdcp_count, arc.tdcp_mean,
          arc.tdcp_square);
  }
  return true;
}

void SlipDetector::TestSecondDifferences(const Epoch& epoch, EpochFindings& findings) {
  if (!(epoch.time - last_time_ <= kLongestSecondDifference)) return;
  Pair pair;
  pair.entries = Continuing(epoch, findings, arcs_, last_time_, true);
  if (pair.entries.empty()) return;
  if (pair.entries.size() < static_cast<std::size_t>(kFewestCompared)) {
    findings.undecided = true;
    return;
  }
  // A clock step moves the instant each phase was measured at by its size:
  // each range by its rate times the step, which the last step shows.
  const double moved = findings.clock_jump_ms * 1.0e-3;
  // Each less the acceleration its arc has shown against the others, so
  // that the median is of like values and one slip does not move it.
  for (std::size_t i : pair.entries) {
    const Arc& arc = arcs_[IndexOf(epoch.prn[i])];
    const double rate = *arc.step / arc.step_seconds;
    pair.changes.push_back(epoch.phase[i] * kL1Wavelength - arc.carrier - *arc.step + rate * moved -
                           arc.d2_mean);
  }
  const double common = MedianOf(pair.changes);
  for (std::size_t k = 0; k < pair.entries.size(); ++k) {
    const std::size_t i = pair.entries[k];
    Arc& arc = arcs_[IndexOf(epoch.prn[i])];
    const double departure = pair.changes[k] - common;
    const double sigma = std::sqrt(arc.d2_square);
    if (arc.d2_count >= kSecondDifferenceLearning &&
        std::fabs(departure) > std::max(kSigmas * sigma, kSecondDifferenceFloor)) {
      findings.satellites[i] = {true, SlipCause::kPhaseJump, departure / kL1Wavelength};
      continue;
    }
    Learn(pair.changes[k] + arc.d2_mean - common, kSecondDifferenceWeight, arc.d2_count,
          arc.d2_mean, arc.d2_square);
  }
}

void SlipDetector::TestCodeMinusCarrier(const Epoch& epoch, EpochFindings& findings) {
  // A clock step that moved the code alone would move every satellite's
  // code less carrier at once: no satellite is judged on it.
  if (findings.clock_jump_ms != 0.0) return;
  for (std::size_t i : Continuing(epoch, findings, arcs_, last_time_, false)) {
    Arc& arc = arcs_[IndexOf(epoch.prn[i])];
    const double cmc = epoch.pseudorange[i] - epoch.phase[i] * kL1Wavelength;
    const double departure = cmc - arc.cmc_mean;
    if (!std::isfinite(departure)) continue;
    if (arc.cmc_count >= kCodeCarrierLearning &&
        std::fabs(departure) > std::max(kSigmas * std::sqrt(arc.cmc_square), kCodeCarrierFloor)) {
      findings.satellites[i] = {true, SlipCause::kCodeMinusCarrier, -departure / kL1Wavelength};
      continue;
    }
    Learn(cmc, kCodeCarrierWeight, arc.cmc_count, arc.cmc_mean, arc.cmc_square);
  }
}

void SlipDetector::Remember(const Epoch& epoch, const EpochModels* models,
                            const EpochFindings& findings) {
  const double dt = epoch.time - last_time_;
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    if (!HasPrn(epoch.prn[i])) continue;
    Arc& arc = arcs_[IndexOf(epoch.prn[i])];
    const SlipFinding& f = findings.satellites[i];
    const bool continues = arc.seen && arc.time == last_time_ && !f.slipped;
    const double carrier = epoch.phase[i] * kL1Wavelength;
    if (!arc.seen || (f.slipped && f.cause == SlipCause::kGap)) {
      // A new arc: nothing of the old one's noise carries over.
      arc = Arc{};
      arc.d2_square = kSecondDifferenceStart * kSecondDifferenceStart;
    } else if (f.slipped) {
      // A new ambiguity: the code less carrier starts again.
      arc.cmc_mean = arc.cmc_square = 0.0;
      arc.cmc_count = 0;
    }
    // The step over a clock step holds the shift of the instant measured
    // at: no second difference is taken across it.
    arc.step = continues && findings.clock_jump_ms == 0.0
                   ? std::optional<double>(carrier - arc.carrier)
                   : std::nullopt;
    arc.step_seconds = dt;
    arc.seen = true;
    arc.time = epoch.time;
    arc.clip = epoch.phase[i] - ClipPhase(epoch.phase[i]).cycles;
    arc.carrier = carrier;
    arc.code = epoch.pseudorange[i];
    arc.ephemeris = models != nullptr ? models->record[i] : nullptr;
    arc.model = models != nullptr ? models->carrier[i] : 0.0;
  }
}

EpochFindings SlipDetector::Take(const Epoch& epoch, const EpochModels* models) {
  EpochFindings findings;
  if (!std::isfinite(epoch.time)) return findings;
  std::optional<EpochModels> own;
  if (!wants_models()) {
    models = nullptr;
  } else if (models == nullptr) {
    models = &own.emplace(ModelsOf(geometry_, *receiver_, epoch));
  }
  FindBreaks(epoch, findings);
  if (last_time_ >= 0.0 && epoch.time > last_time_) {
    FindClockJump(epoch, findings);
    if (!TestGeometry(epoch, models, findings)) TestSecondDifferences(epoch, findings);
    TestCodeMinusCarrier(epoch, findings);
  }
  Remember(epoch, models, findings);
  last_time_ = epoch.time;
  return findings;
}

}  // namespace kelvra
