// Header metadata that the capture does not carry: who observed, with what
// receiver and antenna, and where. The defaults are the values written when
// the operator names none. The widths below are the header's fields, alike
// in RINEX 2.10 and 3.04: the header writes each text in its field, and the
// options refuse a text that would not fit.
#ifndef KELVRA_RINEX_STATION_H_
#define KELVRA_RINEX_STATION_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace kelvra {

// Columns of the A fields that hold the station's texts. A longer text
// would push the header label out of column 61.
inline constexpr std::size_t kMarkerNameWidth = 60;     // MARKER NAME
inline constexpr std::size_t kMarkerNumberWidth = 20;   // MARKER NUMBER
inline constexpr std::size_t kMarkerTypeWidth = 20;     // MARKER TYPE
inline constexpr std::size_t kRunByWidth = 20;          // RUN BY of PGM / RUN BY / DATE
inline constexpr std::size_t kObserverWidth = 20;       // OBSERVER / AGENCY: the observer
inline constexpr std::size_t kAgencyWidth = 40;         //   and the agency
inline constexpr std::size_t kReceiverFieldWidth = 20;  // each of REC # / TYPE / VERS
inline constexpr std::size_t kAntennaFieldWidth = 20;   // each of ANT # / TYPE

// APPROX POSITION XYZ and ANTENNA: DELTA H/E/N write each value as F14.4.
inline constexpr int kCoordinateWidth = 14;
inline constexpr int kCoordinateDecimals = 4;

struct Station {
  std::string marker_name = "XXXX";  // MARKER NAME
  // MARKER NUMBER. None unless the operator gives one: RINEX 2.10
  // then writes its own default, and a 3.04 file has no such line.
  std::optional<std::string> marker_number;
  std::string marker_type = "NON_GEODETIC";  // MARKER TYPE (RINEX 3)
  std::string run_by = "your name here";     // PGM / RUN BY / DATE
  std::string observer = "your name here";   // OBSERVER / AGENCY
  std::string agency = "<private>";          //   and the agency
  std::string receiver_number = "nnnnnnnn";  // REC # / TYPE / VERS
  std::string receiver_type = "GARMIN 12XL";
  std::string receiver_version = "4.57";
  std::string antenna_number = "GARMIN 12XL";  // ANT # / TYPE
  std::string antenna_type = "Internal Antenna";
  // APPROX POSITION XYZ, metres, Earth-centred; unknown to the receiver's
  // measurement records, so zero unless the operator gives it.
  std::array<double, 3> position{0.0, 0.0, 0.0};
  // ANTENNA: DELTA H/E/N, metres.
  std::array<double, 3> antenna_delta{0.0, 0.0, 0.0};
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_STATION_H_
