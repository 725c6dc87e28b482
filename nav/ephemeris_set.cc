#include "nav/ephemeris_set.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kelvra {

std::optional<Coverage> CoverageOf(std::span<const Ephemeris> records) {
  std::optional<Coverage> coverage;
  for (const Ephemeris& e : records) {
    if (!e.healthy()) continue;
    const GpsInstant first = Plus(e.toe, -kEphemerisReach);
    const GpsInstant last = Plus(e.toe, kEphemerisReach);
    if (!coverage) {
      coverage = Coverage{first, last};
      continue;
    }
    if (SecondsBetween(first, coverage->first) < 0.0) coverage->first = first;
    if (SecondsBetween(last, coverage->last) > 0.0) coverage->last = last;
  }
  return coverage;
}

EphemerisSet::EphemerisSet(std::vector<Ephemeris> records) : records_(std::move(records)) {
  // Only the PRNs a GPS record can have; the reader gives no others.
  std::erase_if(records_, [](const Ephemeris& e) { return e.prn < 1 || e.prn > 32; });
  repeats_ = KeepOnePerIssue(records_);
  std::size_t at = 0;
  for (std::size_t p = 0; p < kPrns; ++p) {
    while (at < records_.size() && records_[at].prn <= static_cast<std::int32_t>(p + 1)) ++at;
    first_of_[p + 1] = at;
  }
}

std::span<const Ephemeris> EphemerisSet::Of(std::int32_t prn) const {
  if (prn < 1 || prn > static_cast<std::int32_t>(kPrns)) return {};
  const auto p = static_cast<std::size_t>(prn);
  return std::span(records_).subspan(first_of_[p - 1], first_of_[p] - first_of_[p - 1]);
}

ChosenEphemeris EphemerisSet::Choose(std::int32_t prn, const GpsInstant& t) const {
  const std::span<const Ephemeris> of = Of(prn);
  // The records by toe: the ones within reach lie together around the
  // first toe at or after t - reach.
  const GpsInstant from = {t.week, t.seconds - kEphemerisReach};  // as the differences take it
  auto it = std::partition_point(
      of.begin(), of.end(), [&](const Ephemeris& e) { return SecondsBetween(e.toe, from) < 0.0; });
  const Ephemeris* nearest = nullptr;
  double apart_nearest = kEphemerisReach;
  for (; it != of.end(); ++it) {
    const double apart = SecondsBetween(it->toe, t);
    if (apart > kEphemerisReach) break;
    // Later records win ties: the set is in toe and transmission order.
    if (std::fabs(apart) <= apart_nearest) {
      nearest = &*it;
      apart_nearest = std::fabs(apart);
    }
  }
  ChosenEphemeris chosen;
  if (nearest != nullptr) {
    chosen = {nearest->healthy() ? EphemerisChoice::kChosen : EphemerisChoice::kUnhealthy, nearest};
  }
  return chosen;
}

bool EphemerisSet::Covers(const GpsInstant& t) const {
  for (std::int32_t prn = 1; prn <= static_cast<std::int32_t>(kPrns); ++prn) {
    if (Choose(prn, t).choice == EphemerisChoice::kChosen) return true;
  }
  return false;
}

}  // namespace kelvra
