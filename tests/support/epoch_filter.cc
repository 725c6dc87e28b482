/*
 * Splits observation text at the end of its header and picks out the epochs of a time window, so
 * that two runs can be compared byte for byte. The body from BodyOf goes to EpochsIn or
 * AnyEpochFrom, which walk it line by line and turn epoch lines into GPS seconds. HeaderOf and
 * BodyOf return views into the caller's text, which must outlive them.
 */
#include "tests/support/epoch_filter.h"

#include <cstddef>

#include "rinex/gps_time.h"

namespace kelvra::testing {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndOfHeader = "END OF HEADER\r\n";
constexpr std::size_t kObservationColumns = 32;

// The digits of a field, blanks before them skipped; 0 where there are none.
std::int64_t Field(std::string_view line, std::size_t at, std::size_t width) {
  std::int64_t value = 0;
  for (const char c : line.substr(at, width)) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

// Calls `each(line_with_its_end)` for every line of `text`.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  // Text after the last CR LF is not handed over, so an unfinished final line is dropped.
  for (std::size_t start = 0, end; (end = text.find(kLineEnd, start)) != std::string_view::npos;
       start = end + kLineEnd.size()) {
    each(text.substr(start, end + kLineEnd.size() - start));
  }
}

bool IsEpochLine(std::string_view line) {
  // Length alone decides: 34 bytes with the CR LF is an observation line, so this holds for body
  // lines only.
  return line.size() != kObservationColumns + kLineEnd.size();
}

}  // namespace

std::int64_t EpochLineSeconds(std::string_view line) {
  const std::int64_t yy = Field(line, 0, 3);
  const std::int64_t mjd =
      ModifiedJulianDate(yy < 80 ? 2000 + yy : 1900 + yy, Field(line, 3, 3), Field(line, 6, 3));
  // " ss.sssssss": the whole seconds before the point.
  return GpsSecondsAtMidnight(mjd) + Field(line, 9, 3) * 3600 + Field(line, 12, 3) * 60 +
         Field(line, 15, 3);
}

std::string_view HeaderOf(std::string_view rinex) {
  const std::size_t end = rinex.find(kEndOfHeader);
  // Without an END OF HEADER line the whole text counts as header and BodyOf gives an empty body.
  return end == std::string_view::npos ? rinex : rinex.substr(0, end + kEndOfHeader.size());
}

std::string_view BodyOf(std::string_view rinex) { return rinex.substr(HeaderOf(rinex).size()); }

std::string WithoutFirstObs(std::string_view header) {
  std::string kept;
  ForEachLine(header, [&](std::string_view line) {
    if (line.find("TIME OF FIRST OBS") == std::string_view::npos) kept += line;
  });
  return kept;
}

std::string EpochsIn(std::string_view body, std::int64_t from, std::int64_t to) {
  std::string kept;
  bool in = false;
  ForEachLine(body, [&](std::string_view line) {
    // An observation line has no time of its own and follows the verdict on the epoch line before
    // it; lines ahead of the first epoch line are dropped. With from 100 and to 130, an epoch at
    // 100 is kept and one at 130 is not.
    if (IsEpochLine(line)) {
      const std::int64_t t = EpochLineSeconds(line);
      in = t >= from && t < to;
    }
    if (in) kept += line;
  });
  return kept;
}

bool AnyEpochFrom(std::string_view body, std::int64_t from) {
  bool any = false;
  ForEachLine(body, [&](std::string_view line) {
    any = any || (IsEpochLine(line) && EpochLineSeconds(line) >= from);
  });
  return any;
}

}  // namespace kelvra::testing
