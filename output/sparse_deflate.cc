#include "output/sparse_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kelvra {
namespace {

// Shorter matches in Compact RINEX are mostly chance repeats of digits,
// dearer than their literals: zlib's level 6 too makes smaller files when
// told to keep only longer ones, and 5 and 7 here make larger files than 6
// (README.md's benchmark section).
constexpr std::size_t kMinMatch = 6;
static_assert(kMinMatch >= 3 && kMinMatch < 8, "hashed from one 8-byte load");
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kWindow = std::size_t{32} * 1024;
// Hash table entries: 2^15 for a block of the gzip sink, fewer for a short
// text (a stream's text of one second), whose table would cost more to
// clear than the text to deflate.
constexpr int kHashBits = 15;
constexpr int kFewestHashBits = 10;
// Symbols a block at most: its codes follow the text's changes, and its
// header (some 60 bytes) is a small part of it.
constexpr std::size_t kBlockSymbols = 1 << 15;

constexpr int kLiteralCodes = 286;  // literals, end of block, 29 lengths
constexpr int kDistanceCodes = 30;
constexpr int kLengthCodes = 19;  // of the code lengths themselves
constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthCode = 257;
constexpr int kMaxBits = 15;
constexpr int kMaxLengthBits = 7;

// When zlib is tried as well: where the long-match coding takes fewer than
// kTrialBits bits a byte of text, the text repeats itself enough that
// zlib's search of many earlier places finds longer matches than one probe
// does (ranges without noise, satellite sets that change); noisy Compact
// RINEX takes more, and there zlib does no better at a third of the speed.
// And on any text shorter than kAlwaysTried, where trying costs little
// time (a stream's second of text, a short file). README.md's benchmark
// section has the figures of each kind of text.
constexpr std::size_t kTrialBits = 3;
constexpr std::size_t kAlwaysTried = std::size_t{64} * 1024;
// zlib's level 6 with Z_FILTERED keeps to matches of 6 bytes or more, as
// the long-match coding does: on Compact RINEX its files are smaller than
// those of its default strategy, shorter matches being dearer than their
// digits here too. But where the long-match coding takes fewer than
// kDenseBits bits a byte, the text is mostly repeats (steady satellites,
// lines of "0 0"), among which the digits that change (the seconds of the
// epoch lines) are worth short matches too: there zlib's default strategy
// is tried as well.
constexpr int kZlibLevel = 6;
constexpr std::size_t kDenseBits = 2;
constexpr int kZlibWindowBits = -15;  // raw deflate, the 32 KiB window
constexpr int kZlibMemoryLevel = 8;   // zlib's default
// zlib counts in unsigned int: a longer text is not tried.
constexpr std::size_t kLargestTried = UINT_MAX / 2;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths' own lengths are sent.
constexpr std::array<std::uint8_t, kLengthCodes> kLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

// The length code (less 257) of each match length, less 3. 258 has a code
// of its own, as zlib writes it.
constexpr std::array<std::uint8_t, 256> kLengthCode = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t code = 0; code < kLengthBase.size(); ++code) {
    const int end = code + 1 < kLengthBase.size() ? kLengthBase[code + 1] : 259;
    for (int length = kLengthBase[code]; length < end; ++length) {
      table[length - 3] = static_cast<std::uint8_t>(code);
    }
  }
  return table;
}();

// The distance code of each distance less 1 below 256, then of each 128
// distances above (codes from 16 on cover multiples of 128), as zlib finds
// them.
constexpr std::array<std::uint8_t, 512> kDistanceCodeOf = [] {
  std::array<std::uint8_t, 512> table{};
  for (std::size_t code = 0; code < kDistanceBase.size(); ++code) {
    const std::size_t first = kDistanceBase[code] - 1;
    const std::size_t end = first + (std::size_t{1} << kDistanceExtra[code]);
    for (std::size_t d = first; d < end; ++d) {
      table[d < 256 ? d : 256 + (d >> 7)] = static_cast<std::uint8_t>(code);
    }
  }
  return table;
}();

int DistanceCode(std::uint32_t distance) {
  const std::uint32_t d = distance - 1;
  return kDistanceCodeOf[d < 256 ? d : 256 + (d >> 7)];
}

