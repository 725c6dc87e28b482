// One GPS broadcast ephemeris as a navigation file gives it, and what the
// user algorithms of IS-GPS-200 make of it: the satellite's position in
// ECEF and its clock offset at a time of transmission, and the variance of
// the range its SV accuracy stands for. Pure functions of a const record:
// any number of threads may use one record at once.
#ifndef KELVRA_NAV_EPHEMERIS_H_
#define KELVRA_NAV_EPHEMERIS_H_

#include <array>
#include <cstdint>
#include <vector>

#include "nav/gps_instant.h"

namespace kelvra {

// The fields of a RINEX GPS navigation record, in metres, seconds and
// radians as RINEX writes them, with its times as full GPS instants: toc
// from the epoch line's date, toe and the transmission time in the week
// that goes with toe.
struct Ephemeris {
  std::int32_t prn = 0;  // 1..32
  GpsInstant toc;        // time of clock
  GpsInstant toe;        // time of ephemeris
  GpsInstant transmission;
  double af0 = 0.0, af1 = 0.0, af2 = 0.0;  // s, s/s, s/s^2
  std::int32_t iode = 0;
  std::int32_t iodc = 0;
  double crs = 0.0, delta_n = 0.0, m0 = 0.0;
  double cuc = 0.0, eccentricity = 0.0, cus = 0.0, sqrt_a = 0.0;
  double cic = 0.0, omega0 = 0.0, cis = 0.0;
  double i0 = 0.0, crc = 0.0, omega = 0.0, omega_dot = 0.0;
  double idot = 0.0;
  double codes_on_l2 = 0.0, l2_p_flag = 0.0;
  double accuracy = 0.0;      // SV accuracy, m
  std::int32_t health = 0;    // 0: healthy
  double tgd = 0.0;           // s
  double fit_interval = 0.0;  // h, 0 when not known

  bool healthy() const { return health == 0; }
};

// Keeps one record per (PRN, toe, IODE), the earliest transmitted of its
// copies (merged broadcast files repeat every record of every station),
// and leaves them by PRN, then toe, then transmission time. Returns how
// many copies went.
std::uint64_t KeepOnePerIssue(std::vector<Ephemeris>& records);

// Where a satellite is and how its clock runs at one time of transmission.
struct SatelliteState {
  std::array<double, 3> position{};  // ECEF at the time of transmission, m
  // Offset of the satellite's clock, s: af0 + af1 dt + af2 dt^2, the
  // relativistic term F e sqrt(A) sin E, less TGD as the L1 C/A code wants.
  double clock = 0.0;
};

// af0 + af1 (t - toc) + af2 (t - toc)^2 at `t`, the polynomial alone.
double ClockPolynomial(const Ephemeris& eph, const GpsInstant& t);

// The satellite at time of transmission `t` (GPS time): Kepler's equation
// solved to |dE| < 1e-13, the harmonic corrections, the node's rotation.
SatelliteState SatelliteAt(const Ephemeris& eph, const GpsInstant& t);

// The time of transmission of a signal received at `receive` (receiver
// time) with pseudorange `pseudorange`: receive - P/c less the clock
// polynomial there. The receiver's clock error is in P, so it cancels.
GpsInstant TransmissionTime(const Ephemeris& eph, const GpsInstant& receive, double pseudorange);

// The variance of the range, m^2, of the record's SV accuracy: its URA
// index (the first nominal value at or above the accuracy in metres)
// squared, 6144 m squared beyond the table, as RTKLIB weighs it.
double RangeVariance(const Ephemeris& eph);

}  // namespace kelvra

#endif  // KELVRA_NAV_EPHEMERIS_H_
