// The texts of a conversion in pieces, rendered on the run's threads and
// written in the order given: each file's writer hands over batches of
// epochs to render apart, and one writer thread writes each batch's text
// into the sink of its file, and ends each file, in turn. The bytes are
// those of one pass. Memory stays bounded: at most a few texts are in hand
// whatever the capture's length.
#ifndef KELVRA_OUTPUT_RENDER_QUEUE_H_
#define KELVRA_OUTPUT_RENDER_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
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
  static constexpr std::size_t kInHand = 16 * 1024;  // epochs in texts not yet written

  // Renders on `pool`, whose `threads` decide how many texts may be in hand.
  RenderQueue(TaskPool& pool, std::size_t threads);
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
    Enqueue({pool_.RunFirst([this, render = std::move(render)]() mutable {
               LineBuffer text = TakeText();
               render(text);
               return text;
             }),
             &sink,
             {}});
  }

  // Runs `step` on the writer thread after everything given before: the end
  // of a file. It returns empty, or why it failed.
  void Then(std::function<std::string()> step);

  // Waits until everything given is written; false if a write or a step
  // failed, error() then telling why.
  bool Close();
  // Nothing more is written.
  void Abort();

  bool ok() const { return !failed_; }
  std::string error() const;

 private:
  struct Turn {
    std::future<LineBuffer> text;  // none for a step
    OutputSink* sink = nullptr;
    std::function<std::string()> step;
  };
  void Enqueue(Turn turn);
  void WriteInOrder();
  void Fail(std::string why);
  LineBuffer TakeText();

  TaskPool& pool_;
  std::size_t limit_;  // texts in hand at most

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Turn> queue_;
  bool closed_ = false;
  std::atomic<bool> failed_{false};
  std::string error_;
  Spares<LineBuffer> spare_texts_;
  std::thread writer_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_RENDER_QUEUE_H_
