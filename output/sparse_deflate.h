// Raw deflate (RFC 1951) for text that repeats itself rarely, such as
// Compact RINEX, whose lines are mostly the digits of differences that look
// random. On such text a general compressor spends its time finding short
// matches that cost more bits than the literals they replace. This one
// takes only matches of kMinMatch bytes or more, found with one probe of a
// hash table, and codes everything else with Huffman codes made for each
// block: the long-match coding. Where the text repeats itself more (ranges
// without noise, whose differences are a few thousandths, or satellite sets
// that change), one probe misses the longer matches that a search of
// several finds, and zlib's level 6, kept to matches of 6 bytes or more,
// makes the smaller text (where the text is mostly repeats, zlib's level 6
// as it is); there each is made and the smallest kept. README.md's
// benchmark section has the figures.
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

  // Where zlib's coding is tried beside the long-match coding: where the
  // text repeats itself and on short texts (Compact RINEX), or on short
  // texts only (plain RINEX, whose columns repeat themselves everywhere:
  // there zlib would take many times as long for its fewer bytes).
  enum class Tried { kRepeatsAndShortTexts, kShortTexts };

  // The deflate blocks of `data` from `start` on, ending on a byte bound
  // with an empty stored block, as zlib's sync flush ends them; none is the
  // final block. The bytes before `start` are the text before it in the
  // stream, which matches may refer to (its last 32 KiB count). The
  // long-match coding, or zlib's where it is tried and does better; the
  // same text and start always give the same bytes.
  std::string Deflate(std::string_view data, std::size_t start,
                      Tried tried = Tried::kRepeatsAndShortTexts);

  // The long-match coding alone, as Deflate would write it.
  std::string DeflateLongMatches(std::string_view data, std::size_t start);

 private:
  struct Scratch;  // the hash table, a block's symbols, the bits, zlib's stream
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_SPARSE_DEFLATE_H_
