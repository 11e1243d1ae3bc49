// Snow accumulation and melt against hand computations: the day offset from
// 21 March and the seasonal melt factor, temperature-index melt on 21 March
// and 21 June, the energy-balance melt of saturated calm air at 0 C; the
// pack's liquid-water capacity and the release of its water when the snow is
// gone; the lag shapes; a season of snowfall, rain and melt in which every
// cell's snow water balances for every model and lag shape; snow that the
// rainfall step has already added; cells that never take snow; a bad month.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/snow_internal.h"
#include "snow_fixture.h"

namespace {

using snow_test::held;
using snow_test::hourly;
using snow_test::snow_options;
using snow_test::snow_state;

constexpr double two_pi = 6.283185307179586;

TEST(snow_melt_test, day_offsets_and_the_seasonal_melt_factor_follow_the_sun) {
  using snow_detail::melt_day_offset;
  const struct {
    int month, day, offset;
  } days[] = {{3, 21, 0}, {3, 20, 364}, {6, 21, 92}, {1, 1, 286}, {12, 31, 285}, {9, 22, 185}};
  for (const auto &d : days)
    EXPECT_EQ(melt_day_offset(d.month, d.day, -1), d.offset) << d.month << "/" << d.day;
  EXPECT_EQ(melt_day_offset(13, 1, 77), 77) << "a bad month keeps the last offset";
  // 1.2 mm/(C 6 h) at the top of the season; the equinoxes give the mean.
  const double mf = snow_detail::seasonal_melt_factor(1.2, 0.0, 92, 1.0);
  EXPECT_NEAR(mf, 1.2 * (0.5 * std::sin(two_pi * 92 / 366.0) + 0.5) / 6.0, 1e-15);
  EXPECT_NEAR(snow_detail::seasonal_melt_factor(1.2, 0.4, 0, 6.0), 0.8, 1e-15);
}

TEST(snow_melt_test, temperature_index_melt_doubles_from_the_equinox_to_the_solstice) {
  double melt[2] = {};
  const int days[2][2] = {{3, 21}, {6, 21}};
  for (int k = 0; k < 2; k++) {
    auto s = snow_state(1, snow_options{1, 0, 0, 0, 0.0, 0.0});  // PLWHC 0: no water held
    s->swe[1] = 0.1;
    s->hmet_month = days[k][0];
    s->hmet_day = days[k][1];
    s->hmet_air_temp = 5.0;
    hourly(*s);
    melt[k] = s->ov_depth[1];
    EXPECT_NEAR(s->swe[1] + s->ov_depth[1], 0.1, 1e-15);
  }
  // MF 1.2 / 6 per hour x 5 C x (0.5 sin + 0.5): 0.5 mm at the equinox.
  EXPECT_NEAR(melt[0], 0.5e-3, 1e-15);
  EXPECT_NEAR(melt[1] / melt[0], 2.0, 1e-4);
}

TEST(snow_melt_test, energy_balance_melt_of_calm_saturated_air_at_freezing) {
  auto s = snow_state(1, snow_options{0, 1});
  s->swe[1] = 0.1;
  s->hmet_air_temp = 0.0;
  hourly(*s);
  // Long-wave heat of air at 273.15 K less the ground heat 27, over the
  // latent heat 80, for 3600 s; the vapour and wind terms vanish without wind.
  const double q = 4.956e-9 * std::pow(273.15, 4) - 27.0;
  const double m = q / 80.0 * 3600.0 / 360000.0;
  EXPECT_GT(m, 0.0);
  EXPECT_NEAR(s->ov_depth[1], m, 1e-15) << "reaches the surface in the same call";
  EXPECT_NEAR(s->swe[1], 0.1 - m, 1e-15);
}

TEST(snow_melt_test, a_pack_holds_its_melt_up_to_its_capacity_in_mm) {
  // 100 mm of snow holds 0.05 x 95 mm of liquid water; an hour at 1 C on
  // 21 March melts 0.1 mm, which the pack keeps.
  auto s = snow_state(1);
  s->swe[1] = 0.1;
  s->hmet_air_temp = 1.0;
  hourly(*s);
  EXPECT_DOUBLE_EQ(s->ov_depth[1], 0.0);
  EXPECT_NEAR(s->snow.Wq[1], 0.1, 1e-12);
  EXPECT_NEAR(held(*s, 1), 0.1, 1e-15) << "the held water comes out of the snow";
  EXPECT_EQ(s->snow_present, 1);
}

TEST(snow_melt_test, the_last_of_the_snow_releases_the_held_water_in_metres) {
  auto s = snow_state(1);
  s->swe[1] = 0.005;
  s->hmet_air_temp = 2.0;  // 0.2 mm an hour: the pack fills, then melts out
  double most = 0.0;
  for (int h = 0; h < 40 && s->swe[1] > 0.0; h++) {
    hourly(*s);
    most = std::max(most, s->snow.Wq[1]);
  }
  EXPECT_DOUBLE_EQ(s->swe[1], 0.0);
  EXPECT_GT(most, 0.1) << "the pack held water before it melted out";
  EXPECT_DOUBLE_EQ(s->snow.Wq[1], 0.0);
  EXPECT_NEAR(s->ov_depth[1], 0.005, 1e-15) << "no water made or lost";
  EXPECT_EQ(s->snow_present, 0);
}

TEST(snow_melt_test, lag_shapes_spread_the_melt_and_keep_what_was_scheduled) {
  // b = 1, c = 1.05 and 1 mm of melt: a speed of 3 x 0.01 = 0.03 per hour,
  // so a depth term of 0.075 gives a lag of 2.5 h and three slots.
  const struct {
    int shape;
    double share[4];
  } shapes[] = {{1, {0, 4 / 9.0, 2 / 9.0, 3 / 9.0}},
                {3, {0, 2 / 9.0, 4 / 9.0, 3 / 9.0}},
                {4, {0, 1 / 3.0, 1 / 3.0, 1 / 3.0}},
                {2, {0, 4 / 9.0, 4 / 9.0, 1 / 9.0}}};
  for (const auto &c : shapes) {
    SCOPED_TRACE(c.shape);
    double **table = alloc_matrix(1, 1002);
    fill_matrix(table, 1, 1002, 0.0);
    EXPECT_EQ(snow_melt_lag(1, c.shape, table, 1e-3, 1000, 0.075, 1.0, 1.05), 3);
    for (int j = 1; j <= 3; j++) EXPECT_NEAR(table[1][j], c.share[j] * 1e-3, 1e-17);
    EXPECT_DOUBLE_EQ(table[1][4], 0.0);
    snow_melt_lag(1, c.shape, table, 1e-3, 1000, 0.075, 1.0, 1.05);
    double sum = 0.0;
    for (int j = 0; j <= 1000; j++) sum += table[1][j];
    EXPECT_NEAR(sum, 2e-3, 1e-15) << "the second melt joins the first";
    free_matrix(&table);
  }
  double **table = alloc_matrix(1, 1002);
  fill_matrix(table, 1, 1002, 0.0);
  // A porosity at the limit of the formula: the melt leaves in the next hour.
  EXPECT_EQ(snow_melt_lag(1, 4, table, 1e-3, 1000, 0.075, 1.0, 0.05), 1);
  EXPECT_DOUBLE_EQ(table[1][1], 1e-3);
  // Below it the speed is the smallest one: the whole table, no slot past it.
  EXPECT_EQ(snow_melt_lag(1, 4, table, 1e-3, 1000, 10.0, 1.0, 0.04), 1000);
  double sum = 0.0;
  for (int j = 0; j <= 1002; j++) sum += table[1][j];
  EXPECT_NEAR(sum, 2e-3, 1e-15);
  EXPECT_DOUBLE_EQ(table[1][1001], 0.0);
  free_matrix(&table);
}

// A season of 100 days from 1 February: three cells 3 C apart, cold at
// first, snow or rain every third day of the first 40 (six hours at 2 mm/h
// in 10-minute rainfall-step calls), then a warm spring. Gives the largest
// imbalance of a cell's snow water over the season, m.
double season_imbalance(const snow_options &o, bool *melted_out) {
  auto s = snow_state(3, o);
  model_state &m = *s;
  const double offsets[3] = {0.0, -3.0, 3.0};
  std::vector<double> snowfall(4, 0.0);
  double worst = 0.0;
  const double start = julian_date(2001, 2, 1, 0, 0, 0.0);
  testing::internal::CaptureStdout();
  for (int h = 0; h < 100 * 24 && !global_error.error_flag; h++) {
    const double day = h / 24.0;
    int y, mo, d, hr, mi;
    double sec;
    calendar_date(start + day + 1e-6, &y, &mo, &d, &hr, &mi, &sec);
    m.hmet_month = mo;
    m.hmet_day = d;
    const double t = -8.0 + 0.25 * day + 4.0 * std::sin(two_pi * (hr - 9) / 24.0);
    m.hmet_air_temp = t;
    m.hmet_wind_speed = 2.0;
    m.hmet_rel_humidity = 70.0;
    snow_test::cell_temperatures(m, {t + offsets[0], t + offsets[1], t + offsets[2]});
    const bool storm = day < 40 && static_cast<int>(day) % 3 == 0 && hr >= 6 && hr < 12;
    if (storm) {
      m.event_active = 1;
      m.precip_event_state = 1;
      for (int k = 0; k < 6; k++) {
        for (int i = 1; i <= 3; i++) {
          m.cell_rain_rate[i] = 2.0;
          if (m.grid_air_temperature[i] <= m.snow_threshold) {
            const double fall = m.scf[i] * 2.0 * 600.0 / 3.6e6;
            m.swe[i] += fall;
            snowfall[static_cast<std::size_t>(i)] += fall;
          }
        }
        m.snow_present = 1;
        m.snow_present = snow_melt(m, 600.0, 0);
      }
    } else {
      m.event_active = 0;
      m.precip_event_state = 0;
      for (int i = 1; i <= 3; i++) m.cell_rain_rate[i] = 0.0;
      if (m.snow_present) hourly(m);
    }
    for (int i = 1; i <= 3; i++)
      worst = std::max(
          worst, std::fabs(snowfall[static_cast<std::size_t>(i)] - held(m, i) - m.ov_depth[i]));
  }
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(global_error.error_flag);
  for (int i = 1; i <= 3; i++) EXPECT_GT(snowfall[static_cast<std::size_t>(i)], 0.01);
  *melted_out = m.swe[1] == 0.0 && m.swe[2] == 0.0 && m.swe[3] == 0.0;
  return worst;
}

TEST(snow_melt_test, every_cell_balances_its_snow_water_over_a_season) {
  const struct {
    const char *what;
    snow_options o;
  } models[] = {
      {"temperature index, no lag", {1, 0, 0}},     {"temperature index, decreasing", {1, 0, 1}},
      {"temperature index, triangular", {1, 0, 2}}, {"temperature index, increasing", {1, 0, 3}},
      {"temperature index, uniform", {1, 0, 4}},    {"default model, triangular", {0, 0, 2}},
      {"default model, no lag", {0, 0, 0}},         {"energy balance", {0, 1, 0}},
      {"layered pack lag", {1, 0, 2, 1}},
  };
  for (const auto &c : models) {
    SCOPED_TRACE(c.what);
    meteo_test::clear_errors();
    bool melted_out = false;
    EXPECT_LT(season_imbalance(c.o, &melted_out), 1e-9);
    EXPECT_TRUE(melted_out) << "the spring melts every pack";
  }
}

TEST(snow_melt_test, snow_the_rainfall_step_added_is_not_added_again_at_the_event_start) {
  auto s = snow_state(2);
  model_state &m = *s;
  m.hmet_air_temp = -5.0;
  m.event_active = 1;
  m.precip_event_state = 1;
  for (int i = 1; i <= 2; i++) m.cell_rain_rate[i] = 3.0;
  const double dt = 600.0;
  m.sim_time = julian_date(2001, 3, 21, 0, 0, 0.0);
  m.ov_next_time = m.sim_time;
  m.ov_last_time = m.sim_time - dt / meteo_test::day_seconds;
  apply_rainfall(m);
  EXPECT_EQ(m.snow.St_Event[1], 1) << "the event's first rainfall call";
  for (int i = 1; i <= 2; i++) EXPECT_NEAR(m.swe[i], 3.0 * dt / 3.6e6, 1e-9);
  EXPECT_DOUBLE_EQ(m.ov_depth[1], 0.0);
}

TEST(snow_melt_test, head_boundary_and_lake_cells_keep_their_snow) {
  auto s = snow_state(3);
  model_state &m = *s;
  m.ov_boundary_on = 1;
  alloc_ivector_named(&m.boundary_type, 3, "boundary_type");
  m.boundary_type[1] = 3;
  m.lakes_on = 1;
  alloc_ivector_named(&m.chan.lake_mask, 3, "lake_mask");
  m.chan.lake_mask[2] = 1;
  for (int i = 1; i <= 3; i++) m.swe[i] = 0.01;
  m.hmet_air_temp = 10.0;
  for (int h = 0; h < 5; h++) hourly(m);
  EXPECT_DOUBLE_EQ(m.swe[1], 0.01);
  EXPECT_DOUBLE_EQ(m.swe[2], 0.01);
  EXPECT_LT(m.swe[3], 0.01);
  EXPECT_DOUBLE_EQ(m.ov_depth[1] + m.ov_depth[2], 0.0);
}

TEST(snow_melt_test, a_record_month_outside_the_year_stops_the_run) {
  meteo_test::clear_errors();
  auto s = snow_state(1);
  s->swe[1] = 0.01;
  s->hmet_month = 13;
  testing::internal::CaptureStdout();
  hourly(*s);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WE HAVE A PROBLEM WITH THE DATES!!!\n Hit a Key and Try Again \n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(meteo_test::explained_stop());
  EXPECT_DOUBLE_EQ(s->swe[1], 0.01);
  meteo_test::clear_errors();
}

}  // namespace
