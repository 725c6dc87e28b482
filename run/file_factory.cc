#include "run/file_factory.h"

#include "output/crinex.h"
#include "output/epoch_writers.h"
#include "output/rinex_text.h"
#include "rinex/file_name.h"
#include "rinex/gps_time.h"

namespace kelvra {

// The gzip stream's end, then the file's.
bool FileChain::Finish() { return (gzip_ == nullptr || gzip_->Finish()) && file_->Finish(); }

bool FileChain::failed() const {
  return file_->failed() || (gzip_ != nullptr && !gzip_->error().empty());
}

std::string FileChain::error() const {
  if (gzip_ != nullptr && !gzip_->error().empty()) return gzip_->error();
  if (OutputSink* const made = file(); made != nullptr && !made->error().empty()) {
    return made->error();
  }
  return writer_->error();
}

bool FileChain::End() {
  if (queue_ == nullptr) return writer_->End() && Finish();
  writer_->End();
  queue_->Then([this]() -> std::string { return Finish() ? "" : error(); });
  return queue_->ok();
}

std::unique_ptr<EpochSink> FileFactory::Writer(OutputSink& out) {
  if (queue_ != nullptr) {
    const std::size_t batch = settings_.batch_epochs;
    if (settings_.crx) {
      return std::make_unique<BatchWriter<CompactRinex>>(*queue_, out, compact_batches_, batch);
    }
    return std::make_unique<BatchWriter<RinexText>>(*queue_, out, text_batches_, batch);
  }
  if (settings_.crx) return std::make_unique<InlineWriter<CompactRinex>>(out, settings_.flush_size);
  return std::make_unique<InlineWriter<RinexText>>(out, settings_.flush_size);
}

std::unique_ptr<FileChain> FileFactory::Open() {
  // The first file is made at once, so that an output that cannot take one
  // is told before the capture is read.
  OutputSink* made = nullptr;
  if ((queue_ == nullptr || !opened_) && (made = files_.Create()) == nullptr) return nullptr;
  opened_ = true;
  auto file = std::make_unique<ChainFile>(files_, made);
  OutputSink& bottom = *file;
  std::unique_ptr<GzipSink> gzip;
  if (settings_.gzip) {
    // Compact RINEX is mostly digits of differences: deflated by long
    // matches, or by zlib where its text repeats itself; plain RINEX by
    // long matches, which make smaller files than zlib's level 1 at its
    // speed (output/sparse_deflate.h).
    gzip = std::make_unique<GzipSink>(
        bottom, GzipSink::kDefaultLevel, pool_,
        settings_.crx ? GzipSink::Deflater::kSparse : GzipSink::Deflater::kSparsePlain);
  }
  OutputSink& top = gzip ? static_cast<OutputSink&>(*gzip) : bottom;
  std::unique_ptr<EpochSink> writer = Writer(top);
  return std::make_unique<FileChain>(std::move(file), std::move(gzip), std::move(writer), queue_);
}

std::string FileFactory::NameFor(double first, double last) const {
  if (!settings_.name_by_convention) return {};
  FileNaming naming;
  naming.marker = misc_.header.station.marker_name;
  naming.country = settings_.country;
  naming.version = misc_.version;
  naming.first = SOWCIV(misc_.week, first);
  naming.last = SOWCIV(misc_.week, last);
  naming.interval = misc_.header.interval;
  naming.period = settings_.split;
  naming.compact = settings_.crx;
  naming.gzip = settings_.gzip;
  return RinexFileName(naming);
}

std::string FileFactory::Shown(std::string_view name) const {
  if (!settings_.name_by_convention) return misc_.output;
  if (misc_.output == ".") return std::string(name);
  return PathIn(misc_.output, name);
}

}  // namespace kelvra
