// Overland constituent processes and transport on small grids: a closed
// grid keeps its mass with non-negative concentrations, a cell that the
// second direction drains gives the mass its water holds, a closed grid
// whose draining cell infiltrates holds its mass plus the rain less the
// infiltration, water turning a corner takes the corner cell's mix, a row
// draining into a stream matches a hand computation of two steps,
// first-order decay follows its explicit step and the exponential, rain
// brings mass at its concentration, a drying cell hands its mass to the land
// surface, the outlet of a grid without channels takes the outlet water's
// mass, a film of water under a run's flow passes on its neighbour's water,
// and a grid large enough for the parallel loops gives the same masses on 1
// and 4 threads.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "channel/routing_fixture.h"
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

// A closed 2 x 2 grid of 10 m cells (no outlet, no stream) under rain of
// 36 mm/h at 2 g/m3 for one minute. Cell 1 (5 mm at 10 g/m3) infiltrates
// 3 mm and sends the rest of its water down and right, keeping 20 um; the
// water that reaches cells 2 and 3 runs on into cell 4. The tracer the grid
// holds afterwards is what it held, plus the rain's, less what left with the
// infiltrated water at the concentration of the water it left from, in
// either order of the two directions; nothing is floored at 0.
TEST_F(overland_con_test, ClosedGridHoldsItsMassPlusTheRainLessTheInfiltration) {
  const double area = 100.0;
  const double rain_mm_h = 36.0, rain_conc = 2.0;
  // A minute as the Julian-date clocks give it, s.
  const double dt = (con_test::t0 + 60.0 / con_test::day - con_test::t0) * con_test::day;
  const double r = rain_mm_h / 3.6e6 * dt;                     // m of rain
  const double h_last[5] = {0.0, 0.005, 0.002, 0.003, 0.004};  // m at the interval's start
  const double c0[5] = {0.0, 10.0, 1.0, 0.5, 0.0};             // g/m3
  const double infil[5] = {0.0, 0.003, 0.0, 0.0005, 0.0};      // m infiltrated
  // The water that flows, m: cell 1 down (1.3 mm) and right (1.28 mm);
  // cells 2 and 3 pass 1 mm each on to cell 4.
  const double down_1 = 0.0013, right_1 = 0.00128, on = 0.001;
  for (int sweep : {1, 2}) {
    SCOPED_TRACE(sweep);
    make_cells(2, 2, 0.0, 60.0);
    model_state &s = *state;
    s.con_sweep_order = sweep;
    s.precip_conc[1] = rain_conc;
    s.raining = 1;
    for (int j = 1; j <= 4; ++j) {
      s.ov_depth[j] = s.con.ov_depth_last[j] = h_last[j];
      put_mass(j, c0[j] * h_last[j] * area);
      s.cell_rain_rate[j] = rain_mm_h;
      s.con_infil_volume[j] = infil[j] * area;
    }
    const double start = overland_mass();
    s.ov_qy[1] = down_1 * area / dt;  // m3/s
    s.ov_qx[1] = right_1 * area / dt;
    s.ov_qy[2] = on * area / dt;
    s.ov_qx[3] = on * area / dt;
    const double in[5] = {0.0, 0.0, right_1, down_1, 2.0 * on};
    const double out[5] = {0.0, down_1 + right_1, on, on, 0.0};
    for (int j = 1; j <= 4; ++j) s.ov_depth[j] = h_last[j] + r - infil[j] + in[j] - out[j];
    EXPECT_NEAR(s.ov_depth[1], 2e-5, 1e-10);  // the rain of a clock minute
    double rain = 0.0, infiltrated = 0.0;
    for (int j = 1; j <= 4; ++j) {
      const double m_rain = r * rain_conc * area;
      rain += m_rain;
      infiltrated +=
          infil[j] * area * (c0[j] * h_last[j] * area + m_rain) / ((h_last[j] + r) * area);
    }
    step();
    ASSERT_FALSE(failed());
    EXPECT_NEAR(overland_mass(), start + rain - infiltrated, 1e-12 * start);
    for (int j = 1; j <= 4; ++j) EXPECT_GE(s.ov_con_mass[1][j], 0.0) << j;
    // What the water that left cell 1 carried is the concentration it had.
    EXPECT_NEAR(s.ov_con_conc[1][1],
                (c0[1] * h_last[1] * area + r * rain_conc * area) / ((h_last[1] + r) * area), 1e-9);
    EXPECT_DOUBLE_EQ(s.event_ov_neg_mass[1], 0.0);
  }
}

