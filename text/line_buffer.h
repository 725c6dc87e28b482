// Where rendered lines gather before they are written: a growing run of
// bytes whose new columns are handed out unset, since every field writer
// fills each column it is given (std::string would first zero them).
#ifndef KELVRA_TEXT_LINE_BUFFER_H_
#define KELVRA_TEXT_LINE_BUFFER_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace kelvra {

class LineBuffer {
 public:
  LineBuffer() = default;
  explicit LineBuffer(std::size_t capacity) { Reserve(capacity); }

  // `n` more columns at the end, to be written by the caller.
  char* Extend(std::size_t n) {
    if (size_ + n > capacity_) Reserve(std::max(2 * capacity_, size_ + n));
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void Append(std::string_view text) {
    if (!text.empty()) std::memcpy(Extend(text.size()), text.data(), text.size());
  }

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  // Keeps the first `size` bytes: columns taken by Extend and not used.
  void Shrink(std::size_t size) { size_ = std::min(size, size_); }

 private:
  void Reserve(std::size_t capacity) {
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Room for `n` more columns at the end of `out`, either kind of buffer.
inline char* ExtendBy(LineBuffer& out, std::size_t n) { return out.Extend(n); }
inline char* ExtendBy(std::string& out, std::size_t n) {
  const std::size_t start = out.size();
  out.resize(start + n);
  return out.data() + start;
}

}  // namespace kelvra

#endif  // KELVRA_TEXT_LINE_BUFFER_H_
