// Rainfall on the cells: the volume of one application, where the water of a
// lake, overland-lake, head-boundary and cold cell goes, interception on the
// way, the failures after applying, and the same result on any thread count.
#include <omp.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "meteo/meteo.h"
#include "meteo_fixture.h"

namespace {

using meteo_test::clear_errors;
using meteo_test::explained_stop;

constexpr double dt = 120.0;                                  // s since the last overland routing
constexpr double rate = 30.0;                                 // mm/h on every cell
constexpr double area = 100.0;                                // m2 of a 10 m cell
constexpr double cell_volume = dt * rate * area / 3600000.0;  // 0.1 m3
constexpr double cell_depth = dt * rate / 3600000.0;          // 0.001 m

// The step length comes from Julian dates, good to some 1e-5 s.
#define EXPECT_REL(a, b) EXPECT_NEAR((a), (b), 1e-6 * std::fabs(b))

class rainfall_test : public tolva_test::temp_dir_test {
 protected:
  // Four 10 m cells with 30 mm/h, due for their rain 120 s after the last routing.
  void SetUp() override {
    temp_dir_test::SetUp();
    fresh();
  }
  void fresh() {
    clear_errors();
    s = meteo_test::make_grid(2, 2, 10.0);
    s->precip_event_state = 1;
    s->sim_time = meteo_test::jd(2004, 6, 1, 1, 0);
    s->ov_next_time = s->sim_time;
    s->ov_last_time = s->sim_time - dt / meteo_test::day_seconds;
    for (int i = 1; i <= 4; i++) {
      s->cell_rain_rate[i] = rate;
      s->ov_work[i] = 7.0;
    }
    s->hmet_air_temp = 15.0;
  }
  std::string apply() {
    testing::internal::CaptureStdout();
    apply_rainfall(*s);
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model_state> s;
};

TEST_F(rainfall_test, EachCellTakesDtTimesIntensityTimesArea) {
  s->first_rain_pending = 1;
  s->elapsed_minutes = 42.0;
  apply();
  EXPECT_REL(s->event_rain_volume, 4 * cell_volume);
  EXPECT_REL(s->run_rain_volume, 4 * cell_volume);
  for (int i = 1; i <= 4; i++) {
    EXPECT_REL(s->ov_depth[i], cell_depth);
    EXPECT_DOUBLE_EQ(s->ov_work[i], 0.0);
  }
  EXPECT_DOUBLE_EQ(s->event_rain_sum, 4 * rate);
  EXPECT_EQ(s->rain_steps, 1);
  EXPECT_EQ(s->first_rain_pending, 0);
  EXPECT_DOUBLE_EQ(s->first_rain_minutes, 42.0);
}

TEST_F(rainfall_test, NothingWhenNotDueOrNoEventRead) {
  s->ov_next_time += 0.02 / meteo_test::day_seconds;
  apply();
  s->ov_next_time = s->sim_time;
  s->precip_event_state = 0;
  apply();
  EXPECT_DOUBLE_EQ(s->event_rain_volume, 0.0);
  EXPECT_DOUBLE_EQ(s->ov_depth[1], 0.0);
}

TEST_F(rainfall_test, ChannelLakeCellRainGoesOnlyToItsLake) {
  s->lakes_on = 1;
  s->chan.num_lakes = 1;
  alloc_ivector_named(&s->chan.lake_mask, 4, "lake_mask");
  alloc_vector_named(&s->chan.lake_volume, 1, "lake_volume");
  s->chan.lake_mask[1] = 1;
  s->chan_con_trans = 1;
  alloc_vector_named(&s->lake_con_rain_volume, 1, "lake_con_rain_volume");
  // Interception and a cold long-term run touch neither the lake cell nor its rain.
  s->interception_on = 1;
  alloc_vector_named(&s->icep_stor, 4, "icep_stor");
  alloc_vector_named(&s->icep_coef, 4, "icep_coef");
  for (int i = 1; i <= 4; i++) s->icep_stor[i] = 10.0;
  s->long_term = 1;
  s->hmet_air_temp = -5.0;
  apply();
  EXPECT_REL(s->chan.lake_volume[1], cell_volume);
  EXPECT_REL(s->lake_con_rain_volume[1], cell_volume);
  EXPECT_REL(s->lake_inflow_total, cell_volume);
  EXPECT_REL(s->event_lake_rain_volume, cell_volume);
  EXPECT_REL(s->run_lake_rain_volume, cell_volume);
  EXPECT_DOUBLE_EQ(s->ov_depth[1], 0.0);
  EXPECT_DOUBLE_EQ(s->swe[1], 0.0);
  EXPECT_DOUBLE_EQ(s->icep_dep[1], 0.0);
  EXPECT_DOUBLE_EQ(s->event_rain_volume, 0.0);  // the other cells' rain is held by the canopy
  EXPECT_REL(s->run_rain_volume, cell_volume);
}

// The lake takes the rain into its exchange volume once; the cell's depth
// does not hold it a second time.
TEST_F(rainfall_test, OverlandLakeCellRainGoesToItsLakeOnce) {
  s->olake_on = 1;
  s->num_olakes = 1;
  s->olake_records.grow(1);
  alloc_ivector_named(&s->oland_lake_new, 4, "oland_lake_new");
  s->oland_lake_new[2] = 1;
  apply();
  EXPECT_REL(s->olake_step_rain[1], cell_volume);
  EXPECT_REL(s->olake_records[1].exchange_volume, cell_volume);
  EXPECT_REL(s->olake_rain_total, cell_volume);
  EXPECT_EQ(s->olake_update_due, 1);
  EXPECT_DOUBLE_EQ(s->ov_depth[2], 0.0);
  EXPECT_DOUBLE_EQ(s->ov_work[2], 0.0);
  EXPECT_REL(s->ov_depth[1], cell_depth);
  EXPECT_REL(s->event_rain_volume, 4 * cell_volume);
  apply();  // the step volume is the last step's only; the exchange waits for the lake step
  EXPECT_REL(s->olake_step_rain[1], cell_volume);
  EXPECT_REL(s->olake_records[1].exchange_volume, 2 * cell_volume);

  // Under a canopy the lake takes what reaches the ground, as the rain totals do.
  fresh();
  s->olake_on = 1;
  s->num_olakes = 1;
  s->olake_records.grow(1);
  alloc_ivector_named(&s->oland_lake_new, 4, "oland_lake_new");
  s->oland_lake_new[2] = 1;
  s->interception_on = 1;
  alloc_vector_named(&s->icep_stor, 4, "icep_stor");
  alloc_vector_named(&s->icep_coef, 4, "icep_coef");
  for (int i = 1; i <= 4; i++) s->icep_coef[i] = 0.5;
  apply();
  EXPECT_REL(s->olake_records[1].exchange_volume, cell_volume / 2);
  EXPECT_REL(s->event_rain_volume, 4 * cell_volume / 2);
}

// The head takes the rain of its cells away: it is booked as water lost to
// the specified head, which the balances count as an outflow.
TEST_F(rainfall_test, HeadBoundaryCellRainGoesToTheBoundaryTotal) {
  s->ov_boundary_on = 1;
  s->head_bound_loss_volume = 1.0;
  alloc_ivector_named(&s->boundary_type, 4, "boundary_type");
  s->boundary_type[1] = 2, s->boundary_type[2] = 3, s->boundary_type[3] = 9,
  s->boundary_type[4] = 1;
  apply();
  EXPECT_REL(s->boundary_total, 3 * cell_volume);
  EXPECT_REL(s->head_bound_loss_volume, 1.0 + 3 * cell_volume);
  for (int i = 1; i <= 3; i++) EXPECT_DOUBLE_EQ(s->ov_depth[i], 0.0);
  EXPECT_REL(s->ov_depth[4], cell_depth);
  EXPECT_REL(s->event_rain_volume, 4 * cell_volume);
}

TEST_F(rainfall_test, ColdPrecipitationOfLongTermRunsIsSnow) {
  alloc_vector_named(&s->scf, 4, "scf");
  for (int i = 1; i <= 4; i++) s->scf[i] = 1.2;
  s->snow_threshold = 0.0;
  s->hmet_air_temp = 0.0;
  apply();  // not a long-term run: rain whatever the temperature
  EXPECT_REL(s->ov_depth[1], cell_depth);
  EXPECT_EQ(s->snow_present, 0);

  s->long_term = 1;
  s->hmet_lapse_option = 1;  // cell temperatures: cells 1 and 2 at the threshold, 3 and 4 warm
  s->grid_air_temperature.grow_fill(4, 0.0);
  s->grid_air_temperature[3] = s->grid_air_temperature[4] = 0.5;
  apply();
  for (int i = 1; i <= 2; i++) {
    EXPECT_REL(s->swe[i], 1.2 * cell_depth);
    EXPECT_REL(s->ov_depth[i], cell_depth);  // only the first step's rain
  }
  EXPECT_REL(s->ov_depth[3], 2 * cell_depth);
  EXPECT_DOUBLE_EQ(s->swe[3], 0.0);
  EXPECT_EQ(s->snow_present, 1);
}

TEST_F(rainfall_test, InterceptedRainNeverReachesTheGround) {
  s->interception_on = 1;
  alloc_vector_named(&s->icep_stor, 4, "icep_stor");
  alloc_vector_named(&s->icep_coef, 4, "icep_coef");
  for (int i = 1; i <= 4; i++) s->icep_stor[i] = 0.5;  // mm; the step brings 1 mm
  apply();
  EXPECT_REL(s->ov_depth[1], cell_depth / 2);
  EXPECT_REL(s->event_rain_volume, 2 * cell_volume);
  EXPECT_REL(s->interception_volume, 2 * cell_volume);
  EXPECT_REL(s->icep_dep[3], 0.5);
}

TEST_F(rainfall_test, BadDepthAfterRainStops) {
  struct bad {
    int cell;
    double rain, depth;
    const char *message;
  } cases[] = {
      {3, std::numeric_limits<double>::quiet_NaN(), 0.0,
       "A non-real number for water depth has been detected for overland cell 3 after applying "
       "rainfall\n"},
      {2, rate, -1.0,
       "A negative depth has been detected for overland cell 2 after applying rainfall, check "
       "your rainfall input for negative values\n"},
  };
  for (const bad &c : cases) {
    fresh();
    s->cell_rain_rate[c.cell] = c.rain;
    s->ov_depth[c.cell] = c.depth;
    EXPECT_NE(apply().find(c.message), std::string::npos);
    EXPECT_TRUE(explained_stop());
  }
}

TEST_F(rainfall_test, SameResultOnOneAndManyThreads) {
  std::vector<double> depths[2];
  double volumes[2];
  for (int t = 0; t < 2; t++) {
    s = meteo_test::make_grid(80, 90, 10.0);
    s->precip_event_state = 1;
    s->sim_time = meteo_test::jd(2004, 6, 1, 1, 0);
    s->ov_next_time = s->sim_time;
    s->ov_last_time = s->sim_time - dt / meteo_test::day_seconds;
    for (int i = 1; i <= s->num_cells; i++) s->cell_rain_rate[i] = (i % 13) * 1.7;
    omp_set_num_threads(t == 0 ? 1 : 4);
    loop_grain_override = t == 0 ? 0 : 1;  // the cells of a small grid on every thread
    apply_rainfall(*s);
    loop_grain_override = 0;
    depths[t].assign(s->ov_depth + 1, s->ov_depth + 1 + s->num_cells);
    volumes[t] = s->event_rain_volume;
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(depths[0], depths[1]);
  EXPECT_EQ(volumes[0], volumes[1]);
}

}  // namespace
