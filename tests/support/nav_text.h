// Navigation files made from others for the tests: a RINEX 2 GPS file
// moved by whole days (so that a pair of consecutive days can span a GPS
// week's end, which no pair of real files here does), and the same records
// written as RINEX 3.04. Every number of a record is read as the reader
// reads it and written back in D19.12; the rest of a line stays as it is.
#ifndef KELVRA_TESTS_SUPPORT_NAV_TEXT_H_
#define KELVRA_TESTS_SUPPORT_NAV_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace kelvra::testing {

// `rinex2` (LF or CR LF lines) with each record `days` days later: its
// epoch line's date, its toe and transmission time of week and its GPS
// week, the seconds carried across the week's end. The orbits are not
// touched, so the sky of the shifted days is not the real one; every
// reader of the file sees the same sky. Nothing when a record does not
// read.
std::optional<std::string> ShiftedByDays(std::string_view rinex2, int days);

// The records of `rinex2` as a RINEX 3.04 GPS navigation file, with its
// ION ALPHA and ION BETA as IONOSPHERIC CORR GPSA and GPSB; nothing when a
// record does not read.
std::optional<std::string> AsRinex3(std::string_view rinex2);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_NAV_TEXT_H_
