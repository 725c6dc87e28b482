// A run that writes one file a period (--split): periods of a whole number
// of seconds that divides a day, counted from 00:00 GPS time of each day.
// Told of each epoch before the epoch's lines are rendered, it ends the file
// of the period before when an epoch opens a later one, and begins the next
// with a complete header of its own, TIME OF FIRST OBS its first epoch.
#ifndef KELVRA_RUN_PERIOD_CUTTER_H_
#define KELVRA_RUN_PERIOD_CUTTER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/quality_report.h"
#include "rinex/epoch_buffer.h"
#include "rinex/header.h"
#include "rinex/misc.h"
#include "util/run_time.h"

namespace kelvra {

// Each file is recorded as the report lists it, under the name the run gave
// it (the report shows it in the output's directory).
class PeriodCutter final : public EpochListener {
 public:
  // The name of a file from its first and last epoch.
  using Namer = std::function<std::string(double first, double last)>;
  // Told of each file ended, once its sink took it; it may give the file
  // the name the sink chose instead.
  using Ended = std::function<void(ReportedFile& file)>;

  // `misc` is the run's, whose output the files go through; `header` and
  // `now` write each header after the first.
  PeriodCutter(MISC& misc, const HeaderSettings& header, const RunTime& now, std::int32_t period,
               Namer namer, Ended ended)
      : misc_(misc),
        header_(header),
        now_(now),
        period_(static_cast<double>(period)),
        namer_(std::move(namer)),
        ended_(std::move(ended)) {}

  // A file that cannot be ended or begun shows in misc.output's ok().
  void EpochWritten(const RINBUF& epoch) override;

  // The file being written, its name still to be given; nothing before the
  // first epoch.
  const ReportedFile& current() const { return current_; }
  // The files ended so far, in order.
  const std::vector<ReportedFile>& ended() const { return files_; }

 private:
  MISC& misc_;
  const HeaderSettings& header_;
  const RunTime now_;
  const double period_;
  Namer namer_;
  Ended ended_;
  bool any_ = false;
  // The period of the file being written, [begin_, end_) in continuous time.
  double begin_ = 0.0;
  double end_ = 0.0;
  ReportedFile current_;
  std::vector<ReportedFile> files_;
};

}  // namespace kelvra

#endif  // KELVRA_RUN_PERIOD_CUTTER_H_
