/*
 * Finds the first observation's time by running the frame scanner until the decoder keeps
 * something. FirstTimeIn does this for both kinds of capture: one with random access is read from
 * offset 0, a stream through Recording, which copies its bytes into the ReplayReader's kept_.
 * ReplayReader::Read then gives those bytes out before it turns to the capture again.
 * FirstObservationTime therefore has to come before the run's first Read.
 */
#include "run/first_epoch.h"

#include <algorithm>
#include <cstring>

#include "decode/measurement_frames.h"
#include "frame/byte_source.h"
#include "frame/frame_scanner.h"
#include "io/reader_from.h"

namespace kelvra {
namespace {

// Stops the scan at the first observation the decoder keeps.
class FirstObservation {
 public:
  explicit FirstObservation(std::int32_t interval) : decoder_(interval) {}
  bool wants(std::uint8_t id) const { return MeasurementDecoder::Takes(id); }
  bool OnFrame(std::uint8_t /*id*/, std::span<const std::uint8_t> payload) {
    // A payload that decodes to nothing leaves time_ empty, and the scan goes on.
    if (const std::optional<Observation> obs = decoder_.Decode(payload)) time_ = obs->time;
    return !time_;
  }
  std::optional<double> time() const { return time_; }

 private:
  MeasurementDecoder decoder_;
  std::optional<double> time_;
};

std::optional<double> FirstTimeIn(ByteReader& reader, std::int32_t interval) {
  CaptureSource source(reader, CaptureSource::kStreamReadSize);
  // Counters and payload are scratch: the run counts its frames afresh, so none read here is
  // counted twice.
  FrameCounters counters{};
  PayloadBuffer payload{};
  FirstObservation first(interval);
  ScanFrames(source, counters, payload, first);
  return first.time();
}

}  // namespace

std::optional<double> FirstObservationTime(RandomAccessCapture& capture, std::int32_t interval) {
  ReaderFrom reader(capture, 0);
  return FirstTimeIn(reader, interval);
}

// The stream, with every byte read kept.
class ReplayReader::Recording final : public ByteReader {
 public:
  Recording(ByteReader& capture, std::vector<std::uint8_t>& kept)
      : capture_(capture), kept_(kept) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = capture_.Read(buffer);
    // Only the n bytes that arrived are kept, not the whole buffer; they may run past the first
    // observation's frame.
    kept_.insert(kept_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  std::string error() const override { return capture_.error(); }
  bool is_stream() const override { return true; }
  int stop_signal() const override { return capture_.stop_signal(); }

 private:
  ByteReader& capture_;
  std::vector<std::uint8_t>& kept_;
};

std::optional<double> ReplayReader::FirstObservationTime(std::int32_t interval) {
  Recording recording(capture_, kept_);
  return FirstTimeIn(recording, interval);
}

std::size_t ReplayReader::Read(std::span<std::uint8_t> buffer) {
  if (given_ == kept_.size()) return capture_.Read(buffer);
  // A read never mixes kept bytes with new ones: with 1000 kept and a buffer of 600, the calls
  // return 600, then 400, and the third reads the capture.
  const std::size_t n = std::min(buffer.size(), kept_.size() - given_);
  std::memcpy(buffer.data(), kept_.data() + given_, n);
  given_ += n;
  if (given_ == kept_.size()) {
    // With both back at zero the test at the top holds, so later reads go straight to the capture.
    kept_ = {};
    given_ = 0;
  }
  return n;
}

}  // namespace kelvra
