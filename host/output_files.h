// The files an output of a run is made of, on the host: each an OutputFile
// of the output's name, written unnamed and put in place at its commit. No
// two take one name. A run of files by period puts those of a capture file
// in place all or none: where one of the names is taken (and the run may
// not replace it), or a name cannot be taken for any other reason, none is
// committed, every one that took its name is taken back and every file
// --force moved out of the way is put back. There is no atomic commit of
// several names: while a set is taken back, another process may see some
// of it. A name taken from a stream, which is the only copy of its data,
// may keep the file beside it (OutputFile's set_keep_both).
#ifndef KELVRA_HOST_OUTPUT_FILES_H_
#define KELVRA_HOST_OUTPUT_FILES_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_identity.h"
#include "host/output_file.h"
#include "io/output_files.h"

namespace kelvra {

class HostFiles final : public OutputFiles {
 public:
  // How each file is written and committed.
  struct Rules {
    bool durable = false;              // OutputFile's set_durable
    bool named_while_written = false;  // its set_named_while_written
    bool force = false;                // its set_force
    bool keep_both = false;            // its set_keep_both
    // The files are of periods in a directory: CommitAll is all or none.
    bool periods = false;
    // A file written to its end is closed until its commit (OutputFile's
    // Park), so that a run of many files holds few descriptors.
    bool park = false;
  };

  // `name` as the operator gave it; `umask` and the identities as
  // OutputFile takes them.
  HostFiles(std::string name, mode_t umask, FileIdentity capture,
            std::optional<FileIdentity> standard_output, Rules rules)
      : name_(std::move(name)),
        umask_(umask),
        capture_(capture),
        standard_output_(standard_output),
        rules_(rules) {}
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  // A file of this output never replaces one that `other` made, whatever
  // names lead to it: the quality page never takes a RINEX file's place.
  void NeverReplace(const HostFiles* other) { never_replace_.push_back(other); }
  // A chosen name never takes `path` (its directory's links resolved): the
  // quality page's. A capture file's commit that would is refused before
  // any file takes its name; from a stream the file is kept beside it.
  void Reserve(std::string path) { reserved_.push_back(std::move(path)); }

  OutputSink* Create() override;
  bool Finish(OutputSink& file) override;
  CommitResult Commit(OutputSink& file, std::string_view name) override;
  CommitResult CommitAll(std::span<const NamedFile> files) override;
  void Abort(OutputSink& file) override;
  std::string error() const override { return error_; }

 private:
  OutputFile& Find(const OutputSink& file) const;
  // What stands in the way of `files` before any takes its name: a name
  // reserved, or two files of one name.
  std::optional<CommitResult> Refused(std::span<const NamedFile> files) const;
  CommitResult CommitPeriods(std::span<const NamedFile> files);
  void AbortAll(std::span<const NamedFile> files);

  std::string name_;
  mode_t umask_;
  FileIdentity capture_;
  std::optional<FileIdentity> standard_output_;
  Rules rules_;
  std::vector<const HostFiles*> never_replace_;
  std::vector<std::string> reserved_;
  // Every file made; they live as long as this object, so that the page
  // is told never to replace those committed.
  std::vector<std::unique_ptr<OutputFile>> files_;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_HOST_OUTPUT_FILES_H_
