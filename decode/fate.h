// What became of each frame with the measurement id, one fate a frame: cut
// short by the framing, dropped by DO38, dropped by the epoch buffer's rules
// of repetition and time order, or written. The fates of a run's frames add
// up to the frames with that id that its scan met.
#ifndef KELVRA_DECODE_FATE_H_
#define KELVRA_DECODE_FATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/measurement.h"

namespace kelvra {

enum class Fate : std::uint8_t {
  kCutShort,        // ended by DLE ETX inside it, or by the end of the capture
  kTooShort,        // shorter than the 37 bytes of a measurement record
  kOffGrid,         // receive time not on the decimation grid
  kNotValid,        // the receiver's validity flag was 0
  kBadSatellite,    // satellite number outside 1 to 32
  kBadTime,         // at or before second 0 of its week, or beyond 1604801 s
  kBadPseudorange,  // outside 1400 to 30000 km
  kNoSignal,        // signal strength 0 or less
  kNotANumber,      // a value that is not a number, a time that does not round
  kRepeated,        // its satellite was already in its epoch
  kOutOfOrder,      // dropped, or discarded with an epoch that jumped ahead
  kAfter2079,       // beyond the years RINEX 2 can write
  kOutsideWindow,   // before --start, or at or after --end
  kUnwritten,       // in the epoch whose thirteenth satellite stopped the run
  kWritten,         // in an epoch of the file
};
inline constexpr std::size_t kFateCount = 15;

// A short name for the report, such as "off the decimation grid".
std::string_view FateName(Fate fate);
// The fate as a key of the JSON summary, such as "cut_short".
std::string_view FateKey(Fate fate);

// The fate of a record the decoder dropped.
Fate FateOf(DropReason drop);

struct FateCounts {
  std::array<std::uint64_t, kFateCount> counts{};

  std::uint64_t& operator[](Fate f) { return counts[static_cast<std::size_t>(f)]; }
  std::uint64_t operator[](Fate f) const { return counts[static_cast<std::size_t>(f)]; }
  std::uint64_t Total() const;
};

}  // namespace kelvra

#endif  // KELVRA_DECODE_FATE_H_
