// An output file of the run on the host. A regular file (or a new name) is
// written as an unnamed temporary file in its directory (or a hidden one
// where the file system has none) and takes its name only when the run
// commits: until then, and on every other end, an earlier file stays exactly
// as it was, two runs on one name leave one run's whole file, and a process
// killed at any moment leaves no temporary file behind (but for a file
// parked under a hidden name, see Park). A name the operator typed is
// written through its links, to the file they lead to. A directory takes a
// file whose name the run chooses when it commits; any entry of that name,
// a link included, is another file's and is left alone unless the run may
// replace it (--force), and then the entry itself is replaced, never what
// it leads to. Standard output ("-", or a name that is the same file), a
// FIFO or a device is written directly. The output can never be the
// capture: that is checked on the files themselves, not on their names.
#ifndef KELVRA_HOST_OUTPUT_FILE_H_
#define KELVRA_HOST_OUTPUT_FILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_identity.h"
#include "host/output_plan.h"
#include "io/output_sink.h"

namespace kelvra {

class OutputFile : public OutputSink {
 public:
  enum class Check { kUsable, kUnusable, kIsCapture };

  // `umask` decides the mode of a file that did not exist before; the
  // identities are those of the open capture and of standard output.
  OutputFile(std::string name, mode_t umask, FileIdentity capture,
             std::optional<FileIdentity> standard_output);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  // A name given at the commit may replace an existing file of that name.
  void set_force(bool force) { force_ = force; }
  // The file reaches the disk before it takes its name, and its directory
  // entry after: the file may be the only copy of the data (a stream).
  void set_durable(bool durable) { durable_ = durable; }
  // The temporary file has a name while it is written: from a stream, what
  // came so far survives a crash there, and can be followed as it grows.
  void set_named_while_written(bool named) { named_while_written_ = named; }
  // The file `other` committed is never replaced by this one, whatever
  // names lead to it.
  void set_never_replace(const OutputFile* other) { never_replace_.assign(1, other); }
  void add_never_replace(const OutputFile* other) { never_replace_.push_back(other); }
  // Nor the file `other`, of the same output, committed: no two files of
  // a run take one name, whatever the names lead to.
  void add_sibling(const OutputFile* other) { siblings_.push_back(other); }
  // Paths (their directories' links resolved) that a name the program
  // chooses never takes, as if another file had them: the reports'.
  void set_reserved(std::vector<std::string> paths) { reserved_ = std::move(paths); }
  // A name the program chose that is taken is kept, and the file takes it
  // with "-1", "-2", ... before its extension: from a stream the file is the
  // only copy of its data.
  void set_keep_both(bool keep) { keep_both_ = keep; }
  // The name the commit took in the directory, where it kept both.
  std::string kept_name() const { return kept_name_; }

  // What can be told before the week is asked for, creating nothing.
  Check Prepare();
  const std::string& name() const { return name_; }
  // Whether the file goes to standard output, where console lines must
  // then not go.
  bool to_standard_output() const { return kind_ == Kind::kStandardOutput; }
  // Whether the output names a directory, so that the run names the file.
  bool into_directory() const { return kind_ == Kind::kIntoDirectory; }
  // What the output is, once prepared, for the rules between the outputs.
  OutputPlan plan() const;

  bool Open();
  bool Write(std::string_view bytes) override;
  // Puts the file in place: a directory's under `file_name`, another
  // output under its own name. False, error() telling why, if it could not
  // be; name_taken() if the name was another file's.
  bool Commit(std::string_view file_name);
  // The commit of a file into the prepared directory under a name that had
  // no entry when last looked at, `real_directory` that directory with its
  // links resolved: what Commit does for such a name, without looking at it
  // again (a name taken meanwhile is still found, as the link fails). The
  // file takes the mode and owner of `replaced`, where it stands for a file
  // moved out of the name's way.
  bool CommitNew(const std::string& real_directory, std::string_view file_name,
                 const std::optional<struct stat>& replaced = std::nullopt);
  // The file is complete: it is closed, and waits for its commit under a
  // hidden name in its directory, ".kelvra.XXXXXX", so that a run of many
  // files holds few descriptors. A process killed without a chance to
  // clean up (SIGKILL) leaves that name behind. Only for a file into a
  // directory; false, error() telling why, if it could not be closed.
  bool Park();
  // Takes back what this run wrote, where it can.
  void Abort();
  // Takes a committed file back out of its directory: whatever entry has
  // its name is moved aside and removed only if it is still this file;
  // another's is put back. False where an entry could not be moved.
  bool TakeBack();
  std::string error() const override { return error_; }
  bool name_taken() const { return name_taken_; }

 private:
  enum class Kind { kReplace, kIntoDirectory, kDirect, kStandardOutput };

  Check Classify();
  bool Fail(int error);
  bool FailWith(std::string_view why);
  bool OpenTemporary();
  bool Replace(bool may_replace);  // the commit of a temporary file
  bool Publish(const std::string& temporary_or_empty, bool may_replace);
  // The file at `path` is to be replaced, or made: target, mode and owner
  // are those of the file its links lead to, or of a new file.
  bool Replacing(const std::string& path);
  // The entry `file_name` in the directory, as a name the program chose.
  bool TakeChosen(std::string_view file_name);
  std::string_view ForbiddenTarget() const;
  bool Reopen();
  bool FailPublish(int error);
  void RemoveTemporary();

  std::string name_;
  mode_t umask_;
  FileIdentity capture_;
  std::optional<FileIdentity> standard_output_;
  bool force_ = false;
  bool durable_ = false;
  bool named_while_written_ = false;
  std::vector<const OutputFile*> never_replace_;
  std::vector<const OutputFile*> siblings_;
  std::vector<std::string> reserved_;
  bool keep_both_ = false;
  std::string kept_name_;

  Kind kind_ = Kind::kReplace;
  std::string target_;  // the file to replace: the name, its links resolved;
                        // or the directory
  mode_t mode_ = 0;     // of the file replaced (less set-id bits), or the new file's
  std::optional<struct stat> replaced_;  // the file replaced, if any
  std::string temporary_;                // a hidden temporary file, while it exists
  bool unnamed_ = false;                 // the temporary file has no name at all
  std::optional<FileIdentity> parked_;   // closed under temporary_, this file
  int fd_ = -1;
  bool failed_ = false;
  bool name_taken_ = false;
  std::optional<FileIdentity> committed_;  // the file put in place
  std::string committed_target_;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_HOST_OUTPUT_FILE_H_