// Eight bytes, the first of them in the low byte whatever the machine.
std::uint64_t Load64(const char* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// Of the first kMinMatch bytes, `bits` wide.
std::uint32_t Hash(const char* at, int bits) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << (8 * kMinMatch)) - 1;
  return static_cast<std::uint32_t>(((Load64(at) & kMask) * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

// Bytes equal at `a` and `b` (a before b), at most `most`; `b + most` is
// within the data, and so is every 8-byte load below it.
std::size_t MatchLength(const char* a, const char* b, std::size_t most) {
  std::size_t n = 0;
  while (n + 8 <= most) {
    const std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff != 0) return n + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
    n += 8;
  }
  while (n < most && a[n] == b[n]) ++n;
  return n;
}

// Code lengths of a prefix code for the counts, none longer than `limit`:
// Huffman's, with the counts halved until it fits. Unused symbols get 0.
// Two symbols at least must be counted, so that the code is complete.
void CodeLengths(const std::uint32_t* counts, int n, int limit, std::uint8_t* lengths) {
  std::vector<std::pair<std::uint32_t, int>> leaves;
  for (int i = 0; i < n; ++i) {
    if (counts[i] != 0) leaves.emplace_back(counts[i], i);
  }
  std::fill(lengths, lengths + n, 0);
  const std::size_t m = leaves.size();
  if (m < 2) {
    if (m == 1) lengths[leaves[0].second] = 1;
    return;
  }
  std::vector<std::uint64_t> weight(2 * m - 1);
  std::vector<std::size_t> parent(2 * m - 1);
  std::vector<int> depth(2 * m - 1);
  for (;;) {
    std::sort(leaves.begin(), leaves.end());
    for (std::size_t i = 0; i < m; ++i) weight[i] = leaves[i].first;
    // Two queues, both in order of weight: the leaves and the nodes made.
    std::size_t leaf = 0, node = m, made = m;
    const auto lighter = [&] {
      if (leaf < m && (node >= made || weight[leaf] <= weight[node])) return leaf++;
      return node++;
    };
    while (made < 2 * m - 1) {
      const std::size_t a = lighter();
      const std::size_t b = lighter();
      weight[made] = weight[a] + weight[b];
      parent[a] = parent[b] = made;
      ++made;
    }
    depth[2 * m - 2] = 0;
    int longest = 0;
    for (std::size_t i = 2 * m - 2; i-- > 0;) {
      depth[i] = depth[parent[i]] + 1;
      if (i < m) longest = std::max(longest, depth[i]);
    }
    if (longest <= limit) break;
    for (auto& [count, symbol] : leaves) count = std::max<std::uint32_t>(1, count >> 1);
  }
  for (std::size_t i = 0; i < m; ++i) {
    lengths[leaves[i].second] = static_cast<std::uint8_t>(depth[i]);
  }
}

// The canonical codes of the lengths, bit-reversed: deflate sends a code's
// first bit first, and the bits go out from the low end.
void Codes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
  std::array<int, kMaxBits + 1> count{};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  std::array<int, kMaxBits + 1> next{};
  int code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int i = 0; i < n; ++i) {
    const int length = lengths[i];
    if (length == 0) continue;
    int value = next[length]++;
    int reversed = 0;
    for (int b = 0; b < length; ++b, value >>= 1) reversed = (reversed << 1) | (value & 1);
    codes[i] = static_cast<std::uint16_t>(reversed);
  }
}

// Two symbols at least counted, so that each code is complete (inflaters
// refuse an incomplete code of lengths).
void CountTwo(std::uint32_t* counts, int n) {
  int used = 0;
  for (int i = 0; i < n && used < 2; ++i) used += counts[i] != 0 ? 1 : 0;
  for (int i = 0; i < n && used < 2; ++i) {
    if (counts[i] == 0) {
      counts[i] = 1;
      ++used;
    }
  }
}

class BitWriter {
 public:
  // Writes into `out` from `at` on.
  BitWriter(std::string& out, std::size_t at) : out_(out), at_(at) {}

