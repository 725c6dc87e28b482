// geometry_page NAV OUT [SPAN [INTERVAL [HOUR]]]: the quality page of a run
// with the broadcast ephemeris, built in process from an orbit capture of a
// receiver in the Alps from 2010-07-01 at HOUR (default 12) GPS time for
// SPAN seconds (default 4 hours) at INTERVAL seconds (default 30), with a
// metre of code noise, against the navigation file NAV (brdc1820.10n covers
// the day). For the README's picture of a run with --nav (tests/render_report_nav.sh)
// until the program writes such a page itself.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>

namespace {

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "report/quality_report.h"
#include "solve/delay_models.h"
#include "solve/geodesy.h"
#include "tests/support/geometry_report.h"
#include "tests/support/orbit_capture.h"

int main(int argc, char** argv) {
  using namespace kelvra;
  if (argc < 3 || argc > 6) {
    std::fprintf(stderr, "usage: geometry_page NAV OUT [SPAN [INTERVAL [HOUR]]]\n");
    return 2;
  }
  try {
    const std::optional<testing::Broadcast> nav = testing::BroadcastOf(Read(argv[1]));
    if (!nav) {
      std::fprintf(stderr, "geometry_page: %s is no navigation file\n", argv[1]);
      return 1;
    }
    constexpr double kDegree = std::numbers::pi / 180.0;
    testing::OrbitPlan plan;
    plan.receiver = EcefOf({46.5 * kDegree, 7.5 * kDegree, 900.0});
    plan.start = {1590, 4 * 86400.0 + 3600.0 * (argc > 5 ? std::stoi(argv[5]) : 12)};
    plan.span = argc > 3 ? std::stoll(argv[3]) : 4 * 3600;
    plan.interval = argc > 4 ? std::stoi(argv[4]) : 30;
    plan.noise.code_sigma = 1.0;
    // The sampling offset within a tenth of a millisecond, so that only the
    // clock's own steps are whole milliseconds between solutions.
    plan.min_sampling_offset = 4.0e-4;
    plan.max_sampling_offset = 5.0e-4;
    const auto run = testing::SolvedOrbitRun(nav->file, nav->set, nav->ionosphere, plan, 15.0,
                                             "alps.bin", "brdc1820.10n");
    const NavigationFacts facts = run->Facts();
    std::ofstream out(argv[2], std::ios::binary);
    out << QualityPage(run->Report(&facts));
    if (!out.flush()) {
      std::fprintf(stderr, "geometry_page: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "geometry_page: %s\n", e.what());
    return 1;
  }
  return 0;
}
