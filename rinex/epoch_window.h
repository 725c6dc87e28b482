// The operator's time window (--start, --end) over the epochs a run
// closes: a filter of the whole run. The epoch buffer applies its rules of
// time order, capacity and week carry to every observation as if there
// were no window, and only the epochs it closes are held against the
// window, so that a window's file holds exactly the whole run's epochs in
// it, dated as the whole run dates them. Closed epochs strictly increase:
// once one is at or after the end, every later one is too, and the window
// has passed.
#ifndef KELVRA_RINEX_EPOCH_WINDOW_H_
#define KELVRA_RINEX_EPOCH_WINDOW_H_

#include <cstdint>

#include "rinex/epoch.h"
#include "rinex/misc.h"

namespace kelvra {

class EpochWindow {
 public:
  explicit EpochWindow(const TimeWindow& window) : window_(window) {}

  // Whether a closed epoch goes on to the files; its observations are
  // counted as written or as outside the window either way.
  bool Keeps(const Epoch& epoch) {
    const auto observations = static_cast<std::uint64_t>(epoch.count);
    if (!Holds(epoch.time)) {
      if (epoch.time >= window_.end) passed_ = true;
      outside_ += observations;
      return false;
    }
    written_ += observations;
    return true;
  }

  // Whether an epoch at `time` (continuous time, as the epoch's) is in it.
  bool Holds(double time) const { return time >= window_.start && time < window_.end; }
  // Whether an epoch at or after the end has closed: no later one is in it.
  bool passed() const { return passed_; }
  // Whether an epoch in it has closed.
  bool any_written() const { return written_ > 0; }
  // Observations of the epochs in it, and of those outside.
  std::uint64_t written() const { return written_; }
  std::uint64_t outside() const { return outside_; }

 private:
  TimeWindow window_;
  bool passed_ = false;
  std::uint64_t written_ = 0;
  std::uint64_t outside_ = 0;
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_WINDOW_H_
