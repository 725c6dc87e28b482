// The files an output of the run is made of, as the host keeps them: one
// RINEX file, one a period in a directory, or the quality page. Each file
// is written unnamed and put in place only when committed, so that a run
// that ends any other way leaves what was there before; where it is put,
// and what became of the name, the commit tells.
#ifndef KELVRA_IO_OUTPUT_FILES_H_
#define KELVRA_IO_OUTPUT_FILES_H_

#include <span>
#include <string>
#include <string_view>

#include "io/output_sink.h"

namespace kelvra {

// The path of the file `name` in `directory`, as the operator named the
// directory: "rinex/algo0900.05o" of "rinex" or "rinex/".
inline std::string PathIn(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// What a commit did.
struct CommitResult {
  bool ok = false;
  // The name the file took; where the name asked for was another file's,
  // the name beside it that it took, or (not ok) the name that was taken.
  std::string name;
  // The name asked for was taken, and the file was kept beside it.
  bool kept_beside = false;
  // Not committed because the name is another file's, which only --force
  // replaces.
  bool taken = false;
  std::string error;  // why not, where not taken
};

// A file and the name it is to take.
struct NamedFile {
  OutputSink* file;
  std::string_view name;
};

class OutputFiles {
 public:
  virtual ~OutputFiles() = default;
  // A new file, empty and unnamed; it lives as long as this object.
  // Nothing, error() telling why, where none can be made.
  virtual OutputSink* Create() = 0;
  // `file` is written to its end: the host may close it until its commit.
  // False, the file's error() telling why, where it could not be.
  virtual bool Finish(OutputSink& file) = 0;
  // Puts `file`, one this made and now written, in place: under `name` in
  // the output's directory, or under the output's own name for an empty
  // `name`.
  virtual CommitResult Commit(OutputSink& file, std::string_view name) = 0;
  // Puts `files` in place together: where one cannot take its name, none
  // does (those that took theirs are taken back), and the result names it.
  virtual CommitResult CommitAll(std::span<const NamedFile> files) = 0;
  // Takes back a file not committed: nothing of it is left.
  virtual void Abort(OutputSink& file) = 0;
  virtual std::string error() const = 0;
};

}  // namespace kelvra

#endif  // KELVRA_IO_OUTPUT_FILES_H_
