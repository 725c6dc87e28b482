#include "output/gzip_sink.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "output/sparse_deflate.h"

namespace kelvra {
namespace {

// Raw deflate with 15 bits of window, the largest: the blocks are joined
// under one gzip header and trailer written here.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;  // zlib's default
constexpr int kLowestLevel = 0;
constexpr int kHighestLevel = 9;
constexpr std::size_t kWindow = std::size_t{32} * 1024;  // what a block may refer back to
// zlib counts in unsigned int: larger pieces go in parts.
constexpr std::size_t kLargestPiece = UINT_MAX;

// ID1 ID2, deflate, no flags, no time, extra flags by level as zlib sets
// them (none for SparseDeflate, neither the fastest nor the smallest), Unix.
std::string GzipHeader(int level, GzipSink::Deflater deflater) {
  const char extra = deflater != GzipSink::Deflater::kZlib ? '\0'
                     : level == 9                          ? '\2'
                     : level == 1                          ? '\4'
                                                           : '\0';
  return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + extra + '\x03';
}

void PutLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string ZlibReason(const z_stream& stream, int code) {
  return std::string("gzip compression failed: ") +
         (stream.msg != nullptr ? stream.msg : zError(code));
}

// The CRC-32 that gzip's trailer holds, of one block's text.
std::uint32_t Crc32(std::string_view text) {
  auto crc = crc32(0, nullptr, 0);
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t piece = std::min(rest.size(), kLargestPiece);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(piece));
    rest.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

// Deflates `text` as one piece of a raw stream, primed with `dictionary`,
// ending with a sync flush, or with the final (empty) block when `last`.
GzipSink::Deflated Deflate(std::string_view text, std::string_view dictionary, int level,
                           bool last) {
  GzipSink::Deflated out;
  out.length = text.size();
  out.crc = Crc32(text);
  z_stream z{};
  int code = deflateInit2(&z, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) {
    out.error = ZlibReason(z, code);
    return out;
  }
  if (!dictionary.empty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
  }
  out.bytes.resize(deflateBound(&z, text.size()) + 16);
  z.next_out = reinterpret_cast<Bytef*>(out.bytes.data());
  z.avail_out = static_cast<uInt>(out.bytes.size());
  std::string_view rest = text;
  for (;;) {
    if (z.avail_in == 0 && !rest.empty()) {
      const std::size_t piece = std::min(rest.size(), kLargestPiece);
      // zlib only reads through next_in, whatever its type says.
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
      z.avail_in = static_cast<uInt>(piece);
      rest.remove_prefix(piece);
    }
    const int flush = !rest.empty() ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    code = deflate(&z, flush);
    if (code == Z_STREAM_END || (flush == Z_SYNC_FLUSH && z.avail_in == 0 && z.avail_out > 0)) {
      break;
    }
    if (code != Z_OK && code != Z_BUF_ERROR) {
      out.error = ZlibReason(z, code);
      break;
    }
    if (z.avail_out == 0) {  // deflateBound should leave room; grow if not
      const std::size_t used = out.bytes.size();
      out.bytes.resize(2 * used);
      z.next_out = reinterpret_cast<Bytef*>(out.bytes.data() + used);
      z.avail_out = static_cast<uInt>(out.bytes.size() - used);
    }
  }
  const auto used =
      static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - out.bytes.data());
  out.bytes.resize(used);
  deflateEnd(&z);
  return out;
}

// `window` bytes of `block` come before its text.
GzipSink::Deflated DeflateSparse(std::string_view block, std::size_t window,
                                 SparseDeflater::Tried tried, Spares<SparseDeflater>& deflaters) {
  GzipSink::Deflated out;
  out.length = block.size() - window;
  out.crc = Crc32(block.substr(window));
  SparseDeflater deflater = deflaters.Take().value_or(SparseDeflater());
  out.bytes = deflater.Deflate(block, window, tried);
  deflaters.Give(std::move(deflater));
  return out;
}

}  // namespace

GzipSink::GzipSink(OutputSink& inner, int level, TaskPool* pool, Deflater deflater)
    : inner_(inner),
      level_(level),
      deflater_(deflater),
      sparse_(deflater != Deflater::kZlib ? std::make_shared<Spares<SparseDeflater>>() : nullptr),
      pool_(pool),
      threads_(pool ? pool->threads() : 1) {
  if (level_ < kLowestLevel || level_ > kHighestLevel) {
    Fail("gzip compression level " + std::to_string(level_) + " is not 0 to 9");
    return;
  }
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  staged_ = GzipHeader(level_, deflater_);
  block_.reserve(kWindow + kBlockSize);
  open_ = true;
}

