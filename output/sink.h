// Where an output file's bytes go: a file, a stream, or memory in tests.
// The sink keeps its own error, and puts the file in place only when the
// run commits it, so that a failed run leaves what was there before.
#ifndef KELVRA_OUTPUT_SINK_H_
#define KELVRA_OUTPUT_SINK_H_

#include <string>
#include <string_view>

namespace kelvra {

// Opened once the run knows its week, then written, then either committed
// (the run has a file to leave) or aborted (it has none: a temporary file
// is removed, an earlier file is kept).
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // False if the output cannot be written at all.
  virtual bool Open() = 0;
  // Writes all of `bytes`; false if they could not all be written.
  virtual bool Write(std::string_view bytes) = 0;
  // Makes everything written so far readable at once, for a reader that
  // follows a stream; false if that failed.
  virtual bool Sync() { return true; }
  // Completes the file and puts it in place; false if that failed.
  // `file_name` is the name it takes when the output names a directory,
  // decided by the run from its epochs; empty otherwise.
  virtual bool Commit(std::string_view file_name) = 0;
  // For a run that writes one file a period: completes the file written so
  // far under `file_name`, as Commit would name it, and goes on into a new
  // one. A sink of one file has no next one: false.
  virtual bool EndFile(std::string_view file_name) {
    static_cast<void>(file_name);
    return false;
  }
  // Takes back whatever this run wrote, where it can.
  virtual void Abort() = 0;
  // Why opening, writing or committing failed.
  virtual std::string error() const = 0;
  // The commit failed because the name the run chose is another file's,
  // which only an explicit --force replaces.
  virtual bool name_taken() const { return false; }
  // The name that was taken, where a sink of several files names one other
  // than the last; empty otherwise.
  virtual std::string taken_name() const { return {}; }
  // The name the file last ended or committed took, where the name asked
  // for was taken and the sink kept both; empty otherwise.
  virtual std::string kept_name() const { return {}; }
};

// A sink that writes what it takes, transformed, into another sink, the
// file's: whether a name is taken is the file's to say.
class FilterSink : public OutputSink {
 public:
  bool name_taken() const override { return inner_.name_taken(); }
  std::string taken_name() const override { return inner_.taken_name(); }
  std::string kept_name() const override { return inner_.kept_name(); }

 protected:
  explicit FilterSink(OutputSink& inner) : inner_(inner) {}
  OutputSink& inner_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_SINK_H_
