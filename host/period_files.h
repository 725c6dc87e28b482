// The files of a run that writes one a period (--split), all in the output
// directory, each named by the run as its period ends. From a capture file
// every file takes its name at the run's commit, all or none: where one of
// the names is taken (and the run may not replace it), none is committed,
// and a run that stops leaves the directory as it was. From a stream each
// file takes its name as soon as its period ends, on the disk before it
// does, so that it is complete and in place while the next is written; a
// name taken there (a stream restarted within a period) is kept, and the
// file takes the name with "-1" before its extension (OutputFile's
// set_keep_both).
#ifndef KELVRA_HOST_PERIOD_FILES_H_
#define KELVRA_HOST_PERIOD_FILES_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/output_file.h"
#include "output/sink.h"

namespace kelvra {

class PeriodFiles : public OutputSink {
 public:
  // Makes the output file of one period, prepared for the directory.
  using MakeFile = std::function<std::unique_ptr<OutputFile>()>;

  // `directory` as the operator named it; `stream`: each file is committed
  // as its period ends. `force`: a name taken may be replaced.
  PeriodFiles(std::string directory, MakeFile make, bool stream, bool force)
      : directory_(std::move(directory)), make_(std::move(make)), stream_(stream), force_(force) {}
  PeriodFiles(const PeriodFiles&) = delete;
  PeriodFiles& operator=(const PeriodFiles&) = delete;

  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Sync() override;
  bool EndFile(std::string_view file_name) override;
  bool Commit(std::string_view file_name) override;
  void Abort() override;
  std::string error() const override { return error_; }
  bool name_taken() const override { return name_taken_; }
  std::string taken_name() const override { return taken_name_; }
  std::string kept_name() const override { return kept_name_; }

 private:
  bool Fail(const OutputFile& file, std::string_view name);
  bool OpenNext();
  // Ends the file being written under `file_name`: from a stream it is
  // committed, from a capture file it waits for the run's commit.
  bool EndCurrent(std::string_view file_name);
  // Whether `name` exists in the directory, a dangling link included.
  bool Exists(const std::string& name) const;

  std::string directory_;
  MakeFile make_;
  bool stream_;
  bool force_;
  std::unique_ptr<OutputFile> current_;
  // Files ended and waiting for the commit, with their names; from a
  // stream, the files committed. They live as long as this object: the
  // report's file is told never to replace them.
  std::vector<std::pair<std::unique_ptr<OutputFile>, std::string>> ended_;
  std::string error_;
  bool name_taken_ = false;
  std::string taken_name_;
  std::string kept_name_;
};

}  // namespace kelvra

#endif  // KELVRA_HOST_PERIOD_FILES_H_
