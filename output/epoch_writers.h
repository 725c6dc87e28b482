// A file's writer: the epochs of the file rendered into its bytes by a
// format (the RINEX text, or Compact RINEX), its header first, with the
// first epoch. InlineWriter renders each epoch as it comes, in a buffer
// handed to the sink in large writes; BatchWriter gathers batches of
// epochs and has a RenderQueue render them on the run's threads. Both
// write the same bytes.
//
// A format has an Item, what Take makes of each epoch in file order (any
// state that runs from epoch to epoch, such as Compact RINEX's arcs, is
// Take's), and a RenderState, what Render carries from one item to the
// next within a batch; StateAfter makes it for the items after `before`
// (nothing: the file's first). Render and StateAfter read only what the
// format was made with, so that batches render on several threads while
// Take goes on.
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
inline constexpr std::size_t kDefaultFlushSize = 64 * 1024;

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
    const auto& item = format_->Take(epoch);
    if (!format_->error().empty()) return Fail();
    format_->Render(*state_, item, text_);
    return text_.size() < flush_size_ || Flush();
  }
  bool End() override { return Flush(); }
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

template <typename Format>
class BatchWriter final : public EpochSink {
 public:
  using Item = typename Format::Item;

  // Renders through `queue` into `out` in batches of `batch` epochs; the
  // queue, the sink and the writer must outlive the queue's Close.
  BatchWriter(RenderQueue& queue, OutputSink& out, std::size_t batch = RenderQueue::kBatch)
      : queue_(queue), out_(out), batch_size_(std::max<std::size_t>(batch, 1)) {
    batch_ = TakeBatch();
  }

  bool Begin(const HeaderFacts& facts) override {
    format_.emplace(facts);
    return true;
  }

  bool Put(const Epoch& epoch) override {
    if (!error().empty()) return false;
    if (!started_) {
      format_->Header(epoch, header_);
      started_ = true;
    }
    batch_.push_back(format_->Take(epoch));
    if (!format_->error().empty()) return false;
    if (batch_.size() == batch_size_) Submit();
    return queue_.ok();
  }
  bool End() override {
    Submit();
    return error().empty();
  }

  std::string error() const override {
    if (format_ && !format_->error().empty()) return std::string(format_->error());
    return queue_.ok() ? std::string() : queue_.error();
  }

 private:
  // The batch gathered so far, rendered apart after the items before it;
  // the header goes with the first.
  void Submit() {
    if (batch_.empty() && header_.empty()) return;
    const Format* format = &*format_;
    typename Format::RenderState state = format->StateAfter(last_ ? &*last_ : nullptr);
    if (!batch_.empty()) last_ = batch_.back();
    std::vector<Item> items = std::exchange(batch_, TakeBatch());
    queue_.Write(
        out_, [format, spares = &spare_batches_, state = std::move(state), items = std::move(items),
               header = std::exchange(header_, LineBuffer())](LineBuffer& text) mutable {
          text.Append(header.view());
          for (const Item& item : items) format->Render(state, item, text);
          spares->Give(std::move(items));
        });
  }

  // A batch given back by an earlier one, if any was: fresh memory for
  // each would fault its pages in anew.
  std::vector<Item> TakeBatch() {
    std::vector<Item> batch = spare_batches_.Take().value_or(std::vector<Item>{});
    batch.clear();
    batch.reserve(batch_size_);
    return batch;
  }

  RenderQueue& queue_;
  OutputSink& out_;
  const std::size_t batch_size_;
  std::optional<Format> format_;
  bool started_ = false;
  LineBuffer header_;
  std::vector<Item> batch_;
  std::optional<Item> last_;  // of the batch before
  Spares<std::vector<Item>> spare_batches_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_EPOCH_WRITERS_H_
