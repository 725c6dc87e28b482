// The geometry of every epoch written, for the report and --epochs-json:
// the epochs solved in batches, on the run's threads when it has them,
// and handed on in file order. Each batch starts from the Earth's centre
// and each epoch in it from the last solution before it, so the results
// are the same whatever the threads.
#ifndef KELVRA_RUN_GEOMETRY_SINK_H_
#define KELVRA_RUN_GEOMETRY_SINK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "io/output_sink.h"
#include "report/geometry.h"
#include "rinex/epoch_sink.h"
#include "run/epoch_fix.h"
#include "util/ordered_tasks.h"
#include "util/task_pool.h"

namespace kelvra {

class GeometrySink final : public EpochSink {
 public:
  // Epochs of one batch: some 2 ms of solving, 200 kB held.
  static constexpr std::size_t kBatch = 512;

  // `pool`: none solves on the calling thread.
  GeometrySink(const GeometryContext& context, GeometryStats& stats, TaskPool* pool);
  GeometrySink(const GeometrySink&) = delete;
  GeometrySink& operator=(const GeometrySink&) = delete;

  // Where the lines of --epochs-json go, which the context's renderer
  // writes; before the first epoch.
  void SendLinesTo(OutputSink* lines) { lines_ = lines; }

  bool Begin(const HeaderFacts& /*facts*/) override { return true; }
  bool Put(const Epoch& epoch) override;
  // Every batch solved and handed on.
  bool End() override;
  // Why the lines could not be written; empty while they could.
  std::string lines_error() const;

 private:
  struct Solved {
    std::vector<EpochFix> fixes;
    std::string lines;
  };
  static Solved SolveBatch(const GeometryContext& context, const std::vector<Epoch>& epochs);
  void Submit();
  void Drain(bool all);
  bool Take(const Solved& solved);

  const GeometryContext& context_;
  GeometryStats& stats_;
  OutputSink* lines_ = nullptr;
  std::vector<Epoch> batch_;
  OrderedTasks<Solved> solving_;
  bool written_ = true;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_GEOMETRY_SINK_H_
