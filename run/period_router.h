// The epochs of a run into its files: one file, or with --split one a
// period of a whole number of seconds that divides a day, counted from
// 00:00 GPS time of each day. When an epoch opens a later period, the
// router ends the file of the one before and asks the file factory for a
// fresh chain, with a complete header of its own, TIME OF FIRST OBS its
// first epoch. From a stream each file but the last is committed as its
// period ends, so that it is in place while the next is written; from a
// capture file every file waits for the run's commit, all or none.
#ifndef KELVRA_RUN_PERIOD_ROUTER_H_
#define KELVRA_RUN_PERIOD_ROUTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/output_files.h"
#include "rinex/epoch_sink.h"
#include "run/file_factory.h"

namespace kelvra {

// A file of the run, as the report and the messages tell of it.
struct PeriodFile {
  double first = 0.0;  // its first and last epoch, continuous time
  double last = 0.0;
  std::uint64_t epochs = 0;
  std::uint64_t observations = 0;
  std::string name;    // the name it was to take: by the convention, or empty
  bool named = false;  // `name` is known: at its period's end, or the run's
  // Where it was committed as its period ended: what the commit did.
  std::optional<CommitResult> committed;
  // The name it took, or is to take.
  const std::string& taken_name() const {
    return committed && committed->ok ? committed->name : name;
  }
};

class PeriodRouter final : public EpochSink {
 public:
  // `period`: seconds that divide a day, 0 for one file; `stream`: the
  // capture is the only copy of its data.
  PeriodRouter(FileFactory& factory, std::int32_t period, bool stream)
      : factory_(factory), period_(static_cast<double>(period)), stream_(stream) {}

  // Makes the first file before the capture is read, so that an output
  // that cannot take one is told at once; false, error() telling why.
  bool Prepare();
  // Keeps the facts for every file's header (the first file is made here
  // unless prepared).
  bool Begin(const HeaderFacts& facts) override;
  bool Put(const Epoch& epoch) override;
  // Ends the file being written; every file has its name from here.
  bool End() override;
  bool Sync() override;
  std::string error() const override { return error_; }

  // The run's commit: every file not yet in place, all or none.
  CommitResult Commit();
  // Takes back every file not yet in place.
  void Abort();

  // The file whose writing failed: the first whose file or gzip stream
  // has an error, else the one being written. Nothing before the first
  // epoch. Once the files are no longer written.
  std::optional<std::size_t> FailedFile() const;
  // The name the file is to take, by its epochs so far.
  std::string NameOf(std::size_t file) const;

  // Every file with an epoch, in order.
  std::span<const PeriodFile> files() const { return files_; }
  // The files committed as their periods ended since the last call, for
  // the run to tell.
  std::vector<std::size_t> TakeCommitted() { return std::exchange(committed_, {}); }

 private:
  struct Chain {
    std::unique_ptr<FileChain> chain;
    bool settled = false;  // committed, or taken back
  };
  bool Open();
  bool Make();
  bool EndCurrent();
  void Name(PeriodFile& file);
  bool Fail(std::string why);

  FileFactory& factory_;
  const double period_;
  const bool stream_;
  std::optional<HeaderFacts> facts_;
  std::vector<Chain> chains_;  // one a file, the last being written
  std::vector<PeriodFile> files_;
  bool ended_ = true;  // the last chain has been ended
  // The period of the file being written, [begin_, end_) in continuous time.
  double begin_ = 0.0;
  double end_ = 0.0;
  std::vector<std::size_t> committed_;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_PERIOD_ROUTER_H_
