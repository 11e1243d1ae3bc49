// Overland constituent processes and transport on small grids: a closed
// grid keeps its mass with non-negative concentrations, a cell that the
// second direction drains gives the mass its water holds, first-order decay
// follows its explicit step and the exponential, rain brings mass at its
// concentration, a drying cell hands its mass to the land surface, the
// outlet of a grid without channels takes the outlet water's mass, a film
// of water under a run's flow passes on its neighbour's water, and a
// grid large enough for the parallel loops gives the same masses on 1 and 4
// threads.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "con_fixture.h"

namespace {

using con_test::con_test_base;

class overland_con_test : public con_test_base {};

TEST_F(overland_con_test, ClosedGridKeepsItsMassWithNonNegativeConcentrations) {
  make_cells(3, 3, 0.1, 10.0);
  model_state &s = *state;
  const double depths[10] = {0, 0.12, 0.05, 0.2, 0.08, 0.15, 0.1, 0.06, 0.3, 0.09};
  // Face discharges of both signs, m3/s; the grid's outer faces carry none.
  const double qx[10] = {0, 0.004, -0.002, 0.0, 0.003, 0.001, 0.0, -0.003, 0.002, 0.0};
  const double qy[10] = {0, 0.002, 0.001, -0.004, -0.001, 0.003, 0.002, 0.0, 0.0, 0.0};
  for (int j = 1; j <= 9; ++j) {
    s.ov_depth[j] = s.con.ov_depth_last[j] = depths[j];
    s.ov_qx[j] = qx[j];
    s.ov_qy[j] = qy[j];
    s.con_ov_dispersion.row(1)[j] = 0.05;  // m2/s
    put_mass(j, 10.0 * j * (j % 3 == 0 ? 0.0 : 1.0));
  }
  const double start = overland_mass();
  for (int n = 0; n < 50; ++n) step();
  ASSERT_FALSE(failed());
  EXPECT_NEAR(overland_mass(), start, 1e-9 * start);
  double spread = 0.0;
  for (int j = 1; j <= 9; ++j) {
    EXPECT_GE(s.ov_con_conc[1][j], 0.0) << j;
    spread += s.ov_con_mass[1][j] > 0.0 ? 1.0 : 0.0;
  }
  EXPECT_EQ(spread, 9.0);  // the flows and the dispersion reached every cell
  EXPECT_DOUBLE_EQ(s.event_ov_neg_mass[1], 0.0);
}

TEST_F(overland_con_test, ACellTheSecondDirectionDrainsGivesWhatItHolds) {
  // A closed pair: in one interval of 10 s, 9 m3 run from the first cell
  // (10 cm of water at 1 g/m3) into the second (10 cm, clean), leaving 1 cm
  // and 19 cm. The y direction comes first and moves nothing; in x the
  // first cell gives its 9 m3 at 1 g/m3: 1 g stays, 9 g go.
  make_cells(1, 2, 0.1, 10.0);
  model_state &s = *state;
  s.con_sweep_order = 1;
  put_mass(1, 10.0);
  s.ov_depth[1] = 0.01;
  s.ov_depth[2] = 0.19;
  s.ov_qx[1] = 0.9;  // m3/s
  step();
  ASSERT_FALSE(failed());
  // The clocks give the interval to a few 1e-6 of its length.
  EXPECT_NEAR(s.ov_con_mass[1][1] + s.ov_con_mass[1][2], 10.0, 1e-12);
  EXPECT_NEAR(s.ov_con_mass[1][1], 1.0, 1e-4);
  EXPECT_NEAR(s.ov_con_conc[1][1], 1.0, 1e-4);
  EXPECT_NEAR(s.ov_con_conc[1][2], 9.0 / 19.0, 1e-4);
  EXPECT_DOUBLE_EQ(s.event_ov_neg_mass[1], 0.0);
  // Concentrations over the end depths instead would give the first cell
  // 10 g/m3 after y, so that x would carry 90 g out of its 10 g: the
  // corrector's average takes 45 g, the first cell's -35 g is set to 0 and
  // the pair ends with 45 g.
  const double c_after_y = 10.0 / (0.01 * 100.0);
  const double predictor = 0.9 * c_after_y * 10.0;   // g across
  const double corrector = 0.5 * (predictor + 0.0);  // the emptied cell gives nothing
  EXPECT_NEAR(std::max(10.0 - corrector, 0.0) + corrector, 45.0, 1e-9);
}

TEST_F(overland_con_test, DecayFollowsTheExplicitStepAndTheExponential) {
  struct decay_case {
    double k_dt;  // decay over one interval
    int steps;
  } cases[] = {{1e-3, 1900}, {1e-4, 20000}, {1e-2, 30}};
  for (const decay_case &c : cases) {
    SCOPED_TRACE(c.k_dt);
    const double dt = 60.0, k = c.k_dt / dt;
    make_cells(1, 1, 0.2, dt);
    model_state &s = *state;
    s.con_ov_decay.row(1)[1] = k;
    put_mass(1, 500.0);
    for (int n = 0; n < c.steps; ++n) step();
    const double explicit_step = 500.0 * std::pow(1.0 - c.k_dt, c.steps);
    // Julian-date clocks give each interval to about 1e-6 of its length.
    EXPECT_NEAR(s.ov_con_mass[1][1], explicit_step, 1e-6 * explicit_step);
    if (c.k_dt <= 1e-3 && c.k_dt * c.steps <= 2.0) {
      EXPECT_NEAR(s.ov_con_mass[1][1], 500.0 * std::exp(-c.k_dt * c.steps),
                  1e-3 * 500.0 * std::exp(-c.k_dt * c.steps));
    }
    // What decayed is booked, kg.
    EXPECT_NEAR(s.event_ov_decay_mass[1] * 1000.0, 500.0 - s.ov_con_mass[1][1], 1e-9 * 500.0);
  }
}

TEST_F(overland_con_test, RainBringsItsConcentrationAndNothingWithoutIt) {
  struct rain_case {
    double conc;  // g/m3 in the rain
    double start_depth;
  } cases[] = {{0.0, 0.0}, {8.0, 0.0}, {8.0, 0.05}};
  for (const rain_case &c : cases) {
    SCOPED_TRACE(c.conc);
    make_cells(1, 1, c.start_depth, 60.0);
    model_state &s = *state;
    s.precip_conc[1] = c.conc;
    s.raining = 1;
    s.cell_rain_rate[1] = 36.0;            // mm/h: 1e-5 m/s
    s.ov_depth[1] = c.start_depth + 6e-4;  // the interval's rain on the cell
    step();
    const double water = 6e-4 * 100.0;  // m3 of rain
    // The interval comes from Julian dates: good to about 1e-7 of a minute.
    EXPECT_NEAR(s.ov_con_mass[1][1], water * c.conc, 1e-6 * water * c.conc);
    EXPECT_NEAR(s.event_ov_precip_mass[1] * 1000.0, s.ov_con_mass[1][1], 1e-12);
    const double expected = s.ov_con_mass[1][1] / (s.ov_depth[1] * 100.0);
    EXPECT_NEAR(s.ov_con_conc[1][1], expected, 1e-12);
    if (c.conc == 0.0) {
      EXPECT_EQ(s.ov_con_conc[1][1], 0.0);
    }
  }
}

TEST_F(overland_con_test, DryingCellHandsItsMassOnOrBooksItAsLost) {
  struct drying_case {
    const char *what;
    int soil_layers;
    int kind;
    double land, soil, uptake, infil, lost;  // where the 40 g went (land, soil g; accounts kg)
  } cases[] = {
      {"to the land surface", 0, con_contaminant, 40.0, 0.0, -0.040, 0.0, 0.0},
      {"a contaminant into the soil", 1, con_contaminant, 0.0, 40.0, 0.0, 0.040, 0.0},
      {"a nutrient item without a soil partner", 1, con_nutrient, 0.0, 0.0, 0.0, 0.0, 0.040},
  };
  for (const drying_case &c : cases) {
    SCOPED_TRACE(c.what);
    make_cells(1, 2, 0.1, 60.0, 10.0, c.soil_layers);
    model_state &s = *state;
    s.constituent_type[1] = c.kind;
    put_mass(1, 40.0);
    put_mass(2, 15.0);
    s.ov_depth[1] = 0.0;  // the cell's water is gone by the transport
    step();
    EXPECT_DOUBLE_EQ(s.ov_con_mass[1][1], 0.0);
    EXPECT_DOUBLE_EQ(s.ov_con_mass[1][2], 15.0);
    EXPECT_DOUBLE_EQ(s.con.ov_con_land_mass[1][1], c.land);
    EXPECT_DOUBLE_EQ(s.con.soil_infil_input[1][1], c.soil);
    EXPECT_NEAR(s.event_ov_uptake_mass[1], c.uptake, 1e-15);
    EXPECT_NEAR(s.event_ov_infil_mass[1], c.infil, 1e-15);
    EXPECT_NEAR(s.con.acct[con_acct::event_ov_dry_mass][1], c.lost, 1e-15);
    EXPECT_NEAR(s.global_mass_out[1], c.lost, 1e-15);
  }
}

TEST_F(overland_con_test, OutletTakesTheOutletWatersMassWithoutChannels) {
  make_cells(1, 2, 0.1, 60.0);
  model_state &s = *state;
  s.outlet_cell = 2;
  put_mass(1, 10.0);
  put_mass(2, 30.0);          // 3 g/m3
  s.con_outlet_volume = 2.0;  // m3 through the outlet since the last outlet mass
  step();
  EXPECT_NEAR(s.ov_con_mass[1][2], 30.0 - 6.0, 1e-12);
  EXPECT_NEAR(s.event_ov_mass_out[1], 0.006, 1e-15);
  EXPECT_NEAR(s.ov_mass_out[1], 0.006, 1e-15);
  EXPECT_NEAR(s.global_mass_out[1], 0.006, 1e-15);
  EXPECT_DOUBLE_EQ(s.con_outlet_volume, 0.0);
}

// A film of water between two wet cells of a run, 1e-14 m deep with a
// milligram in it (1e9 g/m3), and the flow of the run through it: the water
// that passes through the film is the upstream cell's (1 g/m3), and no mass
// is made.
TEST_F(overland_con_test, FilmOfWaterPassesOnNoMassItDoesNotHold) {
  make_cells(1, 3, 0.1, 60.0);
  model_state &s = *state;
  s.ov_depth[2] = s.con.ov_depth_last[2] = 1e-14;
  for (int j = 1; j <= 2; ++j) s.ov_qx[j] = 1e-4;  // m3/s through the film into cell 3
  put_mass(1, 10.0);
  put_mass(2, 1e-3);
  step();
  ASSERT_FALSE(failed());
  double land = 0.0;
  for (int j = 1; j <= 3; ++j) land += s.con.ov_con_land_mass[1][j];
  EXPECT_NEAR(overland_mass() + land, 10.001, 1e-9);
  // 1e-4 m3/s for 60 s at 1 g/m3, less what cell 1 lost meanwhile.
  EXPECT_NEAR(s.ov_con_mass[1][3], 0.006, 0.0001);
  EXPECT_DOUBLE_EQ(s.event_ov_neg_mass[1], 0.0);
}

// A 48 x 48 grid (more cells than the constituent loops keep on one
// thread) with flows of both signs, dry cells, dispersion, decay, rain,
// infiltration and a soil layer, stepped 12 times: every cell's overland and
// soil mass is the same on 1 and 4 threads, and the accounts agree to the
// rounding of their sums.
TEST_F(overland_con_test, SameMassesOnOneAndFourThreads) {
  constexpr int side = 48, cells = side * side;
  static_assert(cells > con_parallel_min_cells, "the loops must run in parallel");
  struct result {
    std::vector<double> ov, soil;
    double precip = 0.0, infil = 0.0, decay = 0.0, soil_infil = 0.0;
  };
  const int saved = omp_get_max_threads();
  result runs[2];
  for (int run = 0; run < 2; ++run) {
    omp_set_num_threads(run == 0 ? 1 : 4);
    make_cells(side, side, 0.05, 10.0, 10.0, 1);
    model_state &s = *state;
    s.precip_conc[1] = 5.0;
    s.raining = 1;
    for (int j = 1; j <= cells; ++j) {
      const int r = (j - 1) / side, c = (j - 1) % side;
      s.ov_depth[j] = s.con.ov_depth_last[j] = j % 7 == 0 ? 0.0 : 0.02 + 0.001 * (j % 13);
      s.ov_qx[j] = c + 1 < side ? 1e-4 * ((j % 5) - 2) : 0.0;
      s.ov_qy[j] = r + 1 < side ? 1e-4 * ((j % 3) - 1) : 0.0;
      s.cell_rain_rate[j] = 10.0 + j % 4;  // mm/h
      s.con_infil_volume[j] = 1e-3 * (j % 3);
      s.con_ov_dispersion.row(1)[j] = 0.01;
      s.con_ov_decay.row(1)[j] = 1e-5;
      s.theta_init[j] = 0.3;
      put_mass(j, 0.1 * (j % 11));
    }
    for (int n = 0; n < 12; ++n) {
      soil_contam_step(s);
      step();
      for (int j = 1; j <= cells; ++j) s.con_infil_volume[j] = 1e-3 * (j % 3);
    }
    ASSERT_FALSE(failed());
    for (int j = 1; j <= cells; ++j) {
      runs[run].ov.push_back(s.ov_con_mass[1][j]);
      runs[run].soil.push_back(s.soil_mass.planes[1][j][1]);
    }
    runs[run].precip = s.event_ov_precip_mass[1];
    runs[run].infil = s.event_ov_infil_mass[1];
    runs[run].decay = s.event_ov_decay_mass[1];
    runs[run].soil_infil = s.con.acct[con_acct::event_soil_infil_mass][1];
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(runs[0].ov, runs[1].ov);
  EXPECT_EQ(runs[0].soil, runs[1].soil);
  EXPECT_GT(runs[0].soil_infil, 0.0);                 // the soil step took mass
  EXPECT_EQ(runs[1].soil_infil, runs[0].soil_infil);  // added up block by block alike
  for (auto m : {&result::precip, &result::infil, &result::decay, &result::soil_infil}) {
    EXPECT_GT(runs[0].*m, 0.0);
    EXPECT_NEAR(runs[1].*m, runs[0].*m, 1e-12 * runs[0].*m);
  }
}

}  // namespace
