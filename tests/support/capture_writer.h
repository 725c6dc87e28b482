// Builds GARMIN 12XL capture byte streams from values: measurement records,
// DLE-framed messages and whole synthetic sessions. Every multi-byte number is
// written little-endian whatever the host, and a session depends only on its
// plan, so the same plan gives the same bytes on every platform.
#ifndef KELVRA_TESTS_SUPPORT_CAPTURE_WRITER_H_
#define KELVRA_TESTS_SUPPORT_CAPTURE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::testing {

// Payload size of a 0x38 measurement record.
inline constexpr std::size_t kMeasurementRecordSize = 37;

// One 0x38 record, values as the receiver reports them.
struct MeasurementFields {
  std::uint32_t phase_word = 0;  // bits 0-10: fractional phase in 1/2048 cycle
  std::uint8_t valid = 1;
  std::int32_t whole_cycles = 0;
  double pseudorange = 0.0;    // metres
  std::int16_t strength = 0;   // raw signal strength
  double receive_time = 0.0;   // seconds of GPS week
  std::uint8_t satellite = 0;  // PRN - 1
};

// A record the decoder keeps when `receive_time` is on its grid: satellite
// `prn` (1..32), valid, pseudorange 21000000 m, phase 100000.5 cycles,
// strength 4500 (digit 7). Tests change the fields they are about.
MeasurementFields KeptMeasurement(double receive_time, int prn);

// The 37 payload bytes of a measurement record; unused bytes are zero.
std::string MeasurementRecord(const MeasurementFields& m);

// `bytes` with every 0x10 doubled, as the receiver sends stuffed fields.
std::string Stuff(std::string_view bytes);

// Two's complement of the byte sum of id, length and payload, so that the
// sum of id, length, payload and checksum is 0 modulo 256.
std::uint8_t Checksum(std::uint8_t id, std::string_view payload);

// DLE id length payload checksum DLE ETX, with length, payload and checksum
// stuffed. The payload must be at most 255 bytes (std::length_error
// otherwise). The second form writes the given checksum instead of the
// right one.
std::string Frame(std::uint8_t id, std::string_view payload);
std::string Frame(std::uint8_t id, std::string_view payload, std::uint8_t checksum);
std::string MeasurementFrame(const MeasurementFields& m);

// DLE ETX and the frame of KeptMeasurement(345600.0, 7).
std::string SmallCapture();

// DLE ETX and KeptMeasurement frames of PRNs 3, 9, 17 and 28 at each of
// `seconds` (seconds of the GPS week), in that order.
std::string FourSatellitesAt(const std::vector<double>& seconds);

// DLE ETX and KeptMeasurement frames of PRNs 1 to 13 at second 345600: one
// satellite more than an epoch holds, so the run stops in its first epoch.
std::string OverflowingFirstEpoch();

// How the ranges of a session's satellites move.
enum class Ranges {
  // Orbits of half a sidereal day, with metres of noise on the
  // pseudorange and hundredths of a cycle on the phase, as the receiver
  // measures them: Compact RINEX of random digits.
  kNoisy,
  // The same orbits without the noise: third differences of a few
  // thousandths, Compact RINEX of short repeats ("1 0", "0 -1").
  kSmooth,
  // A constant range rate each, up to 800 m/s and no more than keeps the
  // range within 3000 km of its middle over the session, without noise.
  kSteady,
};

// A receiver session at 1 Hz. Second i reports at week second
// (week_second_start + i) modulo 604800; the satellite count wanders between
// min_satellites and max_satellites as satellites rise and set, one setting
// and the next rising every rise_interval seconds (0: the satellites in view
// at the start stay for the whole session). Requires seconds >= 0,
// 0 <= min_satellites <= max_satellites <= 24 and rise_interval >= 0
// (std::invalid_argument otherwise).
struct SessionPlan {
  std::int32_t week_second_start = 0;
  std::int32_t seconds = 0;
  std::uint32_t seed = 0;
  int min_satellites = 8;
  int max_satellites = 12;
  Ranges ranges = Ranges::kNoisy;
  std::int32_t rise_interval = 45;
};

// The bundled sample, examples/garbin.bin: 300 seconds from 8 to 12
// satellites, starting three seconds before a 5-second boundary (00:00:00 of
// a Thursday) so that the first epochs straddle it.
inline constexpr SessionPlan kSamplePlan = {345600 - 3, 300, 20020615, 8, 12};

// The sessions of the benchmark's captures, `seconds` long from second 0
// of the week (make_capture writes them): the bench capture's, 12 noisy
// satellites rising and setting; 12 steady ones that stay throughout;
// 12 smooth ones rising and setting; 4 to 12 noisy ones, the set changing
// every second.
SessionPlan BenchPlan(std::int32_t seconds);
SessionPlan SteadyPlan(std::int32_t seconds);
SessionPlan SmoothPlan(std::int32_t seconds);
SessionPlan ChangingPlan(std::int32_t seconds);

// The frames of second `index` of the session: one 0x38 frame per visible
// satellite, all with that second's receive time, among frames of other ids.
// No leading DLE ETX, so seconds can be written one after another.
std::string SessionSecond(const SessionPlan& plan, std::int64_t index);

// DLE ETX, so that the first frame is recognised, then SessionSecond for
// each index from 0 to plan.seconds - 1.
std::string Session(const SessionPlan& plan);

}  // namespace kelvra::testing

#endif  // KELVRA_TESTS_SUPPORT_CAPTURE_WRITER_H_
