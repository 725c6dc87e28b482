#include "solve/delay_models.h"

#include <cmath>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include "nav/gps_constants.h"
#include "solve/geodesy.h"

namespace kelvra {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The ionosphere of 07590920.05n's header.
constexpr KlobucharCoefficients kStationFile = {{1.118e-08, 1.49e-08, -5.96e-08, -5.96e-08},
                                                {88060.0, 16380.0, -196600.0, -131100.0}};

// Station 0759 (RTKLIB's solution of 2005-04-02 00:00:00) and the
// satellites it used, with the delays in metres that give RTKLIB's
// residuals there to 0.1 mm (the file's coefficients, RTKLIB's fixed set,
// Saastamoinen).
TEST(DelayModelsTest, DelaysAreThoseOfRtklibsSolutionAtTheStation) {
  const Geodetic station{0.61367303178938781, 2.4367209858162404, 70.518099738284945};
  struct Row {
    int prn;
    double azimuth, elevation;  // rad
    double file, fixed, troposphere;
  };
  const Row rows[] = {
      {7, 5.2032758730563495, 0.28231579410038837, 4.951334, 4.227065, 8.640201},
      {8, 4.2392956979281866, 0.35041173193986852, 5.037703, 4.921584, 7.011652},
      {11, 0.40141775567575322, 1.2125072867368352, 2.849828, 2.484409, 2.570204},
      {19, 1.508649943909218, 0.55405763338226566, 5.151795, 4.460228, 4.574794},
      {20, 2.8134630249516137, 0.79228558409441152, 3.764996, 3.470393, 3.380796},
      {24, 4.2869552130631678, 0.60740184173077749, 3.980795, 3.711104, 4.217347},
      {28, 5.3535996572404825, 0.82434570316230771, 3.306953, 2.882395, 3.278817},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prn);
    const Direction d{row.azimuth, row.elevation};
    EXPECT_NEAR(KlobucharDelay(kStationFile, 518400.0, station, d), row.file, 1e-6);
    EXPECT_NEAR(KlobucharDelay(kDefaultKlobuchar, 518400.0, station, d), row.fixed, 1e-6);
    EXPECT_NEAR(KlobucharDelay(kStationFile, 518400.0, station, std::cos(row.azimuth),
                               std::sin(row.azimuth), row.elevation),
                KlobucharDelay(kStationFile, 518400.0, station, d), 1e-12);
    EXPECT_NEAR(SaastamoinenDelay(station, row.elevation), row.troposphere, 1e-6);
  }
}

TEST(DelayModelsTest, NoDelayBelowTheHorizonNorWhereTheModelsDoNotHold) {
  const Geodetic ground{0.6, 2.4, 100.0};
  const Direction low{1.0, -0.01};
  EXPECT_EQ(KlobucharDelay(kStationFile, 518400.0, ground, low), 0.0);
  EXPECT_EQ(KlobucharDelay(kStationFile, 518400.0, ground, {1.0, 0.0}), 0.0);
  EXPECT_EQ(SaastamoinenDelay(ground, -0.01), 0.0);
  EXPECT_EQ(SaastamoinenDelay(ground, 0.0), 0.0);
  // Deep inside the Earth (a solution's first steps) and above 10 km.
  const Geodetic centre = GeodeticOf({0.0, 0.0, 0.0});
  EXPECT_EQ(KlobucharDelay(kStationFile, 518400.0, centre, {0.0, 1.5}), 0.0);
  EXPECT_EQ(SaastamoinenDelay(centre, 1.5), 0.0);
  EXPECT_EQ(SaastamoinenDelay({0.6, 2.4, -101.0}, 1.5), 0.0);
  EXPECT_EQ(SaastamoinenDelay({0.6, 2.4, 10001.0}, 1.5), 0.0);
  EXPECT_GT(SaastamoinenDelay({0.6, 2.4, -99.0}, 1.5), 2.3);
  EXPECT_GT(SaastamoinenDelay({0.6, 2.4, 9999.0}, 1.5), 0.5);
}

TEST(DelayModelsTest, KlobucharFallsToItsNightValueAwayFromTheAfternoon) {
  // At the zenith on the equator at 0 E the slant factor is 1 + 16 (0.03)^3
  // and at local 02:00 the cosine term is off: c (5 ns) times it.
  const Geodetic equator{0.0, 0.0, 0.0};
  const double slant = 1.0 + 16.0 * 0.03 * 0.03 * 0.03;
  EXPECT_NEAR(KlobucharDelay(kStationFile, 7200.0, equator, {0.0, std::numbers::pi / 2}),
              kSpeedOfLight * 5e-9 * slant, 1e-9);
  // Local 14:00 on the equator: the amplitude's peak, far above the night.
  EXPECT_GT(KlobucharDelay(kStationFile, 50400.0, equator, {0.0, std::numbers::pi / 2}),
            kSpeedOfLight * 5e-9 * slant * 2.0);
  // The local time goes round the day: a week's last second is as the
  // next week's day 0.
  EXPECT_NEAR(KlobucharDelay(kStationFile, 604799.0, equator, {0.0, 1.0}),
              KlobucharDelay(kStationFile, 86399.0, equator, {0.0, 1.0}), 1e-9);
}

TEST(DelayModelsTest, TheFilesIonosphereIsUsedUnlessItHasNone) {
  const Ionosphere from_file = IonosphereOf(kStationFile);
  EXPECT_EQ(from_file.source, IonosphereSource::kNavigationFile);
  EXPECT_EQ(from_file.coefficients, kStationFile);
  const Ionosphere none = IonosphereOf(std::nullopt);
  EXPECT_EQ(none.source, IonosphereSource::kDefault);
  EXPECT_EQ(none.coefficients, kDefaultKlobuchar);
  // All zeros is taken for none, as RTKLIB takes them.
  EXPECT_EQ(IonosphereOf(KlobucharCoefficients{}).source, IonosphereSource::kDefault);
}

}  // namespace
}  // namespace kelvra
