// The date and time of the run on the UTC clock, read once by the driver
// and handed to the writers of the program lines (RINEX PGM / RUN BY /
// DATE, CRINEX PROG / DATE), so that a test can fix it to the second.
#ifndef KELVRA_UTIL_RUN_TIME_H_
#define KELVRA_UTIL_RUN_TIME_H_

namespace kelvra {

struct RunTime {
  int year = 1980, month = 1, day = 6, hour = 0, minute = 0, second = 0;
};

}  // namespace kelvra

#endif  // KELVRA_UTIL_RUN_TIME_H_
