// The quality of a conversion's epochs, gathered as the run goes, in memory
// that does not grow with the capture: what the epochs written hold, over
// time and per satellite. Times are continuous seconds from the start of
// the GPS week given, as RINBUF keeps them; SOWCIV turns them into the
// dates the RINEX epochs show.
#ifndef KELVRA_REPORT_QUALITY_H_
#define KELVRA_REPORT_QUALITY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rinex/epoch_sink.h"

namespace kelvra {

// Between two epochs written more than one interval apart.
struct Gap {
  double before = 0;  // the last epoch before it
  double after = 0;   // the first epoch after it
  double seconds() const { return after - before; }
};

struct SatelliteQuality {
  double first = -1;  // below 0 while the satellite has not been seen
  double last = -1;
  std::uint64_t observations = 0;
  // Tracking arcs: an arc ends where the satellite misses more than one
  // interval.
  std::uint64_t arcs = 0;
  std::array<std::uint64_t, 5> digits{};  // observations with digit 5 .. 9
};

// Tracking over time at a fixed resolution, for the report's charts: up to
// kColumns columns from the first epoch on, each `column_seconds` wide. A
// capture that outgrows them has neighbouring columns merged and the width
// doubled, so a week draws as well as five minutes.
struct Timeline {
  static constexpr std::size_t kColumns = 1200;
  static constexpr std::size_t kPrns = 32;

  struct Column {
    std::uint32_t epochs = 0;
    std::uint32_t fewest = 0;  // satellites in an epoch, over the column's
    std::uint32_t most = 0;    //   epochs; 0 for a column without one
    std::uint64_t satellites = 0;
  };
  struct Cell {
    std::uint32_t observations = 0;
    std::uint32_t digit_sum = 0;
  };

  double origin = 0;          // the first epoch
  double column_seconds = 0;  // the interval at first
  std::size_t used = 0;       // columns up to the last epoch's
  std::array<Column, kColumns> columns{};
  std::array<std::array<Cell, kColumns>, kPrns> cells{};  // by PRN - 1
};

// Told of every epoch written, as one of the run's epoch sinks.
class QualityStats final : public EpochSink {
 public:
  static constexpr std::size_t kLongestGaps = 20;

  explicit QualityStats(std::int32_t interval) : interval_(interval) {}

  // EpochSink: AddEpoch of each epoch's time, PRNs and digits, whatever
  // file it goes to.
  bool Begin(const HeaderFacts& /*facts*/) override { return true; }
  bool Put(const Epoch& epoch) override {
    AddEpoch(epoch.time, epoch.prns(), epoch.digits());
    return true;
  }
  bool End() override { return true; }

  // One epoch as written: its time and, per satellite, PRN and digit.
  void AddEpoch(double time, std::span<const std::int32_t> prns,
                std::span<const std::int32_t> digits);

  std::int32_t interval() const { return interval_; }
  std::uint64_t epochs() const { return epochs_; }
  double first() const { return first_; }  // below 0 while none was written
  double last() const { return last_; }
  // The epochs the interval gives from the first to the last written.
  std::uint64_t possible_epochs() const;
  std::uint64_t gap_count() const { return gap_count_; }
  // The longest gaps, longest first (of equal ones, the earlier first).
  std::span<const Gap> longest_gaps() const { return {longest_.data(), longest_count_}; }
  std::uint32_t fewest_satellites() const { return fewest_; }
  std::uint32_t most_satellites() const { return most_; }
  double mean_satellites() const;
  // By PRN 1 .. 32.
  const SatelliteQuality& satellite(std::int32_t prn) const { return satellites_[prn]; }
  const Timeline& timeline() const { return timeline_; }

 private:
  void AddGap(const Gap& gap);
  std::size_t ColumnOf(double time);

  std::int32_t interval_;
  std::uint64_t epochs_ = 0;
  double first_ = -1;
  double last_ = -1;
  std::uint64_t gap_count_ = 0;
  std::array<Gap, kLongestGaps> longest_{};
  std::size_t longest_count_ = 0;
  std::uint32_t fewest_ = 0;
  std::uint32_t most_ = 0;
  std::uint64_t satellite_sum_ = 0;
  std::array<SatelliteQuality, Timeline::kPrns + 1> satellites_{};
  Timeline timeline_;
};

}  // namespace kelvra

#endif  // KELVRA_REPORT_QUALITY_H_
