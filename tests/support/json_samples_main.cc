// json_samples DIR: the JSON the schema check reads that only a run with
// navigation files writes, made in the process from the report's own
// renderers: the summary of a run written by hand with every figure of its
// geometry (summary-navigation.json), of one without a solution
// (summary-unsolved.json), of the same run without navigation files
// (summary-plain.json), and its epoch lines with times across the week's
// end and none at all (epochs.jsonl).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "report/epochs_json.h"
#include "report/quality_json.h"
#include "tests/support/geometry_samples.h"

namespace kelvra::testing {
namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "json_samples: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

std::string EpochLines(const SampleRun& run) {
  EpochJsonLines lines(kSampleWeek);
  std::string text;
  for (const SampleEpoch& epoch : run.epochs) text += lines.Line(epoch.Geometry());
  for (const double time : {604799.0, 604810.0, std::nan("")}) {
    text += lines.Line({time, Unsolved::kBadGeometry, {}, 0.0, {}});
  }
  return text;
}

int Main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: json_samples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  SampleRun run(kSampleInterval);
  FillHandWrittenRun(run);
  const SampleNavigation navigation = HandWrittenNavigation();
  const NavigationFacts facts = navigation.Facts(run.geometry);

  SampleRun unsolved(kSampleInterval);
  FillUnsolvedRun(unsolved);
  const SampleNavigation fixed = FixedHeaderNavigation();
  const NavigationFacts unsolved_facts = fixed.Facts(unsolved.geometry);

  const bool written =
      Write(dir + "/summary-navigation.json", QualityJson(ReportOf(run, kSampleWeek, &facts))) &&
      Write(dir + "/summary-unsolved.json",
            QualityJson(ReportOf(unsolved, kSampleWeek, &unsolved_facts))) &&
      Write(dir + "/summary-plain.json", QualityJson(ReportOf(run, kSampleWeek, nullptr))) &&
      Write(dir + "/epochs.jsonl", EpochLines(run));
  return written ? 0 : 1;
}

}  // namespace
}  // namespace kelvra::testing

int main(int argc, char** argv) { return kelvra::testing::Main(argc, argv); }
