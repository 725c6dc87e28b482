#include "run/period_router.h"

#include <cmath>
#include <utility>

namespace kelvra {

bool PeriodRouter::Fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  return false;
}

bool PeriodRouter::Make() {
  std::unique_ptr<FileChain> chain = factory_.Open();
  if (chain == nullptr) return Fail(factory_.error());
  chains_.push_back({std::move(chain), false});
  ended_ = false;
  return true;
}

bool PeriodRouter::Open() {
  if (!Make()) return false;
  FileChain& chain = *chains_.back().chain;
  return chain.Begin(*facts_) || Fail(chain.error());
}

bool PeriodRouter::Prepare() { return Make(); }

bool PeriodRouter::Begin(const HeaderFacts& facts) {
  facts_.emplace(facts);
  if (chains_.empty()) return Open();
  FileChain& chain = *chains_.back().chain;
  return chain.Begin(*facts_) || Fail(chain.error());
}

bool PeriodRouter::EndCurrent() {
  ended_ = true;
  FileChain& chain = *chains_.back().chain;
  return chain.End() || Fail(chain.error());
}

void PeriodRouter::Name(PeriodFile& file) {
  if (!file.named) file.name = factory_.NameFor(file.first, file.last);
  file.named = true;
}

bool PeriodRouter::Put(const Epoch& epoch) {
  if (!error_.empty()) return false;
  const double t = epoch.time;
  const bool first = files_.empty();
  const bool later = !first && period_ > 0 && !(t >= begin_ && t < end_);
  if (later) {
    if (!EndCurrent()) return false;
    if (stream_) {
      // Out of the way of the next period's file: a stream is the only copy.
      Chain& ended = chains_.back();
      PeriodFile& file = files_.back();
      Name(file);
      file.committed = factory_.Commit(*ended.chain, file.name);
      ended.settled = file.committed->ok;
      committed_.push_back(files_.size() - 1);
      if (!ended.settled) return Fail(file.committed->error);
    }
    if (!Open()) return false;
  }
  if (first || later) {
    // A week is whole days, and a period divides a day: the periods of the
    // run's continuous time fall where those of GPS time do.
    begin_ = period_ > 0 ? std::floor(t / period_) * period_ : 0.0;
    end_ = begin_ + period_;
    PeriodFile& file = files_.emplace_back();
    file.first = t;
  }
  PeriodFile& current = files_.back();
  current.last = t;
  ++current.epochs;
  current.observations += static_cast<std::uint64_t>(epoch.count);
  FileChain& chain = *chains_.back().chain;
  return chain.Put(epoch) || Fail(chain.error());
}

bool PeriodRouter::End() {
  // The names of the files that wait for the run's end, off the scan's way.
  for (PeriodFile& file : files_) Name(file);
  if (!ended_ && !chains_.empty()) return EndCurrent();
  return error_.empty();
}

bool PeriodRouter::Sync() {
  if (ended_ || files_.size() != chains_.size()) return error_.empty();
  FileChain& chain = *chains_.back().chain;
  return chain.Sync() || Fail(chain.error());
}

CommitResult PeriodRouter::Commit() {
  std::vector<NamedFile> waiting;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (chains_[i].settled) continue;
    OutputSink* const file = chains_[i].chain->file();
    if (file == nullptr) {
      // Made with its first bytes, which never came: a write failed first.
      CommitResult result;
      result.error = error_.empty() ? factory_.error() : error_;
      return result;
    }
    waiting.push_back({file, files_[i].name});
  }
  if (!stream_) {
    CommitResult result = factory_.CommitAll(waiting);
    for (std::size_t i = 0; result.ok && i < files_.size(); ++i) chains_[i].settled = true;
    return result;
  }
  // From a stream only the last file is left, and it may be kept beside
  // a file of its name, as the others were.
  CommitResult result;
  result.ok = true;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (chains_[i].settled || chains_[i].chain->file() == nullptr) continue;
    result = factory_.Commit(*chains_[i].chain, files_[i].name);
    files_[i].committed = result;
    chains_[i].settled = result.ok;
    if (!result.ok) break;
  }
  return result;
}

std::optional<std::size_t> PeriodRouter::FailedFile() const {
  if (files_.empty()) return std::nullopt;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (chains_[i].chain->failed()) return i;
  }
  return files_.size() - 1;
}

std::string PeriodRouter::NameOf(std::size_t file) const {
  const PeriodFile& f = files_[file];
  return f.named ? f.name : factory_.NameFor(f.first, f.last);
}

void PeriodRouter::Abort() {
  for (Chain& chain : chains_) {
    if (!chain.settled) factory_.Abort(*chain.chain);
    chain.settled = true;  // nothing more of it either way
  }
}

}  // namespace kelvra
