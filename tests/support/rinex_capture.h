// A capture made from a RINEX observation file, the conversion run
// backwards: one 0x38 record per satellite of each epoch with its C1 and
// L1, such that converting the capture gives the file's C1 and L1 back to
// their printed digits.
//
// Each record's receive time is the epoch's time of week as the file gives
// it. Where that has a fraction of a second (a receiver that steps its
// clock by milliseconds writes 00:00:30.001), the fraction is what the
// conversion takes for this receiver's offset from the whole second: the
// record's pseudorange and phase carry the light travel and the L1 cycles
// of it on top of the file's values, which referring the record to its
// whole second takes off again.
//
// What cannot come back: the fraction of an epoch's seconds (every epoch is
// written at its whole second); epoch flags, the loss-of-lock digits and a
// signal-strength digit below 5 or blank (written as the digit 7); event
// records (flags 2 to 5) and cycle-slip records (flag 6), which are left
// out; satellites without C1, of another system or beyond PRN 32, and any
// beyond the twelve of the receiver's channels; a blank L1 comes back as
// 0.000. And what the conversion drops as it drops the receiver's own: a
// pseudorange outside 1,400 to 30,000 km, an epoch at second 0 of a week.
#ifndef KELVRA_TESTS_SUPPORT_RINEX_CAPTURE_H_
#define KELVRA_TESTS_SUPPORT_RINEX_CAPTURE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tests/support/slip_injection.h"

namespace kelvra::testing {

struct RinexCaptureTally {
  std::uint64_t epochs = 0;              // epochs with at least one record
  std::uint64_t records = 0;             // 0x38 records written
  std::uint64_t events = 0;              // epochs of flags 2 to 6, left out
  std::uint64_t without_c1 = 0;          // satellites left out
  std::uint64_t other_systems = 0;       // satellites left out: not GPS, or beyond PRN 32
  std::uint64_t beyond_channels = 0;     // satellites left out: a thirteenth and on
  std::uint64_t without_l1 = 0;          // satellites written with a phase of 0
  std::uint64_t phase_out_of_range = 0;  // satellites left out: a phase the record cannot hold

  friend bool operator==(const RinexCaptureTally&, const RinexCaptureTally&) = default;
};

struct RinexCapture {
  std::optional<std::string> capture;  // none when the file does not read
  std::string error;                   // the reader's "line N: ..."
  RinexCaptureTally tally;
};

// From the text of a RINEX 2 or 3 observation file, lines ending in LF or
// CR LF; with `slips`, each slip's cycles added to the phase of its
// satellite from its epoch on (the file's epochs of observations counted
// from 0).
RinexCapture CaptureFromRinex(std::string_view observations,
                              std::span<const InjectedSlip> slips = {});

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_RINEX_CAPTURE_H_