// A 2 x 2 grid whose water turns a corner in one minute, taken in the
// water's order (x, then y): cell 1 (5 mm at 10 g/m3) gives 2 mm to cell 2
// (0.2 mm at 5 g/m3), whose 2.2 mm mix before 2.1 mm of them run on down to
// cell 4.
TEST_F(overland_con_test, WaterTurningACornerTakesTheMixOfTheCornerCell) {
  const double area = 100.0;
  const double dt = (con_test::t0 + 60.0 / con_test::day - con_test::t0) * con_test::day;
  const double h_last[5] = {0.0, 0.005, 0.0002, 0.003, 0.003};  // m
  const double c0[5] = {0.0, 10.0, 5.0, 0.0, 0.0};              // g/m3
  const double across = 0.002, down = 0.0021;                   // m of water moved
  make_cells(2, 2, 0.0, 60.0);
  model_state &s = *state;
  s.con_sweep_order = 2;
  for (int j = 1; j <= 4; ++j) {
    s.ov_depth[j] = s.con.ov_depth_last[j] = h_last[j];
    put_mass(j, c0[j] * h_last[j] * area);
  }
  s.ov_qx[1] = across * area / dt;  // m3/s
  s.ov_qy[2] = down * area / dt;
  s.ov_depth[1] = h_last[1] - across;
  s.ov_depth[2] = h_last[2] + across - down;
  s.ov_depth[4] = h_last[4] + down;
  step();
  ASSERT_FALSE(failed());
  const double mix = 0.1 + across * area * 10.0;  // g in cell 2's 2.2 mm
  const double held = h_last[2] + across;         // m
  EXPECT_NEAR(s.ov_con_mass[1][1], 3.0, 1e-9);
  EXPECT_NEAR(s.ov_con_mass[1][2], mix * (held - down) / held, 1e-9);
  EXPECT_NEAR(s.ov_con_mass[1][4], mix * down / held, 1e-9);
  EXPECT_NEAR(s.ov_con_conc[1][2], mix / (held * area), 1e-9);
  EXPECT_NEAR(overland_mass(), 5.1, 1e-12);
  EXPECT_DOUBLE_EQ(s.event_ov_neg_mass[1], 0.0);
}

// A row of three 10 m cells on a 1 % slope (Manning n 0.05) that drains into
// a stream: cell 1 gives its water to cell 2, cell 2 to cell 3, and cell 3
// to the first node of a link. Rain of 72 mm/h carries 20 g/m3, the tracer
// decays at 1e-3 1/s and disperses at 0.05 m2/s. Two steps of 5 s, their
// masses and concentrations computed by hand from the water the cells hold:
// each cell's rain, decay and the mass its water took into the stream are
// applied before the flows, the rain's concentration is that of the water
// at the last transport plus the rain, the flows carry the concentration of
// the water the cell holds before them, with an averaged corrector, and the
// water the stream takes after the overland step takes the concentration
// that step left, reaching the node in the same step.
class overland_con_hand_test : public route_test::routing_test {
 protected:
  static constexpr double cell = 10.0, area = cell * cell;
  static constexpr double slope = 0.01, manning_n = 0.05;
  static constexpr double rain_mm_h = 72.0, rain_conc = 20.0;  // mm/h, g/m3
  static constexpr double decay_k = 1e-3, disp_k = 0.05;       // 1/s, m2/s

  // Discharge (m3/s) across a 10 m face of water h deep on the slope.
  static double manning(double h) {
    return cell / manning_n * std::pow(h, 5.0 / 3.0) * std::sqrt(slope);
  }

