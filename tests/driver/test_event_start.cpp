// The event start step: the due test, the restarted clocks and counters, the
// stop time of a single-event run and the console lines, wetland cells,
// overland lakes and the surface water at the event start, the calibration
// values marked missing, and the initial moisture of layered soils.
#include <cmath>
#include <memory>
#include <string>

#include "driver/driver.h"
#include "model/model_state.h"
#include "test_support.h"

namespace {

constexpr double start_jd = 2451605.0;
constexpr double dt_days = 30.0 / 86400.0;

std::unique_ptr<model_state> due_state() {
  auto s = std::make_unique<model_state>();
  s->time_eps = 1.1574074074074074e-7;
  s->sim_time = s->event_due_time = s->start_date_time = start_jd;
  s->ov_dt_seconds = 30.0;
  s->ov_dt_days = dt_days;
  s->inf_next_time = start_jd + 1.0;
  s->total_minutes = 120;
  s->loop_iteration = 1;
  return s;
}

std::string start_event(model_state &s) {
  testing::internal::CaptureStdout();
  init_event(s);
  return testing::internal::GetCapturedStdout();
}

TEST(event_start_test, NothingBeforeTheEventIsDue) {
  auto s = due_state();
  s->sim_time += 0.02 / 86400.0;
  EXPECT_EQ(start_event(*s), "");
  EXPECT_EQ(s->ov_active, 0);
  EXPECT_DOUBLE_EQ(s->event_stop_time, 0.0);
  EXPECT_DOUBLE_EQ(s->ov_next_time, 0.0);
}

TEST(event_start_test, SingleEventStartsItsClocksAndStopTime) {
  auto s = due_state();
  s->event_peak_q = 3.0;
  s->event_rain_volume = 5.0;
  s->rain_steps = 7;
  s->precip_period_index = 4;
  s->first_rain_minutes = 2.0;
  s->soil_moist_on = 1;
  const std::string out = start_event(*s);
  EXPECT_EQ(out, "Initialized Arrays\nsimulation duration 120 minutes\n");
  EXPECT_DOUBLE_EQ(s->event_stop_time, start_jd + 120.0 / 1440.0);
  EXPECT_EQ(s->ov_active, 1);
  EXPECT_DOUBLE_EQ(s->ov_last_time, start_jd);
  EXPECT_DOUBLE_EQ(s->ov_next_time, start_jd + dt_days);
  EXPECT_DOUBLE_EQ(s->inf_dt_seconds, 30.0);
  EXPECT_DOUBLE_EQ(s->inf_next_time, start_jd + 2 * dt_days);  // the earlier of the two
  EXPECT_DOUBLE_EQ(s->et_next_time, s->inf_next_time);
  EXPECT_DOUBLE_EQ(s->et_dt_days, dt_days);
  EXPECT_EQ(s->event_step_count, 0);  // the first pass keeps it
  EXPECT_DOUBLE_EQ(s->event_peak_q, 0.0);
  EXPECT_DOUBLE_EQ(s->event_rain_volume, 0.0);
  EXPECT_EQ(s->rain_steps, 0);
  EXPECT_EQ(s->precip_period_index, 1);
  EXPECT_DOUBLE_EQ(s->first_rain_minutes, 0.0);
  EXPECT_EQ(s->first_rain_pending, 1);

  // A later event start counts the step again.
  s->loop_iteration = 50;
  s->event_step_count = 49;
  start_event(*s);
  EXPECT_EQ(s->event_step_count, 1);
}

TEST(event_start_test, QuietRunsPrintNothing) {
  for (int quiet_case = 0; quiet_case < 2; ++quiet_case) {
    auto s = due_state();
    if (quiet_case == 0) s->super_quiet = 1;
    if (quiet_case == 1) s->optimiser_mode = 1;
    EXPECT_EQ(start_event(*s), "");
    EXPECT_DOUBLE_EQ(s->event_stop_time, start_jd + 120.0 / 1440.0);
  }
}

TEST(event_start_test, LongTermEventsKeepTheirStopTime) {
  auto s = due_state();
  s->long_term = 1;
  s->event_stop_time = 9.0;
  EXPECT_EQ(start_event(*s), "Initialized Arrays\n");
  EXPECT_DOUBLE_EQ(s->event_stop_time, 9.0);
}

// Two wetland cells of class 1 among four: they start from the class's depth,
// the others dry, and their ground is lowered once in the run.
TEST(event_start_test, WetlandGroundIsLoweredOnce) {
  auto s = due_state();
  s->num_cells = 4;
  s->cell_size = 10.0;
  s->wetlands_on = 1;
  s->num_wetlands = 1;
  s->wetland_records.grow(1);
  s->wetland_records[1].init_depth = 0.2;
  s->wetland_records[1].elev_offset = 0.5;
  alloc_vector_named(&s->ov_depth, 4, "ov_depth");
  alloc_vector_named(&s->ground_elev, 4, "ground_elev");
  alloc_ivector_named(&s->wetland_mask, 4, "wetland_mask");
  for (int i = 1; i <= 4; ++i) {
    s->ground_elev[i] = 10.0;
    s->ov_depth[i] = 0.05;
  }
  s->wetland_mask[2] = s->wetland_mask[3] = 1;
  for (int event = 1; event <= 3; ++event) {
    SCOPED_TRACE(event);
    start_event(*s);
    EXPECT_DOUBLE_EQ(s->ground_elev[1], 10.0);
    EXPECT_DOUBLE_EQ(s->ground_elev[2], 9.5);
    EXPECT_DOUBLE_EQ(s->ground_elev[3], 9.5);
    EXPECT_DOUBLE_EQ(s->ov_depth[1], 0.0);
    EXPECT_DOUBLE_EQ(s->ov_depth[2], 0.2);
    EXPECT_NEAR(s->initial_ov_volume, 2 * 0.2 * 100.0, 1e-12);
    // Water already on the surface counts as the event's first rain.
    EXPECT_EQ(s->first_rain_pending, 0);
    EXPECT_NEAR(s->event_rain_sum, s->initial_ov_volume, 1e-12);
  }
}

// Cell 2 was taken by the overland lake in an earlier event: it counts the
// lake's level as the lake stands now, and the lakes' part is kept apart.
TEST(event_start_test, SurfaceWaterCountsTheLakeAsItStandsNow) {
  auto s = due_state();
  s->num_cells = 3;
  s->cell_size = 10.0;
  s->olake_on = 1;
  s->num_olakes = 1;
  s->olake_records.grow(1);
  s->olake_records[1].wse = 10.4;
  alloc_vector_named(&s->ov_depth, 3, "ov_depth");
  alloc_vector_named(&s->ground_elev, 3, "ground_elev");
  alloc_ivector_named(&s->oland_lake_mask, 3, "oland_lake_mask");
  alloc_ivector_named(&s->oland_lake_new, 3, "oland_lake_new");
  s->ground_elev[1] = 10.0;
  s->ground_elev[2] = 10.2;
  s->ground_elev[3] = 10.3;
  s->ov_depth[3] = 0.05;
  s->oland_lake_mask[1] = 1;
  s->oland_lake_new[1] = s->oland_lake_new[2] = 1;
  start_event(*s);
  EXPECT_NEAR(s->event_initial_olake, (0.4 + 0.2) * 100.0, 1e-9);
  EXPECT_NEAR(s->initial_ov_volume, (0.4 + 0.2 + 0.05) * 100.0, 1e-9);
}

TEST(event_start_test, CalibrationValuesStartMissing) {
  auto s = due_state();
  calib_results record{};
  s->calib = &record;
  s->calib_run = 1;
  s->in_hyd_location_out = 1;
  s->chan.num_hyd_locations = 2;
  record.num_locations = 3;
  alloc_vector_named(&record.location_peaks, 3, "location_peaks");
  alloc_vector_named(&record.location_volumes, 3, "location_volumes");
  alloc_vector_named(&s->optim_peaks, 100, "optim_peaks");
  alloc_vector_named(&s->optim_volumes, 100, "optim_volumes");
  for (int j = 1; j <= 3; ++j) record.location_peaks[j] = record.location_volumes[j] = 4.0;
  s->optim_peaks[1] = s->optim_volumes[2] = 8.0;
  start_event(*s);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_DOUBLE_EQ(record.location_peaks[j], -999.99) << j;
    EXPECT_DOUBLE_EQ(record.location_volumes[j], -999.99) << j;
  }
  EXPECT_DOUBLE_EQ(record.location_peaks[3], 4.0);
  EXPECT_DOUBLE_EQ(s->optim_peaks[1], 0.0);
  EXPECT_DOUBLE_EQ(s->optim_volumes[2], 0.0);
}

