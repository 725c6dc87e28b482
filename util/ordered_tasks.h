// Work handed to the pool in order and taken back in the same order: the
// epochs a sink computes ahead in batches (their solutions, their
// geometry for the slips) reach what follows in file order whatever the
// threads. Without a pool each task runs at once on the calling thread.
#ifndef KELVRA_UTIL_ORDERED_TASKS_H_
#define KELVRA_UTIL_ORDERED_TASKS_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <utility>

#include "util/task_pool.h"

namespace kelvra {

template <typename T>
class OrderedTasks {
 public:
  explicit OrderedTasks(TaskPool* pool) : pool_(pool) {}
  // The tasks still running read what their callers gave them: they end
  // first.
  ~OrderedTasks() {
    for (std::future<T>& task : tasks_) task.wait();
  }
  OrderedTasks(const OrderedTasks&) = delete;
  OrderedTasks& operator=(const OrderedTasks&) = delete;

  template <typename F>
  void Add(F task) {
    tasks_.push_back(pool_ != nullptr ? pool_->Run(std::move(task)) : Ready(task()));
  }

  // Each result to `take`, in order: all of them, or those done, and the
  // oldest once as many are waiting as the pool has threads.
  template <typename Take>
  void Drain(bool all, Take take) {
    const std::size_t most = pool_ != nullptr ? pool_->threads() : 0;
    while (!tasks_.empty()) {
      std::future<T>& front = tasks_.front();
      const bool waits = all || tasks_.size() > most;
      if (!waits && front.wait_for(std::chrono::seconds(0)) != std::future_status::ready) break;
      const T result = front.get();
      tasks_.pop_front();
      take(result);
    }
  }

 private:
  TaskPool* const pool_;
  std::deque<std::future<T>> tasks_;
};

}  // namespace kelvra

#endif  // KELVRA_UTIL_ORDERED_TASKS_H_
