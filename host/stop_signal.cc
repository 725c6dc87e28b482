#include "host/stop_signal.h"

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <initializer_list>

#include "util/blocked_signals.h"

namespace kelvra {

void InstallStopHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting on a pipe or the console returns EINTR.
  action.sa_flags = SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool WaitReadable(int fd, const StopFlag& stop) {
  // With the stop signals blocked, the flag is tested and ppoll unblocks
  // them atomically for its wait: a signal arriving in between is pending
  // and interrupts the wait at once.
  const sigset_t stops = StopSignalSet();
  sigset_t during;
  pthread_sigmask(SIG_BLOCK, &stops, &during);
  pollfd wanted{fd, POLLIN, 0};
  while (stop == 0 && ppoll(&wanted, 1, nullptr, &during) < 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &during, nullptr);
  return stop == 0;
}

}  // namespace kelvra