  // Room for `bytes` more, written through Put.
  void Reserve(std::size_t bytes) {
    if (out_.size() - at_ < bytes + 8) out_.resize(at_ + bytes + 8);
  }
  // `count` bits, 0 to 32 of them, low bit first.
  void Put(std::uint32_t bits, int count) {
    held_ |= std::uint64_t{bits} << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const auto word = static_cast<std::uint32_t>(held_);
      for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<char>((word >> (8 * i)) & 0xFF);
      held_ >>= 32;
      filled_ -= 32;
    }
  }
  // Pads to a byte with zero bits and writes out everything held.
  void Align() {
    while (filled_ > 0) {
      out_[at_++] = static_cast<char>(held_ & 0xFF);
      held_ >>= 8;
      filled_ = std::max(0, filled_ - 8);
    }
    held_ = 0;
  }
  void Byte(char byte) { out_[at_++] = byte; }
  // The bytes written, once aligned.
  std::size_t size() const { return at_; }

 private:
  std::string& out_;
  std::size_t at_;
  std::uint64_t held_ = 0;
  int filled_ = 0;
};

// One symbol of a block: a literal (distance 0) or a match.
struct Symbol {
  std::uint16_t value;  // the literal, or the match length
  std::uint16_t distance;
};

class Block {
 public:
  void Literal(unsigned char byte) {
    symbols_.push_back({byte, 0});
    ++literals_[byte];
  }
  void Match(std::size_t length, std::size_t distance) {
    symbols_.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
    ++matches_;
    ++literals_[kFirstLengthCode + kLengthCode[length - 3]];
    ++distances_[DistanceCode(static_cast<std::uint32_t>(distance))];
  }
  bool full() const { return symbols_.size() >= kBlockSymbols; }
  bool empty() const { return symbols_.empty(); }

  // Writes the block with its own codes, and starts the next.
  void Write(BitWriter& bits);

 private:
  std::vector<Symbol> symbols_;
  std::size_t matches_ = 0;
  std::array<std::uint32_t, kLiteralCodes> literals_{};
  std::array<std::uint32_t, kDistanceCodes> distances_{};
};

// A Huffman code of `n` symbols: each one's length and its bits.
template <int n>
struct Code {
  std::array<std::uint8_t, n> lengths{};
  std::array<std::uint16_t, n> codes{};

  Code(std::uint32_t* counts, int max_bits) {
    CodeLengths(counts, n, max_bits, lengths.data());
    Codes(lengths.data(), n, codes.data());
  }
  void Put(BitWriter& bits, int symbol) const { bits.Put(codes[symbol], lengths[symbol]); }
};

// One symbol of the code of the code lengths, and its extra bits.
struct LengthRun {
  std::uint8_t symbol;
  std::uint8_t extra;
  std::uint8_t extra_bits;
};

// The code lengths of both codes as one list, run-length coded: 16
// repeats the last length 3-6 times, 17 a zero 3-10 times, 18 a zero
// 11-138 times; `counts` counts the symbols used.
std::vector<LengthRun> LengthRuns(const std::vector<std::uint8_t>& all,
                                  std::array<std::uint32_t, kLengthCodes>& counts) {
  std::vector<LengthRun> runs;
  const auto put = [&](int symbol, std::size_t extra, int extra_bits) {
    runs.push_back({static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(extra),
                    static_cast<std::uint8_t>(extra_bits)});
    ++counts[symbol];
  };
  for (std::size_t i = 0; i < all.size();) {
    const std::uint8_t length = all[i];
    std::size_t run = 1;
    while (i + run < all.size() && all[i + run] == length) ++run;
    if (length == 0 && run >= 11) {
      const std::size_t take = std::min<std::size_t>(run, 138);
      put(18, take - 11, 7);
      i += take;
    } else if (length == 0 && run >= 3) {
      put(17, run - 3, 3);
      i += run;
    } else {
      put(length, 0, 0);
      ++i;
      --run;
      while (length != 0 && run >= 3) {
        const std::size_t take = std::min<std::size_t>(run, 6);
        put(16, take - 3, 2);
        i += take;
        run -= take;
      }
    }
  }
  return runs;
}

// How many of `lengths`' first entries a block's header lists: those
// after the last used one go, down to `least`.
template <std::size_t n>
int Listed(const std::array<std::uint8_t, n>& lengths, int least) {
  int count = static_cast<int>(n);
  while (count > least && lengths[count - 1] == 0) --count;
  return count;
}

