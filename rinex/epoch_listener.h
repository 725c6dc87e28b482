// Who is told of the epochs DUMPRB writes: each epoch, complete and in file
// order, goes to every listener of the run's MISC. One of them renders its
// lines into the file (in place, or on the run's threads); others gather
// what the quality report tells of it.
#ifndef KELVRA_RINEX_EPOCH_LISTENER_H_
#define KELVRA_RINEX_EPOCH_LISTENER_H_

namespace kelvra {

struct RINBUF;

class EpochListener {
 public:
  virtual ~EpochListener() = default;
  // One epoch as written; `epoch` is valid only during the call.
  virtual void EpochWritten(const RINBUF& epoch) = 0;
  // False once the epochs can no longer reach the file: a write failed
  // where this listener renders them.
  virtual bool ok() const { return true; }
};

}  // namespace kelvra

#endif  // KELVRA_RINEX_EPOCH_LISTENER_H_
