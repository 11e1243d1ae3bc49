// The stream-aquifer booking of the explicit routing where a channel lake
// takes stream nodes: the exchange totals of the run are the volumes the
// aquifer's cells received, the water of the links, the lake and the aquifer
// balances, and a region's booking of the pairs node by node books what the
// booking of the whole map books, a taken node nothing.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "channel/route_booking.h"
#include "every_form.h"
#include "routing_fixture.h"
#include "soil/gw_fixture.h"

namespace {

using route_test::routing_test;
using tolva_test::same_bits;

// Link 1 (three nodes) drains into the lake of link 2, which drains into the
// outlet link 3 (two nodes); cells 1..3 lie over the nodes of link 1, cell 4
// over both nodes of link 3, and the lake's cells are 5 and 6.
const std::string network =
    "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 4\n"
    "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n"
    "LINK 1\nDX 10\nNODES 4\nMANNINGS_N 0.03\nTRAPEZOID\n"
    "NODE 1\nELEV 103\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nNODE 2\nELEV 102.5\n"
    "NODE 3\nELEV 102\nNODE 4\nELEV 101.5\n"
    "LINK 2\nNODES 2\nLAKE\nMINWSE 100\nMAXWSE 105\nINITWSE 101\nNUMPTS 2\n1 5 1 6\n"
    "LINK 3\nDX 10\nNODES 3\nMANNINGS_N 0.03\nTRAPEZOID\n"
    "NODE 1\nELEV 99\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nNODE 2\nELEV 98\nNODE 3\nELEV 97\n";

const std::string grid_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 4\n"
    "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
    "CELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
    "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 1 3 1.0\n"
    "CELLIJ 1 4\nNUMNODES 2\nLINKNODE 3 1 1.0\nLINKNODE 3 2 1.0\n";

constexpr double inflow_q = 0.3;  // m3/s into the head of link 1
constexpr double call_s = 10.0;   // length of a routing call, s
constexpr int calls = 60;

// What a run leaves: the exchange totals, the volumes booked on the cells,
// every pair's rate, and the water held and gone, m3.
struct lake_run {
  route_test::route_run r;
  double gained = 0.0, lost = 0.0, lake_start = 0.0, lake_end = 0.0;
  std::vector<double> booked, pairs;
  int taken_nx = 0;
};

class lake_aquifer_test : public routing_test {
 protected:
  // The network over an aquifer whose table stands above the beds of nodes
  // 1 and 3 of link 1 (the streams gain) and below those of node 2 and of
  // link 3 (they lose), every node 0.2 m deep.
  void build_over_aquifer() {
    model_state &s = *state;
    make_grid(1, 6, 10.0, 110.0);
    s.chan_in.stream_exchange_on = 1;
    s.chan_in.k_river = 3.6;  // m/h
    s.chan_in.m_river = 1.0;  // m
    s.gw_simulation_on = 1;
    s.water_table_on = 1;
    ASSERT_TRUE(build(network, grid_stream)) << setup_text;
    ASSERT_EQ(s.lakes_on, 1);
    gw_test::aquifer_case a;
    a.rows = 1;
    a.cols = 6;
    a.cell = 10.0;
    a.ground = 110.0;
    a.bottom = 0.0;
    a.step_s = 3600.0;
    gw_test::build_grid(s, a.rows, a.cols, a.cell);
    gw_test::add_aquifer(s, a);
    const double head[7] = {0.0, 103.5, 101.5, 102.6, 97.0, 99.0, 99.0};
    for (int g = 1; g <= 6; g++) {
      s.gwbound[g] = g <= 4 ? 4 : 1;
      s.elevgw[g] = head[g];
    }
    setup_groundwater(s);
    ASSERT_FALSE(failed());
    channel_network &net = s.chan;
    for (int l : {1, 3})
      for (int k = 1; k <= net.nx[l]; k++) net.yp[k][l] = net.bel[k][l] + 0.2;
    ex_section(net, 2);
    net.chan_routing_active = 1;
    s.first_order_chan_q = inflow_q;
  }
  double route() {
    route_outputs out;
    EXPECT_EQ(ex_flow_route(*state, call_s, out) < 0, false);
    return out.outlet_volume;
  }
  // The calls on `threads` threads, the pairs indexed for a region's booking
  // (`apart`) or not; the lake takes nodes 3 and 2 of link 1 at the call
  // `taken_at`.
  lake_run run(int threads, bool apart, int taken_at) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads);
    build_over_aquifer();
    loop_grain_override = 1;
    EXPECT_TRUE(setup_chan_routing(*state));
    model_state &s = *state;
    channel_network &net = s.chan;
    if (!apart) s.chan_route.stream_cells_apart = 0;
    lake_run a;
    a.r.start = storage();
    a.lake_start = net.lake_volume[1];
    testing::internal::CaptureStdout();
    for (int i = 0; i < calls; i++) {
      if (i == taken_at) net.lake_mask[2] = net.lake_mask[3] = 1;
      a.r.outlet += route();
      if (i == taken_at) a.taken_nx = net.nx[1];
    }
    testing::internal::GetCapturedStdout();
    keep_end(a.r);
    a.lake_end = net.lake_volume[1];
    for (int c = 1; c <= net.stream_cells; c++)
      for (int e = 1; e <= net.gst_ncellsingrid[c]; e++) a.pairs.push_back(net.gst_qriv[c][e]);
    for (int i = 1; i <= s.num_cells; i++) a.booked.push_back(s.stream_gw_volume[i]);
    a.gained = s.gw_to_chan_run;
    a.lost = s.chan_to_gw_run;
    return a;
  }
};

