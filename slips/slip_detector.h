// Cycle slips of L1: for each satellite of each epoch, whether its phase
// is continuous with the satellite's previous observation. Epochs come in
// file order, one at a time; each gives its findings, and nothing else is
// written, so a run at any job count or from a stream finds the same.
//
// A break is a gap in the satellite's arc (an epoch of the interval in
// which it was missing) or a change of the whole 10^9 cycles by which the
// file clips its phase. A slip is found from the change of the phase from
// one epoch to the next:
// - with a fixed receiver position and the broadcast ephemeris, the change
//   of lambda L1 less the change of geometric range and of the satellite's
//   clock leaves the change of the receiver's clock, common to every
//   satellite, and of slowly varying delays: a satellite that departs from
//   the others' median by more than the interval's threshold has slipped;
// - otherwise, the second difference of lambda L1 of each satellite less
//   the epoch's median (the receiver clock cancels), against the noise the
//   arc has shown, and the code less the carrier, C1 - lambda L1, against
//   its own arc's mean and noise.
// The receiver's whole-millisecond clock steps move every C1 and L1 by the
// same range: they are found as such from the median change of C1 and
// never count as slips, as any change common to the satellites cancels.
#ifndef KELVRA_SLIPS_SLIP_DETECTOR_H_
#define KELVRA_SLIPS_SLIP_DETECTOR_H_

#include <array>
#include <cstdint>
#include <optional>

#include "nav/ephemeris_set.h"
#include "rinex/epoch.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"

namespace kelvra {

enum class SlipCause : std::uint8_t {
  kGap,               // missing for one or more epochs of the interval
  kClipped,           // the file's 10^9-cycle clipping of the phase changed
  kPhaseJump,         // the phase's change departs from the others'
  kCodeMinusCarrier,  // C1 - lambda L1 departs from its arc
};
inline constexpr std::size_t kSlipCauses = 4;

struct SlipFinding {
  bool slipped = false;
  SlipCause cause = SlipCause::kGap;
  double cycles = 0.0;  // the jump's estimated size, for kPhaseJump and kCodeMinusCarrier
};

struct EpochFindings {
  // By the epoch's entries.
  std::array<SlipFinding, Epoch::kCapacity> satellites{};
  // Whole milliseconds the receiver's clock stepped since the last epoch;
  // 0 when it did not.
  double clock_jump_ms = 0.0;
  // Satellites continuing from the last epoch, too few of them to tell a
  // slip from the common change: none of them flagged on a guess.
  bool undecided = false;
  // Whether the phases were tested against the broadcast geometry.
  bool with_geometry = false;
};

// The broadcast ephemeris and the run's week, for the test against the
// geometry; the receiver's position comes with the header's facts.
struct SlipGeometry {
  const EphemerisSet* set = nullptr;
  std::int32_t week = 0;  // the epochs' times are continuous seconds from its start
  // Klobuchar's ionosphere, whose change the carrier takes with it; none
  // leaves it to the arcs' own means.
  const Ionosphere* ionosphere = nullptr;
};

// The receiver's fixed position and its latitude, longitude and height.
struct FixedReceiver {
  Ecef xyz{};
  Geodetic geodetic{};
};

// Each satellite of an epoch as the broadcast geometry has it: the record
// chosen at the epoch's time (none without one) and, from it, the range
// less the satellite's clock with the troposphere's delay and the
// ionosphere's advance, m, as the carrier holds them. A pure function of
// const inputs, for any thread: the detector takes it computed ahead.
struct EpochModels {
  std::array<const Ephemeris*, Epoch::kCapacity> record{};
  std::array<double, Epoch::kCapacity> carrier{};
};
EpochModels ModelsOf(const SlipGeometry& geometry, const FixedReceiver& receiver,
                     const Epoch& epoch);

class SlipDetector {
 public:
  // Fewest continuing satellites of an epoch for a test between them: a
  // median of three stands one slipped satellite.
  static constexpr int kFewestCompared = 3;

  SlipDetector(std::int32_t interval, const SlipGeometry& geometry)
      : interval_(interval), geometry_(geometry) {}

  // The receiver's fixed position, from before the first epoch: with it
  // and an ephemeris set, the phases are tested against the geometry.
  void SetReceiver(const std::optional<Ecef>& receiver) {
    receiver_.reset();
    if (receiver) receiver_ = FixedReceiver{*receiver, GeodeticOf(*receiver)};
  }
  // Whether the phases are tested against the geometry, and from where.
  bool wants_models() const { return geometry_.set != nullptr && receiver_.has_value(); }
  const std::optional<FixedReceiver>& receiver() const { return receiver_; }
  const SlipGeometry& geometry() const { return geometry_; }

  // The findings of `epoch`, which follows the last one taken in time;
  // `models`: its ModelsOf, computed ahead where the detector wants them.
  EpochFindings Take(const Epoch& epoch, const EpochModels* models = nullptr);

 private:
  static constexpr std::size_t kPrns = 33;  // 1..32, index by PRN
  // What the last epoch left of one satellite.
  struct Arc {
    bool seen = false;
    double time = 0.0;
    double clip = 0.0;     // cycles the file took off the phase
    double carrier = 0.0;  // lambda L1, m
    double code = 0.0;     // C1, m
    // Change of lambda L1 over the last step, for the second difference.
    std::optional<double> step;
    double step_seconds = 0.0;
    // The arc's second differences less the median: mean and mean square.
    double d2_mean = 0.0, d2_square = 0.0;
    std::int32_t d2_count = 0;
    // The arc's code less carrier: mean and mean square of its departures.
    double cmc_mean = 0.0, cmc_square = 0.0;
    std::int32_t cmc_count = 0;
    // The arc's changes against the geometry, less the receiver clock's:
    // the slowly varying delays' part, which the next change will have.
    double tdcp_mean = 0.0, tdcp_square = 0.0;
    std::int32_t tdcp_count = 0;
    // The departure it was flagged with at the last epoch, if it was.
    std::optional<double> tdcp_flagged;
    const Ephemeris* ephemeris = nullptr;  // one record for both epochs of a pair
    double model = 0.0;                    // the modelled carrier at this epoch, from `ephemeris`
  };
  struct Pair;

  void FindBreaks(const Epoch& epoch, EpochFindings& findings) const;
  void FindClockJump(const Epoch& epoch, EpochFindings& findings);
  bool TestGeometry(const Epoch& epoch, const EpochModels* models, EpochFindings& findings);
  void TestSecondDifferences(const Epoch& epoch, EpochFindings& findings);
  void TestCodeMinusCarrier(const Epoch& epoch, EpochFindings& findings);
  void Remember(const Epoch& epoch, const EpochModels* models, const EpochFindings& findings);
  std::optional<double> RangeChange(const Epoch& epoch, std::size_t entry, const Arc& arc,
                                    const EpochModels& models) const;

  std::int32_t interval_;
  SlipGeometry geometry_;
  std::optional<FixedReceiver> receiver_;
  std::array<Arc, kPrns> arcs_{};
  double last_time_ = -1.0;
};

}  // namespace kelvra

#endif  // KELVRA_SLIPS_SLIP_DETECTOR_H_
