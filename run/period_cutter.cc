#include "run/period_cutter.h"

#include <cmath>
#include <utility>

namespace kelvra {

void PeriodCutter::EpochWritten(const RINBUF& epoch) {
  const double t = epoch.epoch_time;
  const bool same_period = any_ && t >= begin_ && t < end_;
  if (any_ && !same_period) {
    current_.name = namer_(current_.first, current_.last);
    if (misc_.output->EndFile(current_.name)) ended_(current_);
    files_.push_back(std::move(current_));
    current_ = ReportedFile{};
    RINHDR(misc_, header_, now_);
    RINHD2(misc_, t);
    // Out before the epoch, wherever its lines are rendered.
    misc_.output->Flush();
  }
  if (!same_period) {
    // A week is whole days, and a period divides a day: the periods of the
    // run's continuous time fall where those of GPS time do.
    any_ = true;
    begin_ = std::floor(t / period_) * period_;
    end_ = begin_ + period_;
    current_.first = t;
  }
  current_.last = t;
  ++current_.epochs;
  current_.observations += static_cast<std::uint64_t>(epoch.count);
}

}  // namespace kelvra