void Block::Write(BitWriter& bits) {
  ++literals_[kEndOfBlock];
  CountTwo(distances_.data(), kDistanceCodes);
  const Code<kLiteralCodes> literals(literals_.data(), kMaxBits);
  const Code<kDistanceCodes> distances(distances_.data(), kMaxBits);
  const int literal_count = Listed(literals.lengths, kFirstLengthCode);
  const int distance_count = Listed(distances.lengths, 1);

  std::vector<std::uint8_t> all(literals.lengths.begin(), literals.lengths.begin() + literal_count);
  all.insert(all.end(), distances.lengths.begin(), distances.lengths.begin() + distance_count);
  std::array<std::uint32_t, kLengthCodes> length_counts{};
  const std::vector<LengthRun> runs = LengthRuns(all, length_counts);
  CountTwo(length_counts.data(), kLengthCodes);
  const Code<kLengthCodes> lengths(length_counts.data(), kMaxLengthBits);
  int length_count = kLengthCodes;
  while (length_count > 4 && lengths.lengths[kLengthOrder[length_count - 1]] == 0) --length_count;

  // At most 15 bits a literal and 48 a match (15 + 5 extra for the
  // length, 15 + 13 for the distance), and the header's few hundred bytes.
  bits.Reserve((15 * symbols_.size() + 33 * matches_) / 8 + 1024);
  bits.Put(0, 1);  // not the last block
  bits.Put(2, 2);  // dynamic codes
  bits.Put(static_cast<std::uint32_t>(literal_count - kFirstLengthCode), 5);
  bits.Put(static_cast<std::uint32_t>(distance_count - 1), 5);
  bits.Put(static_cast<std::uint32_t>(length_count - 4), 4);
  for (int i = 0; i < length_count; ++i) bits.Put(lengths.lengths[kLengthOrder[i]], 3);
  for (const LengthRun& run : runs) {
    lengths.Put(bits, run.symbol);
    if (run.extra_bits != 0) bits.Put(run.extra, run.extra_bits);
  }
  for (const Symbol& symbol : symbols_) {
    if (symbol.distance == 0) {
      literals.Put(bits, symbol.value);
      continue;
    }
    const int code = kLengthCode[symbol.value - 3];
    literals.Put(bits, kFirstLengthCode + code);
    if (kLengthExtra[code] != 0) bits.Put(symbol.value - kLengthBase[code], kLengthExtra[code]);
    const int distance = DistanceCode(symbol.distance);
    distances.Put(bits, distance);
    if (kDistanceExtra[distance] != 0) {
      bits.Put(symbol.distance - kDistanceBase[distance], kDistanceExtra[distance]);
    }
  }
  literals.Put(bits, kEndOfBlock);

  symbols_.clear();
  matches_ = 0;
  literals_.fill(0);
  distances_.fill(0);
}

// zlib's deflater at kZlibLevel with a strategy, made when first tried
// (its tables take a quarter of a megabyte) and reset for each text after.
class ZlibTrial {
 public:
  explicit ZlibTrial(int strategy) : strategy_(strategy) {}
  ZlibTrial(const ZlibTrial&) = delete;
  ZlibTrial& operator=(const ZlibTrial&) = delete;
  ~ZlibTrial() {
    if (made_) deflateEnd(&stream_);
  }

  // zlib's blocks of `text` after `dictionary`, ending with a sync flush,
  // in place of `coded` if they take fewer bytes; false, and `coded` as it
  // was, if not or if zlib fails.
  bool Deflate(std::string_view dictionary, std::string_view text, std::string& coded) {
    const std::size_t fewer = coded.size();
    // zlib counts in unsigned int.
    if (text.size() > kLargestTried || fewer > kLargestTried || !Ready()) return false;
    if (!dictionary.empty() &&
        deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size())) != Z_OK) {
      return false;
    }
    // Room for `fewer` - 1 bytes and one more: a flush that ends with room
    // left over has written everything, in fewer bytes.
    out_.resize(fewer);
    // zlib only reads through next_in, whatever its type says.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_.avail_in = static_cast<uInt>(text.size());
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
    const int code = deflate(&stream_, Z_SYNC_FLUSH);
    if (code != Z_OK || stream_.avail_in != 0 || stream_.avail_out == 0) return false;
    coded.assign(reinterpret_cast<const char*>(out_.data()), out_.size() - stream_.avail_out);
    return true;
  }

 private:
  bool Ready() {
    if (made_) return deflateReset(&stream_) == Z_OK;
    made_ = deflateInit2(&stream_, kZlibLevel, Z_DEFLATED, kZlibWindowBits, kZlibMemoryLevel,
                         strategy_) == Z_OK;
    return made_;
  }

  int strategy_;
  z_stream stream_{};
  bool made_ = false;
  std::vector<Bytef> out_;  // kept from one text to the next
};

}  // namespace

