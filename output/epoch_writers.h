// A file's writer: the epochs of the file rendered into its bytes by a
// format (the RINEX text, or Compact RINEX), its header first, with the
// first epoch. InlineWriter renders each epoch as it comes, in a buffer
// handed to the sink in large writes; BatchWriter gathers batches of
// epochs and has a RenderQueue render them on the run's threads. Both
// write the same bytes.
//
// A format has an Item, what Prepare makes of an epoch on any thread and
// Take completes in file order (any state that runs from epoch to epoch,
// such as Compact RINEX's arcs, is Take's; kInTurn says there is some),
// and a RenderState, what Render carries from one item to the next within
// a batch; StateAfter makes it for the items after `before` (nothing: the
// file's first). Prepare, Render and StateAfter read only what the format
// was made with, so that batches prepare and render on several threads
// while Take goes on.
#ifndef KELVRA_OUTPUT_EPOCH_WRITERS_H_
#define KELVRA_OUTPUT_EPOCH_WRITERS_H_

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/output_sink.h"
#include "output/render_queue.h"
#include "rinex/epoch_sink.h"
#include "text/line_buffer.h"
#include "util/spares.h"

namespace kelvra {

// Lines are handed on in writes of this size and a little more: 64 KiB
// stay in the cache; writes of 1 MiB made a conversion 1.2 times as long
// (bench/compare.sh, medians).
inline constexpr std::size_t kDefaultFlushSize = std::size_t{64} * 1024;

template <typename Format>
class InlineWriter final : public EpochSink {
 public:
  explicit InlineWriter(OutputSink& out, std::size_t flush_size = kDefaultFlushSize)
      : out_(out), flush_size_(flush_size), text_(flush_size + 1024) {}

  bool Begin(const HeaderFacts& facts) override {
    format_.emplace(facts);
    return true;
  }

  bool Put(const Epoch& epoch) override {
    if (failed_) return false;
    if (!started_) {
      format_->Header(epoch, text_);
      state_ = format_->StateAfter(nullptr);
      started_ = true;
    }
    auto&& item = format_->Prepare(epoch);
    format_->Take(item);
    if (!format_->error().empty()) return Fail();
    format_->Render(*state_, item, text_);
    return text_.size() < flush_size_ || Flush();
  }
  // The buffer goes with the last lines: the file may wait for the run's
  // end, and the next file takes its own.
  bool End() override {
    const bool written = Flush();
    text_ = LineBuffer();
    return written;
  }
  bool Sync() override { return Flush() && (out_.Sync() || Fail()); }

  // Why the epochs could not be written: the format's reason, or the sink's.
  std::string error() const override {
    return format_ && !format_->error().empty() ? std::string(format_->error()) : out_.error();
  }

 private:
  bool Flush() {
    if (failed_) return false;
    if (!text_.empty() && !out_.Write(text_.view())) return Fail();
    text_.clear();
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  OutputSink& out_;
  const std::size_t flush_size_;
  LineBuffer text_;
  std::optional<Format> format_;
  std::optional<typename Format::RenderState> state_;
  bool started_ = false;
  bool failed_ = false;
};

// The batches that the writers of a run's files give back once rendered,
// for the next batch of any of them to take: fresh memory for each would
// fault its pages in anew. Safe to use from several threads at once.
template <typename Format>
struct BatchSpares {
  Spares<std::vector<Epoch>> epochs;
  Spares<std::vector<typename Format::Item>> items;
};

template <typename Format>
class BatchWriter final : public EpochSink {
 public:
  using Item = typename Format::Item;

  // Renders through `queue` into `out` in batches of `batch` epochs; the
  // queue, the sink, the spares and the writer must outlive the queue's
  // Close.
  BatchWriter(RenderQueue& queue, OutputSink& out, BatchSpares<Format>& spares,
              std::size_t batch = RenderQueue::kBatch)
      : queue_(queue),
        out_(out),
        spare_epochs_(spares.epochs),
        spare_items_(spares.items),
        batch_size_(std::max<std::size_t>(batch, 1)) {
    batch_ = TakeBatch(spare_epochs_);
  }

