// The broadcast ephemerides of a run, from one or more navigation files,
// and the choice of a record for a satellite at a time: the record whose
// toe is nearest, within two hours, which must be healthy (RTKLIB's rule
// for GPS: a satellite whose nearest record says it is unhealthy is left
// out, though a farther one may say otherwise). Built once, then only
// read: a const set serves any number of threads.
#ifndef KELVRA_NAV_EPHEMERIS_SET_H_
#define KELVRA_NAV_EPHEMERIS_SET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nav/ephemeris.h"
#include "nav/gps_instant.h"

namespace kelvra {

// How far from its toe a record is used: two hours, as RTKLIB's limit for
// GPS (its MAXDTOE; RTKLIB itself allows one second more).
inline constexpr double kEphemerisReach = 7200.0;  // s

// From the first instant some healthy record reaches to the last.
struct Coverage {
  GpsInstant first;
  GpsInstant last;
};

// The span the healthy records of `records` reach, toe less and plus two
// hours; nothing when none is healthy. For messages such as "the
// navigation file covers 2005-04-02 to 2005-04-03".
std::optional<Coverage> CoverageOf(std::span<const Ephemeris> records);

enum class EphemerisChoice : std::uint8_t {
  kChosen,     // the nearest record within reach, healthy
  kUnhealthy,  // the nearest record within reach says the satellite is unhealthy
  kNone,       // no record of the satellite within reach
};

struct ChosenEphemeris {
  EphemerisChoice choice = EphemerisChoice::kNone;
  // The set's own nearest record, healthy or not; none for kNone.
  const Ephemeris* record = nullptr;
};

class EphemerisSet {
 public:
  EphemerisSet() = default;
  // Records in any order, from any number of files: one is kept per
  // (PRN, toe, IODE), as a file keeps them.
  explicit EphemerisSet(std::vector<Ephemeris> records);

  // The record of `prn` whose toe is nearest to `t`, within
  // kEphemerisReach; of two as near, the later toe, and of one toe the
  // later transmitted (a new upload), as RTKLIB takes them.
  ChosenEphemeris Choose(std::int32_t prn, const GpsInstant& t) const;

  // The records of `prn`, by toe; none for a PRN outside 1 to 32.
  std::span<const Ephemeris> Of(std::int32_t prn) const;

  std::span<const Ephemeris> records() const { return records_; }
  std::uint64_t repeats_removed() const { return repeats_; }
  std::optional<Coverage> coverage() const { return CoverageOf(records_); }

  // Whether some satellite has a healthy record within reach of `t`: an
  // epoch at `t` can then be solved for. For dating a capture by its
  // seconds of week against the files given.
  bool Covers(const GpsInstant& t) const;

 private:
  static constexpr std::size_t kPrns = 32;
  std::vector<Ephemeris> records_;
  std::array<std::size_t, kPrns + 1>
      first_of_{};  // records of PRN p: [first_of_[p-1], first_of_[p])
  std::uint64_t repeats_ = 0;
};

}  // namespace kelvra

#endif  // KELVRA_NAV_EPHEMERIS_SET_H_
