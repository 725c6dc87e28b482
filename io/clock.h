// The clock of a run: the date and time on the UTC clock, read once and
// recorded in the files it writes (PGM / RUN BY / DATE, CRINEX PROG /
// DATE). It is read at the edge and handed in, so that every header can
// be tested to the column.
#ifndef KELVRA_IO_CLOCK_H_
#define KELVRA_IO_CLOCK_H_

namespace kelvra {

struct RunTime {
  int year = 1980, month = 1, day = 6, hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual RunTime Now() const = 0;
};

}  // namespace kelvra

#endif  // KELVRA_IO_CLOCK_H_
