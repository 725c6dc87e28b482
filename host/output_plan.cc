#include "host/output_plan.h"

#include <cstring>

#include "text/printable.h"

namespace kelvra {
namespace {

bool SameFile(const OutputPlan& a, const OutputPlan& b) {
  using Kind = OutputPlan::Kind;
  if (a.kind == Kind::kStandardOutput || b.kind == Kind::kStandardOutput) {
    return a.kind == b.kind;
  }
  // A device such as /dev/null keeps nothing: any number may write to it.
  if (a.kind == Kind::kDevice || b.kind == Kind::kDevice) return false;
  if (a.identity && b.identity && *a.identity == *b.identity) return true;
  // A name that does not exist yet (or a link leading nowhere) is the same
  // file as another when both lead to one path.
  return a.kind == Kind::kFile && b.kind == Kind::kFile && a.target == b.target;
}

}  // namespace

std::string CheckOutputs(const RunOutputs& outputs) {
  // Console lines or the file itself would be appended to the capture.
  if (outputs.standard_output && *outputs.standard_output == outputs.capture &&
      !outputs.capture_is_device) {
    return "standard output is the capture itself";
  }
  for (std::size_t i = 0; i < outputs.reports.size(); ++i) {
    const ReportPlan& report = outputs.reports[i];
    // A report has a name of its own: a directory cannot take it.
    if (report.plan.kind == OutputPlan::Kind::kDirectory) {
      return "cannot open " + Printable(report.plan.name) + ": " + std::strerror(EISDIR);
    }
    if (SameFile(report.plan, outputs.rinex)) {
      return std::string(report.what) + " would be written over the RINEX file " +
             Printable(outputs.rinex.name);
    }
    for (std::size_t j = 0; j < i; ++j) {
      const ReportPlan& other = outputs.reports[j];
      if (SameFile(report.plan, other.plan)) {
        return std::string(report.what) + " would be written over " + std::string(other.what) +
               " " + Printable(other.plan.name);
      }
    }
  }
  return {};
}

}  // namespace kelvra
