// Canopy interception: the seasonal factor by month and latitude, and the
// share of one application's rain held by the canopy, which with the rain on
// the ground always makes up the whole rain.
#include <omp.h>

#include <vector>

#include "meteo/meteo.h"
#include "meteo_fixture.h"

namespace {

TEST(interception_test, SeasonalFactorByMonthAndLatitude) {
  struct factor {
    int month;
    double latitude, expected;
  } cases[] = {{1, 30.0, 4.0}, {4, 36.9, 2.5}, {4, 37.0, 4.0},  {5, 30.0, 1.0},  {5, 40.0, 3.0},
               {6, 40.0, 2.0}, {8, 40.0, 1.0}, {10, 20.0, 2.5}, {12, 45.0, 4.0}, {0, 40.0, 1.0}};
  for (const factor &c : cases)
    EXPECT_DOUBLE_EQ(seasonal_interception_factor(c.month, c.latitude), c.expected)
        << c.month << " " << c.latitude;
}

TEST(interception_test, HeldAndGroundMakeUpTheRain) {
  // Rain 12 mm/h for 600 s: 2 mm per application.
  struct cell {
    double capacity, coef, held_before;
    int seasonal;
    double latitude;
    int month;
    double held, ground_rate;
  } cases[] = {
      {3.0, 0.0, 0.0, 0, 0.0, 1, 2.0, 0.0},   // free storage above the rain: all held
      {2.0, 0.0, 0.0, 0, 0.0, 1, 2.0, 0.0},   // storage just filled
      {1.0, 0.0, 0.0, 0, 0.0, 1, 1.0, 6.0},   // partly filled
      {1.0, 0.0, 0.5, 0, 0.0, 1, 0.5, 9.0},   // already half full
      {0.0, 0.5, 0.0, 0, 0.0, 1, 1.0, 6.0},   // no storage: the coefficient's share
      {1.0, 0.5, 0.0, 0, 0.0, 1, 1.5, 3.0},   // coefficient applies beyond the storage only
      {3.0, 0.0, 0.0, 1, 40.0, 5, 1.0, 6.0},  // May at 40 degrees: 3 mm gives 1 mm
      {0.0, 1.5, 0.0, 1, 30.0, 5, 2.0, 0.0},  // coefficient beyond 1 holds at most the rain
  };
  for (const cell &c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.coef << " " << c.held_before);
    double stor[2] = {0, c.capacity}, coef[2] = {0, c.coef}, rain[2] = {0, 12.0};
    double ri_eff[2] = {0, -1}, dep[2] = {0, c.held_before};
    double volume = 0.0;
    rain_interception(1, 600.0, stor, coef, rain, ri_eff, dep, volume, 10.0, c.month, c.seasonal,
                      c.latitude, 0, nullptr);
    EXPECT_NEAR(dep[1] - c.held_before, c.held, 1e-12);
    EXPECT_NEAR(ri_eff[1], c.ground_rate, 1e-12);
    EXPECT_NEAR(dep[1] - c.held_before + ri_eff[1] * 600.0 / 3600.0, 2.0, 1e-12);
    EXPECT_NEAR(volume, c.held * 100.0 / 1000.0, 1e-12);
  }
}

TEST(interception_test, LakeCellsAndNegativeRainHoldNothing) {
  double stor[3] = {0, 5, 5}, coef[3] = {0, 0.5, 0.5}, rain[3] = {0, 12.0, -1.0};
  double ri_eff[3] = {0, -1, -1}, dep[3] = {0, 0, 0}, volume = 0.0;
  const int lake[3] = {0, 2, 0};
  rain_interception(2, 600.0, stor, coef, rain, ri_eff, dep, volume, 10.0, 6, 0, 0.0, 1, lake);
  EXPECT_DOUBLE_EQ(ri_eff[1], 12.0);
  EXPECT_DOUBLE_EQ(ri_eff[2], 0.0);
  EXPECT_DOUBLE_EQ(dep[1] + dep[2], 0.0);
  EXPECT_DOUBLE_EQ(volume, 0.0);
}

TEST(interception_test, SameResultOnOneAndManyThreads) {
  const int n = 5000;
  std::vector<double> stor(n + 1), coef(n + 1), rain(n + 1);
  for (int i = 1; i <= n; i++) {
    stor[i] = (i % 7) * 0.4;
    coef[i] = (i % 5) * 0.2;
    rain[i] = (i % 11) * 3.0;
  }
  std::vector<double> ground[2], held[2];
  double volume[2] = {0.0, 0.0};
  for (int t = 0; t < 2; t++) {
    omp_set_num_threads(t == 0 ? 1 : 4);
    loop_grain_override = t == 0 ? 0 : 1;  // the cells of a small grid on every thread
    ground[t].assign(n + 1, 0.0);
    held[t].assign(n + 1, 0.0);
    rain_interception(n, 300.0, stor.data(), coef.data(), rain.data(), ground[t].data(),
                      held[t].data(), volume[t], 30.0, 1, 0, 0.0, 0, nullptr);
    loop_grain_override = 0;
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(ground[0], ground[1]);
  EXPECT_EQ(held[0], held[1]);
  EXPECT_EQ(volume[0], volume[1]);
}

}  // namespace
