// Header metadata that the capture does not carry: who observed, with what
// receiver and antenna, and where. The defaults are the values written when
// the operator names none; each text must fit its RINEX 2.10 header columns.
#ifndef KELVRA_RINEX_STATION_H_
#define KELVRA_RINEX_STATION_H_

#include <array>
#include <optional>
#include <string>

namespace kelvra {

struct Station {
  std::string marker_name = "XXXX";        // MARKER NAME, A60
  // MARKER NUMBER, A20. None unless the operator gives one: RINEX 2.10
  // then writes its own default, and a 3.04 file has no such line.
  std::optional<std::string> marker_number;
  std::string marker_type = "NON_GEODETIC";  // MARKER TYPE, A20 (RINEX 3)
  std::string run_by = "your name here";   // PGM / RUN BY / DATE, A20
  std::string observer = "your name here"; // OBSERVER / AGENCY, A20
  std::string agency = "<private>";        //   and A40
  std::string receiver_number = "nnnnnnnn";    // REC # / TYPE / VERS, A20
  std::string receiver_type = "GARMIN 12XL";   //   A20
  std::string receiver_version = "4.57";       //   A20
  std::string antenna_number = "GARMIN 12XL";  // ANT # / TYPE, A20
  std::string antenna_type = "Internal Antenna";  //   A20
  // APPROX POSITION XYZ, metres, Earth-centred; unknown to the receiver's
  // measurement records, so zero unless the operator gives it.
  std::array<double, 3> position{0.0, 0.0, 0.0};
  // ANTENNA: DELTA H/E/N, metres.
  std::array<double, 3> antenna_delta{0.0, 0.0, 0.0};
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_STATION_H_
