// The quality report of a run, for the operator: what the capture held,
// what was kept and why the rest was not, and how the tracking went. One
// plain-text summary in fixed columns for the error stream (-v), and one
// self-contained HTML page (--report) that opens offline in any browser.
#ifndef KELVRA_REPORT_QUALITY_REPORT_H_
#define KELVRA_REPORT_QUALITY_REPORT_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decode/fate.h"
#include "frame/frame_scanner.h"
#include "report/geometry.h"
#include "report/quality.h"
#include "rinex/header.h"
#include "slips/slip_tally.h"

namespace kelvra {

// How the run ended, as far as the report tells.
enum class RunEnding {
  kComplete,        // the whole capture was converted
  kWindowEnded,     // read up to where the time window had passed
  kStreamStopped,   // a stream capture ended by a stop signal
  kOverflow,        // stopped at a thirteenth satellite in one epoch
  kNoObservations,  // nothing was kept, so no file was written
};

// A file of a run that writes one a period: the name it took as the
// operator finds it, its first and last epoch (continuous time, as the
// statistics'), its epochs and observations.
struct ReportedFile {
  std::string name;
  double first = 0.0;
  double last = 0.0;
  std::uint64_t epochs = 0;
  std::uint64_t observations = 0;
};

// A navigation file of the run, as the report names it.
struct NavigationFileFacts {
  std::string_view name;  // as the operator gave it
  std::string_view version;
  std::uint64_t records = 0;    // GPS records kept, one per issue
  std::uint64_t malformed = 0;  // skipped: did not read, or impossible values
  std::uint64_t other_systems = 0;
  // The span its healthy records reach (toe less and plus two hours), in
  // continuous seconds of the week given; first > last when none.
  double first = 0.0;
  double last = -1.0;
};

// Where the header's APPROX POSITION XYZ came from.
struct HeaderPosition {
  enum class Source : std::uint8_t {
    kFixed,     // nothing to tell it: the fixed value
    kGiven,     // --position
    kComputed,  // the median of the first solutions
  };
  Source source = Source::kFixed;
  std::array<double, 3> xyz{};
  int solutions = 0;  // kComputed: how many
};

// What a run with the broadcast ephemeris (--nav) adds to the report.
struct NavigationFacts {
  const GeometryStats& geometry;
  HeaderPosition header;
  double elevation_mask = 15.0;     // degrees
  bool default_ionosphere = false;  // no coefficients in the files: RTKLIB's fixed set
  std::span<const NavigationFileFacts> files;
};

struct QualityReport {
  std::string_view capture_name;
  // The RINEX file as the operator finds it; with --split, the directory
  // that holds the files.
  std::string_view output_name;
  RunTime run_time;   // UTC, as in PGM / RUN BY / DATE
  std::int32_t week;  // the week given: continuous times count from it
  RunEnding ending;
  const FrameCounters& frames;  // frame starts by message id
  const FateCounts& fates;      // of the measurement frames; they add up
  const QualityStats& stats;    // of the epochs written
  // With --split, every file written, in order; empty for a run of one file.
  std::span<const ReportedFile> files = {};
  // With --nav: the geometry of the epochs written.
  const NavigationFacts* navigation = nullptr;
  // The cycle slips found in the epochs written; none, or none found,
  // leaves the report as it was without the detector.
  const SlipTally* slips = nullptr;
};

// Whether the report has slips to tell.
inline bool HasSlips(const QualityReport& report) {
  return report.slips != nullptr && report.slips->any();
}

// Lines in fixed columns under 80, each ending in a line end: a heading
// with the names, the week, the run's time and how it ended; the fates; the
// epoch statistics; the files of a --split run; the longest gaps; a line
// per satellite seen. A run that
// wrote no epoch (nothing kept, or an overflow in the first epoch) ends
// after its fates with a line saying so: the fates are why.
std::string QualitySummary(const QualityReport& report);

// One HTML page, well-formed XHTML-style markup with inline CSS and SVG, no
// script, nothing from elsewhere: the summary's tables, and charts of the
// tracking per satellite, the satellites per epoch and the signal-strength
// digits per satellite. A run that wrote no epoch gets its heading and
// fates and a paragraph saying so, with no chart. With `navigation`, the
// geometry's charts and tables too (report/geometry_charts.h), or a note
// where no epoch solved; without it, the page is the same as before --nav.
std::string QualityPage(const QualityReport& report);

}  // namespace kelvra

#endif  // KELVRA_REPORT_QUALITY_REPORT_H_