TEST_F(lake_aquifer_test, a_lake_taking_stream_nodes_leaves_the_exchange_balanced) {
  const lake_run one = run(1, true, calls / 3);
  ASSERT_FALSE(failed());
  ASSERT_EQ(one.taken_nx, 1) << "the lake took nodes 3 and 2 of link 1";
  EXPECT_GT(one.gained, 0.0);
  EXPECT_GT(one.lost, 0.0);
  // The totals are what the aquifer's cells received, and the taken nodes'
  // pairs (cells 2 and 3) have no rate and book nothing after the capture.
  double booked = 0.0;
  for (double v : one.booked) booked += v;
  EXPECT_NEAR(booked, one.gained - one.lost, 1e-12 * (one.gained + one.lost));
  EXPECT_EQ(one.pairs[1], 0.0);
  EXPECT_EQ(one.pairs[2], 0.0);
  const lake_run early = run(1, true, 0);
  ASSERT_FALSE(failed());
  EXPECT_GT(early.booked[1], one.booked[1]) << "cell 2 loses less with its node taken sooner";
  // What the head brought in and the aquifer gave, less what the channel lost
  // to it, is held in the links and the lake or left at the outlet.
  const double inflow = inflow_q * call_s * calls;
  EXPECT_NEAR(one.r.start + one.lake_start + inflow + one.gained - one.lost,
              one.r.end + one.lake_end + one.r.outlet, 1e-9 * inflow);
  for (const bool apart : {true, false})
    for (const int threads : {1, 4}) {
      const int n = std::min(threads, omp_get_num_procs());
      SCOPED_TRACE(std::string(apart ? "pairs apart, " : "whole map, ") + std::to_string(n));
      const lake_run many = run(n, apart, calls / 3);
      ASSERT_FALSE(failed());
      route_test::expect_same_run(one.r, many.r, n);
      EXPECT_TRUE(same_bits({one.gained, one.lost}, {many.gained, many.lost}));
      EXPECT_TRUE(same_bits(one.booked, many.booked));
      EXPECT_TRUE(same_bits(one.pairs, many.pairs));
    }
}

// What a booking leaves: the exchange totals, the cells' volumes and the
// pairs' rates.
struct booking {
  std::vector<double> totals, booked, pairs;
};

booking booking_of(const model_state &s) {
  booking b;
  b.totals = {s.gw_to_chan_run, s.chan_to_gw_run, s.gw_to_chan_event, s.chan_to_gw_event};
  for (int i = 1; i <= s.num_cells; i++) b.booked.push_back(s.stream_gw_volume[i]);
  for (int c = 1; c <= s.chan.stream_cells; c++)
    for (int e = 1; e <= s.chan.gst_ncellsingrid[c]; e++) b.pairs.push_back(s.chan.gst_qriv[c][e]);
  return b;
}

void restore(model_state &s, const booking &b) {
  s.gw_to_chan_run = b.totals[0];
  s.chan_to_gw_run = b.totals[1];
  s.gw_to_chan_event = b.totals[2];
  s.chan_to_gw_event = b.totals[3];
  for (int i = 1; i <= s.num_cells; i++) s.stream_gw_volume[i] = b.booked[i - 1];
  std::size_t j = 0;
  for (int c = 1; c <= s.chan.stream_cells; c++)
    for (int e = 1; e <= s.chan.gst_ncellsingrid[c]; e++) s.chan.gst_qriv[c][e] = b.pairs[j++];
}

// Two sub-steps booked with a node that a lake takes between them: the
// threads of a region, booking the pairs node by node and counting them in
// the map's order, book what the booking of the whole map books, bit for
// bit; the taken node's pair books nothing in the second sub-step and keeps
// no rate, and the sub-step before counts once.
TEST_F(lake_aquifer_test, a_region_books_what_the_whole_map_books_when_a_node_is_taken) {
  build_over_aquifer();
  ASSERT_TRUE(setup_chan_routing(*state));
  model_state &s = *state;
  channel_network &net = s.chan;
  for (int i = 0; i < 5; i++) route();
  ASSERT_FALSE(failed());
  ASSERT_EQ(net.nx[1], 3);
  ASSERT_TRUE(stream_pairs_apart(s));
  ASSERT_NE(net.gst_qriv[3][1], 0.0) << "node 3 of link 1 exchanges before it is taken";
  const booking start = booking_of(s);
  constexpr double h = 1.0;  // s
  route_outputs out;
  book_substep(s, h, 0.0, out);
  net.nx[1] = 2;  // as the lake's capture of node 3 leaves it
  book_substep(s, h, 0.0, out);
  const booking whole = booking_of(s);
  EXPECT_EQ(whole.pairs[2], 0.0);

  net.nx[1] = 3;
  restore(s, start);
  chan_route_state &w = s.chan_route;
  for (std::size_t p = 0; p < w.pair_plans.size(); p++) {
    w.pair_plans[p] = chan_gw_pair_plan(s, w.row_pair_cell[p], w.row_pair_entry[p]);
    w.pair_rates[p] = net.gst_qriv[w.row_pair_cell[p]][w.row_pair_entry[p]];
  }
  chan_gw_plan_nodes(s);
  open_pair_booking(s);
  for (const int nodes : {3, 2}) {
    net.nx[1] = nodes;
    for (int k = 1; k <= net.maxnodes; k++) book_row_pairs(s, k, 1, net.links + 1, h);
    count_booked_pairs(s);
  }
  close_pair_booking(s);
  const booking apart = booking_of(s);
  EXPECT_TRUE(same_bits(whole.totals, apart.totals));
  EXPECT_TRUE(same_bits(whole.booked, apart.booked));
  EXPECT_TRUE(same_bits(whole.pairs, apart.pairs));
}

}  // namespace
