// The layered snowpack step by hand: snowfall below 0 C adds 12.5 times its
// water to the depth and its water to the pack, rain above 0 C brings its
// heat into the water input, compaction stops at the density cap without
// changing the pack's water, a thin pack is cleared and restarts its clock,
// too little melt makes no wave; a 30-day melt never gives negative outflow
// nor more than the snow and the rain; the water of a wave past the full
// table joins the newest wave, never written past the table's end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "meteo/meteo.h"

namespace {

struct layered_cell {
  double stat[snow_stat_size + 1] = {};
  snow_layer waves[snow_wave_slots + 1];
  snow_pack_values pack;
  int warnings = 0;

  layered_cell(double depth, double density, double swe, double theta) {
    pack.depth = depth;
    pack.density = density;
    pack.swe = swe;
    pack.theta = theta;
  }
  void step(double temp, double rain, double wind = 0.0) {
    snow_step_input in;
    in.temp = temp;
    in.rain = rain;
    in.wind = wind;
    warnings += hybrid_snow_step(in, pack, stat, waves);
  }
  int count() const { return static_cast<int>(stat[15]); }
};

TEST(snow_layered_test, snowfall_below_freezing_adds_depth_and_water) {
  layered_cell dry(20.0, 0.2, 4.0, 0.05), snowed(20.0, 0.2, 4.0, 0.05);
  dry.step(-5.0, 0.0);
  snowed.step(-5.0, 1.0);
  // New snow of density 0.08: 1 cm of water is 12.5 cm of snow.
  EXPECT_NEAR(snowed.stat[2] - dry.stat[2], 12.5, 1e-12);
  EXPECT_NEAR(snowed.stat[12] - dry.stat[12], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(dry.stat[12], 4.0) << "compaction keeps the water";
  EXPECT_LT(dry.stat[2], 20.0) << "and shrinks the pack";
  EXPECT_EQ(snowed.count(), 0) << "no water input below freezing";
  EXPECT_DOUBLE_EQ(snowed.stat[19], 0.0);
  EXPECT_DOUBLE_EQ(snowed.stat[21], 1.0);
}

TEST(snow_layered_test, rain_above_freezing_brings_its_heat_into_the_water) {
  // 2 C, calm: the sensible heat 2 x 1.8 over 3600 s melts 3600 x 3.6 /
  // 3330464 cm; rain adds (2 / 80 + 1) of itself; the dry part takes its
  // depth x 0.005 first.
  double wave[2] = {};
  const double rain[2] = {0.3, 0.5};
  for (int k = 0; k < 2; k++) {
    layered_cell c(20.0, 0.2, 4.0, 0.005);
    c.step(2.0, rain[k]);
    ASSERT_EQ(c.count(), 1);
    const double melt = 3600.0 * 3.6 / 3330464.0;
    EXPECT_NEAR(c.waves[1].v[3], melt + 1.025 * rain[k] - c.stat[2] * 0.005, 1e-12);
    EXPECT_DOUBLE_EQ(c.waves[1].v[5], -1.0) << "a new wave is open";
    EXPECT_GT(c.waves[1].v[4], 0.0) << "and has its travel time";
    wave[k] = c.waves[1].v[3];
  }
  EXPECT_NEAR(wave[1] - wave[0], 1.025 * 0.2, 1e-12);
}

TEST(snow_layered_test, compaction_stops_at_the_density_cap_with_the_water_kept) {
  layered_cell c(10.0, 0.5, 6.0, 0.05);  // 6 x 0.95 / 10 = 0.57: past the cap
  c.step(-5.0, 0.0);
  EXPECT_DOUBLE_EQ(c.stat[3], 0.55);
  EXPECT_DOUBLE_EQ(c.stat[12], 6.0);
  EXPECT_NEAR(c.stat[12], 0.55 * c.stat[2] / 0.93, 1e-12);
  EXPECT_NEAR(c.stat[10], 0.45 * 0.93, 1e-12);
}

TEST(snow_layered_test, a_thin_pack_is_cleared_and_restarts_its_clock) {
  layered_cell c(0.05, 0.3, 0.015, 0.05);
  c.step(-1.0, 0.0);
  EXPECT_DOUBLE_EQ(c.stat[2], 0.0);
  EXPECT_DOUBLE_EQ(c.stat[3], 0.0);
  EXPECT_DOUBLE_EQ(c.stat[8], 3600.0);
  c.step(-1.0, 0.0);
  EXPECT_DOUBLE_EQ(c.stat[8], 3600.0) << "an empty pack starts its clock again";
  EXPECT_EQ(c.count(), 0);
}

TEST(snow_layered_test, too_little_melt_makes_no_wave) {
  // 0.05 C melts 9.7e-5 cm in the hour: below the 1e-4 of a wave.
  layered_cell c(20.0, 0.3, 6.0, 0.005);
  c.stat[21] = 0.0;
  c.step(0.05, 0.0);
  EXPECT_EQ(c.count(), 0);
  EXPECT_DOUBLE_EQ(c.stat[19], 0.0);
}

TEST(snow_layered_test, an_empty_pack_and_an_absurd_cold_stay_finite) {
  // No depth and no snowfall: the new snow's density has nothing to divide.
  layered_cell empty(0.0, 0.0, 0.0, 0.0);
  empty.step(-3.0, 0.0);
  // -1000 C: a compaction rate far beyond 32 bits of 1e-10 units.
  layered_cell cold(20.0, 0.2, 4.0, 0.05);
  cold.step(-1000.0, 0.0);
  for (const layered_cell *c : {&empty, &cold})
    for (int e = 1; e <= 21; e++) EXPECT_TRUE(std::isfinite(c->stat[e])) << "element " << e;
  EXPECT_DOUBLE_EQ(empty.stat[2], 0.0);
  EXPECT_GE(cold.stat[2], 0.0);
  EXPECT_LE(cold.stat[2], 20.0);
}

TEST(snow_layered_test, a_month_of_melt_gives_no_more_than_the_snow_and_the_rain) {
  layered_cell c(100.0, 0.25, 25.0, 0.05);
  double out = 0.0, rain_total = 0.0;
  for (int h = 0; h < 30 * 24; h++) {
    const double t = 3.0 + 4.0 * std::sin(6.283185307179586 * (h % 24 - 9) / 24.0);
    const double rain = (h / 24) % 5 == 2 && h % 24 < 6 ? 0.1 : 0.0;
    rain_total += rain;
    c.step(t, rain, 2.0);
    ASSERT_TRUE(std::isfinite(c.stat[19]) && std::isfinite(c.stat[2]) && std::isfinite(c.stat[12]))
        << "hour " << h;
    ASSERT_GE(c.stat[19], 0.0) << "hour " << h;
    out += c.stat[19];
    ASSERT_LE(out, 25.0 + rain_total + 1e-9) << "hour " << h;
  }
  EXPECT_GT(out, 1.0) << "the pack gave water";
}

TEST(snow_layered_test, a_wave_past_the_full_table_joins_the_newest) {
  // A deep, wet pack already holding 50 open waves that reach the bottom
  // only in months; the hour's rain above freezing makes water for one more.
  layered_cell c(500.0, 0.3, 150.0, 0.05);
  double *st = c.stat;
  st[1] = st[2] = 500.0, st[3] = 0.3, st[4] = st[5] = 500.0, st[6] = st[7] = 1e-3;
  st[8] = 50 * 3600.0, st[10] = 0.67, st[11] = 0.05, st[12] = 150.0, st[15] = snow_max_waves;
  st[16] = 3.0, st[18] = 25.0, st[21] = 1.0;  // 25 cm held: the pack is wet to the bottom
  for (int k = 1; k <= snow_max_waves; k++) {
    snow_layer &w = c.waves[k];
    w.v[1] = -(k - 1) * 3600.0, w.v[2] = 500.0, w.v[3] = 0.5, w.v[4] = 1e7 + k * 1e5;
    w.v[5] = -1.0;
  }
  c.waves[snow_wave_slots].v[1] = 12345.0;  // slot 51: never to be written
  c.step(1.0, 2.0);
  EXPECT_EQ(c.count(), snow_max_waves);
  EXPECT_DOUBLE_EQ(c.waves[snow_wave_slots].v[1], 12345.0);
  // The hour's water: the heat 1 x 1.8 over 3600 s and the rain's 1.0125 x 2.
  EXPECT_NEAR(c.waves[snow_max_waves].v[3], 0.5 + 3600.0 * 1.8 / 3330464.0 + 1.0125 * 2.0, 1e-9);
  for (int k = 1; k < snow_max_waves; k++) EXPECT_DOUBLE_EQ(c.waves[k].v[3], 0.5);
  EXPECT_DOUBLE_EQ(c.stat[19], 0.0) << "no wave has arrived";
}

}  // namespace
