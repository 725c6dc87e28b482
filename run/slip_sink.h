// The cycle slips of the epochs on their way to the files: each epoch goes
// through the detector in file order, its findings into the report's
// tally, and on to the files as it came or, with --mark-slips, with bit 0
// of L1's loss-of-lock indicator set on the first observation after each
// slip or break. The detector takes the receiver's position from the
// header's facts, which reach it (behind the header's hold) before the
// first epoch. With the broadcast geometry and the run's threads, the
// geometry of each epoch (an orbit per satellite) is computed ahead in
// batches on the threads, and the epochs wait for it: the detector and
// the files take them in the same order, with the same findings, at every
// job count.
#ifndef KELVRA_RUN_SLIP_SINK_H_
#define KELVRA_RUN_SLIP_SINK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rinex/epoch_sink.h"
#include "rinex/header.h"
#include "slips/slip_detector.h"
#include "slips/slip_tally.h"
#include "util/ordered_tasks.h"
#include "util/task_pool.h"

namespace kelvra {

class SlipSink final : public EpochSink {
 public:
  // Epochs of one batch: some 3 ms of orbits.
  static constexpr std::size_t kBatch = 256;

  // `given`: the position given for the header (--position), which a
  // computed one does not replace. `pool`: none computes each epoch's
  // geometry as it comes.
  SlipSink(EpochSink& next, std::int32_t interval, const SlipGeometry& geometry,
           const std::optional<Ecef>& given, bool mark, SlipTally& tally, TaskPool* pool)
      : next_(next),
        detector_(interval, geometry),
        given_(given),
        mark_(mark),
        tally_(tally),
        pool_(pool),
        computing_(pool) {}

  bool Begin(const HeaderFacts& facts) override;
  bool Put(const Epoch& epoch) override;
  bool End() override;
  bool Sync() override;
  std::string error() const override { return next_.error(); }

 private:
  struct Batch {
    std::vector<Epoch> epochs;
    std::vector<EpochModels> models;
  };
  bool Pass(const Epoch& epoch, const EpochModels* models);
  void Submit();
  void Drain(bool all);

  EpochSink& next_;
  SlipDetector detector_;
  const std::optional<Ecef> given_;
  const bool mark_;
  SlipTally& tally_;
  TaskPool* const pool_;
  std::vector<Epoch> batch_;
  OrderedTasks<Batch> computing_;
  bool written_ = true;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_SLIP_SINK_H_
