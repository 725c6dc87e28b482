// Cycle slips and gaps added to the epochs of an
// orbit capture before it is written (tests/support/orbit_capture.h), so
// that the epoch and satellite of each is known; and a schedule of slips
// of chosen sizes spread over the satellites of a capture.
#ifndef KELVRA_TESTS_SUPPORT_SLIP_INJECTION_H_
#define KELVRA_TESTS_SUPPORT_SLIP_INJECTION_H_

#include <cstdint>
#include <span>
#include <vector>

#include "rinex/epoch.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/rinex_reader.h"

namespace kelvra::testing {

// `cycles` added to the phase of `prn` from epoch `epoch` (an index of
// the epochs) on.
struct InjectedSlip {
  std::size_t epoch = 0;
  std::int32_t prn = 0;
  double cycles = 0.0;
};

// `prn` left out of `count` epochs from `epoch` on.
struct InjectedGap {
  std::size_t epoch = 0;
  std::int32_t prn = 0;
  std::size_t count = 1;
};

void Inject(std::vector<OrbitEpoch>& epochs, std::span<const InjectedSlip> slips);
void Inject(std::vector<OrbitEpoch>& epochs, std::span<const InjectedGap> gaps);

// One slip every `spacing` epochs from `first` on, of the sizes in turn
// and each sign, on the satellites of that epoch in turn; none on a
// satellite that leaves within `spacing` epochs, or that the epoch before
// lacks.
std::vector<InjectedSlip> SlipSchedule(const std::vector<OrbitEpoch>& epochs,
                                       std::span<const double> sizes, std::size_t first,
                                       std::size_t spacing);

// The epochs as the conversion hands them on: C1 and L1 as the file has
// them, times in continuous seconds of `week`.
std::vector<Epoch> EpochsOf(const std::vector<OrbitEpoch>& epochs, std::int32_t week);

// The epochs of a RINEX file as the conversion would hand them on (C1 and
// L1 at their printed digits, a blank as 0), in continuous seconds of
// `week`; the first 12 GPS satellites of each.
std::vector<Epoch> EpochsOf(const RinexObservationFile& file, std::int32_t week);

// `cycles` added to L1 of `prn` from epoch `epoch` on.
void Inject(std::vector<Epoch>& epochs, std::span<const InjectedSlip> slips);

// The same schedule as above over epochs of any source.
std::vector<InjectedSlip> SlipSchedule(const std::vector<Epoch>& epochs,
                                       std::span<const double> sizes, std::size_t first,
                                       std::size_t spacing);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_SLIP_INJECTION_H_
