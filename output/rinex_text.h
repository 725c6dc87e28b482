// The RINEX text of a file, as a format for the epoch writers: the header
// that RINHDR and RINHD2 write, TIME OF FIRST OBS the file's first epoch,
// then the lines of each epoch.
#ifndef KELVRA_OUTPUT_RINEX_TEXT_H_
#define KELVRA_OUTPUT_RINEX_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rinex/epoch.h"
#include "rinex/epoch_lines.h"
#include "rinex/header.h"
#include "text/line_buffer.h"

namespace kelvra {

class RinexText {
 public:
  using Item = Epoch;
  struct RenderState {
    CivilDayCache day;  // the date of the day last rendered
  };

  explicit RinexText(const HeaderFacts& facts) : facts_(facts) {}

  void Header(const Epoch& first, LineBuffer& out) const {
    std::string header;
    RINHDR(facts_, header);
    RINHD2(facts_, first.time, header);
    out.Append(header);
  }
  // The text of an epoch depends on that epoch alone.
  static constexpr bool kInTurn = false;
  const Epoch& Prepare(const Epoch& epoch) const { return epoch; }
  void Take(const Epoch& /*epoch*/) const {}
  RenderState StateAfter(const Epoch* /*before*/) const { return {}; }
  void Render(RenderState& state, const Epoch& epoch, LineBuffer& out) const {
    RenderEpoch(epoch, facts_.misc.week, facts_.misc.version, state.day, out);
  }
  // The text can hold every epoch.
  std::string_view error() const { return {}; }

 private:
  HeaderFacts facts_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_RINEX_TEXT_H_
