#include "output/crinex_sink.h"

#include <utility>

namespace kelvra {

bool CrinexSink::Fail(std::string why) {
  if (!failed_) error_ = std::move(why);
  failed_ = true;
  return false;
}

bool CrinexSink::Open() {
  failed_ = false;
  error_.clear();
  if (!inner_.Open()) return FailInner();
  encoder_.emplace(program_version_, utc_);
  return true;
}

bool CrinexSink::Hand() {
  const std::string lines = encoder_->TakeLines();
  if (!lines.empty() && !inner_.Write(lines)) return FailInner();
  return true;
}

bool CrinexSink::Write(std::string_view bytes) {
  if (failed_ || !encoder_) return false;
  if (!encoder_->Write(bytes))
    return Fail("not RINEX that Compact RINEX can hold: " + encoder_->error());
  return Hand();
}

bool CrinexSink::Sync() {
  if (failed_ || !encoder_) return false;
  return Hand() && (inner_.Sync() || FailInner());
}

bool CrinexSink::Finish() {
  if (failed_ || !encoder_) return false;
  if (!encoder_->Finish())
    return Fail("not RINEX that Compact RINEX can hold: " + encoder_->error());
  return Hand();
}

bool CrinexSink::Commit(std::string_view file_name) {
  if (!Finish()) return false;
  encoder_.reset();
  return inner_.Commit(file_name) || FailInner();
}

bool CrinexSink::EndFile(std::string_view file_name) {
  if (!Finish()) return false;
  if (!inner_.EndFile(file_name)) return FailInner();
  encoder_.emplace(program_version_, utc_);
  return true;
}

void CrinexSink::Abort() {
  encoder_.reset();
  inner_.Abort();
}

}  // namespace kelvra
