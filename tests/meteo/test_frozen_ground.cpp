// The frozen-ground index: its hourly recursion under constant frost and its
// limit, the damping of a snow cover, thaw, lake cells, the snow switch, the
// cell temperatures of the lapse rates and gridded data, and 1 against many
// threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <vector>

#include "meteo/meteo.h"
#include "meteo_fixture.h"
#include "model/model_state.h"

namespace {

// A state of rows x cols cells at 1000 m whose last 24 base-station hours
// (and orographic hours) were all `t` (`t_orog`) deg C.
std::unique_ptr<model_state> frost(double t, int rows = 1, int cols = 2, double t_orog = 0.0) {
  auto s = meteo_test::make_grid(rows, cols, 100.0);
  const int n = s->num_cells;
  // make_grid allocates only the overland and rain arrays, so the per-cell arrays for the index,
  // snow and elevation are added here. Cells count from 1.
  alloc_vector_named(&s->frozen_ground_index, n, "cfgi");
  alloc_vector_named(&s->swe, n, "swe");
  alloc_vector_named(&s->ground_elev, n, "ground_elev");
  for (int i = 1; i <= n; i++) s->ground_elev[i] = 1000.0;
  // Row 1 holds the base station's hours and row 2 the orographic station's. Each row is filled
  // with one value, so any average over the history equals that value and the expected results
  // need no weighting.
  s->hmet_hourly_history.resize_keep(2, hmet_history_hours, 0.0);
  for (int j = 1; j <= hmet_history_hours; j++) {
    s->hmet_hourly_history.row(1)[j] = t;
    s->hmet_hourly_history.row(2)[j] = t_orog;
  }
  return s;
}

TEST(frozen_ground_test, constant_frost_follows_the_recursion_to_its_limit) {
  // The limit is where an hour's decay equals its gain: 0.00125 c = 10 gives c = 8000. The first
  // hour gives 8000 x 0.00125 = 10.
  auto s = frost(-10.0);
  // c(k) = 0.99875 c(k-1) + 10: c(k) = 8000 (1 - 0.99875^k).
  for (int k = 1; k <= 20000; k++) {
    update_frozen_ground_index(*s);
    if (k == 1 || k == 100 || k == 1000) {
      EXPECT_NEAR(s->frozen_ground_index[1], 8000.0 * (1.0 - std::pow(0.99875, k)), 1e-8) << k;
    }
  }
  // After 20000 hours the remaining gap is 8000 x 0.99875^20000, about 1e-7, which is inside the
  // tolerance.
  EXPECT_NEAR(s->frozen_ground_index[1], 8000.0, 1e-6);
  EXPECT_DOUBLE_EQ(s->frozen_ground_index[2], s->frozen_ground_index[1]);
}

TEST(frozen_ground_test, snow_damps_frost_and_thaw_lowers_the_index) {
  // Snow water of 0.1 m enters the exponent as 10 cm, with a factor of 0.08 in frost and 0.5 in
  // thaw. Frost then adds 10 x exp(-0.32) = 7.26 instead of 10, and thaw removes 5 x exp(-2) =
  // 0.68 instead of 5. The last case would reach -5 without the floor at 0.
  const struct {
    const char *what;
    double t, swe, start, after;
  } cases[] = {
      {"10 cm of snow water damps frost", -10.0, 0.1, 0.0, 10.0 * std::exp(-0.4 * 0.08 * 10.0)},
      {"thaw lowers the index", 5.0, 0.0, 500.0, 500.0 * 0.99875 - 5.0},
      {"snow damps thaw more", 5.0, 0.1, 500.0, 500.0 * 0.99875 - 5.0 * std::exp(-0.4 * 0.5 * 10)},
      {"thaw of an unfrozen cell stays at 0", 5.0, 0.0, 0.0, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto s = frost(c.t);
    s->swe[1] = s->swe[2] = c.swe;
    s->frozen_ground_index[1] = s->frozen_ground_index[2] = c.start;
    update_frozen_ground_index(*s);
    EXPECT_NEAR(s->frozen_ground_index[1], c.after, 1e-12);
  }
}

TEST(frozen_ground_test, lake_cells_keep_their_index_and_snow_can_stop_infiltration) {
  auto s = frost(-10.0, 1, 3);
  s->olake_on = 1;
  alloc_ivector_named(&s->oland_lake_new, 3, "oland_lake_new");
  s->oland_lake_new[2] = 1;
  s->lakes_on = 1;
  alloc_ivector_named(&s->chan.lake_mask, 3, "lake_mask");
  s->chan.lake_mask[3] = 1;
  // A start of 40 tells a skipped lake cell from one that is reset or updated: land goes to 39.95
  // + 10 = 49.95, while both kinds of lake stay at 40.
  for (int i = 1; i <= 3; i++) s->frozen_ground_index[i] = 40.0;
  update_frozen_ground_index(*s);
  EXPECT_NEAR(s->frozen_ground_index[1], 40.0 * 0.99875 + 10.0, 1e-12);
  EXPECT_DOUBLE_EQ(s->frozen_ground_index[2], 40.0);
  EXPECT_DOUBLE_EQ(s->frozen_ground_index[3], 40.0);
  free_vector(&s->oland_lake_new);
  free_vector(&s->chan.lake_mask);
  // The switches go off together with the masks they govern, so the state no longer announces
  // lakes whose arrays were released.
  s->olake_on = s->lakes_on = 0;

  // At 5 deg C thaw alone would leave both cells at 0, so the 86 in cell 1 can come only from its
  // 2 mm of snow water.
  auto t = frost(5.0);
  t->snow_no_infiltrate_on = 1;
  t->swe[1] = 0.002;
  update_frozen_ground_index(*t);
  EXPECT_DOUBLE_EQ(t->frozen_ground_index[1], 86.0) << "any snow stops infiltration";
  EXPECT_DOUBLE_EQ(t->frozen_ground_index[2], 0.0);
  t->swe[1] = 0.0;
  update_frozen_ground_index(*t);
  EXPECT_NEAR(t->frozen_ground_index[1], 86.0 * 0.99875 - 5.0, 1e-12) << "then decays";
}

TEST(frozen_ground_test, cell_temperatures_follow_the_lapse_rates_and_the_grids) {
  // Base station at 0 deg C: 500 m up is 2.5 deg C colder at 5 deg C per km.
  auto fixed = frost(0.0);
  fixed->hmet_lapse_option = 1;
  fixed->lapse_rate = 5.0;
  fixed->lapse_base_elev = 1000.0;
  fixed->ground_elev[1] = 1500.0;
  fixed->ground_elev[2] = 500.0;
  update_frozen_ground_index(*fixed);
  EXPECT_NEAR(fixed->frozen_ground_index[1], 2.5, 1e-12);
  EXPECT_DOUBLE_EQ(fixed->frozen_ground_index[2], 0.0) << "2.5 deg C warmer below";

  // Orographic: 10 deg C at 1000 m, 4 deg C at 2000 m: -6 deg C per km.
  auto orog = frost(10.0, 1, 2, 4.0);
  // Both switches are set here: the lapse option, and the one that takes the rate from the two
  // stations. Cell 1 gets 10 - 6 x 2 = -2 deg C, and cell 2, at the gauge's elevation, keeps 10.
  orog->hmet_lapse_option = orog->hmet_orog_on = 1;
  orog->hmet_gauge_elev = 1000.0;
  orog->hmet_orog_elev = 2000.0;
  orog->ground_elev[1] = 3000.0;  // -2 deg C
  update_frozen_ground_index(*orog);
  EXPECT_NEAR(orog->frozen_ground_index[1], 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(orog->frozen_ground_index[2], 0.0);

  // The station history is warm on purpose: 20 deg C would leave the index at 0, so a result of 4
  // shows that the grid replaced it.
  auto grid = frost(20.0);
  grid->hmet_ascii_on = 1;
  grid->grid_air_temperature.grow_fill(2, -4.0);
  update_frozen_ground_index(*grid);
  EXPECT_NEAR(grid->frozen_ground_index[1], 4.0, 1e-12) << "the cell's own temperature";
}

TEST(frozen_ground_test, one_and_many_threads_give_the_same_index) {
  std::vector<double> results[2];
  for (const int threads : {1, 4}) {
    auto s = frost(-3.0, 70, 70);
    s->hmet_lapse_option = 1;
    s->lapse_rate = 6.5;
    for (int i = 1; i <= s->num_cells; i++) {
      s->ground_elev[i] = 200.0 + 3.0 * (i % 400);
      s->swe[i] = 0.001 * (i % 13);
    }
    omp_set_num_threads(threads);
    // Repeated hours start from the previous index, so a difference between thread counts would
    // carry forward.
    for (int k = 0; k < 5; k++) update_frozen_ground_index(*s);
    results[threads == 1 ? 0 : 1].assign(s->frozen_ground_index + 1,
                                         s->frozen_ground_index + s->num_cells + 1);
  }
  // The thread count is global to the process, so it is reset for the tests that follow.
  omp_set_num_threads(omp_get_num_procs());
  // The vectors are compared exactly, without a tolerance.
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
