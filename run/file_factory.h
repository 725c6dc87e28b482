// The files of a run, each a chain from its epochs down to the file: the
// RINEX text or Compact RINEX writer, gzip when asked, then a file the host
// makes. Each chain is fresh, so a file starts its own header and, in
// Compact RINEX, its own arcs. The factory also knows the name each file
// takes: by the RINEX convention from its first and last epoch, or the
// output's own.
#ifndef KELVRA_RUN_FILE_FACTORY_H_
#define KELVRA_RUN_FILE_FACTORY_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "io/output_files.h"
#include "output/crinex.h"
#include "output/epoch_writers.h"
#include "output/gzip_sink.h"
#include "output/render_queue.h"
#include "output/rinex_text.h"
#include "rinex/epoch_sink.h"
#include "rinex/misc.h"
#include "run/run_settings.h"
#include "util/task_pool.h"

namespace kelvra {

// The file at the bottom of a chain: made at once, or when its first
// bytes come, on the thread that writes them (in a run on threads the
// writer thread makes each file of a period, and the thread that assembles
// the epochs goes on meanwhile). It knows whether a write into it failed.
class ChainFile final : public OutputSink {
 public:
  ChainFile(OutputFiles& files, OutputSink* file) : files_(files), file_(file) {}
  bool Write(std::string_view bytes) override {
    if (file_ == nullptr && (file_ = files_.Create()) == nullptr) {
      error_ = files_.error();
      return Failed();
    }
    return file_->Write(bytes) || Failed();
  }
  bool Sync() override { return file_ == nullptr || file_->Sync() || Failed(); }
  // The host told that the file is written to its end.
  bool Finish() { return file_ == nullptr || files_.Finish(*file_) || Failed(); }
  std::string error() const override { return file_ != nullptr ? file_->error() : error_; }
  // Nothing while no byte came to a file made late.
  OutputSink* file() const { return file_; }
  bool failed() const { return failed_; }

 private:
  bool Failed() {
    failed_ = true;
    return false;
  }

  OutputFiles& files_;
  OutputSink* file_;
  bool failed_ = false;
  std::string error_;
};

// One file's chain: the epochs go in at the writer, the bytes out at the
// file.
class FileChain final : public EpochSink {
 public:
  FileChain(std::unique_ptr<ChainFile> file, std::unique_ptr<GzipSink> gzip,
            std::unique_ptr<EpochSink> writer, RenderQueue* queue)
      : file_(std::move(file)), gzip_(std::move(gzip)), writer_(std::move(writer)), queue_(queue) {}

  bool Begin(const HeaderFacts& facts) override { return writer_->Begin(facts); }
  bool Put(const Epoch& epoch) override { return writer_->Put(epoch); }
  bool Sync() override { return writer_->Sync(); }
  // The writer's last lines, then the end of the gzip stream: every byte
  // of the file reaches it, and the host is told the file is complete. On
  // the run's threads, in turn after the rest.
  bool End() override;
  std::string error() const override;

  // Whether the file, or its gzip stream, could not be written.
  bool failed() const;
  // The file, once it is made.
  OutputSink* file() const { return file_->file(); }

 private:
  bool Finish();

  std::unique_ptr<ChainFile> file_;
  std::unique_ptr<GzipSink> gzip_;
  std::unique_ptr<EpochSink> writer_;
  RenderQueue* queue_;
};

class FileFactory {
 public:
  // Files come from `files`; gzip deflates on `pool`; with a `queue`, the
  // epochs are rendered on the run's threads. All outlive the factory's
  // chains.
  FileFactory(const RunSettings& settings, const MISC& misc, OutputFiles& files, TaskPool* pool,
              RenderQueue* queue)
      : settings_(settings), misc_(misc), files_(files), pool_(pool), queue_(queue) {}

  // A chain for a new file; nothing, error() telling why, where no file
  // can be made. On the run's threads, a file after the first is made by
  // the writer thread with its first bytes.
  std::unique_ptr<FileChain> Open();
  std::string error() const { return files_.error(); }

  // The name a file with these first and last epochs takes (continuous
  // times): by the convention, or empty for the output's own.
  std::string NameFor(double first, double last) const;
  // The file as the operator finds it: in the output's directory, or the
  // output itself.
  std::string Shown(std::string_view name) const;

  CommitResult Commit(FileChain& chain, std::string_view name) {
    return files_.Commit(*chain.file(), name);
  }
  CommitResult CommitAll(std::span<const NamedFile> files) { return files_.CommitAll(files); }
  void Abort(FileChain& chain) {
    if (OutputSink* file = chain.file()) files_.Abort(*file);
  }

 private:
  std::unique_ptr<EpochSink> Writer(OutputSink& out);

  const RunSettings& settings_;
  const MISC& misc_;
  OutputFiles& files_;
  TaskPool* pool_;
  RenderQueue* queue_;
  bool opened_ = false;  // the first file was made
  // Shared by the writers of every file, on the run's threads.
  BatchSpares<RinexText> text_batches_;
  BatchSpares<CompactRinex> compact_batches_;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_FILE_FACTORY_H_
