// Channel constituent transport on a single trapezoid link: the route keeps
// the link's mass with non-negative concentrations, its sub-steps keep the
// Courant number at 0.5 and never go below 0.1 s, a pulse leaves through
// the outlet with all its mass at the link's travel time, point-source and
// decay masses reach the node and its accounts, the channel gets the mass
// the land gives it, the mass of the water a cell gives a node is taken on
// the exchange's clock and applied over its interval, and a node left
// without water books its mass as lost.
#include <cmath>

#include "channel/routing_fixture.h"
#include "con_fixture.h"

namespace {

class chan_con_test : public route_test::routing_test {
 protected:
  // One link of `nodes` nodes of dx m with one contaminant; uniform flow area
  // a (m2) and discharge q (m3/s) at every node.
  // With `overland` the cell's constituents are kept too.
  void build_link(int nodes, double dx, double a, double q, double dt, bool overland = false) {
    model_state &s = *state;
    s.quiet = 1;
    s.chan_routing_on = 1;
    make_grid(1, 1, 10.0, 1000.0);
    s.chan_con_trans = 1;
    if (overland) s.ov_con_trans = 1;
    alloc_constituent_arrays(s, 1, s.num_cells, false);
    s.contam_from_table = 1;
    route_test::chain_shape c;
    c.nodes = nodes;
    c.dx = dx;
    ASSERT_TRUE(build(route_test::chain_text(c),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"));
    set_clock(dt);
    setup_constituent_transport(s);
    ASSERT_EQ(s.con.ready, 1);
    set_chan_constituent_clocks(s);
    area = a;
    flow = q;
  }
  int address(int node) const { return node_address(state->chan, 1, node); }
  // The hydraulics of one interval of the channel step, then the two
  // constituent steps; `outlet` lets the outlet node's water leave.
  void step(bool outlet = true) {
    model_state &s = *state;
    channel_network &net = s.chan;
    s.sim_time += s.dt_days;
    s.chan_last_time = s.sim_time;
    s.chan_next_time = s.sim_time + s.chan_dt_days;
    for (int k = 1; k <= net.nx[1]; ++k) {
      net.area[k][1] = net.area_old[k][1] = area;
      net.qp_vol[k][1] = flow * s.dt_seconds;
    }
    if (outlet) s.con.chan_outlet_volume = flow * s.dt_seconds;
    channel_contam_processes(s);
    channel_contam_transport(s);
  }
  double link_mass() const {
    double m = 0.0;
    for (int k = 1; k <= state->chan.nx[1]; ++k) m += state->chan_node_mass[1][address(k)];
    return m;
  }
  void put(int node, double mass) {
    model_state &s = *state;
    s.chan_node_mass[1][address(node)] = mass;
    s.chan_node_conc[1][address(node)] = mass / (area * s.chan.dx[1]);
  }
  double acct(int row) const { return state->con.acct[row][1]; }

  double area = 0.0, flow = 0.0;
};

TEST_F(chan_con_test, RouteKeepsTheLinksMassWithNonNegativeConcentrations) {
  build_link(10, 20.0, 1.5, 0.4, 30.0);
  model_state &s = *state;
  channel_network &net = s.chan;
  for (int k = 1; k <= 10; ++k) {
    put(k, k % 2 == 0 ? 300.0 : 0.0);
    s.chan_con.chan_disp[1][address(k)] = 2.0;  // m2/s
  }
  const double start = link_mass();
  for (int n = 0; n < 40; ++n) {
    // The water rises and the passed volumes vary along the link.
    s.sim_time += s.dt_days;
    s.chan_last_time = s.sim_time;
    s.chan_next_time = s.sim_time + s.chan_dt_days;
    for (int k = 1; k <= 10; ++k) {
      net.area_old[k][1] = 1.5 + 0.01 * n;
      net.area[k][1] = 1.5 + 0.01 * (n + 1);
      net.qp_vol[k][1] = (0.4 + 0.05 * k) * 30.0;
    }
    channel_contam_processes(s);
    channel_contam_transport(s);
  }
  ASSERT_FALSE(failed());
  EXPECT_NEAR(link_mass(), start, 1e-9 * start);
  for (int k = 1; k <= 10; ++k) EXPECT_GE(s.chan_node_conc[1][address(k)], 0.0) << k;
  EXPECT_GT(s.chan_node_mass[1][address(10)], 300.0);  // mass moved down the link
}

TEST_F(chan_con_test, SubStepsKeepTheCourantNumberAndTheirFloor) {
  struct courant_case {
    const char *what;
    double a, q, dt;
    double start_area;  // flow area at the interval's start of node 2
    int least_substeps;
    int courant;  // 1: at most 0.5; 2: sub-steps floored at 0.1 s; 0: a dry start's 5
  } cases[] = {{"three node volumes per interval", 1.0, 1.5, 20.0, 1.0, 6, 1},
               {"a node that starts dry", 1.0, 0.1, 20.0, 0.0, 10, 0},
               {"a flood through a thin film", 1e-3, 10.0, 1.0, 1e-3, 10, 2}};
  for (const courant_case &c : cases) {
    SCOPED_TRACE(c.what);
    build_link(5, 10.0, c.a, c.q, c.dt);
    model_state &s = *state;
    put(1, 50.0);
    s.sim_time += s.dt_days;
    s.chan_last_time = s.sim_time;
    s.chan_next_time = s.sim_time + s.chan_dt_days;
    channel_network &net = s.chan;
    for (int k = 1; k <= 5; ++k) {
      net.area[k][1] = net.area_old[k][1] = c.a;
      net.qp_vol[k][1] = c.q * c.dt;
    }
    net.area_old[2][1] = c.start_area;
    channel_contam_transport(s);
    const chan_wq_tables &w = s.con.wq;
    EXPECT_GE(w.last_substeps, c.least_substeps);
    // The interval comes from Julian dates, good to about 1e-4 s.
    EXPECT_GE(w.last_min_substep, 0.1 - 1e-4);
    if (c.courant == 1) {
      EXPECT_LE(w.last_max_courant, 0.5 + 1e-9);
    } else if (c.courant == 2) {
      EXPECT_NEAR(w.last_min_substep, 0.1, 1e-4);
      EXPECT_EQ(w.last_substeps, 10);
    }
    state = std::make_unique<model_state>();
  }
}

TEST_F(chan_con_test, PulseLeavesWithAllItsMassAtTheTravelTime) {
  const int nodes = 20;
  const double dx = 50.0, a = 2.0, q = 1.0, dt = 20.0;  // u = 0.5 m/s
  build_link(nodes, dx, a, q, dt);
  put(1, 1000.0);
  double out = 0.0, moment = 0.0;
  for (int n = 1; n <= 1500; ++n) {
    const double before = acct(con_acct::event_chan_out_mass) * 1000.0;
    step();
    const double m = acct(con_acct::event_chan_out_mass) * 1000.0 - before;
    out += m;
    moment += m * (n - 0.5) * dt;
  }
  EXPECT_NEAR(out, 1000.0, 1e-6 * 1000.0);
  EXPECT_NEAR(link_mass(), 0.0, 1e-6);
  const double travel = nodes * dx / (q / a);
  EXPECT_NEAR(moment / out, travel, 0.05 * travel);
  // The outlet's mass flux is what left over the last interval.
  EXPECT_GE(state->dissolved_chan_flux[1][address(nodes)], 0.0);
}

TEST_F(chan_con_test, PointSourceAndDecayReachTheNodeAndItsAccounts) {
  build_link(3, 10.0, 1.0, 0.0, 60.0);
  model_state &s = *state;
  s.chan_point_on = 1;
  put(2, 100.0);
  s.chan_con.chan_point_mass_flux[1][address(2)] = 5.0;
  s.chan_con.chan_decay_coef[1][address(2)] = 1e-4;  // 1/s
  step(false);
  const double decayed = 100.0 * 1e-4 * 60.0;  // g over the interval
  EXPECT_NEAR(s.chan_node_mass[1][address(2)], 100.0 + 5.0 - decayed, 1e-4);
  EXPECT_NEAR(acct(con_acct::event_chan_point_mass), 0.005, 1e-12);
  EXPECT_NEAR(acct(con_acct::event_chan_decay_mass) * 1000.0, decayed, 1e-4);
  EXPECT_NEAR(s.global_point_source[1], 0.005, 1e-12);
  EXPECT_DOUBLE_EQ(s.chan_con.chan_point_mass_flux[1][address(2)], 0.0);
}

TEST_F(chan_con_test, TheCellsWaterTakesItsMassIntoTheNodeOnTheExchangeClock) {
  // The stream cell (5 g/m3) gave node 1 two m3 in the channel step just
  // done; the exchange's own clock decides whether that water's mass is
  // taken now, and the node takes it in the share of the exchange's
  // interval that the channel interval covers.
  struct exchange_case {
    const char *what;
    double due_in;   // channel intervals from this step to the exchange's next run
    double elapsed;  // channel intervals the exchange's interval spans
    double taken;    // g the exchange takes
    double applied;  // g the channel transport applies
  } cases[] = {{"due, one channel interval", 0, 1, 10.0, 10.0},
               {"due, two channel intervals", 0, 2, 10.0, 5.0},
               {"not due", 1, 1, 0.0, 0.0}};
  for (const exchange_case &c : cases) {
    SCOPED_TRACE(c.what);
    state = std::make_unique<model_state>();  // a fresh network for each case
    build_link(3, 10.0, 1.0, 0.0, 60.0, true);
    model_state &s = *state;
    s.con.ov_con_interval = s.dt_days * c.elapsed;
    s.ov_con_conc[1][1] = 5.0;
    s.ov_con_mass[1][1] = 5.0 * 0.1 * 100.0;
    s.chan.gst_Vlat[1][1] = 2.0;
    const double now = s.sim_time + s.dt_days;  // the step's time
    s.con.ov_chan_exch_clock.next = now + c.due_in * s.dt_days;
    s.con.ov_chan_exch_clock.last = now - c.elapsed * s.dt_days;
    step(false);
    ASSERT_FALSE(failed());
    EXPECT_NEAR(s.con.ov_lateral_mass[1][1], c.taken, 1e-6);
    EXPECT_NEAR(acct(con_acct::event_chan_ov_mass) * 1000.0, c.applied, 1e-6);
    EXPECT_NEAR(s.chan_con.chan_qlat_mass[1][address(1)], c.taken - c.applied, 1e-6);
    EXPECT_DOUBLE_EQ(s.chan.gst_Vlat[1][1], c.taken > 0.0 ? 0.0 : 2.0);
  }
}

TEST_F(chan_con_test, ChannelStepBooksThePointSourcesMass) {
  build_link(4, 25.0, 0.0, 0.0, 10.0);
  model_state &s = *state;
  const int n = s.chan.network_size;
  alloc_vector_named(&s.chan_point_q, n, "chan_point_q");
  alloc_vector_named(&s.chan_point_step_volume, n, "chan_point_step_volume");
  alloc_matrix_named(1, n, &s.chan_point_conc, "chan_point_conc");
  s.chan_point_on = 1;
  s.chan.chan_routing_active = 1;
  s.chan_point_q[address(2)] = 0.5;        // m3/s
  s.chan_point_conc[1][address(2)] = 4.0;  // g/m3
  for (int k = 1; k <= 3; ++k) {
    s.sim_time += s.dt_days;
    channel_step(s);
    ASSERT_FALSE(failed());
    // Each step's point water, at its concentration, waits for the transport.
    EXPECT_NEAR(s.chan_con.chan_point_mass_flux[1][address(2)], 4.0 * 0.5 * 10.0 * k, 1e-3 * k);
    EXPECT_DOUBLE_EQ(s.chan_point_step_volume[address(2)], 0.0);
  }
  EXPECT_NEAR(s.chan_point_volume, 0.5 * 10.0 * 3, 1e-3);
}

TEST_F(chan_con_test, NutrientLossesRaiseTheEventAndRunAccountsAlike) {
  build_link(3, 10.0, 1.0, 0.0, 60.0);
  model_state &s = *state;
  s.vqt = new vqt_model;
  s.constituent_type[1] = con_nutrient;
  put(2, 100.0);
  s.chan_con.chan_vqt_source[1][address(2)] = -3.0;  // g the kinetics took
  s.chan_con.chan_vqt_source[1][address(3)] = 1.0;   // g they gave
  step(false);
  EXPECT_NEAR(s.chan_node_mass[1][address(2)], 97.0, 1e-9);
  EXPECT_NEAR(acct(con_acct::event_chan_vqt_out_mass), 0.003, 1e-15);
  EXPECT_NEAR(acct(con_acct::run_chan_vqt_out_mass), 0.003, 1e-15);
  EXPECT_NEAR(acct(con_acct::event_chan_vqt_in_mass), 0.001, 1e-15);
  EXPECT_NEAR(acct(con_acct::run_chan_vqt_in_mass), 0.001, 1e-15);
}

// A land cell with 5 g in a millimetre of water whose concentration reads
// 100 g/m3 (left from deeper water) sends 1 m3 into the node: the channel
// gets what the land gives it, the land's 5 g, not 100 g.
TEST_F(chan_con_test, TheChannelGetsWhatTheLandGivesIt) {
  model_state &s = *state;
  s.ov_con_trans = 1;
  build_link(3, 10.0, 1.0, 0.0, 60.0);
  ASSERT_NE(s.ov_con_mass, nullptr);
  for (double **q : {&s.ov_qx, &s.ov_qy}) alloc_vector_named(q, s.num_cells, "cells");
  for (int **k : {&s.rightcon, &s.belowcon, &s.leftcon, &s.abovecon})
    alloc_ivector_named(k, s.num_cells, "neighbours");
  s.ov_depth[1] = 0.001;
  s.ov_con_mass[1][1] = 5.0;
  s.ov_con_conc[1][1] = 100.0;
  s.chan.gst_Vlat[1][1] = 1.0;
  put(1, 0.0);
  // The overland clocks due with the channel's at the end of the interval.
  s.ov_dt_seconds = s.dt_seconds;
  s.ov_last_time = s.inf_last_time = s.sim_time;
  s.ov_next_time = s.inf_next_time = s.sim_time + s.dt_days;
  start_constituent_clocks(s, s.sim_time);
  s.sim_time += s.dt_days;
  overland_contam_processes(s);
  overland_contam_transport(s);
  for (int k = 1; k <= s.chan.nx[1]; ++k) s.chan.area[k][1] = s.chan.area_old[k][1] = area;
  channel_contam_processes(s);
  channel_contam_transport(s);
  // The exchange ran after the channel step; the land gives the mass at its
  // next transport.
  s.sim_time += s.dt_days;
  overland_contam_processes(s);
  overland_contam_transport(s);
  ASSERT_EQ(global_error.error_flag, 0);
  const double given = s.event_ov_qlat_mass[1] * 1000.0;  // g
  EXPECT_NEAR(given, 5.0, 1e-9);
  EXPECT_NEAR(s.ov_con_mass[1][1], 0.0, 1e-9);
  EXPECT_NEAR(link_mass(), given, 1e-9);
  EXPECT_NEAR(acct(con_acct::event_chan_ov_mass) * 1000.0, given, 1e-9);
}

TEST_F(chan_con_test, NodeLeftWithoutWaterBooksItsMassAsLost) {
  build_link(3, 10.0, 1.0, 0.0, 60.0);
  model_state &s = *state;
  put(3, 40.0);
  area = 0.0;  // the node dries over the interval
  step(false);
  EXPECT_DOUBLE_EQ(s.chan_node_mass[1][address(3)], 0.0);
  EXPECT_NEAR(acct(con_acct::event_chan_dry_mass), 0.040, 1e-12);
  EXPECT_NEAR(s.global_mass_out[1], 0.040, 1e-12);
}

}  // namespace
