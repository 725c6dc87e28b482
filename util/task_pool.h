// A fixed number of threads running tasks in the order they were given, or
// some before the others; each task's result comes back through a future.
// The pool's destruction waits for every task given to it. A run has one,
// shared by all its parts, and no task waits on another: only threads
// outside the pool wait on its futures.
#ifndef KELVRA_UTIL_TASK_POOL_H_
#define KELVRA_UTIL_TASK_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvra {

class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  std::size_t threads() const { return threads_.size(); }

  // Runs `f` after the tasks given before it.
  template <typename F>
  std::future<std::invoke_result_t<F>> Run(F f) {
    return Give(std::move(f), false);
  }
  // Runs `f` before every task still waiting, for work that others wait on.
  template <typename F>
  std::future<std::invoke_result_t<F>> RunFirst(F f) {
    return Give(std::move(f), true);
  }

 private:
  template <typename F>
  std::future<std::invoke_result_t<F>> Give(F f, bool first) {
    using Result = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(f));
    std::future<Result> result = task->get_future();
    Push([task] { (*task)(); }, first);
    return result;
  }
  void Push(std::function<void()> task, bool first);
  void Work();

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// The result of work done at once on the calling thread, as a future like
// those of the pool's tasks, for a queue that holds both.
template <typename T>
std::future<T> Ready(T value) {
  std::promise<T> done;
  done.set_value(std::move(value));
  return done.get_future();
}

}  // namespace kelvra

#endif  // KELVRA_UTIL_TASK_POOL_H_
