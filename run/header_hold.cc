/*
 * Delays the header until a position is known: Put queues and solves epochs, Release sends the
 * header and then the queue in order, and later epochs pass straight through. Begin has to come
 * first, as Release fills in its facts.
 */
#include "run/header_hold.h"

#include "solve/median.h"

namespace kelvra {

Ecef MedianOf(const std::vector<Ecef>& points) {
  Ecef median{};
  if (points.empty()) return median;
  std::vector<double> values(points.size());
  // Axes are independent: (1,9,5), (2,7,6) and (3,8,4) give (2,8,5), none of the three.
  for (std::size_t axis = 0; axis < 3; ++axis) {
    for (std::size_t i = 0; i < points.size(); ++i) values[i] = points[i][axis];
    median[axis] = MedianInPlace(values);
  }
  return median;
}

bool HeaderHold::Begin(const HeaderFacts& facts) {
  facts_.emplace(facts);
  return true;
}

bool HeaderHold::Put(const Epoch& epoch) {
  if (!held_) return next_.Put(epoch);
  epochs_.push_back(epoch);
  const std::optional<Ecef> start =
      solutions_.empty() ? std::nullopt : std::optional<Ecef>(solutions_.back());
  const EpochFix fix = FixOf(context_, epoch, start);
  if (fix.solved()) solutions_.push_back(fix.position);
  // Unsolved epochs are held too: with three failures among them, the fifth solution releases
  // eight epochs.
  if (solutions_.size() < static_cast<std::size_t>(kSolutions) && epochs_.size() < kMostHeld) {
    return true;
  }
  return Release();
}

bool HeaderHold::Release() {
  // Cleared first, so that End does not release again after a failed write.
  held_ = false;
  facts_->computed_position =
      ComputedPosition{MedianOf(solutions_), static_cast<int>(solutions_.size())};
  bool written = next_.Begin(*facts_);
  for (const Epoch& epoch : epochs_) {
    if (!written) break;
    written = next_.Put(epoch);
  }
  epochs_ = {};
  return written;
}

bool HeaderHold::End() {
  if (held_ && !Release()) return false;
  return next_.End();
}

}  // namespace kelvra
