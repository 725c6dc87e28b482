#include "run/period_cutter.h"

#include <cmath>
#include <utility>

namespace kelvra {

void PeriodCutter::EpochWritten(const RINBUF& epoch) {
  // A week is whole days, and a period divides a day: the periods of the
  // run's continuous time fall where those of GPS time do.
  const double index = std::floor(epoch.epoch_time / period_);
  if (any_ && index != period_index_) {
    current_.name = namer_(current_.first, current_.last);
    if (!misc_.output->EndFile(current_.name)) ok_ = false;
    if (ok_) ended_(current_);
    files_.push_back(std::move(current_));
    current_ = WrittenFile{};
    RINHDR(misc_, header_, now_);
    RINHD2(misc_, epoch.epoch_time);
    // Out before the epoch, wherever its lines are rendered.
    if (!misc_.output->Flush()) ok_ = false;
  }
  if (!any_ || index != period_index_) {
    any_ = true;
    period_index_ = index;
    current_.first = epoch.epoch_time;
  }
  current_.last = epoch.epoch_time;
  ++current_.epochs;
  current_.observations += static_cast<std::uint64_t>(epoch.count);
}

}  // namespace kelvra
