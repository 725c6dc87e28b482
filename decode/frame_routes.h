// Which decoder the frames of each message id go to, decided here and
// nowhere else: the scan counts the frames of every id, and its handlers
// take only the complete frames of the ids routed to their decoder. The
// receiver's other messages are counted and never decoded.
#ifndef KELVRA_DECODE_FRAME_ROUTES_H_
#define KELVRA_DECODE_FRAME_ROUTES_H_

#include <cstdint>

#include "decode/measurement.h"
#include "frame/frame_scanner.h"

namespace kelvra {

enum class FrameRoute : std::uint8_t {
  kCounted,      // counted by the scan, decoded by nobody
  kMeasurement,  // one satellite's measurement record, to DO38
};

struct FrameRouteRow {
  std::uint8_t id;
  FrameRoute route;
};

inline constexpr FrameRouteRow kFrameRoutes[] = {
    {kMeasurementId, FrameRoute::kMeasurement},
};

// Where frames of `id` go; kCounted for an id without a row.
constexpr FrameRoute RouteOf(std::uint8_t id) {
  for (const FrameRouteRow& row : kFrameRoutes) {
    if (row.id == id) return row.route;
  }
  return FrameRoute::kCounted;
}

// The frames a scan met of the ids routed to `route`, complete or not.
inline std::uint64_t FramesRoutedTo(FrameRoute route, const FrameCounters& counters) {
  std::uint64_t frames = 0;
  for (const FrameRouteRow& row : kFrameRoutes) {
    if (row.route == route) frames += counters[row.id];
  }
  return frames;
}

}  // namespace kelvra

#endif  // KELVRA_DECODE_FRAME_ROUTES_H_
