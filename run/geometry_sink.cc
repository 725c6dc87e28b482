/*
 * Collects epochs into batches, solves each batch as a task, and feeds the results to the
 * statistics and the lines' file. Put and End submit batches; Drain passes the solved ones to
 * Take. A task works on its own epochs and the shared context, while stats_ and written_ change
 * only in draining. End has to be called for the last, partly filled batch to count.
 */
#include "run/geometry_sink.h"

#include <memory>
#include <optional>
#include <utility>

#include "report/epochs_json.h"

namespace kelvra {

GeometrySink::GeometrySink(const GeometryContext& context, GeometryStats& stats, TaskPool* pool)
    : context_(context), stats_(stats), solving_(pool) {
  batch_.reserve(kBatch);
}

GeometrySink::Solved GeometrySink::SolveBatch(const GeometryContext& context,
                                              const std::vector<Epoch>& epochs) {
  Solved solved;
  solved.fixes.reserve(epochs.size());
  std::optional<Ecef> start;
  EpochJsonLines lines(context.week);
  for (const Epoch& epoch : epochs) {
    const EpochFix& fix = solved.fixes.emplace_back(FixOf(context, epoch, start));
    // A failed epoch leaves start alone: if the third fails, the fourth starts from the second's
    // position.
    if (fix.solved()) start = fix.position;
    if (context.lines) solved.lines += lines.Line(fix.geometry());
  }
  return solved;
}

bool GeometrySink::Put(const Epoch& epoch) {
  batch_.push_back(epoch);
  if (batch_.size() < kBatch) return true;
  Submit();
  // A line that could not be written fails the lines' file alone, at the
  // run's end: the RINEX file goes on.
  Drain(false);
  return true;
}

void GeometrySink::Submit() {
  // End may be called again with nothing new collected; no empty task is added then.
  if (batch_.empty()) return;
  // The task owns its epochs, so batch_ can fill again while it runs.
  auto epochs = std::make_shared<std::vector<Epoch>>(std::exchange(batch_, {}));
  batch_.reserve(kBatch);
  const GeometryContext* context = &context_;
  solving_.Add([context, epochs] { return SolveBatch(*context, *epochs); });
}

void GeometrySink::Drain(bool all) {
  // Take stands first in the && so that it runs even after a failed write, and the statistics stay
  // complete.
  solving_.Drain(all, [this](const Solved& solved) { written_ = Take(solved) && written_; });
}

bool GeometrySink::Take(const Solved& solved) {
  for (const EpochFix& fix : solved.fixes) stats_.Add(fix.geometry());
  if (lines_ == nullptr || solved.lines.empty() || !written_) return written_;
  return lines_->Write(solved.lines);
}

bool GeometrySink::End() {
  Submit();
  Drain(true);
  return true;
}

std::string GeometrySink::lines_error() const {
  return written_ || lines_ == nullptr ? std::string() : lines_->error();
}

}  // namespace kelvra
