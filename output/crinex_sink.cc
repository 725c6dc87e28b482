#include "output/crinex_sink.h"

#include <algorithm>
#include <utility>

namespace kelvra {

bool CrinexSink::Fail(std::string why) {
  if (!failed_) error_ = std::move(why);
  failed_ = true;
  return false;
}

CrinexSink::~CrinexSink() { Stop(); }

void CrinexSink::Stop() {
  // The futures do not wait: a piece still being encoded owns its text.
  flight_.clear();
  gathered_.clear();
  last_text_.reset();
  after_header_.reset();
}

bool CrinexSink::Open() {
  failed_ = false;
  error_.clear();
  Stop();
  if (!inner_.Open()) return FailInner();
  encoder_.emplace(program_version_, utc_);
  return true;
}

void CrinexSink::Submit() {
  if (gathered_.empty()) return;
  auto text = std::make_shared<const std::string>(std::move(gathered_));
  gathered_.clear();
  // Room for a piece and the end of the write that completes it: grown by
  // doubling, the pieces in flight would hold up to twice their text.
  gathered_.reserve(piece_size_ + piece_size_ / 4);
  flight_.push_back({pool_->Run([start = *after_header_, before = last_text_, text]() mutable {
                       Piece piece;
                       if (before) {
                         const std::string_view tail(*before);
                         start.Write(tail.substr(start.EpochNear(tail, kWarmUp)));
                         start.ClearLines();
                       }
                       piece.start = start;
                       start.Write(*text);
                       piece.lines = start.TakeLines();
                       piece.end = std::move(start);
                       return piece;
                     }),
                     text});
  last_text_ = std::move(text);
}

bool CrinexSink::Take(Piece piece, const std::string& text) {
  if (encoder_->SameContinuation(*piece.start) && piece.end->ok()) {
    encoder_ = std::move(piece.end);
    if (!piece.lines.empty() && !inner_.Write(piece.lines)) return FailInner();
    return true;
  }
  // Not the true encoder's continuation: encoded again, in turn.
  ++encoded_again_;
  return encoder_->Write(text) ? Hand() : FailEncoding();
}

bool CrinexSink::Drain(std::size_t keep) {
  while (flight_.size() > keep) {
    InFlight next = std::move(flight_.front());
    flight_.pop_front();
    if (!Take(next.piece.get(), *next.text)) return false;
  }
  return true;
}

bool CrinexSink::Settle() {
  if (!after_header_) return true;
  Submit();
  return Drain(0);
}

bool CrinexSink::Hand() {
  const std::string_view lines = encoder_->lines();
  if (!lines.empty() && !inner_.Write(lines)) return FailInner();
  encoder_->ClearLines();
  return true;
}

bool CrinexSink::Write(std::string_view bytes) {
  if (failed_ || !encoder_) return false;
  if (after_header_) {
    gathered_.append(bytes);
    if (gathered_.size() < piece_size_) return true;
    Submit();
    // Half as many pieces in flight as threads: enough to keep the
    // encoding ahead of the file, and memory within a plain run's.
    return Drain(std::max<std::size_t>(2, pool_->threads() / 2));
  }
  if (!encoder_->Write(bytes)) return FailEncoding();
  if (pool_ != nullptr && encoder_->between_epochs()) after_header_ = encoder_->AfterHeader();
  return Hand();
}

bool CrinexSink::Sync() {
  if (failed_ || !encoder_) return false;
  return Settle() && Hand() && (inner_.Sync() || FailInner());
}

bool CrinexSink::Finish() {
  if (failed_ || !encoder_ || !Settle()) return false;
  return encoder_->Finish() ? Hand() : FailEncoding();
}

bool CrinexSink::Commit(std::string_view file_name) {
  if (!Finish()) return false;
  Stop();
  encoder_.reset();
  return inner_.Commit(file_name) || FailInner();
}

bool CrinexSink::EndFile(std::string_view file_name) {
  if (!Finish()) return false;
  if (!inner_.EndFile(file_name)) return FailInner();
  Stop();
  encoder_.emplace(program_version_, utc_);
  return true;
}

void CrinexSink::Abort() {
  Stop();
  encoder_.reset();
  inner_.Abort();
}

}  // namespace kelvra
