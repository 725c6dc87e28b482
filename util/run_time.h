// The date and time of a run on the UTC clock, as the files it writes record
// it (PGM / RUN BY / DATE, CRINEX PROG / DATE). The clock is read at the
// edge and handed in, so that every header can be tested to the column.
#ifndef KELVRA_UTIL_RUN_TIME_H_
#define KELVRA_UTIL_RUN_TIME_H_

namespace kelvra {

struct RunTime {
  int year = 1980, month = 1, day = 6, hour = 0, minute = 0, second = 0;
};

}  // namespace kelvra

#endif  // KELVRA_UTIL_RUN_TIME_H_