  bool Begin(const HeaderFacts& facts) override {
    format_.emplace(facts);
    return true;
  }

  bool Put(const Epoch& epoch) override {
    if (!queue_.ok()) return false;
    batch_.push_back(epoch);
    if (batch_.size() == batch_size_) Submit();
    return true;
  }
  // Its empty batch goes back for the next file's writer to take.
  bool End() override {
    Submit();
    spare_epochs_.Give(std::exchange(batch_, {}));
    return error().empty();
  }

  // Take runs on the queue's own thread, and tells the queue what it
  // could not hold.
  std::string error() const override { return queue_.ok() ? std::string() : queue_.error(); }

 private:
  // The batch gathered so far, rendered apart after the items before it;
  // the first renders the header too, with the file's first epoch.
  void Submit() {
    if (batch_.empty()) return;
    std::optional<Epoch> header;
    if (!started_) header = batch_.front();
    started_ = true;
    std::vector<Epoch> epochs = std::exchange(batch_, TakeBatch(spare_epochs_));
    if constexpr (Format::kInTurn) {
      queue_.WriteInTurn(
          out_,
          [this, epochs = std::move(epochs)]() mutable { return Prepared(std::move(epochs)); },
          [this, header = std::move(header)](std::vector<Item> items) mutable {
            for (Item& item : items) format_->Take(item);
            // What Take could not hold ends the file here, on the thread
            // that takes them.
            if (!format_->error().empty()) queue_.Fail(std::string(format_->error()));
            return RenderOf(std::move(header), std::move(items));
          });
    } else {
      queue_.Write(out_, RenderOf(std::move(header), std::move(epochs)));
    }
  }

  // The items of `epochs`, which go back to the spares.
  std::vector<Item> Prepared(std::vector<Epoch> epochs) const {
    std::vector<Item> items = TakeBatch(spare_items_);
    for (const Epoch& epoch : epochs) items.push_back(format_->Prepare(epoch));
    spare_epochs_.Give(std::move(epochs));
    return items;
  }

  // The render of `items`, after the header of a file whose first epoch
  // is `header`: made in file order, so that the item before them is known.
  template <typename Items>
  auto RenderOf(std::optional<Epoch> header, Items items) {
    typename Format::RenderState state = format_->StateAfter(last_ ? &*last_ : nullptr);
    if (!items.empty()) last_ = items.back();
    return [this, state = std::move(state), header = std::move(header),
            items = std::move(items)](LineBuffer& text) mutable {
      if (header) format_->Header(*header, text);
      for (const auto& item : items) format_->Render(state, item, text);
      Spares<Items>& spares = SparesOf(items);
      spares.Give(std::move(items));
    };
  }

  Spares<std::vector<Epoch>>& SparesOf(const std::vector<Epoch>&) const { return spare_epochs_; }
  Spares<std::vector<Item>>& SparesOf(const std::vector<Item>&) const
      requires(!std::is_same_v<Item, Epoch>) {
    return spare_items_;
  }

  // A batch given back by an earlier one, if any was.
  template <typename T>
  std::vector<T> TakeBatch(Spares<std::vector<T>>& spares) const {
    std::vector<T> batch = spares.Take().value_or(std::vector<T>{});
    batch.clear();
    batch.reserve(batch_size_);
    return batch;
  }

  RenderQueue& queue_;
  OutputSink& out_;
  Spares<std::vector<Epoch>>& spare_epochs_;
  Spares<std::vector<Item>>& spare_items_;
  const std::size_t batch_size_;
  std::optional<Format> format_;
  bool started_ = false;  // the first batch, with the header, was handed over
  std::vector<Epoch> batch_;
  std::optional<Item> last_;  // of the batch before
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_EPOCH_WRITERS_H_
