/*
 * Builds a plain text summary: a heading with the capture name, then one line per fate, zero
 * counts included.
 */
#include "driver/quality_report.h"

namespace kelvra {

std::string QualitySummary(const QualityReport& report) {
  std::string text = "kelvra: quality of " + std::string(report.capture_name) + "\n";
  for (std::size_t f = 0; f < kFateCount; ++f) {
    text += std::string(FateName(static_cast<Fate>(f))) + " " +
            std::to_string(report.fates.counts[f]) + "\n";
  }
  return text;
}

}  // namespace kelvra
