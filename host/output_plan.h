// What each output of a run turned out to be once its name was looked up,
// and the rules between the outputs and the capture that are decided before
// the run: nothing the run writes may land on the capture, and the quality
// page may never take the RINEX file's place. A pure function of what was
// found, so that its cases need no files.
#ifndef KELVRA_HOST_OUTPUT_PLAN_H_
#define KELVRA_HOST_OUTPUT_PLAN_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_identity.h"

namespace kelvra {

struct OutputPlan {
  enum class Kind {
    kFile,            // replaced on commit
    kDirectory,       // takes a file named at the commit
    kStandardOutput,  // "-", or the very file standard output is
    kFifo,            // written directly, by one writer
    kDevice,          // written directly; /dev/null takes any number
  };
  Kind kind = Kind::kFile;
  std::string name;                      // as the operator gave it
  std::string target;                    // files and directories: the path, every link resolved
  std::optional<FileIdentity> identity;  // of what the name leads to now
};

// A report beside the RINEX file: the quality page, the JSON summary.
struct ReportPlan {
  std::string_view what;  // "the report", as messages name it
  OutputPlan plan;
};

struct RunOutputs {
  FileIdentity capture;
  // A terminal or serial line, which standard output may well be too.
  bool capture_is_device = false;
  std::optional<FileIdentity> standard_output;  // nothing: it is closed
  OutputPlan rinex;
  std::vector<ReportPlan> reports;
};

// Empty when the run may write its outputs; otherwise why not, one line
// without the leading "kelvra: " and without a line end.
std::string CheckOutputs(const RunOutputs& outputs);

}  // namespace kelvra

#endif  // KELVRA_HOST_OUTPUT_PLAN_H_
