// Exit statuses of a run. POSIX keeps the low 8 bits of a status, so the
// buffer-overflow stop 23843 reaches a shell as 35.
#ifndef KELVRA_RUN_EXIT_STATUS_H_
#define KELVRA_RUN_EXIT_STATUS_H_

namespace kelvra {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,       // a file could not be used, or the console input ended
  kExitUsage = 2,         // the command line was not understood
  kExitSignal = 128,      // plus the signal that abandoned the run
  kExitOverflow = 23843,  // a thirteenth satellite in one epoch
};

}  // namespace kelvra

#endif  // KELVRA_RUN_EXIT_STATUS_H_
