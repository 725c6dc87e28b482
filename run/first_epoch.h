// The time of week of a capture's first observation, read before the run
// so that the broadcast ephemeris can name its week: from a capture that
// can be read at any offset without moving it, and from a stream by
// keeping what was read for the run to read again.
#ifndef KELVRA_RUN_FIRST_EPOCH_H_
#define KELVRA_RUN_FIRST_EPOCH_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/byte_reader.h"

namespace kelvra {

// The first observation's seconds of the week as DO38 keeps it at
// `interval`; nothing when the capture holds none (or ended, failed or was
// stopped first).
std::optional<double> FirstObservationTime(RandomAccessCapture& capture, std::int32_t interval);

// A reader in order whose first bytes were already read once: it gives
// them again, then reads on.
class ReplayReader final : public ByteReader {
 public:
  explicit ReplayReader(ByteReader& capture) : capture_(capture) {}

  // Reads until the first observation; its seconds of the week, as above.
  std::optional<double> FirstObservationTime(std::int32_t interval);

  std::size_t Read(std::span<std::uint8_t> buffer) override;
  std::string error() const override { return capture_.error(); }
  bool is_stream() const override { return capture_.is_stream(); }
  int stop_signal() const override { return capture_.stop_signal(); }

 private:
  class Recording;
  ByteReader& capture_;
  std::vector<std::uint8_t> kept_;
  std::size_t given_ = 0;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_FIRST_EPOCH_H_
