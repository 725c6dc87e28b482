// The epochs to the files and, beside them, to a sink that only looks at
// them (the slips found for the reports alone, without --mark-slips): the
// files never wait for it, and what it says of the epochs is its own.
#ifndef KELVRA_RUN_EPOCH_TEE_H_
#define KELVRA_RUN_EPOCH_TEE_H_

#include <string>

#include "rinex/epoch_sink.h"

namespace kelvra {

class EpochTee final : public EpochSink {
 public:
  EpochTee(EpochSink& files, EpochSink& beside) : files_(files), beside_(beside) {}

  bool Begin(const HeaderFacts& facts) override {
    beside_.Begin(facts);
    return files_.Begin(facts);
  }
  bool Put(const Epoch& epoch) override {
    const bool written = files_.Put(epoch);
    beside_.Put(epoch);
    return written;
  }
  bool End() override {
    beside_.End();
    return files_.End();
  }
  bool Sync() override { return files_.Sync(); }
  std::string error() const override { return files_.error(); }

 private:
  EpochSink& files_;
  EpochSink& beside_;
};

// Takes every epoch and keeps none: where a sink that only looks hands
// them on.
class DiscardingSink final : public EpochSink {
 public:
  bool Begin(const HeaderFacts& /*facts*/) override { return true; }
  bool Put(const Epoch& /*epoch*/) override { return true; }
  bool End() override { return true; }
};

}  // namespace kelvra

#endif  // KELVRA_RUN_EPOCH_TEE_H_
