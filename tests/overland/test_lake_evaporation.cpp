// Hourly lake evaporation.
#include <gtest/gtest.h>

#include "lake_fixture.h"
#include "overland/overland.h"

namespace {

using lake_test::one_lake;

// Harbeck's mass-transfer evaporation, E = 0.291 A^-0.05 u (es - ea) in mm/day
// with A in m2, u in m/s and the vapour pressures in hPa, worked by hand with
// the saturation vapour pressures of the standard table over water: 12.27 hPa
// at 10 C, 23.39 hPa at 20 C, 42.47 hPa at 30 C.
TEST(lake_evaporation, harbeck_mass_transfer_with_tabled_vapour_pressure) {
  struct row {
    double area, wind, temp, humidity;
    double m3_per_hour;  // by hand
  };
  const row rows[] = {
      // 1 km2, 3 m/s, 20 C, 50 %: 0.291 x 0.5012 x 3 x 11.695 = 5.117 mm/day
      {1e6, 3.0, 20.0, 50.0, 5.117e-3 / 24.0 * 1e6},
      // 100 m2, 3 m/s, 20 C, 50 %: 0.291 x 0.7943 x 3 x 11.695 = 8.110 mm/day
      {100.0, 3.0, 20.0, 50.0, 8.110e-3 / 24.0 * 100.0},
      // 1 km2, 5 m/s, 30 C, 40 %: 0.291 x 0.5012 x 5 x 25.48 = 18.58 mm/day
      {1e6, 5.0, 30.0, 40.0, 18.58e-3 / 24.0 * 1e6},
      // 1 km2, 2 m/s, 10 C, 80 %: 0.291 x 0.5012 x 2 x 2.454 = 0.7158 mm/day
      {1e6, 2.0, 10.0, 80.0, 0.7158e-3 / 24.0 * 1e6},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.temp);
    one_lake f;
    channel_network &n = f.state->chan;
    f.area[1] = r.area;
    n.lake_volume[1] = n.prevlake_volume[1] = 1e9;
    lake_evaporation(*f.state, r.wind, r.temp, r.humidity);
    // Tetens' vapour pressure and the rounded coefficient: within 1 % of the table.
    EXPECT_NEAR(f.state->lake_evap_total, r.m3_per_hour, 0.01 * r.m3_per_hour);
    EXPECT_DOUBLE_EQ(n.cumulative_lake_evap[1], f.state->lake_evap_total);
    EXPECT_DOUBLE_EQ(n.lake_volume[1], 1e9 - f.state->lake_evap_total);
  }
}

TEST(lake_evaporation, saturated_air_and_a_lake_without_area_take_nothing) {
  struct row {
    double area, humidity;
  };
  for (const row &r : {row{100.0, 100.0}, row{0.0, 50.0}}) {
    one_lake f;
    channel_network &n = f.state->chan;
    f.area[1] = r.area;
    n.lake_volume[1] = n.prevlake_volume[1] = 50.0;
    lake_evaporation(*f.state, 3.0, 20.0, r.humidity);
    EXPECT_EQ(f.state->lake_evap_total, 0.0);
    EXPECT_EQ(n.cumulative_lake_evap[1], 0.0);
  }
}

TEST(lake_evaporation, small_lake_is_emptied_exactly) {
  one_lake f;
  channel_network &n = f.state->chan;
  n.lake_volume[1] = n.prevlake_volume[1] = 1e-3;
  testing::internal::CaptureStdout();
  lake_evaporation(*f.state, 10.0, 30.0, 10.0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(n.lake_volume[1], 0.0);
  EXPECT_DOUBLE_EQ(n.cumulative_lake_evap[1], 1e-3);
  EXPECT_DOUBLE_EQ(f.state->lake_evap_total, 1e-3);
}

}  // namespace
