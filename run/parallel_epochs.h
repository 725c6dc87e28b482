// The epochs of a parallel conversion rendered on the run's threads: as an
// epoch listener it is handed each epoch written, in order; batches of them
// are rendered apart, and one writer thread hands the texts to the RINEX
// file's sink in the order they were given. The same object stands between
// the RinexFile and that sink, so the header lines keep their place before
// the first epoch. The bytes are those of one pass, rendered there.
#ifndef KELVRA_RUN_PARALLEL_EPOCHS_H_
#define KELVRA_RUN_PARALLEL_EPOCHS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "output/sink.h"
#include "rinex/epoch_buffer.h"
#include "rinex/epoch_listener.h"
#include "rinex/rinex_file.h"
#include "rinex/rinex_version.h"
#include "text/line_buffer.h"
#include "util/spares.h"
#include "util/task_pool.h"

namespace kelvra {

class ParallelEpochs : public EpochListener, public FilterSink {
 public:
  // Epochs a batch, and at most in hand: a batch costs a task and a wait,
  // so that smaller batches made a conversion at interval 1 slower (64: 2.2
  // times, 256: 1.15 times as long as 1024); each batch in hand holds some
  // 0.9 MB.
  static constexpr std::size_t kBatch = 1024;
  static constexpr std::size_t kInHand = 16 * 1024;

  // Renders in `week` and `version` on `pool`, writing to `sink`. Call
  // Attach with the RinexFile that writes through this object before the
  // first epoch comes.
  ParallelEpochs(TaskPool& pool, std::size_t threads, OutputSink& sink, std::int32_t week,
                 RinexVersion version);
  ~ParallelEpochs() override;
  ParallelEpochs(const ParallelEpochs&) = delete;
  ParallelEpochs& operator=(const ParallelEpochs&) = delete;

  void Attach(RinexFile& rinex) { rinex_ = &rinex; }

  // EpochListener: from the thread that runs the epoch buffer.
  void EpochWritten(const RINBUF& epoch) override;
  bool ok() const override { return !failed_; }

  // OutputSink, for the RinexFile's own lines: they go out in their turn.
  bool Open() override { return inner_.Open(); }
  bool Write(std::string_view bytes) override;
  bool Commit(std::string_view file_name) override;
  // In its turn, after the epochs given so far.
  bool EndFile(std::string_view file_name) override;
  void Abort() override;
  std::string error() const override { return inner_.error(); }

 private:
  void EndBatch();
  // What comes between the epochs of a batch, before the epoch `at`: the
  // RinexFile's own lines, or the end of a file. A file's end does not end
  // the batch: batches cut short at every quarter hour made a run split so
  // at 5 s take twice as long.
  struct Insert {
    std::size_t at;
    std::string lines;
    std::optional<std::string> ends_file;
  };
  // A file ends at `offset` of the text, before the lines after it.
  struct FileEnd {
    std::size_t offset;
    std::string name;
  };
  struct Rendered {
    LineBuffer text;
    std::vector<FileEnd> file_ends;
  };
  // A text to write in its turn. Only the texts of rendered batches go back
  // to the spares: a header's few lines would come back as a buffer that a
  // batch must grow.
  struct Turn {
    std::future<Rendered> text;
    bool rendered = false;
  };
  void Enqueue(Turn turn);
  void WriteInOrder();
  bool CloseQueue();

  // A batch or a text buffer, given back by an earlier one if any was.
  std::vector<RINBUF> TakeBatch();
  LineBuffer TakeText();

  TaskPool& pool_;
  std::size_t limit_;  // texts in hand at most
  std::int32_t week_;
  RinexVersion version_;
  RinexFile* rinex_ = nullptr;
  bool started_ = false;  // the first epoch has come
  std::vector<RINBUF> batch_;
  std::vector<Insert> inserts_;  // into batch_

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Turn> queue_;
  bool closed_ = false;
  std::atomic<bool> failed_{false};
  Spares<std::vector<RINBUF>> spare_batches_;
  Spares<LineBuffer> spare_texts_;
  std::thread writer_;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_PARALLEL_EPOCHS_H_