  void build_row(double dt, bool channel_constituents) {
    model_state &s = *state;
    s.quiet = 1;
    s.chan_routing_on = 1;
    make_grid(1, 3, cell, 100.0);
    for (int k = 1; k <= 3; ++k) s.ground_elev[k] = 100.0 - slope * cell * (k - 1);
    s.ov_con_trans = 1;
    s.chan_con_trans = channel_constituents ? 1 : 0;
    alloc_constituent_arrays(s, 1, s.num_cells, false);
    s.contam_from_table = 1;
    route_test::chain_shape c;
    c.nodes = 3;
    c.dx = 10.0;
    ASSERT_TRUE(build(route_test::chain_text(c),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 3\nNUMNODES 1\nLINKNODE 1 1 1.0\n"));
    set_clock(dt);
    s.ov_dt_seconds = dt;
    s.ov_last_time = s.inf_last_time = s.sim_time;
    s.ov_next_time = s.inf_next_time = s.sim_time + s.dt_days;
    const int n = s.num_cells;
    for (double **p : {&s.ov_qx, &s.ov_qy, &s.con_infil_volume, &s.cell_rain_rate})
      alloc_vector_named(p, n, "cells");
    for (int **p : {&s.rightcon, &s.belowcon, &s.leftcon, &s.abovecon})
      alloc_ivector_named(p, n, "neighbours");
    for (int k = 1; k <= 3; ++k) {
      s.rightcon[k] = k < 3 ? k + 1 : 0;
      s.leftcon[k] = k > 1 ? k - 1 : 0;
    }
    s.con_ov_decay.grow_fill(1, decay_k, n);
    s.con_ov_uptake.grow_zero(1, n);
    s.con_ov_dispersion.grow_fill(1, disp_k, n);
    setup_constituent_transport(s);
    ASSERT_EQ(s.con.ready, 1);
    s.precip_conc[1] = rain_conc;
    s.raining = 1;
    for (int k = 1; k <= 3; ++k) s.cell_rain_rate[k] = rain_mm_h;
    start_constituent_clocks(s, s.sim_time);
  }
};

TEST_F(overland_con_hand_test, ConcentrationsFollowTheWaterTheCellsHoldStepByStep) {
  // The land's tracer follows its water whether or not the channels carry
  // constituents.
  for (const bool channel_constituents : {true, false}) {
    SCOPED_TRACE(channel_constituents ? "with channel constituents" : "overland only");
    state = std::make_unique<model_state>();
    build_row(5.0, channel_constituents);
    ASSERT_FALSE(failed());
    model_state &s = *state;
    const int node = node_address(s.chan, 1, 1);
    // The water and tracer at the start: 1, 1.5 and 2 cm at 6, 3 and 1 g/m3.
    double h[4] = {0.0, 0.010, 0.015, 0.020};  // m, the water the cells hold now
    double h_last[4];                          // m, at the last transport
    double mass[4], lateral_owed = 0.0, node_mass = 0.0, applied_lateral = 0.0;
    const double c0[4] = {0.0, 6.0, 3.0, 1.0};
    for (int j = 1; j <= 3; ++j) {
      h_last[j] = h[j];
      mass[j] = c0[j] * h[j] * area;
      s.ov_depth[j] = s.con.ov_depth_last[j] = h[j];
      s.ov_con_mass[1][j] = mass[j];
      s.ov_con_conc[1][j] = c0[j];
    }
    for (int step = 1; step <= 2; ++step) {
      SCOPED_TRACE(step);
      const double t_start = s.sim_time;
      s.sim_time += s.dt_days;
      const double dt = (s.sim_time - t_start) * 86400.0;  // the interval the clocks give, s
      // The overland step: rain, and Manning flows from the depths at its start.
      const double r = rain_mm_h / 3.6e6 * dt;  // m of rain
      const double q[4] = {0.0, manning(h[1]), manning(h[2]), 0.0};
      double h_end[4], h_before_flows[4];
      for (int j = 1; j <= 3; ++j) {
        const double net = (q[j - 1] - q[j]) * dt / area;  // m the flows bring
        h_before_flows[j] = h[j] + r;
        h_end[j] = h_before_flows[j] + net;
        s.ov_depth[j] = h_end[j];
        s.ov_qx[j] = q[j];
      }
      s.ov_last_time = s.inf_last_time = s.sim_time;
      s.ov_next_time = s.inf_next_time = s.sim_time + s.dt_days;

      // By hand. Each cell's rain brings r x 20 g/m3 x area; the water it
      // dissolves in is the water at the last transport plus the rain; the
      // decay over the interval is k x c x the mean depth x area x dt.
      double c_before_flows[4];
      for (int j = 1; j <= 3; ++j) {
        mass[j] += r * rain_conc * area;
        const double c_rain = mass[j] / ((h_last[j] + r) * area);
        const double decay = std::min(c_rain * decay_k * (h_end[j] + h_last[j]) / 2.0 * area * dt,
                                      c_rain * std::min(h_end[j], h_last[j]) * area);
        mass[j] -= decay;
        if (j == 3) mass[j] -= lateral_owed;  // the water the stream took last step
        c_before_flows[j] = mass[j] / (h_before_flows[j] * area);
      }
      // The flows: upwind advection and dispersion across faces 1-2 and 2-3,
      // a predictor from the concentrations before the flows, then a
      // corrector from the averaged face fluxes (g/s).
      auto faces = [&](const double *c, double *f) {
        f[1] = f[4] = 0.0;
        for (int j = 2; j <= 3; ++j) {
          const double mix = std::min(h_before_flows[j], h_before_flows[j - 1]) * disp_k;
          f[j] = q[j - 1] * c[j - 1] + mix * (c[j - 1] - c[j]);
        }
      };
      double f_pred[5], f_corr[5], c_pred[4];
      faces(c_before_flows, f_pred);
      for (int j = 1; j <= 3; ++j)
        c_pred[j] = (mass[j] + (f_pred[j] - f_pred[j + 1]) * dt) / (h_end[j] * area);
      faces(c_pred, f_corr);
      double conc[4];
      double moved[4];
      for (int j = 1; j <= 3; ++j) {
        moved[j] = (0.5 * (f_pred[j] + f_corr[j]) - 0.5 * (f_pred[j + 1] + f_corr[j + 1])) * dt;
      }
      for (int j = 1; j <= 3; ++j) {
        mass[j] += moved[j];
        conc[j] = mass[j] / (h_end[j] * area);
        h_last[j] = h_end[j];
      }

      overland_contam_processes(s);
      overland_contam_transport(s);
      ASSERT_FALSE(failed());
      for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(s.ov_con_mass[1][j], mass[j], 1e-12 * mass[j]) << "cell " << j;
        EXPECT_NEAR(s.ov_con_conc[1][j], conc[j], 1e-12 * conc[j]) << "cell " << j;
      }

      // The channel step: the node takes Manning's flow off cell 3 for the
      // interval, and with it that water's tracer at the concentration the
      // overland step left.
      const double to_stream = manning(h_end[3]) * dt;  // m3
      s.ov_depth[3] -= to_stream / area;
      h[1] = h_end[1];
      h[2] = h_end[2];
      h[3] = h_end[3] - to_stream / area;
      s.chan.gst_Vlat[1][1] = to_stream;
      s.chan_last_time = s.sim_time;
      s.chan_next_time = s.sim_time + s.chan_dt_days;
      for (int k = 1; k <= s.chan.nx[1]; ++k) {
        s.chan.area[k][1] = s.chan.area_old[k][1] = 0.5;
        s.chan.qp_vol[k][1] = 0.0;
      }
      const double lateral_owed_before = lateral_owed;
      lateral_owed = to_stream * conc[3];
      node_mass += lateral_owed;
      applied_lateral = step == 2 ? lateral_owed_before : 0.0;
      channel_contam_processes(s);
      channel_contam_transport(s);
      ASSERT_FALSE(failed());
      // What the land gave the stream: the overland account (kg), and with
      // channel constituents the node's mass.
      EXPECT_NEAR(s.event_ov_qlat_mass[1] * 1000.0, applied_lateral, 1e-12);
      if (channel_constituents) {
        EXPECT_NEAR(s.chan_node_mass[1][node], node_mass, 1e-12 * node_mass);
      } else {
        // Streams that keep no tracer take it out of the system.
        EXPECT_NEAR(s.global_mass_out[1] * 1000.0, applied_lateral, 1e-12);
      }
    }
    // The rain made the water of every cell richer than it started.
    EXPECT_GT(s.ov_con_conc[1][3], 1.0);
  }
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
