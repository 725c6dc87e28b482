#include "frame/byte_source.h"

#include <cstring>

namespace kelvra {

bool CaptureSource::Refill() {
  if (reader_ == nullptr) return false;
  ReadAhead();  // with nothing left, the whole buffer is read
  return next_ != end_;
}

void CaptureSource::ReadAhead() {
  if (ended_) return;
  const auto rest = static_cast<std::size_t>(end_ - next_);
  if (rest > 0) std::memmove(buffer_.data(), next_, rest);  // before the first read, nothing
  origin_ += static_cast<std::uint64_t>(next_ - begin_);
  begin_ = next_ = buffer_.data();
  const std::size_t n = reader_->Read(std::span(buffer_).subspan(rest));
  end_ = buffer_.data() + rest + n;
  ended_ = n == 0;
}

}  // namespace kelvra
