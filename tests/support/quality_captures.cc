#include "tests/support/quality_captures.h"

#include <limits>
#include <stdexcept>

#include "decode/measurement.h"

namespace kelvra::testing {
namespace {

constexpr char kFrameStart[] = "\x10\x03";  // DLE ETX: the end of a frame before

std::string At(double seconds_after_thursday, std::initializer_list<int> prns,
               std::int16_t strength) {
  return EpochFrames(kThursday + seconds_after_thursday, prns, strength);
}

std::string Dropped(MeasurementFields m) { return MeasurementFrame(m); }

}  // namespace

std::string CutFrame(const MeasurementFields& m, std::size_t bytes) {
  const std::string start = MeasurementFrame(m).substr(0, bytes);
  // The frame's own DLE comes first; one more could be half a stuffed pair.
  if (start.find('\x10', 1) != std::string::npos) {
    throw std::logic_error("the cut measurement frame holds a DLE");
  }
  return start;
}

MeasurementFields Kept(double receive_time, int prn, std::int16_t strength) {
  MeasurementFields m = KeptMeasurement(receive_time, prn);
  m.phase_word = 0;
  m.whole_cycles = 100000 + prn;
  m.pseudorange = 21000000.0 + 1000.0 * prn;
  m.strength = strength;
  return m;
}

std::string EpochFrames(double receive_time, std::initializer_list<int> prns,
                        std::int16_t strength) {
  std::string frames;
  for (const int prn : prns) frames += MeasurementFrame(Kept(receive_time, prn, strength));
  return frames;
}

std::string TwoEpochs() {
  return kFrameStart + EpochFrames(kThursday, {1, 2}) + EpochFrames(kThursday + 5, {1, 2});
}

std::string Overflowing() {
  return TwoEpochs() + EpochFrames(kThursday + 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
}

std::string GapsAndArcsCapture() {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const auto t = [](double seconds) { return kThursday + seconds; };
  const auto with = [](MeasurementFields m, auto change) {
    change(m);
    return m;
  };
  std::string c = kFrameStart;
  c += Frame(0x33, std::string(16, '\x10'));  // another id, every byte stuffed
  // 0: PRN 3, 7 and 12.
  c += At(0, {3}, kDigit9) + At(0, {7}, kDigit7) + At(0, {12}, kDigit5);
  c += Dropped(with(Kept(t(0), 9), [](auto& m) { m.valid = 0; }));
  // 5
  c += At(5, {3}, kDigit9) + At(5, {7}, kDigit7) + At(5, {12}, kDigit6);
  c += Dropped(with(Kept(t(5), 9), [](auto& m) { m.satellite = 32; }));
  c += Dropped(Kept(0.0, 9));
  // 10: PRN 12 has set. A record back at 0, which was written.
  c += At(10, {3}, kDigit9) + At(10, {7}, kDigit7);
  c += MeasurementFrame(Kept(t(0), 25));
  c += Dropped(with(Kept(t(10), 14), [](auto& m) { m.pseudorange = 1000000.0; }));
  c += Dropped(Kept(t(10), 15, 0));
  c += Frame(0x72, "abc");
  // 15: PRN 12 has risen again.
  c += At(15, {3}, kDigit9) + At(15, {7}, kDigit7) + At(15, {12}, kDigit7);
  c += Dropped(with(Kept(t(15), 16), [&](auto& m) { m.pseudorange = kNaN; }));
  c += Dropped(Kept(t(17), 3));
  // 20, then an epoch that jumps far ahead and is not confirmed.
  c += At(20, {3}, kDigit9) + At(20, {7}, kDigit7) + At(20, {12}, kDigit8);
  c += Dropped(Kept(kNaN, 3));
  c += MeasurementFrame(Kept(t(100000), 30));
  // 60 .. 80 after a gap of 40 s; PRN 7 twice at 60.
  c += At(60, {3}, kDigit9) + At(60, {7}, kDigit7);
  c += MeasurementFrame(Kept(t(60), 7));
  c += Frame(kMeasurementId, MeasurementRecord(Kept(t(60), 5)).substr(0, 36));
  c += At(65, {3}, kDigit9) + At(65, {7}, kDigit7);
  c += CutFrame(Kept(t(65), 9), 20) + kFrameStart;
  c += At(70, {3}, kDigit9) + At(70, {7}, kDigit7);
  c += Dropped(Kept(t(71.2), 3));
  c += At(75, {3}, kDigit9) + At(75, {7}, kDigit7);
  c += At(80, {3}, kDigit9) + At(80, {7}, kDigit7);
  // 200 and 205 after a gap of 120 s, with PRN 20.
  c += At(200, {3}, kDigit9) + At(200, {7}, kDigit7) + At(200, {20}, kDigit9);
  c += At(205, {3}, kDigit9) + At(205, {7}, kDigit7) + At(205, {20}, kDigit9);
  // The logger stopped inside a frame.
  c += CutFrame(Kept(t(210), 3), 30);
  return c;
}

}  // namespace kelvra::testing
