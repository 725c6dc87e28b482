/*
 * Builds a short HTML page whose body is the report's capture name.
 */
#include "driver/quality_report.h"

namespace kelvra {

std::string QualityPage(const QualityReport& report) {
  return "<!DOCTYPE html><html><head><title>kelvra</title></head><body>" +
         std::string(report.capture_name) + "</body></html>\n";
}

}  // namespace kelvra
