#include "output/render_queue.h"

#include "util/blocked_signals.h"

namespace kelvra {

RenderQueue::RenderQueue(TaskPool& pool, std::size_t threads)
    : pool_(pool), limit_(kInHand / kBatch + threads / 8) {
  // Stop signals stay with the thread that runs the conversion.
  const BlockedStopSignals blocked;
  writer_ = std::thread([this] { WriteInOrder(); });
}

RenderQueue::~RenderQueue() { Abort(); }

LineBuffer RenderQueue::TakeText() {
  std::optional<LineBuffer> text = spare_texts_.Take();
  if (!text) return LineBuffer(kBatch * 512);
  text->clear();
  return std::move(*text);
}

void RenderQueue::Then(std::function<std::string()> step) {
  if (failed_) return;
  Enqueue({{}, nullptr, std::move(step)});
}

void RenderQueue::Enqueue(Turn turn) {
  std::unique_lock<std::mutex> lock(mu_);
  // A bounded number of texts in hand: memory stays the same whatever the
  // capture's length.
  changed_.wait(lock, [this] { return queue_.size() < limit_; });
  queue_.push_back(std::move(turn));
  changed_.notify_all();
}

void RenderQueue::Fail(std::string why) {
  const std::lock_guard<std::mutex> lock(mu_);
  if (!failed_) error_ = std::move(why);
  failed_ = true;
}

void RenderQueue::WriteInOrder() {
  for (;;) {
    Turn next;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();
    }
    if (next.step) {
      if (!failed_) {
        if (std::string why = next.step(); !why.empty()) Fail(std::move(why));
      }
      continue;
    }
    LineBuffer text = next.text.get();
    if (!failed_ && !next.sink->Write(text.view())) Fail(next.sink->error());
    spare_texts_.Give(std::move(text));
  }
}

bool RenderQueue::Close() {
  {
    const std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  return !failed_;
}

void RenderQueue::Abort() {
  failed_ = true;
  Close();
}

std::string RenderQueue::error() const {
  const std::lock_guard<std::mutex> lock(mu_);
  return error_;
}

}  // namespace kelvra
