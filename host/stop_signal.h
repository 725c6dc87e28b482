// The stop signals (SIGINT, SIGTERM, SIGHUP): a handler records which one
// arrived in a flag that the run owns, and reads that could wait forever
// wait in a way that a signal always interrupts, with no window for one to
// slip in unseen between the test of the flag and the wait.
#ifndef KELVRA_HOST_STOP_SIGNAL_H_
#define KELVRA_HOST_STOP_SIGNAL_H_

#include <csignal>

#include "util/blocked_signals.h"  // IWYU pragma: export

namespace kelvra {

using StopFlag = volatile std::sig_atomic_t;

// Installs `handler` for the stop signals, once: a second signal of the
// same kind then ends the process at once, as the operator expects.
void InstallStopHandler(void (*handler)(int));

// Waits until `fd` can be read without blocking; false once `stop` is set,
// whether before or during the wait.
bool WaitReadable(int fd, const StopFlag& stop);

}  // namespace kelvra

#endif  // KELVRA_HOST_STOP_SIGNAL_H_
