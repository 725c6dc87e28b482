// Where the bytes of an output go: a file, gzip in front of one, a
// stream, memory in tests. A sink knows bytes only; which file they make
// and the name it takes are the business of the files that made it
// (io/output_files.h). The sink keeps its first error: every later write
// fails, so a full disk is never taken for a complete file.
#ifndef KELVRA_IO_OUTPUT_SINK_H_
#define KELVRA_IO_OUTPUT_SINK_H_

#include <string>
#include <string_view>

namespace kelvra {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of `bytes`; false if they could not all be written.
  virtual bool Write(std::string_view bytes) = 0;
  // Makes everything written so far readable at once, for a reader that
  // follows a stream; false if that failed.
  virtual bool Sync() { return true; }
  // Why a write failed; empty while none has.
  virtual std::string error() const = 0;
};

}  // namespace kelvra

#endif  // KELVRA_IO_OUTPUT_SINK_H_
