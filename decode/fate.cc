/*
 * Turns fates into fixed texts, maps the decoder's drop reasons onto fates, and sums the count
 * kept for each fate. The texts are string literals, so the returned views stay valid for the
 * whole run. The switches have no default, which lets a compiler warn when an enumerator is added
 * without a case.
 */
#include "decode/fate.h"

namespace kelvra {

std::string_view FateName(Fate fate) {
  switch (fate) {
    case Fate::kCutShort: return "cut short";
    case Fate::kTooShort: return "too short to decode";
    case Fate::kOffGrid: return "off the decimation grid";
    case Fate::kNotValid: return "not valid";
    case Fate::kBadSatellite: return "satellite outside 1-32";
    case Fate::kBadTime: return "receive time out of range";
    case Fate::kBadPseudorange: return "pseudorange out of range";
    case Fate::kNoSignal: return "no signal strength";
    case Fate::kNotANumber: return "not a number";
    case Fate::kRepeated: return "satellite repeated in its epoch";
    case Fate::kOutOfOrder: return "out of time order";
    case Fate::kAfter2079: return "after 2079";
    case Fate::kOutsideWindow: return "outside the time window";
    case Fate::kUnwritten: return "in the overflowing epoch";
    case Fate::kWritten: return "written";
  }
  // Reached only by a value that is no enumerator, such as one cast from an integer; the result is
  // then empty.
  return "";
}

std::string_view FateKey(Fate fate) {
  switch (fate) {
    case Fate::kCutShort: return "cut_short";
    case Fate::kTooShort: return "too_short";
    case Fate::kOffGrid: return "off_grid";
    case Fate::kNotValid: return "not_valid";
    case Fate::kBadSatellite: return "bad_satellite";
    // Keys are not always the enumerator's name in snake case, so they cannot be derived from it.
    case Fate::kBadTime: return "bad_receive_time";
    case Fate::kBadPseudorange: return "bad_pseudorange";
    case Fate::kNoSignal: return "no_signal";
    case Fate::kNotANumber: return "not_a_number";
    case Fate::kRepeated: return "repeated";
    case Fate::kOutOfOrder: return "out_of_order";
    case Fate::kAfter2079: return "after_2079";
    case Fate::kOutsideWindow: return "outside_window";
    case Fate::kUnwritten: return "in_overflowing_epoch";
    case Fate::kWritten: return "written";
  }
  return "";
}

// MeasurementDecoder::Decode calls this only for records DO38 did not keep; it counts too-short
// payloads itself, as no DropReason stands for them.
Fate FateOf(DropReason drop) {
  switch (drop) {
    case DropReason::kNotANumber: return Fate::kNotANumber;
    case DropReason::kOffGrid: return Fate::kOffGrid;
    case DropReason::kNotValid: return Fate::kNotValid;
    case DropReason::kBadSatellite: return Fate::kBadSatellite;
    case DropReason::kBadTime: return Fate::kBadTime;
    case DropReason::kBadPseudorange: return Fate::kBadPseudorange;
    case DropReason::kNoSignal: return Fate::kNoSignal;
    // Nothing was dropped, so control leaves the switch for kWritten.
    case DropReason::kNone: break;
  }
  return Fate::kWritten;
}

// Sums every slot, kWritten included: 2 too short, 5 off the grid and 3 written give 10.
std::uint64_t FateCounts::Total() const {
  std::uint64_t total = 0;
  for (const std::uint64_t n : counts) total += n;
  return total;
}

}  // namespace kelvra
