// The texts of a conversion in pieces, rendered on the run's threads and
// written in the order given: each file's writer hands over batches of
// epochs to render apart, and one writer thread writes each batch's text
// into the sink of its file, and ends each file, in turn. Work that must
// see the batches one after another (Compact RINEX's arcs) runs on a
// thread of the queue's own between a step before it and the rendering
// after it, both on the pool. The bytes are those of one pass. Memory stays
// bounded: at most a few batches are in hand whatever the capture's
// length.
#ifndef KELVRA_OUTPUT_RENDER_QUEUE_H_
#define KELVRA_OUTPUT_RENDER_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "io/output_sink.h"
#include "text/line_buffer.h"
#include "util/spares.h"
#include "util/task_pool.h"

namespace kelvra {

class RenderQueue {
 public:
  // Epochs a batch: a batch costs a task and a wait, so that smaller
  // batches made a conversion at interval 1 slower (64: 2.2 times, 256:
  // 1.15 times as long as 1024); each batch in hand holds some 0.9 MB.
  static constexpr std::size_t kBatch = 1024;
  static constexpr std::size_t kInHand = std::size_t{16} * 1024;  // epochs in texts not yet written

  // Renders on `pool`, whose `threads` decide how many texts may be in hand.
  // `in_turn`: WriteInTurn is used, and everything goes through the
  // queue's own thread, in order.
  RenderQueue(TaskPool& pool, std::size_t threads, bool in_turn);
  // Whatever is left is not wanted: the texts being rendered are waited
  // for and dropped.
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  // Renders `render(LineBuffer&)` on the pool, before the pieces of the
  // capture still to be scanned, which the writer waits on; its text goes to
  // `sink` after everything given before. Everything it refers to must
  // outlive the queue's Close.
  template <typename Render>
  void Write(OutputSink& sink, Render render) {
    if (failed_) return;  // nothing more reaches the files: nothing to render
    auto text = std::make_shared<std::future<LineBuffer>>(Rendered(std::move(render)));
    Start([text, &sink] { return Turn{std::move(*text), &sink, {}}; });
  }

  // Runs `prepare()` on the pool; then, in the order given, on the queue's
  // own thread, `order(prepared)`, which returns the render, as Write takes
  // it, of the text that goes to `sink` after everything given before. For
  // a queue made `in_turn` only.
  template <typename Prepare, typename Order>
  void WriteInTurn(OutputSink& sink, Prepare prepare, Order order) {
    if (failed_) return;
    using Prepared = std::invoke_result_t<Prepare>;
    auto prepared = std::make_shared<std::future<Prepared>>(pool_.RunFirst(std::move(prepare)));
    auto ordered = std::make_shared<Order>(std::move(order));
    Start([this, prepared, ordered, &sink]() -> Turn {
      // Always waited for: the task refers to what the queue's owner keeps.
      Prepared ready = prepared->get();
      if (failed_) return {};
      auto render = (*ordered)(std::move(ready));
      if (failed_) return {};
      return Turn{Rendered(std::move(render)), &sink, {}};
    });
  }

  // Runs `step` on the writer thread after everything given before: the end
  // of a file. It returns empty, or why it failed.
  void Then(std::function<std::string()> step);

  // Waits until everything given is written; false if a write or a step
  // failed, error() then telling why.
  bool Close();
  // Nothing more is written.
  void Abort();
  // Nothing more is written, and why: what an ordered step found.
  void Fail(std::string why);

  bool ok() const { return !failed_; }
  std::string error() const;

 private:
  struct Turn {
    std::future<LineBuffer> text;  // none for a step, or a text not wanted
    OutputSink* sink = nullptr;
    std::function<std::string()> step;
  };

  // A bounded queue between two threads, closed by the side that fills it.
  template <typename T>
  class Lane {
   public:
    explicit Lane(std::size_t limit) : limit_(limit) {}
    void Push(T item) {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] { return items_.size() < limit_ || closed_; });
      if (closed_) return;
      items_.push_back(std::move(item));
      changed_.notify_all();
    }
    // The next item; nothing once the lane is closed and empty.
    std::optional<T> Pop() {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] { return closed_ || !items_.empty(); });
      if (items_.empty()) return std::nullopt;
      std::optional<T> item(std::move(items_.front()));
      items_.pop_front();
      changed_.notify_all();
      return item;
    }
    void Close() {
      const std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
      changed_.notify_all();
    }

   private:
    const std::size_t limit_;
    std::mutex mu_;
    std::condition_variable changed_;
    std::deque<T> items_;
    bool closed_ = false;
  };

  template <typename Render>
  std::future<LineBuffer> Rendered(Render render) {
    return pool_.RunFirst([this, render = std::move(render)]() mutable {
      LineBuffer text = TakeText();
      render(text);
      return text;
    });
  }
  // A turn begun on the queue's own thread in order, or at once where there
  // is none: a turn then needs nothing that is not already on its way.
  void Start(std::function<Turn()> start) {
    if (in_turn_) {
      starts_.Push(std::move(start));
    } else {
      turns_.Push(start());
    }
  }
  void StartInOrder();
  void WriteInOrder();
  LineBuffer TakeText();

  TaskPool& pool_;
  const bool in_turn_;
  Lane<std::function<Turn()>> starts_;  // to the queue's own thread
  Lane<Turn> turns_;                    // to the writer thread
  std::atomic<bool> failed_{false};
  mutable std::mutex mu_;
  std::string error_;
  Spares<LineBuffer> spare_texts_;
  std::thread sequencer_;
  std::thread writer_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_RENDER_QUEUE_H_
