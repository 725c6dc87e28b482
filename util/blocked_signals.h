// The stop signals (SIGINT, SIGTERM, SIGHUP) held back for a while on the
// calling thread: a signal that arrives meanwhile is pending and handled
// once the scope ends. Threads started inside such a scope keep them held
// for good, so that the stop signals always reach the thread that runs the
// conversion and can hold them back around a commit.
#ifndef KELVRA_UTIL_BLOCKED_SIGNALS_H_
#define KELVRA_UTIL_BLOCKED_SIGNALS_H_

#include <pthread.h>

#include <csignal>
#include <initializer_list>

namespace kelvra {

inline sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

class BlockedStopSignals {
 public:
  BlockedStopSignals() {
    const sigset_t stops = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~BlockedStopSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  BlockedStopSignals(const BlockedStopSignals&) = delete;
  BlockedStopSignals& operator=(const BlockedStopSignals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace kelvra

#endif  // KELVRA_UTIL_BLOCKED_SIGNALS_H_
