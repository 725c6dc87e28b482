#include "run/slip_sink.h"

#include <memory>
#include <utility>

namespace kelvra {

bool SlipSink::Begin(const HeaderFacts& facts) {
  // The header's own position: the median of the first solutions, which a
  // single-point position of each epoch would scatter by metres.
  const std::optional<ComputedPosition>& computed = facts.computed_position;
  detector_.SetReceiver(computed && computed->solutions > 0 ? std::optional<Ecef>(computed->xyz)
                                                            : given_);
  return next_.Begin(facts);
}

bool SlipSink::Pass(const Epoch& epoch, const EpochModels* models) {
  const EpochFindings findings = detector_.Take(epoch, models);
  tally_.Add(epoch, findings);
  if (!written_) return false;
  if (!mark_) return written_ = next_.Put(epoch);
  Epoch marked = epoch;
  // RINEX's bit 0 of the LLI: lock lost since the last observation. A bit
  // already set (a clipped phase) stays set.
  constexpr std::uint8_t kLockLost = 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(epoch.count); ++i) {
    if (findings.satellites[i].slipped) marked.lli[i] |= kLockLost;
  }
  return written_ = next_.Put(marked);
}

bool SlipSink::Put(const Epoch& epoch) {
  if (pool_ == nullptr || !detector_.wants_models()) return Pass(epoch, nullptr);
  batch_.push_back(epoch);
  if (batch_.size() == kBatch) Submit();
  Drain(false);
  return written_;
}

void SlipSink::Submit() {
  if (batch_.empty()) return;
  auto epochs = std::make_shared<std::vector<Epoch>>(std::exchange(batch_, {}));
  const SlipGeometry geometry = detector_.geometry();
  const FixedReceiver receiver = *detector_.receiver();
  computing_.Add([geometry, receiver, epochs] {
    Batch batch{std::move(*epochs), {}};
    batch.models.reserve(batch.epochs.size());
    for (const Epoch& epoch : batch.epochs) {
      batch.models.push_back(ModelsOf(geometry, receiver, epoch));
    }
    return batch;
  });
}

void SlipSink::Drain(bool all) {
  computing_.Drain(all, [this](const Batch& batch) {
    for (std::size_t k = 0; k < batch.epochs.size(); ++k) Pass(batch.epochs[k], &batch.models[k]);
  });
}

bool SlipSink::Sync() {
  Submit();
  Drain(true);
  return written_ && next_.Sync();
}

bool SlipSink::End() {
  Submit();
  Drain(true);
  return next_.End() && written_;
}

}  // namespace kelvra
