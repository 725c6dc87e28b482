// The quality report as JSON, for scripts: every figure of the summary of
// -v, in the layout docs/summary-json.md documents (format
// "kelvra-summary", version 1). Times are GPS times as the RINEX epochs
// show them, "2005-03-31T00:04:55"; counts are integers, shares percent.
#ifndef KELVRA_REPORT_QUALITY_JSON_H_
#define KELVRA_REPORT_QUALITY_JSON_H_

#include <string>

#include "report/quality_report.h"

namespace kelvra {

inline constexpr int kSummaryJsonVersion = 1;

std::string QualityJson(const QualityReport& report);

}  // namespace kelvra

#endif  // KELVRA_REPORT_QUALITY_JSON_H_
