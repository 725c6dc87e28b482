/*
 * Checks GPS time arithmetic, satellite positions and clocks computed from broadcast records, and
 * the choice of a record for a satellite at a given time. One test runs the whole chain on a real
 * navigation file: its text is read into records, a set built from them picks one per satellite,
 * and that record gives the transmission time, at which position and clock are then evaluated. The
 * other orbit and set tests make their records in code, Typical giving a plausible orbit and At
 * moving it to another satellite, time, health or issue.
 */
#include "nav/ephemeris.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nav/ephemeris_set.h"
#include "nav/gps_constants.h"
#include "nav/gps_instant.h"
#include "nav/navigation_file.h"
#include "tests/support/program.h"

namespace kelvra {
namespace {

const std::filesystem::path kData = KELVRA_SOURCE_DIR "/../shared/data";

TEST(GpsInstantTest, DifferencesAreExactAcrossWeeks) {
  // The result is the first instant less the second: the extra week adds 604800 s, so 604800 -
  // 604799 gives 1. These values and the quarter seconds below are exact in a double, which is why
  // plain equality is demanded.
  EXPECT_EQ(SecondsBetween({1317, 0.0}, {1316, 604799.0}), 1.0);
  EXPECT_EQ(SecondsBetween({1316, 0.5}, {1317, 0.25}), -604799.75);
  // Decades into the era an instant keeps its fraction to 1e-10 s, as the
  // seconds of its own week hold it.
  EXPECT_NEAR(SecondsBetween({3000, 604799.999999}, {3000, 604799.999998}), 1e-6, 1e-10);
  EXPECT_NEAR(SecondsBetween(Plus({3000, 604799.9999995}, 1e-6), {3001, 0.0}), 5e-7, 1e-10);
}

TEST(GpsInstantTest, NormalisedCarriesWholeWeeks) {
  struct Row {
    GpsInstant in, out;
  };
  const Row rows[] = {
      {{1316, 604800.0}, {1317, 0.0}},  {{1316, -18.0}, {1315, 604782.0}},
      {{1316, 1209600.5}, {1318, 0.5}}, {{1316, -604800.0}, {1315, 0.0}},
      {{1316, 3.25}, {1316, 3.25}},
  };
  for (const Row& row : rows) EXPECT_EQ(Normalised(row.in), row.out) << row.in.seconds;
  // What no week can hold comes back as it was.
  const GpsInstant nan{1316, std::numeric_limits<double>::quiet_NaN()};
  // The week alone is compared, since a NaN in the seconds would make two instants unequal even
  // when nothing had changed.
  EXPECT_EQ(Normalised(nan).week, 1316);
  EXPECT_EQ(Normalised({1316, 1e300}).week, 1316);
}

// The upper end +302400 belongs to the range and stays as it is. One second more wraps by a whole
// week: 302401 - 604800 = -302399, and the mirror case comes out positive.
TEST(GpsInstantTest, TimeOfWeekDifferencesComeWithinHalfAWeek) {
  EXPECT_EQ(WithinHalfWeek(302400.0), 302400.0);
  EXPECT_EQ(WithinHalfWeek(302401.0), -302399.0);
  EXPECT_EQ(WithinHalfWeek(-302401.0), 302399.0);
  EXPECT_EQ(WithinHalfWeek(-7200.0), -7200.0);
}

// The satellites of the first epoch of 07590920.05o (2005-04-02 00:00:00,
// week 1316) from 07590920.05n, as RTKLIB 2.4.3 b34's rnx2rtkp computes
// them (its trace at level 4): transmission time, ECEF position at it, and
// clock offset in ns without TGD (RTKLIB takes TGD off the pseudorange).
TEST(EphemerisTest, SatellitesAreWhereRtklibPutsThem) {
  const std::string text = testing::ReadFile(kData / "07590920.05n");
  if (text.empty()) GTEST_SKIP() << "no 07590920.05n in " << kData;
  const NavigationReading nav = ReadNavigationFile(text);
  ASSERT_TRUE(nav.file) << nav.error;
  const EphemerisSet set(nav.file->ephemerides);
  struct Row {
    int prn;
    double c1;
    double sent;  // s of week, to the microsecond
    double x, y, z, clock_ns;
  };
  const Row rows[] = {
      {3, 24767686.375, 518399.917287, -24595184.341, -10320589.582, 1244218.674, 96721.355},
      {7, 24361933.475, 518399.918873, 10026487.690, 18601864.069, 16597421.854, -136066.263},
      {8, 23407378.219, 518399.921947, -683949.793, 26351230.765, 79787.480, -25143.048},
      {11, 20311445.258, 518399.932038, -14822915.660, 8930208.368, 20079386.097, 210127.473},
      {19, 22613015.950, 518399.924589, -23358517.500, -5407967.004, 11505396.179, -17455.662},
      {20, 21565852.190, 518399.928139, -23036169.086, 13172079.739, 766984.165, -75357.307},
      {24, 22276378.821, 518399.925688, -4410870.939, 25703724.499, 4806330.195, 5949.333},
      {28, 21543408.487, 518399.928092, -2383676.578, 17483698.398, 19982740.575, 46887.234},
  };
  const GpsInstant epoch{1316, 518400.0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prn);
    const ChosenEphemeris chosen = set.Choose(row.prn, epoch);
    ASSERT_EQ(chosen.choice, EphemerisChoice::kChosen);
    // For PRN 3 the travel takes 24767686.375 / 299792458 = 0.082616 s, which puts the sending at
    // 518399.917384 by the satellite's own clock. Taking off that clock's lead of 96.7
    // microseconds gives the table's 518399.917287.
    const GpsInstant sent = TransmissionTime(*chosen.record, epoch, row.c1);
    EXPECT_EQ(sent.week, 1316);
    EXPECT_NEAR(sent.seconds, row.sent, 0.5e-6);
    const SatelliteState s = SatelliteAt(*chosen.record, sent);
    EXPECT_NEAR(s.position[0], row.x, 0.0005);
    EXPECT_NEAR(s.position[1], row.y, 0.0005);
    EXPECT_NEAR(s.position[2], row.z, 0.0005);
    // SatelliteAt has already subtracted TGD from the clock, while the table has no TGD applied,
    // so it is added back before the change to nanoseconds.
    EXPECT_NEAR((s.clock + chosen.record->tgd) * 1e9, row.clock_ns, 0.0005);
  }
}

// A record of a typical orbit, for the properties that hold of any.
Ephemeris Typical() {
  Ephemeris e;
  e.prn = 3;
  e.toc = e.toe = e.transmission = {1316, 518400.0};
  e.af0 = 9.673088788990e-05;
  e.af1 = 3.069544618480e-12;
  e.iode = 83;
  e.crs = 19.6875;
  e.delta_n = 5.376652456590e-09;
  e.m0 = 2.471116819930;
  e.cuc = 1.018866896630e-06;
  e.eccentricity = 6.735791102980e-03;
  e.cus = 7.564201951030e-06;
  e.sqrt_a = 5.153730749130e+03;
  e.cic = -1.005828380580e-07;
  e.omega0 = 5.354931929380e-01;
  e.cis = -6.519258022310e-08;
  e.i0 = 9.274337998890e-01;
  e.crc = 215.875;
  e.omega = 6.038989687590e-01;
  e.omega_dot = -8.278916219240e-09;
  e.idot = -1.525063547670e-10;
  e.tgd = -4.190951585770e-09;
  return e;
}

TEST(EphemerisTest, OrbitsStayOnTheirEllipseAndClocksKeepTheirTerms) {
  Ephemeris e = Typical();
  for (const double eccentricity : {0.0, 6.7e-3, 0.3, 0.9}) {
    e.eccentricity = eccentricity;
    for (const double dt : {-7200.0, -1.0, 0.0, 3600.0, 7200.0}) {
      SCOPED_TRACE(std::to_string(eccentricity) + " at " + std::to_string(dt));
      const SatelliteState s = SatelliteAt(e, Plus(e.toe, dt));
      const double r = std::hypot(s.position[0], s.position[1], s.position[2]);
      // The record stores the square root of the semi-major axis, which squares to about 26,561 km
      // here. With eccentricity 0.3 the radius has to lie between 18,593 and 34,529 km; the 1 km
      // margin more than covers the radial terms crs and crc, 19.7 m and 215.9 m.
      const double a = e.sqrt_a * e.sqrt_a;
      // Within the ellipse's apsides, give or take the harmonic terms.
      EXPECT_GE(r, a * (1.0 - eccentricity) - 1000.0);
      EXPECT_LE(r, a * (1.0 + eccentricity) + 1000.0);
      EXPECT_TRUE(std::isfinite(s.clock));
    }
  }
  // The clock: the polynomial, the relativistic term (zero on a circle)
  // and less TGD.
  e.eccentricity = 0.0;
  const GpsInstant t = Plus(e.toc, 100.0);
  // TGD is negative in this record, so subtracting it raises the clock: 96.730888 + 0.000307 +
  // 0.004191 = 96.735386 microseconds. ClockPolynomial below has the first two terms and leaves
  // TGD out.
  EXPECT_DOUBLE_EQ(SatelliteAt(e, t).clock, e.af0 + e.af1 * 100.0 - e.tgd);
  EXPECT_DOUBLE_EQ(ClockPolynomial(e, t), e.af0 + e.af1 * 100.0);
}

TEST(EphemerisTest, TransmissionTimeLessItsClockIsTheReceptionLessTheTravel) {
  const Ephemeris e = Typical();
  const GpsInstant received{1316, 518430.0};
  const double pseudorange = 22e6;
  // The clock offset depends on the very time being sought, so the test puts the answer back into
  // the equation instead of comparing it with a fixed number. Here the travel takes about 0.0734 s
  // and the sending falls near 518429.9265 s.
  const GpsInstant sent = TransmissionTime(e, received, pseudorange);
  // t + dt(t) = received - P / c, to the 1e-10 s a time of week holds.
  EXPECT_NEAR(
      SecondsBetween(received, sent) - pseudorange / kSpeedOfLight - ClockPolynomial(e, sent), 0.0,
      2e-10);
}

TEST(EphemerisTest, RangeVarianceIsRtkLibsUraTable) {
  struct Row {
    double accuracy, sigma;
  };
  // An accuracy takes the first step of the table that is not below it: 2.4 still belongs to the
  // first step, 2.41 goes to the next with sigma 3.4, and 8192, past the end, is held at 6144. The
  // sigma can exceed the accuracy, as 6.85 does for 5.7.
  const Row rows[] = {
      {0.0, 2.4},     {1.0, 2.4},       {2.4, 2.4},       {2.41, 3.4},
      {2.8, 3.4},     {5.7, 6.85},      {11.3, 13.65},    {192.0, 192.0},
      {300.0, 384.0}, {6144.0, 6144.0}, {8192.0, 6144.0},
  };
  Ephemeris e = Typical();
  for (const Row& row : rows) {
    e.accuracy = row.accuracy;
    EXPECT_EQ(RangeVariance(e), row.sigma * row.sigma) << row.accuracy;
  }
}

Ephemeris At(int prn, GpsInstant toe, int health = 0, double sent_before = 7200.0, int iode = 1) {
  Ephemeris e = Typical();
  e.prn = prn;
  e.toe = e.toc = toe;
  // A smaller sent_before means a later upload for the same toe, so 600 is newer than the default
  // 7200.
  e.transmission = Plus(toe, -sent_before);
  e.health = health;
  e.iode = iode;
  return e;
}

TEST(EphemerisSetTest, ChoosesTheNearestRecordWithinTwoHoursWhichMustBeHealthy) {
  const GpsInstant noon{1316, 475200.0};
  const EphemerisSet set({
      At(5, Plus(noon, -7200.0)),
      At(5, noon),
      At(5, Plus(noon, 7200.0)),
      At(5, Plus(noon, 7200.0), 0, 600.0, 2),  // a later upload of the same toe
      At(7, noon, 63),
      At(9, noon, 1),
      At(9, Plus(noon, 5400.0)),
      At(10, noon),
      At(10, Plus(noon, 5400.0), 1),
      At(12, {1317, 0.0}),
  });
  struct Row {
    const char* name;
    int prn;
    GpsInstant t;
    EphemerisChoice choice;
    double toe_from_noon;
    int iode;
  };
  // Distance to toe decides, with 7200 s still accepted and a tie going to the later toe: at noon
  // + 3600 both neighbours are 3600 s away. For PRN 9, noon + 2000 is 2000 s from the unhealthy
  // record and 3400 s from the healthy one, while noon + 2701 is 2701 and 2699 s away.
  const Row rows[] = {
      {"at its toe", 5, noon, EphemerisChoice::kChosen, 0.0, 1},
      {"nearer the next", 5, Plus(noon, 3601.0), EphemerisChoice::kChosen, 7200.0, 2},
      {"midway: the later, newest upload", 5, Plus(noon, 3600.0), EphemerisChoice::kChosen, 7200.0,
       2},
      {"two hours after the last", 5, Plus(noon, 14400.0), EphemerisChoice::kChosen, 7200.0, 2},
      {"beyond two hours", 5, Plus(noon, 14401.0), EphemerisChoice::kNone, 0.0, 0},
      {"only unhealthy", 7, noon, EphemerisChoice::kUnhealthy, 0.0, 1},
      // RTKLIB's rule: the nearest decides, a farther healthy one or not.
      {"the nearest unhealthy", 9, Plus(noon, 2000.0), EphemerisChoice::kUnhealthy, 0.0, 1},
      {"nearer the healthy one", 9, Plus(noon, 2701.0), EphemerisChoice::kChosen, 5400.0, 1},
      {"the nearest healthy", 10, Plus(noon, 2000.0), EphemerisChoice::kChosen, 0.0, 1},
      {"no records", 6, noon, EphemerisChoice::kNone, 0.0, 0},
      {"no GPS PRN", 33, noon, EphemerisChoice::kNone, 0.0, 0},
      {"across the week's end", 12, {1316, 600000.0}, EphemerisChoice::kChosen, 129600.0, 1},
      {"a week later", 5, {1317, 475200.0}, EphemerisChoice::kNone, 0.0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ChosenEphemeris chosen = set.Choose(row.prn, row.t);
    EXPECT_EQ(chosen.choice, row.choice);
    if (row.choice == EphemerisChoice::kNone) {
      EXPECT_EQ(chosen.record, nullptr);
      continue;
    }
    // An unhealthy choice still hands back its record, so those rows are checked for toe and iode
    // as well.
    ASSERT_NE(chosen.record, nullptr);
    EXPECT_EQ(SecondsBetween(chosen.record->toe, noon), row.toe_from_noon);
    EXPECT_EQ(chosen.record->iode, row.iode);
  }
}

TEST(EphemerisSetTest, CoverageIsThatOfItsHealthyRecords) {
  const GpsInstant noon{1316, 475200.0};
  const EphemerisSet set({At(3, noon), At(4, Plus(noon, 7200.0)), At(7, Plus(noon, 36000.0), 63),
                          At(4, noon), At(4, noon)});
  // The second identical record of PRN 4 is dropped and counted. Each healthy record reaches 7200
  // s either side of its toe, so toes at noon and noon + 7200 cover noon - 7200 to noon + 14400.
  EXPECT_EQ(set.records().size(), 4u);
  EXPECT_EQ(set.repeats_removed(), 1u);
  ASSERT_TRUE(set.coverage());
  EXPECT_EQ(set.coverage()->first, Plus(noon, -7200.0));
  EXPECT_EQ(set.coverage()->last, Plus(noon, 14400.0));
  EXPECT_TRUE(set.Covers(Plus(noon, -7200.0)));
  EXPECT_FALSE(set.Covers(Plus(noon, -7201.0)));
  EXPECT_FALSE(set.Covers(Plus(noon, 36000.0)));  // only PRN 7's, unhealthy
  EXPECT_FALSE(set.Covers({1317, 475200.0}));
  EXPECT_FALSE(EphemerisSet().coverage());
}

TEST(EphemerisSetTest, RecordsOfASatelliteAreItsOwnByToe) {
  const GpsInstant noon{1316, 475200.0};
  const EphemerisSet set({At(9, Plus(noon, 7200.0)), At(1, noon), At(9, noon), At(32, noon)});
  ASSERT_EQ(set.Of(9).size(), 2u);
  // The later toe was handed in first, so this shows that the records come sorted by toe. PRN 0
  // and 33 lie outside the satellite range and give an empty list rather than a failure.
  EXPECT_EQ(set.Of(9)[0].toe, noon);
  EXPECT_EQ(set.Of(1).size(), 1u);
  EXPECT_EQ(set.Of(32).size(), 1u);
  EXPECT_TRUE(set.Of(2).empty());
  EXPECT_TRUE(set.Of(0).empty());
  EXPECT_TRUE(set.Of(33).empty());
}

}  // namespace
}  // namespace kelvra