struct SparseDeflater::Scratch {
  std::vector<std::uint32_t> table;
  Block block;
  std::string out;
  ZlibTrial filtered{Z_FILTERED};
  ZlibTrial whole{Z_DEFAULT_STRATEGY};
};

SparseDeflater::SparseDeflater() : scratch_(std::make_unique<Scratch>()) {}
SparseDeflater::~SparseDeflater() = default;
SparseDeflater::SparseDeflater(SparseDeflater&&) noexcept = default;
SparseDeflater& SparseDeflater::operator=(SparseDeflater&&) noexcept = default;

std::string SparseDeflater::Deflate(std::string_view data, std::size_t start, Tried tried) {
  std::string coded = DeflateLongMatches(data, start);
  start = std::min(start, data.size());
  const std::size_t text = data.size() - start;
  const bool repeats =
      tried == Tried::kRepeatsAndShortTexts && coded.size() * 8 < text * kTrialBits;
  const bool dense = repeats && coded.size() * 8 < text * kDenseBits;
  // What is kept is the smallest; zlib's window is the last 32 KiB before
  // the text, as the long-match coding's.
  const std::size_t window = std::min(start, kWindow);
  if (repeats || text < kAlwaysTried) {
    scratch_->filtered.Deflate(data.substr(start - window, window), data.substr(start), coded);
  }
  if (dense) {
    scratch_->whole.Deflate(data.substr(start - window, window), data.substr(start), coded);
  }
  return coded;
}

// Out of line: inlined into the gzip sink's task with the rest of Deflate,
// its loop compiles to more instructions a byte (callgrind).
[[gnu::noinline]] std::string SparseDeflater::DeflateLongMatches(std::string_view data,
                                                                 std::size_t start) {
  start = std::min(start, data.size());
  if (start > kWindow) {
    data.remove_prefix(start - kWindow);
    start = kWindow;
  }
  const char* base = data.data();
  const std::size_t end = data.size();
  // Positions from which an 8-byte load stays within the data.
  const std::size_t hashable = end >= 8 ? end - 8 + 1 : 0;
  const int hash_bits =
      std::clamp(static_cast<int>(std::bit_width(end)), kFewestHashBits, kHashBits);
  std::vector<std::uint32_t>& table = scratch_->table;  // position + 1
  table.assign(std::size_t{1} << hash_bits, 0);
  for (std::size_t p = 0; p < start && p < hashable; ++p) {
    table[Hash(base + p, hash_bits)] = static_cast<std::uint32_t>(p + 1);
  }

  BitWriter bits(scratch_->out, 0);
  bits.Reserve((end - start) / 2 + 1024);
  Block& block = scratch_->block;
  std::size_t p = start;
  while (p < end) {
    if (p < hashable) {
      std::uint32_t& slot = table[Hash(base + p, hash_bits)];
      const std::size_t candidate = slot;
      slot = static_cast<std::uint32_t>(p + 1);
      if (candidate != 0 && p - (candidate - 1) <= kWindow) {
        const std::size_t length =
            MatchLength(base + candidate - 1, base + p, std::min(kMaxMatch, end - p));
        if (length >= kMinMatch) {
          block.Match(length, p - (candidate - 1));
          // What follows may refer into the match, too.
          for (std::size_t q = p + 1; q < p + length && q < hashable; ++q) {
            table[Hash(base + q, hash_bits)] = static_cast<std::uint32_t>(q + 1);
          }
          p += length;
          if (block.full()) block.Write(bits);
          continue;
        }
      }
    }
    block.Literal(static_cast<unsigned char>(base[p]));
    ++p;
    if (block.full()) block.Write(bits);
  }
  if (!block.empty()) block.Write(bits);
  // An empty stored block ends the bytes on a byte bound.
  bits.Reserve(16);
  bits.Put(0, 3);
  bits.Align();
  for (const char byte : {'\x00', '\x00', '\xFF', '\xFF'}) bits.Byte(byte);
  // The room kept is for the worst case, about twice what the text takes.
  return std::string(scratch_->out.data(), bits.size());
}

}  // namespace kelvra
