// A reader of RINEX GPS navigation files, 2.xx and 3.0x, from the file's
// bytes, plain or gzip-compressed: the header's ionosphere coefficients and
// every GPS record that parses, each once. It never fails on a record: one
// that does not parse or holds impossible values is counted and skipped,
// and so is a record of another system in a mixed file. Only a file that is
// no GPS navigation file, or that yields no GPS record at all, is refused,
// with a one-line reason. Bytes in, values out; no state.
#ifndef KELVRA_NAV_NAVIGATION_FILE_H_
#define KELVRA_NAV_NAVIGATION_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/ephemeris.h"

namespace kelvra {

// The broadcast ionosphere of the header: RINEX 2 ION ALPHA and ION BETA,
// RINEX 3 IONOSPHERIC CORR GPSA and GPSB.
struct KlobucharCoefficients {
  std::array<double, 4> alpha{};  // s, s/semicircle, ...
  std::array<double, 4> beta{};   // s, s/semicircle, ...

  friend bool operator==(const KlobucharCoefficients&, const KlobucharCoefficients&) = default;
};

// What became of the file's records.
struct NavigationCounts {
  std::uint64_t gps_records = 0;    // GPS records that parsed, repeats included
  std::uint64_t repeated = 0;       // of those, copies of a (PRN, toe, IODE) already read
  std::uint64_t malformed = 0;      // records skipped: cut short, bad numbers, impossible values
  std::uint64_t other_systems = 0;  // records of GLONASS, Galileo and the others, skipped
  std::size_t first_malformed_line = 0;  // of the first skipped record, from 1; 0 for none
};

struct NavigationFile {
  std::string version;  // as written, "2.10", "3.04"
  std::int32_t major_version = 0;
  // Both lines read, each with four finite numbers; nothing otherwise.
  std::optional<KlobucharCoefficients> klobuchar;
  std::optional<std::int32_t> leap_seconds;
  // One record per (PRN, toe, IODE), the earliest transmitted of its
  // copies; by PRN, then toe, then transmission time.
  std::vector<Ephemeris> ephemerides;
  NavigationCounts counts;
};

struct NavigationReading {
  std::optional<NavigationFile> file;  // none when refused
  std::string error;                   // why, when refused: one line, no file name
};

// Reads the bytes of a navigation file; gzip data (by its magic bytes) is
// inflated first, member after member, and bytes after the last member are
// ignored as gzip ignores them.
NavigationReading ReadNavigationFile(std::string_view bytes);

// The records of several files as one list, for an EphemerisSet.
std::vector<Ephemeris> AllEphemerides(std::span<const NavigationFile> files);

}  // namespace kelvra

#endif  // KELVRA_NAV_NAVIGATION_FILE_H_
