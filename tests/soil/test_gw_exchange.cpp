// Tests of the stream-aquifer exchange: the Darcy rate through the bed of a
// trapezoid and a break-point node for a table above, at and below the water
// surface, the thin-aquifer and shallow-channel thresholds, bad break-point
// tables, a losing node that cannot lose more than it holds, and the volumes
// of a losing and a gaining reach booked both in the channel and in the
// aquifer; the volume each pair of a resting losing stream books for its
// constituents, and the channel constituents starting with the routing the
// aquifer starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "channel/every_form.h"
#include "channel/routing_fixture.h"
#include "gw_fixture.h"

namespace {

constexpr double bed_k = 0.36;                 // K_RIVER, m/h
constexpr double bed_m = 0.5;                  // M_RIVER, m
constexpr double bed_top = 95.0;               // bed of the first node point, m
constexpr double step_s = 10.0;                // s
constexpr double kr = bed_k / 3600.0 / bed_m;  // 1/s

class gw_exchange_test : public route_test::routing_test {
 protected:
  // One trapezoid link of three 10 m nodes (2 m bottom, side slope 1) over
  // three stream cells of a 1 x 3 aquifer.
  void build_reach(double head_above_bed, double bed_conductivity = bed_k) {
    model_state &s = *state;
    s.quiet = 1;
    s.chan_routing_on = 1;
    route_test::chain_shape c;
    c.nodes = 3;
    c.dx = 10.0;
    c.top = bed_top;
    c.bankfull = 5.0;
    make_grid(1, 3, 10.0, 100.0);
    s.chan_in.stream_exchange_on = 1;
    s.chan_in.k_river = bed_conductivity;
    s.chan_in.m_river = bed_m;
    s.gw_simulation_on = 1;
    s.water_table_on = 1;
    ASSERT_TRUE(build(route_test::chain_text(c),
                      "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
                      "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
                      "CELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
                      "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 1 3 1.0\n"));
    gw_test::aquifer_case a;
    a.rows = 1;
    a.cols = 3;
    a.cell = 10.0;
    a.bottom = 80.0;
    a.k_m_s = 1e-4;
    a.step_s = step_s;
    gw_test::build_grid(s, 1, 3, 10.0);
    gw_test::add_aquifer(s, a);
    for (int i = 1; i <= 3; ++i) {
      s.gwbound[i] = 4;
      s.elevgw[i] = s.chan.bel[i][1] + head_above_bed;
    }
    setup_groundwater(s);
    ASSERT_EQ(global_error.error_flag, 0);
  }
  // Every node at depth y.
  void fill(double y) {
    channel_network &net = state->chan;
    for (int k = 1; k <= 3; ++k) net.yp[k][1] = net.bel[k][1] + y;
    ex_section(net, 2);
    for (int k = 1; k <= 3; ++k) net.chan_depth[k][1] = y;
  }
  double aquifer() const { return gw_test::aquifer_volume(*state); }
};

TEST_F(gw_exchange_test, darcy_rate_through_the_bed) {
  struct rate_case {
    const char *name;
    double head;   // table above the bed, m
    double depth;  // channel depth, m
    double qriv;   // m2/s, + from the aquifer
    int result;
  };
  const double wet = 2.0 * 0.4 + 2.0;  // top width at 0.4 m
  const rate_case cases[] = {
      {"table at the water surface", 0.4, 0.4, 0.0, 0},
      {"gaining: width at the table", 0.8, 0.4, kr * 0.4 * (2.0 * 0.8 + 2.0), 1},
      {"losing to a table inside the channel", 0.1, 0.4, kr * (0.1 - 0.4) * wet, 2},
      {"losing to a table below the bed", -2.0, 0.4, -0.4 * kr * wet, 2},
      {"1e-7 m over a low table", -1.0, 1e-7, 0.0, 0},
  };
  for (const rate_case &c : cases) {
    SCOPED_TRACE(c.name);
    build_reach(c.head);
    fill(c.depth);
    const int result = chan_gw_exchange(*state);
    EXPECT_EQ(result, c.result);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(state->chan.qriv[k][1], c.qriv, 1e-15) << k;
    state = std::make_unique<model_state>();
  }
}

TEST_F(gw_exchange_test, thresholds_of_a_thin_aquifer_and_a_channel_without_table) {
  build_reach(0.8);
  fill(0.4);
  for (int i = 1; i <= 3; ++i) state->bottom_elev[i] = state->elevgw[i] - 0.005;
  EXPECT_EQ(chan_gw_exchange(*state), 0);
  EXPECT_EQ(state->chan.qriv[2][1], 0.0);
  // Without a water table any water in the channel seeps down.
  state->water_table_on = 0;
  fill(1e-7);
  EXPECT_EQ(chan_gw_exchange(*state), 2);
  EXPECT_NEAR(state->chan.qriv[2][1], -1e-7 * kr * 2.0, 1e-22);
}

TEST_F(gw_exchange_test, break_point_tables) {
  build_reach(2.0);
  fill(0.4);
  channel_network &net = state->chan;
  net.ltype[1] = link_breakpoint;
  net.num_bp_tables = 1;
  alloc_ivector_named(&net.numhts, 1, "numhts");
  alloc_vector_named(&net.ht_spc, 1, "ht_spc");
  ASSERT_TRUE(alloc_bp_tables(net, 1, 0));
  ASSERT_TRUE(alloc_bp_table(net, 1, 3));
  net.numhts[1] = 3;
  net.ht_spc[1] = 0.5;
  for (int j = 1; j <= 3; ++j) net.xtw[1][j] = 1.0 + j;  // 2, 3 and 4 m at 0.5, 1, 1.5 m
  for (int k = 1; k <= 3; ++k) net.table_num[k][1] = 1;
  // A table 2 m above the bed is deeper than the table: the width grows on
  // linearly from the last two steps, 5 m at 2 m.
  EXPECT_EQ(chan_gw_exchange(*state), 1);
  EXPECT_NEAR(net.qriv[1][1], kr * (2.0 - 0.4) * 5.0, 1e-15);
  struct bad_table {
    const char *name;
    int table;
    double spacing;
  };
  for (const bad_table &b : {bad_table{"beyond the tables", 2, 0.5}, bad_table{"table 0", 0, 0.5},
                             bad_table{"no spacing", 1, 0.0}}) {
    SCOPED_TRACE(b.name);
    global_error = error_record{};
    for (int k = 1; k <= 3; ++k) net.table_num[k][1] = b.table;
    net.ht_spc[1] = b.spacing;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(chan_gw_exchange(*state), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in section: Request for table beyond max. table number.\n");
    EXPECT_NE(out.find("asks for break-point table"), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

// The exchange taken one node at a time, as the routing's threads take it,
// gives the rates and the result of the whole exchange, bit for bit; where
// the whole exchange would stop on a break-point table, it prints nothing
// and says so, for the whole exchange to be taken again.
TEST_F(gw_exchange_test, one_node_at_a_time_gives_the_whole_exchange) {
  struct node_case {
    const char *name;
    double head;   // table above the bed, m
    double depth;  // channel depth, m
    bool table;    // a water table is given
  };
  const node_case cases[] = {
      {"gaining", 0.8, 0.4, true},
      {"table at the water surface", 0.4, 0.4, true},
      {"losing inside the channel", 0.1, 0.4, true},
      {"losing below the bed", -2.0, 0.4, true},
      {"dry over a low table", -1.0, 1e-7, true},
      {"without a table", -1.0, 0.3, false},
  };
  const auto by_nodes = [this](gw_node_findings &f) {
    model_state &s = *state;
    channel_network &net = s.chan;
    for (int k = 1; k <= 3; ++k) {
      const gw_pair_plan plan = chan_gw_pair_plan(s, k, 1);
      chan_gw_plan_exchange(s, net.chan_depth[k][1], &plan, &net.gst_qriv[k][1], 1, net.qriv[k][1],
                            f);
    }
    return f.losing || f.gaining ? f.code : 0;
  };
  for (const node_case &c : cases) {
    SCOPED_TRACE(c.name);
    state = std::make_unique<model_state>();
    build_reach(c.head);
    fill(c.depth);
    state->water_table_on = c.table ? 1 : 0;
    channel_network &net = state->chan;
    const int whole = chan_gw_exchange(*state);
    double qriv[4], gst[4];
    for (int k = 1; k <= 3; ++k) {
      qriv[k] = net.qriv[k][1];
      gst[k] = net.gst_qriv[k][1];
      net.qriv[k][1] = net.gst_qriv[k][1] = -99.0;
    }
    gw_node_findings f;
    EXPECT_EQ(by_nodes(f), whole);
    EXPECT_FALSE(f.trouble);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(std::memcmp(&qriv[k], &net.qriv[k][1], sizeof(double)), 0) << k;
      EXPECT_EQ(std::memcmp(&gst[k], &net.gst_qriv[k][1], sizeof(double)), 0) << k;
    }
  }
  state = std::make_unique<model_state>();
  build_reach(2.0);
  fill(0.4);
  channel_network &net = state->chan;
  net.ltype[1] = link_breakpoint;
  for (int k = 1; k <= 3; ++k) net.table_num[k][1] = 1;  // there are no tables
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  gw_node_findings f;
  by_nodes(f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(f.trouble);
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(global_error.code, 0);
}

// The exchange of whole node rows, several nodes at once on every
// instruction form, gives the rates and the result of the whole exchange
// bit for bit, at each threshold of the head and the depth; where a rate is
// not a number it prints nothing and says so, as node by node.
TEST_F(gw_exchange_test, node_rows_give_the_whole_exchange_on_every_form) {
  struct row_case {
    const char *name;
    double head;    // table above the bed, m
    double depth;   // channel depth of nodes 1 and 2, m (node 3 twice as deep)
    bool table;     // a water table is given
    double bottom;  // aquifer bottom below the table, m (0: the reach's)
    double ground;  // ground below the table, m (0: the reach's)
    int stream;     // groundwater boundary code of node 2's cell
  };
  const row_case cases[] = {
      {"gaining", 0.8, 0.4, true, 0.0, 0.0, 4},
      {"table at the water surface", 0.4, 0.4, true, 0.0, 0.0, 4},
      {"losing inside the channel", 0.1, 0.4, true, 0.0, 0.0, 4},
      {"losing below the bed", -2.0, 0.4, true, 0.0, 0.0, 4},
      {"table at the bed", 0.0, 0.4, true, 0.0, 0.0, 4},
      {"dry over a low table", -1.0, 1e-7, true, 0.0, 0.0, 4},
      {"dry channel under a high table", 0.3, 0.0, true, 0.0, 0.0, 4},
      {"thin aquifer over the water", 0.8, 0.4, true, 0.005, 0.0, 4},
      {"aquifer of exactly the least thickness", 0.8, 0.4, true, 0.01, 0.0, 4},
      {"table above the ground inside the channel", 0.1, 0.4, true, 0.0, 0.01, 4},
      {"a cell that is no stream cell", 0.8, 0.4, true, 0.0, 0.0, 1},
      {"without a table", -1.0, 0.3, false, 0.0, 0.0, 4},
      {"without a table, a trace of water", -1.0, 1e-7, false, 0.0, 0.0, 4},
  };
  const auto by_rows = [this](gw_node_findings &f) {
    model_state &s = *state;
    chan_route_state &w = s.chan_route;
    for (std::size_t p = 0; p < w.pair_plans.size(); ++p)
      w.pair_plans[p] = chan_gw_pair_plan(s, w.row_pair_cell[p], w.row_pair_entry[p]);
    chan_gw_plan_nodes(s);
    for (int k = 1; k <= 3; ++k) chan_gw_plan_row(s, k, 1, 2, f);
    return f.losing || f.gaining ? f.code : 0;
  };
  const auto set_up = [this](const row_case &c, double bed_conductivity) {
    state = std::make_unique<model_state>();
    build_reach(c.head, bed_conductivity);
    fill(c.depth);
    model_state &s = *state;
    channel_network &net = s.chan;
    net.chan_depth[3][1] = 2.0 * c.depth;
    net.yp[3][1] = net.bel[3][1] + 2.0 * c.depth;
    s.water_table_on = c.table ? 1 : 0;
    s.gwbound[2] = c.stream;
    for (int i = 1; i <= 3; ++i) {
      if (c.bottom > 0.0) s.bottom_elev[i] = s.elevgw[i] - c.bottom;
      if (c.ground > 0.0) s.ground_elev[i] = s.elevgw[i] - c.ground;
    }
    ASSERT_TRUE(setup_chan_routing(s));
    ASSERT_EQ(s.chan_route.pair_plans.size(), 3u);
  };
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.name);
    tolva_test::on_every_form([&] {
      set_up(c, bed_k);
      channel_network &net = state->chan;
      const int whole = chan_gw_exchange(*state);
      std::vector<double> qriv, gst;
      for (int k = 1; k <= 3; ++k) {
        qriv.push_back(net.qriv[k][1]);
        gst.push_back(net.gst_qriv[k][1]);
        net.qriv[k][1] = -99.0;
      }
      gw_node_findings f;
      EXPECT_EQ(by_rows(f), whole);
      EXPECT_FALSE(f.trouble);
      std::vector<double> rows_q, rows_rates;
      for (int k = 1; k <= 3; ++k) rows_q.push_back(net.qriv[k][1]);
      for (int k = 1; k <= 3; ++k) {
        const int p = state->chan_route.row_pair_first[k * (net.links + 1) + 1];
        rows_rates.push_back(state->chan_route.pair_rates[p]);
      }
      EXPECT_TRUE(tolva_test::same_bits(qriv, rows_q));
      // The rates stand only where some pair set a flag (soil.h).
      if (whole != 0) {
        EXPECT_TRUE(tolva_test::same_bits(gst, rows_rates));
      }
    });
  }
  // A bed conductance that is not a number: the whole exchange prints and
  // goes on, the rows print nothing and ask for the whole exchange.
  tolva_test::on_every_form([&] {
    set_up(cases[0], std::nan(""));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    gw_node_findings f;
    by_rows(f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(f.trouble);
  });
}

// Cells under a lake on a link exchange through the lake bed: K / M times
// the head difference, times the cell length.
TEST_F(gw_exchange_test, lake_cells_exchange_through_the_lake_bed) {
  build_reach(-2.0);
  model_state &s = *state;
  channel_network &net = s.chan;
  net.mlake_on = 1;
  net.num_lakes = 1;
  alloc_vector_named(&net.lake_elev, 1, "lake_elev");
  alloc_vector_named(&net.Mlake, 1, "Mlake");
  alloc_ivector_named(&net.calc_loss, 1, "calc_loss");
  alloc_ivector_named(&net.lake_mask, 3, "lake_mask");
  alloc_vector_named(&net.lake_cell_exchange, 3, "lake_cell_exchange");
  net.Mlake[1] = 2.0;  // m
  net.calc_loss[1] = 1;
  net.lake_mask[2] = net.lake_mask[3] = 1;
  s.gwbound[2] = s.gwbound[3] = 7;
  s.gwbound[1] = 1;
  const double k = 1e-4 / 2.0 * 10.0;  // K / M x cell length, m/s
  struct lake_case {
    const char *name;
    double lake;   // lake level, m
    double table;  // head of cell 3, m
    int code;      // boundary code of cell 3
    double rate;   // of cell 3, + into the lake
  };
  for (const lake_case &c :
       {lake_case{"table above the ground feeds the lake", 100.5, 101.0, 7, k * 0.5},
        lake_case{"lake over a low table loses", 100.5, 90.0, 7, -k * 0.5},
        lake_case{"lake below the ground", 99.0, 90.0, 7, 0.0},
        lake_case{"not a lake cell of the aquifer", 100.5, 90.0, 4, 0.0}}) {
    SCOPED_TRACE(c.name);
    net.lake_elev[1] = c.lake;
    s.elevgw[3] = c.table;
    s.gwbound[3] = c.code;
    chan_gw_exchange(s);
    EXPECT_NEAR(net.lake_cell_exchange[3], c.rate, 1e-15);
    EXPECT_EQ(net.lake_cell_exchange[1], 0.0);  // no lake
  }
  // Without a water table any lake above the ground loses.
  s.water_table_on = 0;
  net.lake_elev[1] = 100.5;
  chan_gw_exchange(s);
  EXPECT_NEAR(net.lake_cell_exchange[2], -k * 0.5, 1e-15);
}

// A node that would lose more than it holds loses what it holds, and the
// aquifer cells get exactly that.
TEST_F(gw_exchange_test, a_losing_node_empties_but_never_goes_below_empty) {
  build_reach(-2.0, 3600.0);
  fill(0.01);
  const double held = storage();
  state->sim_time = state->gw_next_time;
  groundwater_step(*state);
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(state->chan_gw_state, 2);
  double booked = 0.0;  // channel to aquifer
  for (int i = 1; i <= 3; ++i) booked -= state->stream_gw_volume[i];
  EXPECT_NEAR(booked, held, 1e-12);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(state->chan.area[k][1], 0.0);
    EXPECT_EQ(state->chan.chan_depth[k][1], 0.0);
  }
}

// The water a losing node gives the aquifer while the routing rests takes
// the node's constituents with it: every pair books the volume it takes, so
// that the mass leaving is that volume times the node's concentration, both
// where the loss is cut to what the node holds and where it is not.
TEST_F(gw_exchange_test, water_lost_from_a_resting_stream_carries_its_constituents) {
  struct loss_case {
    const char *name;
    double bed_conductivity;  // m/h
  };
  for (const loss_case &c : {loss_case{"cut to what the node holds", 3600.0},
                             loss_case{"within what it holds", bed_k}}) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    state = std::make_unique<model_state>();
    build_reach(-2.0, c.bed_conductivity);
    state->chan_con_trans = 1;
    fill(0.01);
    channel_network &net = state->chan;
    ASSERT_NE(net.gst_qriv_vol, nullptr);
    double held[4] = {};
    for (int k = 1; k <= 3; ++k) held[k] = net.area[k][1] * net.dx[1];
    state->sim_time = state->gw_next_time;
    groundwater_step(*state);
    ASSERT_EQ(global_error.error_flag, 0);
    EXPECT_EQ(state->chan_gw_state, 2);
    for (int k = 1; k <= 3; ++k) {
      const double lost = held[k] - net.area[k][1] * net.dx[1];
      EXPECT_GT(lost, 0.0) << k;
      // Stream cell k holds node k alone.
      EXPECT_NEAR(-net.gst_qriv_vol[k][1], lost, 1e-12 * held[k]) << k;
    }
  }
}

// A losing reach while the routing rests: the totals book the channel's
// loss when the channel loses it, and the aquifer takes it at its next
// groundwater step.
TEST_F(gw_exchange_test, a_losing_reach_feeds_the_aquifer) {
  build_reach(-2.0);
  fill(0.5);
  const double chan_start = storage();
  const double gw_start = aquifer();
  for (int k = 0; k < 2; ++k) {
    state->sim_time = state->gw_next_time;
    groundwater_step(*state);
    ASSERT_EQ(global_error.error_flag, 0);
  }
  const double lost = chan_start - storage();
  EXPECT_GT(lost, 0.0);
  EXPECT_NEAR(state->chan_to_gw_run, lost, 1e-12);
  // The second step's loss waits for the next groundwater step.
  double waiting = 0.0;
  for (int i = 1; i <= 3; ++i) waiting -= state->stream_gw_volume[i];
  EXPECT_GT(waiting, 0.0);
  // Within what the line relaxation leaves over the three cells.
  EXPECT_NEAR(aquifer() - gw_start, state->chan_to_gw_run - waiting, 1e-5);
  EXPECT_EQ(state->gw_to_chan_run, 0.0);
}

// A gaining reach starts the routing, which takes the aquifer's water into
// the channel; what the totals book is what the channel holds and passes on,
// and what the aquifer gave is that less what waits for its next step.
TEST_F(gw_exchange_test, a_gaining_reach_feeds_the_stream) {
  build_reach(1.0);
  fill(0.2);
  const double chan_start = storage();
  const double gw_start = aquifer();
  for (int k = 0; k < 30; ++k) {
    state->sim_time += state->dt_days;
    groundwater_step(*state);
    channel_step(*state);
    ASSERT_EQ(global_error.error_flag, 0);
  }
  EXPECT_EQ(state->chan.chan_routing_active, 1);
  double waiting = 0.0;
  for (int i = 1; i <= 3; ++i) waiting += state->stream_gw_volume[i];
  const double given = state->gw_to_chan_run;
  EXPECT_GT(given, 0.0);
  EXPECT_NEAR(gw_start - aquifer(), given - waiting, 1e-5);
  EXPECT_NEAR(storage() + state->outlet_volume_run - chan_start, given, 1e-6 * given);
  EXPECT_EQ(state->chan_to_gw_run, 0.0);
}

// The first gaining node starts the routing at once, and the channel
// constituents with it: their clocks are due with the routing's first step.
TEST_F(gw_exchange_test, routing_started_by_the_aquifer_starts_the_channel_constituents) {
  build_reach(1.0);
  fill(0.2);
  state->chan_con_trans = 1;
  constituent_state &c = state->con;
  for (con_clock *k : {&c.chan_transport_clock, &c.chan_decay_clock, &c.chan_nutrient_clock,
                       &c.chan_outlet_clock, &c.chan_lateral_clock})
    *k = con_clock{};
  state->sim_time = state->gw_next_time;
  groundwater_step(*state);
  ASSERT_EQ(global_error.error_flag, 0);
  ASSERT_EQ(state->chan.chan_routing_active, 1);
  EXPECT_EQ(state->chan_next_time, state->sim_time);
  for (const con_clock *k : {&c.chan_transport_clock, &c.chan_decay_clock, &c.chan_nutrient_clock,
                             &c.chan_outlet_clock, &c.chan_lateral_clock}) {
    EXPECT_EQ(k->next, state->chan_next_time);
    EXPECT_EQ(k->last, state->chan_last_time);
  }
}

}  // namespace
