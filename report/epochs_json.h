// The geometry of each epoch as one line of JSON (--epochs-json): its time,
// whether it solved and why not, the position and receiver clock of a
// solution, and every satellite as the solution saw it, in the layout
// docs/summary-json.md documents ("kelvra-epoch", version 1). A line is
// written for every epoch of a run, 86400 of them for a day at 1 s, so the
// renderer writes into one buffer that it keeps from line to line and
// allocates nothing once that buffer has grown to an epoch's size.
#ifndef KELVRA_REPORT_EPOCHS_JSON_H_
#define KELVRA_REPORT_EPOCHS_JSON_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "report/geometry.h"
#include "rinex/gps_time.h"

namespace kelvra {

inline constexpr int kEpochJsonVersion = 1;

// The fixed decimals of the lines and of the summary's figures of the
// geometry: positions and residuals to 0.1 mm, latitudes and longitudes
// to 1e-9 degree (about 0.1 mm on the ground), angles of the sky to 0.01
// degree, clock offsets to 1 ns, seconds of week to 1 ms.
inline constexpr int kMetreDecimals = 4;
inline constexpr int kLatitudeDecimals = 9;
inline constexpr int kAngleDecimals = 2;
inline constexpr int kClockDecimals = 9;
inline constexpr int kSecondDecimals = 3;

// The key of each reason an epoch has no solution: "too_few_satellites",
// "bad_geometry", "not_converged", "outlier".
std::string_view UnsolvedKey(Unsolved why);

class EpochJsonLines {
 public:
  // `week`: the GPS week the epochs' continuous times count from.
  explicit EpochJsonLines(std::int32_t week) : week_(week) {}

  // The line of `epoch`, its line end included; valid until the next call.
  std::string_view Line(const EpochGeometry& epoch);

 private:
  char* Time(char* p, double time);

  std::int32_t week_;
  CivilDayCache days_;
  // Room for the longest line of the epoch at hand; grown, never shrunk.
  std::vector<char> buffer_;
};

}  // namespace kelvra

#endif  // KELVRA_REPORT_EPOCHS_JSON_H_
