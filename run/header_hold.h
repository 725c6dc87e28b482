// The header's position computed from the first epochs (--nav without
// --position): the header, and the epochs before it, wait here until
// kSolutions epochs have solved, and then go on with the median of those
// solutions, per coordinate, in APPROX POSITION XYZ. The same epochs solve
// the same way whatever the run's threads, so every file of a run, and a
// run at any job count or from a stream, has the same position.
#ifndef KELVRA_RUN_HEADER_HOLD_H_
#define KELVRA_RUN_HEADER_HOLD_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rinex/epoch_sink.h"
#include "rinex/header.h"
#include "run/epoch_fix.h"

namespace kelvra {

class HeaderHold final : public EpochSink {
 public:
  static constexpr int kSolutions = 5;
  // Held at most: an hour at 1 s. A run whose first epochs do not solve
  // (a navigation file that starts later) goes on with the solutions it
  // had by then, or none.
  static constexpr std::size_t kMostHeld = 3600;

  HeaderHold(EpochSink& next, const GeometryContext& context) : next_(next), context_(context) {}

  // Keeps the facts for the header, which waits for the position.
  bool Begin(const HeaderFacts& facts) override;
  bool Put(const Epoch& epoch) override;
  // A run that ends before its fifth solution has the position of those
  // it had, or none.
  bool End() override;
  bool Sync() override { return held_ ? true : next_.Sync(); }
  std::string error() const override { return next_.error(); }

  // Once released: what the header took.
  std::optional<ComputedPosition> position() const {
    return facts_ ? facts_->computed_position : std::nullopt;
  }

 private:
  bool Release();

  EpochSink& next_;
  const GeometryContext& context_;
  std::optional<HeaderFacts> facts_;
  bool held_ = true;
  std::vector<Epoch> epochs_;
  std::vector<Ecef> solutions_;
};

// The median of each coordinate: of an even count, the mean of the two in
// the middle.
Ecef MedianOf(const std::vector<Ecef>& points);

}  // namespace kelvra

#endif  // KELVRA_RUN_HEADER_HOLD_H_
