// What takes the epochs of a run, each complete and in file order: the
// writers of the RINEX text and of Compact RINEX, the quality statistics,
// and the period router that gives each file a writer of its own. Every
// consumer of epochs is one: none writes anything another reads.
#ifndef KELVRA_RINEX_EPOCH_SINK_H_
#define KELVRA_RINEX_EPOCH_SINK_H_

#include <string>

#include "rinex/epoch.h"
#include "rinex/header.h"

namespace kelvra {

class EpochSink {
 public:
  virtual ~EpochSink() = default;
  // Before the first epoch: what the header says that the epochs do not.
  // A writer renders its header only with its first epoch, whose time the
  // header carries, so it may hold both until the facts are complete.
  // False where the epochs cannot go anywhere: no file could be made.
  virtual bool Begin(const HeaderFacts& facts) = 0;
  // One epoch, valid only during the call. False once the epochs can no
  // longer reach the file: a write failed.
  virtual bool Put(const Epoch& epoch) = 0;
  // After the last epoch: every epoch handed on. False if a write failed.
  virtual bool End() = 0;
  // Every epoch so far out and readable, for a reader that follows a
  // stream. False if a write failed.
  virtual bool Sync() { return true; }
  // Why the epochs could not be taken, once a call returned false.
  virtual std::string error() const { return {}; }
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_SINK_H_
