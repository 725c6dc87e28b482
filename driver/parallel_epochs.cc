/*
 * Turns epochs into text on a task pool while one writer thread passes the texts to the sink in
 * the order they were queued. Epochs are gathered in batches, each queued as a future; bytes given
 * to Write join the same queue as a future already filled. Commit queues the last batch, closes
 * the queue and joins the writer before it commits the sink.
 */
#include "driver/parallel_epochs.h"

#include <utility>

namespace kelvra {
namespace {

std::future<LineBuffer> Ready(std::string_view text) {
  LineBuffer copy(text.size());
  copy.Append(text);
  std::promise<LineBuffer> done;
  done.set_value(std::move(copy));
  return done.get_future();
}

}  // namespace

// The thread starts in the initializer list, so the members it uses must be declared before it.
ParallelEpochs::ParallelEpochs(TaskPool& pool, std::size_t threads, OutputSink& sink,
                               std::int32_t week, RinexVersion version)
    : pool_(pool),
      limit_(4 * threads),
      sink_(sink),
      week_(week),
      version_(version),
      writer_([this] { WriteInOrder(); }) {
  batch_.reserve(kBatch);
}

ParallelEpochs::~ParallelEpochs() {
  failed_ = true;  // whatever is left is not wanted
  CloseQueue();
}

void ParallelEpochs::Enqueue(std::future<LineBuffer> text) {
  std::unique_lock<std::mutex> lock(mu_);
  // A bounded number of texts in hand: memory stays the same whatever the
  // capture's length.
  changed_.wait(lock, [this] { return queue_.size() < limit_; });
  queue_.push_back(std::move(text));
  changed_.notify_all();
}

void ParallelEpochs::WriteInOrder() {
  for (;;) {
    std::future<LineBuffer> next;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      // Closing alone does not end the loop: texts still queued go first.
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();
    }
    // Waited for without the lock, so Enqueue can go on meanwhile; a later text that is ready
    // sooner still waits its turn.
    const LineBuffer text = next.get();
    // After a failure texts are still taken but dropped, or Enqueue could wait forever on a full
    // queue.
    if (!failed_ && !sink_.Write(text.view())) failed_ = true;
  }
}

bool ParallelEpochs::CloseQueue() {
  {
    const std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  return !failed_;
}

void ParallelEpochs::EndBatch() {
  if (batch_.empty()) return;
  std::vector<RINBUF> epochs = std::move(batch_);
  batch_.clear();
  batch_.reserve(kBatch);
  const std::int32_t week = week_;
  const RinexVersion version = version_;
  Enqueue(pool_.Run([epochs = std::move(epochs), week, version] {
    LineBuffer text(kBatch * 512);
    CivilDayCache day;
    for (const RINBUF& epoch : epochs) RenderEpoch(epoch, week, version, day, text);
    return text;
  }));
}

void ParallelEpochs::Add(const RINBUF& epoch) {
  // The header's lines, up to END OF HEADER, go before the first epoch.
  if (!started_) {
    started_ = true;
    if (rinex_ != nullptr) rinex_->Flush();
  }
  batch_.push_back(epoch);
  if (batch_.size() == kBatch) EndBatch();
}

bool ParallelEpochs::Write(std::string_view bytes) {
  if (failed_) return false;
  Enqueue(Ready(bytes));
  return true;
}

bool ParallelEpochs::Commit(std::string_view file_name) {
  EndBatch();
  return CloseQueue() && sink_.Commit(file_name);
}

void ParallelEpochs::Abort() {
  // Set before the join, so the writer drops what is still queued.
  failed_ = true;
  CloseQueue();
  sink_.Abort();
}

}  // namespace kelvra
