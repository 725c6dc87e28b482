/*
 * Feeds one writer thread through bounded lanes, where lane order is file order. With in_turn_, a
 * second thread runs the starts that make the turns; otherwise the caller makes them. After a
 * failure both loops keep popping, so a push blocked on a full lane still returns.
 */
#include "output/render_queue.h"

#include "util/blocked_signals.h"

namespace kelvra {

// With 16 threads each lane holds up to 16 + 2 = 18 items.
RenderQueue::RenderQueue(TaskPool& pool, std::size_t threads, bool in_turn)
    : pool_(pool),
      in_turn_(in_turn),
      starts_(kInHand / kBatch + threads / 8),
      turns_(kInHand / kBatch + threads / 8) {
  // Stop signals stay with the thread that runs the conversion.
  const BlockedStopSignals blocked;
  if (in_turn_) sequencer_ = std::thread([this] { StartInOrder(); });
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
  Start([step = std::move(step)] { return Turn{{}, nullptr, step}; });
}

void RenderQueue::Fail(std::string why) {
  const std::lock_guard<std::mutex> lock(mu_);
  // The first reason stays; after Abort, which gives none, later ones are dropped.
  if (!failed_) error_ = std::move(why);
  failed_ = true;
}

void RenderQueue::StartInOrder() {
  while (std::optional<std::function<Turn()>> start = starts_.Pop()) turns_.Push((*start)());
  turns_.Close();
}

void RenderQueue::WriteInOrder() {
  while (std::optional<Turn> next = turns_.Pop()) {
    if (next->step) {
      if (!failed_) {
        if (std::string why = next->step(); !why.empty()) Fail(std::move(why));
      }
      continue;
    }
    if (!next->text.valid()) continue;
    // Waits even after a failure, as the render still uses this queue's spare_texts_.
    LineBuffer text = next->text.get();
    if (!failed_ && !next->sink->Write(text.view())) Fail(next->sink->error());
    spare_texts_.Give(std::move(text));
  }
}

bool RenderQueue::Close() {
  if (in_turn_) {
    // Closing turns_ here instead would drop turns the sequencer has yet to push; StartInOrder
    // closes that lane when done.
    starts_.Close();
    if (sequencer_.joinable()) sequencer_.join();
  } else {
    turns_.Close();
  }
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