GzipSink::~GzipSink() { Stop(); }

void GzipSink::Stop() {
  // The futures' destructors do not wait: a block still being deflated owns
  // its text and ends on its own, unread.
  deflating_.clear();
  open_ = false;
}

bool GzipSink::Fail(std::string why) {
  if (!failed_) error_ = std::move(why);
  failed_ = true;
  return false;
}

bool GzipSink::FailInner() { return Fail(inner_.error()); }

// Hands the gathered block to a thread (or deflates it here), primed with
// the text before it.
void GzipSink::EndBlock() {
  if (block_.size() == window_) return;
  std::string block = std::move(block_);
  const std::size_t window = window_;
  // The next block starts with the last 32 KiB of text before it.
  window_ = std::min(block.size(), kWindow);
  block_.reserve(window_ + kBlockSize);
  block_.assign(block, block.size() - window_);
  // The deflaters are shared with the tasks: a task may outlive the sink.
  const SparseDeflater::Tried tried = deflater_ == Deflater::kSparsePlain
                                          ? SparseDeflater::Tried::kShortTexts
                                          : SparseDeflater::Tried::kRepeatsAndShortTexts;
  auto deflate = [block = std::move(block), window, level = level_, tried, sparse = sparse_] {
    const std::string_view all(block);
    return sparse ? DeflateSparse(all, window, tried, *sparse)
                  : Deflate(all.substr(window), all.substr(0, window), level, false);
  };
  deflating_.push_back(pool_ ? pool_->Run(std::move(deflate)) : Ready(deflate()));
}

bool GzipSink::Take(Deflated block) {
  if (!block.error.empty()) return Fail(std::move(block.error));
  crc_ = static_cast<std::uint32_t>(
      crc32_combine(crc_, block.crc, static_cast<z_off_t>(block.length)));
  length_ += block.length;
  staged_ += block.bytes;
  return WriteStaged(false);
}

// Takes the deflated blocks in order until at most `keep` are still being
// deflated.
bool GzipSink::Drain(std::size_t keep) {
  while (deflating_.size() > keep) {
    Deflated block = deflating_.front().get();
    deflating_.pop_front();
    if (!Take(std::move(block))) return false;
  }
  return true;
}

bool GzipSink::WriteStaged(bool all) {
  std::size_t written = 0;
  while (staged_.size() - written >= kBufferSize) {
    if (!inner_.Write(std::string_view(staged_).substr(written, kBufferSize))) return FailInner();
    written += kBufferSize;
  }
  if (all && written < staged_.size()) {
    if (!inner_.Write(std::string_view(staged_).substr(written))) return FailInner();
    written = staged_.size();
  }
  staged_.erase(0, written);
  return true;
}

bool GzipSink::Write(std::string_view bytes) {
  if (failed_) return false;
  if (!open_) return Fail("the gzip stream is not open");
  while (!bytes.empty()) {
    const std::size_t room = window_ + kBlockSize - block_.size();
    const std::size_t piece = std::min(room, bytes.size());
    block_.append(bytes.substr(0, piece));
    bytes.remove_prefix(piece);
    if (block_.size() == window_ + kBlockSize) {
      EndBlock();
      // Blocks in hand at most: memory stays bounded. Two a thread for
      // plain RINEX; Compact RINEX comes at a third of its pace, and half a
      // block a thread keeps up with it.
      const std::size_t in_hand =
          deflater_ == Deflater::kSparse ? std::max<std::size_t>(2, threads_ / 2) : 2 * threads_;
      if (!Drain(in_hand)) return false;
    }
  }
  return true;
}

bool GzipSink::Sync() {
  if (failed_) return false;
  if (!open_) return Fail("the gzip stream is not open");
  EndBlock();
  return Drain(0) && WriteStaged(true) && inner_.Sync();
}

bool GzipSink::Finish() {
  if (failed_) return false;
  if (!open_) return Fail("the gzip stream is not open");
  EndBlock();
  if (!Drain(0)) return false;
  // The last block of the stream, empty, then the trailer.
  Deflated end = Deflate({}, {}, level_, true);
  if (!end.error.empty()) return Fail(std::move(end.error));
  staged_ += end.bytes;
  PutLittleEndian(staged_, crc_);
  PutLittleEndian(staged_, static_cast<std::uint32_t>(length_ & 0xFFFFFFFFu));
  Stop();
  const bool written = WriteStaged(true);
  // A file of a period waits for the run's end: what it held goes now,
  // SparseDeflate's tables with the last of its blocks.
  std::string().swap(block_);
  std::string().swap(staged_);
  sparse_.reset();
  return written;
}

}  // namespace kelvra
