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
#include "output/gzip_sink.h"
#include "output/render_queue.h"
#include "rinex/epoch_sink.h"
#include "rinex/misc.h"
#include "run/run_settings.h"
#include "util/task_pool.h"

namespace kelvra {

// One file's chain: the epochs go in at the writer, the bytes out at the
// file.
class FileChain final : public EpochSink {
 public:
  FileChain(OutputSink& file, std::unique_ptr<GzipSink> gzip, std::unique_ptr<EpochSink> writer,
            RenderQueue* queue)
      : file_(file), gzip_(std::move(gzip)), writer_(std::move(writer)), queue_(queue) {}

  bool Begin(const HeaderFacts& facts) override { return writer_->Begin(facts); }
  bool Put(const Epoch& epoch) override { return writer_->Put(epoch); }
  bool Sync() override { return writer_->Sync(); }
  // The writer's last lines, then the end of the gzip stream: every byte
  // of the file reaches it. On the run's threads, in turn after the rest.
  bool End() override;
  std::string error() const override { return writer_->error(); }

  OutputSink& file() { return file_; }

 private:
  OutputSink& file_;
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
  // can be made.
  std::unique_ptr<FileChain> Open();
  std::string error() const { return files_.error(); }

  // The name a file with these first and last epochs takes (continuous
  // times): by the convention, or empty for the output's own.
  std::string NameFor(double first, double last) const;
  // The file as the operator finds it: in the output's directory, or the
  // output itself.
  std::string Shown(std::string_view name) const;

  CommitResult Commit(FileChain& chain, std::string_view name) {
    return files_.Commit(chain.file(), name);
  }
  CommitResult CommitAll(std::span<const NamedFile> files) { return files_.CommitAll(files); }
  void Abort(FileChain& chain) { files_.Abort(chain.file()); }

 private:
  std::unique_ptr<EpochSink> Writer(OutputSink& out) const;

  const RunSettings& settings_;
  const MISC& misc_;
  OutputFiles& files_;
  TaskPool* pool_;
  RenderQueue* queue_;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_FILE_FACTORY_H_
