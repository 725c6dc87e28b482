// The host's clock, read as UTC date and time to the second.
#ifndef KELVRA_HOST_UTC_CLOCK_H_
#define KELVRA_HOST_UTC_CLOCK_H_

#include "io/clock.h"

namespace kelvra {

class UtcClock final : public Clock {
 public:
  RunTime Now() const override;
};

}  // namespace kelvra

#endif  // KELVRA_HOST_UTC_CLOCK_H_
