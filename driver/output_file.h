// An output file of the run on the host. A regular file (or a new name) is
// written as a temporary file beside it, created exclusively, and renamed
// over the name only when the run commits: until then, and on every other
// end, an earlier file stays exactly as it was, and two runs on one name
// leave one run's whole file. A directory takes a file whose name the run
// gives when it commits. Standard output ("-", or a name that is the same
// file), a FIFO or a device is written directly. The output can never be
// the capture: that is checked on the files themselves, not on their names.
#ifndef KELVRA_DRIVER_OUTPUT_FILE_H_
#define KELVRA_DRIVER_OUTPUT_FILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "driver/file_identity.h"
#include "rinex/output.h"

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

  // What can be told before the week is asked for, creating nothing.
  Check Prepare();
  const std::string& name() const { return name_; }
  // Whether the file goes to standard output, where console lines must
  // then not go.
  bool to_standard_output() const { return kind_ == Kind::kStandardOutput; }
  // Whether the output names a directory, so that the run names the file.
  bool into_directory() const { return kind_ == Kind::kIntoDirectory; }

  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Commit(std::string_view file_name) override;
  void Abort() override;
  std::string error() const override { return error_; }

 private:
  enum class Kind { kReplace, kIntoDirectory, kDirect, kStandardOutput };

  Check Classify();
  bool Fail(int error);
  bool FailWith(std::string_view why);
  bool Replace();  // the commit of a temporary file
  bool TakeTarget(const std::string& path);
  // The file at `path` is to be replaced (`st` its status, null for none
  // yet): target and mode are those of the file a link leads to, or of a
  // new file.
  bool Replacing(const std::string& path, const struct stat* st);
  void RemoveTemporary();

  std::string name_;
  mode_t umask_;
  FileIdentity capture_;
  std::optional<FileIdentity> standard_output_;

  Kind kind_ = Kind::kReplace;
  std::string target_;     // the file to replace: the name, its links resolved;
                           // or the directory
  mode_t mode_ = 0;        // of the file replaced, or the new file's
  std::string temporary_;  // while it exists
  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_DRIVER_OUTPUT_FILE_H_
