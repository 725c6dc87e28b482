// The single-point solution against RTKLIB's rnx2rtkp (tests/support/
// rtklib_single.h has its configuration) on real observations: an hour of
// GEONET station 0759 at 30 s with its broadcast file, with the file's
// ionosphere and without it. Each solution of ours must agree with
// RTKLIB's, every epoch RTKLIB solves be solved here and no other, and the
// satellites RTKLIB uses be used here at its azimuth and elevation.
#include "tests/support/rtklib_single.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "solve/delay_models.h"
#include "tests/support/program.h"
#include "tests/support/rinex_reader.h"
#include "tests/support/rinex_solutions.h"

namespace kelvra {
namespace {

using testing::Agreement;
using testing::ReadFile;
using testing::WorkDir;

const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";

// The station's hour solved by us, against the navigation text given.
std::vector<testing::EpochFix> OursOf(const std::string& navigation, IonosphereSource source) {
  const NavigationReading nav = ReadNavigationFile(navigation);
  EXPECT_TRUE(nav.file) << nav.error;
  if (!nav.file) return {};
  const Ionosphere ionosphere = IonosphereOf(nav.file->klobuchar);
  EXPECT_EQ(ionosphere.source, source);
  const testing::RinexReading obs = testing::ReadRinexObservations(ReadFile(kData / "07590920.05o"),
                                                                   testing::LineEnds::kLfOrCrLf);
  EXPECT_TRUE(obs.file) << obs.error;
  if (!obs.file) return {};
  const auto epochs = testing::CodeEpochsOf(*obs.file);
  EXPECT_TRUE(epochs);
  if (!epochs) return {};
  return testing::SolveEach(*epochs, EphemerisSet(nav.file->ephemerides), ionosphere);
}

void ExpectAgreement(const Agreement& a, std::size_t solved) {
  std::printf("  %s\n", testing::Describe(a).c_str());
  EXPECT_EQ(testing::Shortfall(a, solved), "") << testing::Describe(a);
}

#define NEEDS_RTKLIB_AND_DATA()                                                             \
  if (!testing::RtklibInstalled()) GTEST_SKIP() << "rnx2rtkp not installed";                \
  if (ReadFile(kData / "07590920.05o").empty() || ReadFile(kData / "07590920.05n").empty()) \
  GTEST_SKIP() << "no 07590920.05o and .05n in " << kData

TEST(RtklibSingleTest, TheStationsHourAgreesWithRtklib) {
  NEEDS_RTKLIB_AND_DATA();
  const WorkDir dir("rtklib_station");
  const auto theirs =
      testing::RunRtklibSingle(dir, kData / "07590920.05o", {kData / "07590920.05n"});
  ASSERT_TRUE(theirs);
  // 120 epochs of observations; the last five fail GDOP 30 in both.
  ExpectAgreement(
      testing::AgreementOf(
          OursOf(ReadFile(kData / "07590920.05n"), IonosphereSource::kNavigationFile), *theirs),
      115);
}

TEST(RtklibSingleTest, WithoutTheFilesIonosphereBothTakeTheFixedSet) {
  NEEDS_RTKLIB_AND_DATA();
  const WorkDir dir("rtklib_fixed_ionosphere");
  std::string nav = ReadFile(kData / "07590920.05n");
  for (const char* label : {"ION ALPHA", "ION BETA"}) {
    const std::size_t at = nav.find(label);
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = nav.rfind('\n', at) + 1;
    nav.erase(start, nav.find('\n', at) + 1 - start);
  }
  testing::WriteFile(dir / "without.05n", nav);
  const auto theirs = testing::RunRtklibSingle(dir, kData / "07590920.05o", {dir / "without.05n"});
  ASSERT_TRUE(theirs);
  const auto ours = OursOf(nav, IonosphereSource::kDefault);
  ExpectAgreement(testing::AgreementOf(ours, *theirs), 115);
  // And the fixed set is not the file's: the solutions move.
  const auto with_file =
      OursOf(ReadFile(kData / "07590920.05n"), IonosphereSource::kNavigationFile);
  ASSERT_EQ(with_file.size(), ours.size());
  const Ecef& a = with_file[0].solution.position;
  const Ecef& b = ours[0].solution.position;
  EXPECT_GT(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.3);
}

}  // namespace
}  // namespace kelvra
