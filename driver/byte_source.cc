/*
 * Replaces a used-up buffer with the reader's next bytes.
 */
#include "driver/byte_source.h"

namespace kelvra {

bool CaptureSource::Refill() {
  if (reader_ == nullptr) return false;
  const std::size_t n = reader_->Read(buffer_);
  // Needs the old block's pointers, so it precedes their reset.
  origin_ += static_cast<std::uint64_t>(end_ - begin_);
  begin_ = next_ = buffer_.data();
  end_ = buffer_.data() + n;
  return n > 0;
}

}  // namespace kelvra
