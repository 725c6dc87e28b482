// The RINEX observation header, rendered in two steps: RINHDR the lines the
// observations do not decide; RINHD2 TIME OF FIRST OBS and what follows it,
// up to END OF HEADER, once the first epoch is known. Each line is 60 columns of content and its
// label, with no trailing blanks after the label. RINEX 2.10 and 3.04 differ only in which lines
// they hold and in a few layouts, kept in one table each.
#ifndef KELVRA_RINEX_HEADER_H_
#define KELVRA_RINEX_HEADER_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "io/clock.h"
#include "rinex/misc.h"

namespace kelvra {

// The MARKER NUMBER a RINEX 2.10 header writes when the operator gives none.
inline constexpr std::string_view kDefaultMarkerNumber210 = "0002";

// An APPROX POSITION XYZ the run computed from its first epochs (with the
// broadcast ephemeris): the median, per coordinate, of the first
// single-point solutions, and how many there were. None solved: the
// station's position stands, and a COMMENT says why.
struct ComputedPosition {
  std::array<double, 3> xyz{};  // metres, Earth-centred
  int solutions = 0;
};

// What a file's header says that its epochs do not: the run's settings
// (version, week, interval, station) and its clock, the release of the
// program, which Compact RINEX names, and a position computed from the
// epochs, which a writer may wait for.
struct HeaderFacts {
  const MISC& misc;
  RunTime run_time;  // UTC, read once for the run
  std::string_view program_version = {};
  std::optional<ComputedPosition> computed_position = std::nullopt;
};

// Appends to `out` the header lines before TIME OF FIRST OBS, in the RINEX
// version of the facts.
void RINHDR(const HeaderFacts& facts, std::string& out);

// Appends TIME OF FIRST OBS for a first epoch at `tow` seconds of the
// facts' week (continuous: it may run past the week's end) and the closing
// lines, up to END OF HEADER.
void RINHD2(const HeaderFacts& facts, double tow, std::string& out);

}  // namespace kelvra

#endif  // KELVRA_RINEX_HEADER_H_
