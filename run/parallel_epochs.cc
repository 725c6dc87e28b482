/*
 * Collects epochs, and the lines and file ends between them, on the caller's thread, and turns
 * each full batch into one pool task. The task's future joins queue_ at once, so texts may finish
 * rendering in any order while the writer thread still takes them in the order given. When the
 * sink refuses a write, failed_ is set: callers then drop what they are given, and the writer
 * empties the queue without writing. Commit and Abort join the writer before they finish the sink.
 */
#include "run/parallel_epochs.h"

#include <optional>
#include <utility>

#include "util/blocked_signals.h"

namespace kelvra {

// The limit counts texts, not epochs: 16 * 1024 / 1024 = 16, and one more for every eight threads,
// so 32 threads give 20.
ParallelEpochs::ParallelEpochs(TaskPool& pool, std::size_t threads, OutputSink& sink,
                               std::int32_t week, RinexVersion version)
    : FilterSink(sink),
      pool_(pool),
      limit_(kInHand / kBatch + threads / 8),
      week_(week),
      version_(version) {
  batch_ = TakeBatch();
  // Stop signals stay with the thread that runs the conversion.
  const BlockedStopSignals blocked;
  writer_ = std::thread([this] { WriteInOrder(); });
}

std::vector<RINBUF> ParallelEpochs::TakeBatch() {
  std::vector<RINBUF> batch = spare_batches_.Take().value_or(std::vector<RINBUF>{});
  batch.clear();
  batch.reserve(kBatch);
  return batch;
}

LineBuffer ParallelEpochs::TakeText() {
  std::optional<LineBuffer> text = spare_texts_.Take();
  if (!text) return LineBuffer(kBatch * 512);
  text->clear();
  return std::move(*text);
}

// Rendering tasks use this object's members. The writer gets every queued future before it ends,
// so joining it waits for those tasks too.
ParallelEpochs::~ParallelEpochs() {
  failed_ = true;  // whatever is left is not wanted
  CloseQueue();
}

// The wait ends even after a failure, because the writer goes on taking turns off the queue.
void ParallelEpochs::Enqueue(Turn turn) {
  std::unique_lock<std::mutex> lock(mu_);
  // A bounded number of texts in hand: memory stays the same whatever the
  // capture's length.
  changed_.wait(lock, [this] { return queue_.size() < limit_; });
  queue_.push_back(std::move(turn));
  changed_.notify_all();
}

void ParallelEpochs::WriteInOrder() {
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
    // Waited for outside the lock, so that Enqueue can add turns while this text is still being
    // rendered.
    Rendered rendered = next.text.get();
    const std::string_view text = rendered.text.view();
    std::size_t from = 0;
    // With 100 bytes of text and a file end at 60, bytes 0 to 59 are written, the file is ended,
    // and the rest opens the next one.
    for (const FileEnd& end : rendered.file_ends) {
      if (!failed_ &&
          !(inner_.Write(text.substr(from, end.offset - from)) && inner_.EndFile(end.name))) {
        failed_ = true;
      }
      from = end.offset;
    }
    if (!failed_ && !inner_.Write(text.substr(from))) failed_ = true;
    if (next.rendered) spare_texts_.Give(std::move(rendered.text));
  }
}

bool ParallelEpochs::CloseQueue() {
  {
    const std::lock_guard<std::mutex> lock(mu_);
    // Set under the lock, or the writer could test it just before, miss the notification and sleep
    // for good.
    closed_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  return !failed_;
}

void ParallelEpochs::EndBatch() {
  if (batch_.empty() && inserts_.empty()) return;
  if (failed_) {
    batch_.clear();  // nothing more reaches the file: nothing to render
    inserts_.clear();
    return;
  }
  std::vector<RINBUF> epochs = std::move(batch_);
  batch_ = TakeBatch();
  std::vector<Insert> inserts = std::move(inserts_);
  inserts_.clear();
  // The writer waits on it: before the pieces still to be read.
  Enqueue(
      {pool_.RunFirst([this, epochs = std::move(epochs), inserts = std::move(inserts)]() mutable {
         Rendered out{TakeText(), {}};
         CivilDayCache day;
         std::size_t next = 0;
         // Runs one step past the last epoch: with 3 epochs, an insert at 3 goes out when i is 3.
         for (std::size_t i = 0; i <= epochs.size(); ++i) {
           for (; next < inserts.size() && inserts[next].at == i; ++next) {
             if (inserts[next].ends_file) {
               out.file_ends.push_back({out.text.size(), std::move(*inserts[next].ends_file)});
             } else {
               out.text.Append(inserts[next].lines);
             }
           }
           if (i < epochs.size()) RenderEpoch(epochs[i], week_, version_, day, out.text);
         }
         spare_batches_.Give(std::move(epochs));
         return out;
       }),
       true});
}

void ParallelEpochs::EpochWritten(const RINBUF& epoch) {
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
  // After the epochs given before these lines: in their batch, if any.
  if (!batch_.empty() || !inserts_.empty()) {
    inserts_.push_back({batch_.size(), std::string(bytes), std::nullopt});
    return true;
  }
  LineBuffer copy(bytes.size());
  copy.Append(bytes);
  Enqueue({Ready(Rendered{std::move(copy), {}}), false});
  return true;
}

bool ParallelEpochs::EndFile(std::string_view file_name) {
  if (failed_) return false;
  // An insert even when the batch is empty: a Write that follows then sees inserts_ and stays
  // behind the file's end.
  inserts_.push_back({batch_.size(), {}, std::string(file_name)});
  return true;
}

bool ParallelEpochs::Commit(std::string_view file_name) {
  EndBatch();
  return CloseQueue() && inner_.Commit(file_name);
}

void ParallelEpochs::Abort() {
  failed_ = true;
  CloseQueue();
  inner_.Abort();
}

}  // namespace kelvra
