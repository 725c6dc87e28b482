// An OutputSink that writes the RINEX text it takes as Compact RINEX into
// another sink (a file, or gzip in front of one): CRINEX 1.0 for RINEX 2,
// 3.0 for RINEX 3, as CrinexEncoder writes it. Each file of the run (one,
// or one a period) is encoded on its own, its arcs starting afresh. A text
// the encoder cannot take fails the sink, so that no file that looks
// complete is left.
#ifndef KELVRA_OUTPUT_CRINEX_SINK_H_
#define KELVRA_OUTPUT_CRINEX_SINK_H_

#include <optional>
#include <string>
#include <string_view>

#include "output/crinex.h"
#include "output/sink.h"
#include "util/run_time.h"

namespace kelvra {

class CrinexSink : public OutputSink {
 public:
  // `program_version` and `utc` go into each file's CRINEX PROG / DATE.
  CrinexSink(OutputSink& inner, std::string_view program_version, const RunTime& utc)
      : inner_(inner), program_version_(program_version), utc_(utc) {}
  CrinexSink(const CrinexSink&) = delete;
  CrinexSink& operator=(const CrinexSink&) = delete;

  bool Open() override;
  bool Write(std::string_view bytes) override;
  // Hands the sink below every whole epoch encoded so far, then syncs it.
  bool Sync() override;
  bool Commit(std::string_view file_name) override;
  bool EndFile(std::string_view file_name) override;
  void Abort() override;
  std::string error() const override { return error_; }
  bool name_taken() const override { return inner_.name_taken(); }
  std::string taken_name() const override { return inner_.taken_name(); }
  std::string kept_name() const override { return inner_.kept_name(); }

 private:
  bool Fail(std::string why);
  bool FailInner() { return Fail(inner_.error()); }
  // Writes the compact lines the encoder has completed.
  bool Hand();
  // Completes the file being encoded: its last lines reach the sink below.
  bool Finish();

  OutputSink& inner_;
  std::string program_version_;
  RunTime utc_;
  std::optional<CrinexEncoder> encoder_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_CRINEX_SINK_H_
