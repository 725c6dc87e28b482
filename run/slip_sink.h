// The cycle slips of the epochs on their way to the files: each epoch goes
// through the detector in file order, its findings into the report's
// tally, and on to the files as it came or, with --mark-slips, with bit 0
// of L1's loss-of-lock indicator set on the first observation after each
// slip or break. The detector takes the receiver's position from the
// header's facts, which reach it (behind the header's hold) before the
// first epoch.
#ifndef KELVRA_RUN_SLIP_SINK_H_
#define KELVRA_RUN_SLIP_SINK_H_

#include <optional>
#include <string>

#include "rinex/epoch_sink.h"
#include "rinex/header.h"
#include "slips/slip_detector.h"
#include "slips/slip_tally.h"

namespace kelvra {

class SlipSink final : public EpochSink {
 public:
  // `given`: the position given for the header (--position), which a
  // computed one does not replace.
  SlipSink(EpochSink& next, std::int32_t interval, const SlipGeometry& geometry,
           const std::optional<Ecef>& given, bool mark, SlipTally& tally)
      : next_(next), detector_(interval, geometry), given_(given), mark_(mark), tally_(tally) {}

  bool Begin(const HeaderFacts& facts) override;
  bool Put(const Epoch& epoch) override;
  bool End() override { return next_.End(); }
  bool Sync() override { return next_.Sync(); }
  std::string error() const override { return next_.error(); }

 private:
  EpochSink& next_;
  SlipDetector detector_;
  const std::optional<Ecef> given_;
  const bool mark_;
  SlipTally& tally_;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_SLIP_SINK_H_
