// Buffers handed back once used, for the next task to take: taking fresh
// memory for each piece or batch would fault its pages in anew, and the
// memory of a run stays that of the few buffers in hand. Safe to use from
// several threads at once.
#ifndef KELVRA_UTIL_SPARES_H_
#define KELVRA_UTIL_SPARES_H_

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kelvra {

template <typename T>
class Spares {
 public:
  // A buffer given back before, as it was given; nothing if none is left.
  std::optional<T> Take() {
    const std::lock_guard<std::mutex> lock(mu_);
    if (free_.empty()) return std::nullopt;
    std::optional<T> spare(std::move(free_.back()));
    free_.pop_back();
    return spare;
  }
  void Give(T spare) {
    const std::lock_guard<std::mutex> lock(mu_);
    free_.push_back(std::move(spare));
  }

 private:
  std::mutex mu_;
  std::vector<T> free_;
};

}  // namespace kelvra

#endif  // KELVRA_UTIL_SPARES_H_
