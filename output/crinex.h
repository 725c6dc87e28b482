// Compact RINEX (Hatanaka) of a file, as a format for the epoch writers:
// RINEX 2.10 as CRINEX 1.0 and 3.04 as CRINEX 3.0, byte for byte what
// rnx2crx 4.1.0 writes by default from the file's RINEX text, but for the
// CRINEX PROG / DATE line, which names this program. No text is read back:
// each observation is the whole number of thousandths its F14.3 field
// shows, differenced along its arc in file order (Take), and the lines of
// an epoch follow from those numbers and the epoch line's text (Render).
// The epochs are the program's own: C1 and L1 for every satellite, flag 0,
// no receiver clock offset.
#ifndef KELVRA_OUTPUT_CRINEX_H_
#define KELVRA_OUTPUT_CRINEX_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/clock.h"
#include "rinex/epoch.h"
#include "rinex/gps_time.h"
#include "rinex/header.h"
#include "text/line_buffer.h"

namespace kelvra {

class CompactRinex {
 public:
  // Observation types of every satellite: C1 and L1.
  static constexpr std::size_t kTypes = 2;

  // One satellite of an epoch as its data line carries it. Prepare fills
  // in each observation's value, the thousandths its F14.3 field shows,
  // with its high part, and the flags now; Take turns the values into the
  // numbers written, differences along their arcs, and the flags into
  // those written.
  struct Satellite {
    std::array<std::int64_t, kTypes> numbers{};  // values, then what is written
    std::array<std::int64_t, kTypes> highs{};
    std::array<char, 2 * kTypes> flags{};  // LLI and SSI of each, now, then as written
    std::uint8_t arc_starts = 0;           // bit j: observation j starts an arc
    std::uint8_t flag_count = 0;           // of `flags` written after the numbers
  };
  struct Item {
    Epoch epoch;
    std::array<Satellite, Epoch::kCapacity> satellites{};
    // The first satellite Prepare found CRINEX cannot carry, and why.
    std::int32_t refused_prn = 0;
    std::string_view refused;
  };
  struct RenderState {
    CivilDayCache day;
    std::string previous;  // the text of the epoch before, "&" before the first
    LineBuffer line;       // the epoch line being rendered
  };

  explicit CompactRinex(const HeaderFacts& facts);
  // An epoch's numbers depend on the epochs before it.
  static constexpr bool kInTurn = true;

  // CRINEX VERS / TYPE, CRINEX PROG / DATE and the RINEX header, its lines
  // ended by LF and without trailing blanks.
  void Header(const Epoch& first, LineBuffer& out) const;
  // The epoch with its values, on any thread.
  Item Prepare(const Epoch& epoch) const;
  // Its numbers, in file order: the arcs go on from the epoch before.
  void Take(Item& item);
  RenderState StateAfter(const Item* before) const;
  void Render(RenderState& state, const Item& item, LineBuffer& out) const;
  // Why an epoch could not be taken: a value F14.3 cannot show, or a
  // satellite CRINEX cannot name. Nothing is taken after it.
  std::string_view error() const { return error_; }

 private:
  // One observation type of one satellite: its arc's last values, newest
  // first, and their high parts for the limit rule.
  struct Arc {
    std::array<std::int64_t, 3> values{};
    std::array<std::int64_t, 3> highs{};
    std::uint8_t depth = 0;  // earlier epochs in the arc, up to 3; 0: none
  };
  struct Track {
    std::uint64_t listed = 0;  // serial of the last epoch listing it
    std::array<Arc, kTypes> arcs{};
    std::array<char, 2 * kTypes> flags{};  // of its last epoch
  };
  // PRNs 0 to 99: what a satellite ID of two digits names.
  static constexpr std::size_t kPrns = 100;

  void EpochText(const Epoch& epoch, RenderState& state) const;
  void TakeSatellite(std::int32_t prn, Satellite& satellite);

  HeaderFacts facts_;
  bool crinex3_;
  std::array<Track, kPrns> tracks_{};
  std::uint64_t serial_ = 1;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_CRINEX_H_