// Layered soil whose wetted depth ends exactly at the bottom of the top layer:
// the second layer takes its own value instead of a division by zero.
TEST(event_start_test, LayeredSoilWettedToTheTopLayerBottom) {
  auto s = due_state();
  s->long_term = 1;
  s->layered_soil_on = 1;
  s->num_cells = 1;
  s->cell_size = 10.0;
  soil_layer_record &soil = s->soil_layer_table[3];
  for (int j = 1; j <= 3; ++j) {
    soil.porosity[j] = 0.45;
    soil.residual_moisture[j] = 0.05;
  }
  soil.thickness[1] = 10.0;
  soil.thickness[2] = 20.0;
  alloc_ivector_named(&s->soiltype, 1, "soiltype");
  s->soiltype[1] = 3;
  for (double **v : {&s->soil_wt_depth, &s->soil_layer1_water, &s->soil_layer2_water})
    alloc_vector_named(v, 1, "soil store");
  s->theta_ml = alloc_matrix(1, 3);
  s->soil_wt_depth[1] = 10.0;
  s->soil_layer1_water[1] = 3.0;
  s->soil_layer2_water[1] = 0.0;
  start_event(*s);
  EXPECT_DOUBLE_EQ(s->theta_ml[1][1], 0.3);
  EXPECT_TRUE(std::isfinite(s->theta_ml[1][2]));
  EXPECT_DOUBLE_EQ(s->theta_ml[1][2], 0.45);
  EXPECT_TRUE(std::isfinite(s->mean_top_saturation));
}

}  // namespace
