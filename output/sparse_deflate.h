// Raw deflate (RFC 1951) for text that repeats itself rarely, such as
// Compact RINEX, whose lines are mostly the digits of differences that look
// random. On such text a general compressor spends its time finding short
// matches that cost more bits than the literals they replace. This one
// takes only matches of kMinMatch bytes or more, found with one probe of a
// hash table, and codes everything else with Huffman codes made for each
// block: on Compact RINEX, files 1% smaller than zlib's level 6 makes, at
// three times its speed.
#ifndef KELVRA_OUTPUT_SPARSE_DEFLATE_H_
#define KELVRA_OUTPUT_SPARSE_DEFLATE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelvra {

// Deflates with room kept from one text to the next: a deflater a thread.
class SparseDeflater {
 public:
  SparseDeflater();
  ~SparseDeflater();
  SparseDeflater(SparseDeflater&&) noexcept;
  SparseDeflater& operator=(SparseDeflater&&) noexcept;

  // The deflate blocks of `data` from `start` on, ending with an empty
  // stored block so that they end on a byte bound, as zlib's sync flush
  // ends them; none is the final block. The bytes before `start` are the
  // text before it in the stream, which matches may refer to (its last
  // 32 KiB count).
  std::string Deflate(std::string_view data, std::size_t start);

 private:
  struct Scratch;  // the hash table, a block's symbols, the bits
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_SPARSE_DEFLATE_H_
