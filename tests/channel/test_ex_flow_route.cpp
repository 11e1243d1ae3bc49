// The explicit channel routing: the Courant division of the sub-steps, the
// undone attempt, the stops, the first-order inflow, and the pools with a
// nearly flat surface (behind a weir, or still) that the sub-steps must keep
// free of a node-to-node sawtooth.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "channel/route_sweeps.h"
#include "every_form.h"
#include "routing_fixture.h"
#include "soil/gw_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;
using tolva_test::same_bits;

class ex_flow_route_test : public routing_test {
 protected:
  // Every node `depth` deep with discharge `ratio` x its area.
  void fill(double depth, double ratio) {
    channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) net.yp[k][l] = net.bel[k][l] + depth;
    ex_section(net, 2);
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) net.qp[k][l] = ratio * net.area[k][l];
    net.chan_routing_active = 1;
  }
  int route(double dt) {
    EXPECT_TRUE(setup_chan_routing(*state));
    route_outputs out;
    const int r = ex_flow_route(*state, dt, out);
    outlet = out.outlet_volume;
    return r;
  }
  double outlet = 0.0;
};

TEST_F(ex_flow_route_test, courant_number_of_the_limit_divides_the_step_either_way) {
  struct row {
    double ratio;  // discharge / area at the start, m/s
    int substeps;
  };
  // dt / dx x |q| / A: 1 s / 25 m x 1 m/s is exactly the limit 0.04.
  const row rows[] = {{1.0, 2}, {-1.0, 2}, {0.99, 1}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.ratio);
    TearDown();
    SetUp();
    chain_shape c;
    c.dx = 25.0;
    c.nodes = 4;
    ASSERT_TRUE(build_chain(c));
    state->max_courant_number = 0.04;
    fill(0.3, r.ratio);
    EXPECT_EQ(route(1.0), 0);
    EXPECT_EQ(state->chan_route.last_substeps, r.substeps);
    EXPECT_DOUBLE_EQ(state->chan_route.routed_seconds, 1.0);
  }
}

// A nearly flat surface cuts the sub-step to what keeps h x rate at 1/2,
// where the explicit update of a node's head can no longer overshoot its
// neighbours'; a rate a hair above the bound shortens the sub-step by a
// hair, not by half.
TEST(substep_choice_test, a_flat_surface_cuts_the_sub_step_to_half_over_its_rate) {
  struct row {
    const char *name;
    double h, cmax, rmax;  // s, Courant number at h, 1/s
    double expected;       // s
  };
  const row rows[] = {
      {"below the bound", 10.0, 0.0, 0.0499, 10.0},
      {"a hair above", 10.0, 0.0, 0.0501, 0.5 / 0.0501},
      {"far above", 10.0, 0.0, 1.0, 0.5},
      // 60 s at Courant 1.34 is cut to 60/34 s; at 0.5 1/s that is still stiff.
      {"after the Courant division", 60.0, 1.34, 0.5, 1.0},
      {"Courant division alone", 60.0, 1.34, 0.25, 60.0 / 34.0},
      {"raised to the least sub-step", 10.0, 0.0, 1000.0, route_raised_substep},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_DOUBLE_EQ(substep_after_scan(r.h, r.cmax, r.rmax, 0.04), r.expected);
  }
}

TEST_F(ex_flow_route_test, an_attempt_leaving_a_negative_area_is_undone_and_halved) {
  chain_shape c;
  c.dx = 10.0;
  c.nodes = 3;
  c.slope = 0.1;
  ASSERT_TRUE(build_chain(c));
  state->max_courant_number = 100.0;  // only the negative areas can shorten the sub-steps
  channel_network &net = state->chan;
  net.yp[1][1] = net.bel[1][1] + 0.5;
  ex_section(net, 2);
  net.chan_routing_active = 1;
  const double start = storage();
  ASSERT_EQ(route(10.0), 0);
  EXPECT_GT(state->chan_route.last_substeps, 1);
  EXPECT_DOUBLE_EQ(state->chan_route.routed_seconds, 10.0);
  for (int k = 1; k <= net.nx[1]; k++) EXPECT_GE(net.area[k][1], 0.0) << k;
  EXPECT_NEAR(storage() + outlet, start, 1e-9 * start);
}

TEST_F(ex_flow_route_test, a_sub_step_below_a_thousandth_of_a_second_stops_the_run) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  state->chan.qlat[2][1] = -1.0;  // takes water from a dry node however short the step
  state->chan.chan_routing_active = 1;
  testing::internal::CaptureStdout();
  const int r = route(10.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1);
  EXPECT_NE(out.find("The channel routing time step is getting really small\n"
                     "less than 1/1000 of a second\n"
                     "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
                     "Program stopped.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(ex_flow_route_test, a_node_area_that_is_not_a_number_stops_the_run) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  state->chan.area[3][1] = std::nan("");
  testing::internal::CaptureStdout();
  const int r = route(10.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1);
  EXPECT_NE(
      out.find("In ex_flow_route 1:  cross-sectional area is not a number at link 1 node 3\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(state->chan.area[3][1], 0.0);
}

TEST_F(ex_flow_route_test, without_upstream_links_node_one_receives_the_first_order_flow) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  state->first_order_chan_q = 0.3;
  state->chan.chan_routing_active = 1;
  ASSERT_EQ(route(10.0), 0);
  EXPECT_NEAR(storage() + outlet, 3.0, 1e-12);
}

// A pool behind a weir: link 1 is a trapezoid reach of 12 nodes of 50 m on
// a 0.1 % bed (4 m bottom, side slope 1, n 0.035), link 2 a 5 m weir whose
// crest stands 1.5 m above the reach's last bed point, link 3 a reach 3 m
// lower that the weir falls into freely. The reach's first node receives q.
namespace pool {
constexpr int nodes = 12;
constexpr double dx = 50.0, bed_slope = 0.001, top = 100.0;
constexpr double bottom = 4.0, side = 1.0, n = 0.035;
constexpr double crest_length = 5.0;
constexpr double last_bed = top - bed_slope * dx * nodes;  // bed at the reach's end
constexpr double crest = last_bed + 1.5;
constexpr double g = 9.81;

std::string reach(int link, int count, double first) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "LINK %d\nDX %g\nNODES %d\nMANNINGS_N %g\nTRAPEZOID\n", link, dx,
                count + 1, n);
  std::string t = buf;
  for (int p = 1; p <= count + 1; p++) {
    std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.12g\n", p, first - bed_slope * dx * (p - 1));
    t += buf;
    if (p == 1) {
      std::snprintf(buf, sizeof buf, "XSEC\nBOTTOM_WIDTH %g\nBANKFULL_DEPTH 5\nSIDE_SLOPE %g\n",
                    bottom, side);
      t += buf;
    }
  }
  return t;
}

std::string network() {
  char weir[256];
  std::snprintf(weir, sizeof weir,
                "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LENGTH %g\n"
                "CREST_LOW_ELEV %.12g\nDISCHARGE_COEFF_FORWARD 1\nDISCHARGE_COEFF_REVERSE 1\n",
                crest_length, crest);
  return "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 3\nMAXNODES " +
         std::to_string(nodes + 1) + "\nCONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
         reach(1, nodes, top) + weir + reach(3, 4, last_bed - 3.0);
}

// Head over the crest of a broad-crested weir with critical flow on it: the
// critical depth of the unit discharge is (q^2 / g)^(1/3) and the head 3/2 of it.
double weir_head(double q) {
  return 1.5 * std::cbrt(q * q / (g * crest_length * crest_length));
}

double conveyance(double y) {
  const double a = (bottom + side * y) * y;
  const double p = bottom + 2.0 * y * std::sqrt(1.0 + side * side);
  return a * std::pow(a / p, 2.0 / 3.0) / n;
}

// The steady backwater profile from the weir upstream: between two nodes the
// surface falls by the friction slope (q / K)^2 of the upstream node over dx.
std::vector<double> backwater_depths(double q, const double *bel) {
  std::vector<double> y(nodes + 1);
  y[nodes] = crest + weir_head(q) - bel[nodes];
  for (int k = nodes - 1; k >= 1; k--) {
    const double below = bel[k + 1] + y[k + 1];
    double lo = std::max(0.0, below - bel[k]), hi = lo + 1.0;
    for (int i = 0; i < 200; i++) {
      const double mid = 0.5 * (lo + hi);
      const double fall = dx * std::pow(q / conveyance(mid), 2.0);
      (bel[k] + mid - below < fall ? lo : hi) = mid;
    }
    y[k] = 0.5 * (lo + hi);
  }
  return y;
}
}  // namespace pool

class weir_pool_test : public routing_test {
 protected:
  // Builds the pool with its surface at `level` (the bed where that is
  // lower) and a first-node inflow q.
  void build_pool(double level, double q) {
    make_grid(1, 1, 10.0, 200.0);
    ASSERT_TRUE(build(pool::network(),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"))
        << setup_text;
    channel_network &net = state->chan;
    for (int k = 1; k <= net.nx[1]; k++) net.yp[k][1] = std::max(net.bel[k][1], level);
    ex_section(net, 2);
    ex_section(net, 1);
    state->first_order_chan_q = q;
    net.chan_routing_active = 1;
  }
  // One value per node of the reach, from 1.
  std::vector<double> reach_values(double **field) const {
    std::vector<double> v(pool::nodes + 1);
    for (int k = 1; k <= pool::nodes; k++) v[k] = field[k][1];
    return v;
  }
};

// At the default largest Courant number the pool's surface used to settle
// into a stationary sawtooth of about 0.1 m: the velocity limit let the
// predictor mirror the surface, and the averaged discharges then balanced.
TEST_F(weir_pool_test, the_pool_settles_on_the_backwater_profile_and_the_weir_law) {
  const double q = 1.0;                  // m3/s
  const double courant[] = {0.0, 0.01};  // 0: the default, 0.04
  std::vector<double> depth[2];
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(courant[r]);
    TearDown();
    SetUp();
    build_pool(pool::crest + pool::weir_head(q), q);
    state->max_courant_number = courant[r];
    for (int i = 0; i < 600; i++) step();
    ASSERT_FALSE(failed());
    const channel_network &net = state->chan;
    const std::vector<double> bel = reach_values(net.bel);
    const std::vector<double> surface = reach_values(net.yp);
    const std::vector<double> backwater = pool::backwater_depths(q, bel.data());
    depth[r] = reach_values(net.chan_depth);
    EXPECT_NEAR(state->q_out, q, 1e-3 * q);
    EXPECT_NEAR(surface[pool::nodes] - pool::crest, pool::weir_head(q), 0.02 * pool::weir_head(q));
    for (int k = 1; k <= pool::nodes; k++) {
      EXPECT_NEAR(depth[r][k], backwater[k], 0.01 * backwater[k]) << "node " << k;
      if (k > 1) {
        EXPECT_GE(surface[k - 1], surface[k]) << "node " << k;
      }
    }
  }
  for (int k = 1; k <= pool::nodes; k++)
    EXPECT_NEAR(depth[0][k], depth[1][k], 0.01 * depth[1][k]) << "node " << k;
}

// A still pool below the crest, disturbed by a 1 cm bump at one node: the
// bump spreads out and the surface comes to rest flat, as still water does
// (it used to grow into a stationary sawtooth of some 0.1 m), with not a drop
// lost.
TEST_F(weir_pool_test, a_disturbed_still_pool_comes_to_rest_flat) {
  const double level = pool::crest - 0.2;
  build_pool(level, 0.0);
  channel_network &net = state->chan;
  net.yp[6][1] += 0.01;
  ex_section(net, 2);
  ex_section(net, 1);
  const double start = storage();
  for (int i = 0; i < 300; i++) step();
  ASSERT_FALSE(failed());
  const std::vector<double> surface = reach_values(net.yp);
  const auto [low, high] = std::minmax_element(surface.begin() + 1, surface.end());
  EXPECT_LT(*high - *low, 0.002) << "lowest " << *low << ", highest " << *high;
  EXPECT_NEAR(storage(), start, 1e-9 * start);
  EXPECT_EQ(state->outlet_volume_run, 0.0);
}

// The pool's sub-steps and depths are the same on one thread and on several.
TEST_F(weir_pool_test, the_pool_does_not_depend_on_the_thread_count) {
  std::vector<double> depth[2];
  const int threads[2] = {1, std::min(4, omp_get_num_procs())};
  for (int r = 0; r < 2; r++) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads[r]);
    build_pool(pool::crest, 1.0);
    loop_grain_override = 1;  // the routing loops run parallel on three links
    for (int i = 0; i < 100; i++) step();
    ASSERT_FALSE(failed());
    depth[r] = reach_values(state->chan.chan_depth);
  }
  for (int k = 1; k <= pool::nodes; k++) EXPECT_EQ(depth[0][k], depth[1][k]) << "node " << k;
}

// A branching network of seven links of unequal length, the four head links
// fed at their first node, every link draining into a higher one: after a
// flood wave the depths, discharges, sub-steps and outlet volume are the
// same on one thread and on several (each thread holding one or two links,
// so junctions join links of different threads), and the water balances.
// The routing calls span several sub-steps each, and on steep beds with a
// loose Courant limit some attempts are undone and retried, which leaves the
// threads' shared region and comes back to it.
struct tree_case {
  const char *name;
  double fall;     // bed fall per 50 m node, m
  double courant;  // max_courant_number, 0 for the default
  double step;     // length of a routing call, s
  int calls;
  bool undone;  // some attempts are undone
};

class tree_route_test : public ex_flow_route_test {
 protected:
  // Link -> downstream link; heads 1-4 join pairwise into 5 and 6, then 7.
  static constexpr int down[8] = {0, 5, 5, 6, 6, 7, 7, 0};
  static constexpr int nodes[8] = {0, 5, 9, 4, 7, 6, 3, 8};
  // With `mixed`, links 2 and 6 are break-point V sections (2 d^2 at depth d).
  void build_tree(double fall, bool mixed = false) {
    make_grid(1, 1, 10.0, 300.0);
    ASSERT_TRUE(build(tree_text(fall, mixed),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"))
        << setup_text;
    fill(0.2, 0.5);
    state->first_order_chan_q = 2.0;  // m3/s into each head link
  }
  static std::string tree_text(double fall, bool mixed) {
    std::string t = "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 7\nMAXNODES 10\n";
    char buf[160];
    for (int l = 1; l <= 7; l++) {
      int ups[2] = {}, count = 0;
      for (int u = 1; u <= 7; u++)
        if (down[u] == l) ups[count++] = u;
      if (count == 2)
        std::snprintf(buf, sizeof buf, "CONNECT %d %d 2 %d %d\n", l, down[l], ups[0], ups[1]);
      else
        std::snprintf(buf, sizeof buf, "CONNECT %d %d 0\n", l, down[l]);
      t += buf;
    }
    // Beds fall the same per node along every path, across junctions too.
    double head[8] = {};
    head[7] = 100.0 + fall * nodes[7];
    for (int l = 6; l >= 1; l--) head[l] = head[down[l]] + fall * nodes[l];
    for (int l = 1; l <= 7; l++) {
      const bool v_section = mixed && (l == 2 || l == 6);
      std::snprintf(buf, sizeof buf, "LINK %d\nDX 50\nNODES %d\nMANNINGS_N 0.035\n%s\n", l,
                    nodes[l] + 1, v_section ? "BREAKPOINT" : "TRAPEZOID");
      t += buf;
      for (int p = 1; p <= nodes[l] + 1; p++) {
        std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.10g\n", p, head[l] - fall * (p - 1));
        t += buf;
        if (p == 1)
          t += v_section ? "NPAIRS 3\nNUM_INTERP 20\nX1 0 5\nX1 10 0\nX1 20 5\n"
                         : "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 5\nSIDE_SLOPE 1\n";
      }
    }
    return t;
  }
  // A run of the case on `threads` threads; `undone` gets its undone attempts.
  route_test::route_run run(const tree_case &c, int threads, long &undone, bool mixed = false) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads);
    route_test::route_run r;
    build_tree(c.fall, mixed);
    state->max_courant_number = c.courant;
    loop_grain_override = 1;  // the routing sweeps split the seven links among the threads
    r.start = storage();
    for (int i = 0; i < c.calls; i++) {
      EXPECT_EQ(route(c.step), 0);
      r.outlet += outlet;
    }
    keep_end(r);
    undone = state->chan_route.undone_attempts;
    return r;
  }
};

TEST_F(tree_route_test, a_branching_network_does_not_depend_on_the_thread_count) {
  const tree_case cases[] = {
      {"gentle beds, default Courant limit", 0.1, 0.0, 10.0, 60, false},
      {"steep beds, loose Courant limit", 5.0, 100.0, 60.0, 10, true},
  };
  for (const tree_case &c : cases) {
    SCOPED_TRACE(c.name);
    long undone_one = 0;
    const route_test::route_run one = run(c, 1, undone_one);
    ASSERT_FALSE(failed());
    EXPECT_GT(one.substeps, 2 * c.calls);  // several sub-steps in every call
    EXPECT_EQ(undone_one > 0, c.undone) << undone_one;
    // Split by node count, seven threads leave some without a link, and the
    // outlet link need not be the last thread's.
    for (const int threads : {2, 3, 4, 7}) {
      long undone_many = 0;
      const route_test::route_run many =
          run(c, std::min(threads, omp_get_num_procs()), undone_many);
      ASSERT_FALSE(failed()) << threads << " threads";
      route_test::expect_same_run(one, many, threads);
      EXPECT_EQ(undone_one, undone_many) << threads << " threads";
    }
    // What entered at the heads either left or is held.
    const double inflow = 4 * 2.0 * c.step * c.calls;
    EXPECT_NEAR(one.start + inflow, one.end + one.outlet, 1e-9 * inflow);
    EXPECT_GT(one.outlet, 0.0);
  }
}

// The tiles of the region's sweeps split each in its own way down the rows
// of one band of all seven links (the corrector's tiles then wait for the
// tiles of the discharges whose rows they read, not for all of them): the
// gentle flood gives the depths, discharges, sub-steps and outlet volume
// of one thread, bit for bit, on every team and split.
TEST_F(tree_route_test, tiles_split_apart_in_each_sweep_route_alike) {
  const tree_case gentle = {"gentle beds, default Courant limit", 0.1, 0.0, 10.0, 60, false};
  long undone = 0;
  const route_test::route_run one = run(gentle, 1, undone);
  ASSERT_FALSE(failed());
  struct split {
    const char *name;
    int team;
    int first_rows[tile_sweeps][4];  // each sweep's tiles' first rows after tile 0
  };
  // The outlet link has 9 nodes: no tile starts on its last row.
  const split splits[] = {
      {"two tiles, the edge moving", 2, {{6}, {3}, {8}, {2}}},
      {"three tiles, an empty one in the corrector", 3, {{4, 7}, {2, 6}, {5, 8}, {3, 11}}},
      {"four tiles of one to four rows", 4, {{3, 5, 8}, {2, 4, 6}, {4, 7, 10}, {2, 3, 8}}},
  };
  for (const split &sp : splits) {
    SCOPED_TRACE(sp.name);
    if (omp_get_num_procs() < sp.team) continue;
    TearDown();
    SetUp();
    omp_set_num_threads(sp.team);
    build_tree(gentle.fall);
    state->max_courant_number = gentle.courant;
    loop_grain_override = 1;
    ASSERT_TRUE(setup_chan_routing(*state));
    chan_route_state &w = state->chan_route;
    ASSERT_EQ(chan_link_threads(state->chan), sp.team);
    count_link_work(*state);  // as a routing call counts it, which keeps the tiles
    make_tiles(w, state->chan, sp.team, 1);
    for (int s = 0; s < tile_sweeps; s++)
      for (int t = 0; t < sp.team; t++) {
        int *const e = &w.tile_edges[4 * (s * sp.team + t)];
        e[0] = 1;
        e[1] = state->chan.links + 1;
        e[2] = t == 0 ? 1 : sp.first_rows[s][t - 1];
        e[3] = t + 1 == sp.team ? 11 : sp.first_rows[s][t];
      }
    w.tiles_timed_from = 1L << 40;  // the splits stay as they are
    const std::vector<int> edges = w.tile_edges;
    route_test::route_run many;
    many.start = storage();
    for (int i = 0; i < gentle.calls; i++) {
      EXPECT_EQ(route(gentle.step), 0);
      many.outlet += outlet;
      EXPECT_TRUE(w.sub_links.empty()) << "call " << i << ": links stepping on their own";
    }
    keep_end(many);
    ASSERT_FALSE(failed());
    EXPECT_EQ(w.tile_edges, edges) << "the region made tiles of its own";
    route_test::expect_same_run(one, many, sp.team);
  }
}

// Where the tiles lie in one band, a sub-step after one that kept its
// length predicts and corrects with that length while the scan's tiles are
// still being done, and goes again where the scan shortens it: the gentle
// flood, which shortens some of them, gives the depths, discharges,
// sub-steps and outlet volume of a region whose threads all meet after the
// scan (tiles in two bands), bit for bit, on one thread and on several.
TEST_F(tree_route_test, sub_steps_ahead_of_the_scan_route_as_where_every_thread_meets) {
  const tree_case gentle = {"gentle beds, default Courant limit", 0.1, 0.0, 10.0, 60, false};
  struct split {
    const char *name;
    int team;
    bool bands;                      // two bands of links: every sub-step meets after the scan
    int first_rows[tile_sweeps][3];  // each sweep's tiles' first rows after tile 0, in one band
  };
  const split splits[] = {
      {"two bands", 2, true, {}},
      {"one tile", 1, false, {}},
      {"two tiles", 2, false, {{6}, {3}, {8}, {2}}},
      {"four tiles", 4, false, {{3, 5, 8}, {2, 4, 6}, {4, 7, 10}, {2, 3, 8}}},
  };
  route_test::route_run met;
  for (const split &sp : splits) {
    SCOPED_TRACE(sp.name);
    if (omp_get_num_procs() < sp.team) continue;
    TearDown();
    SetUp();
    omp_set_num_threads(sp.team);
    build_tree(gentle.fall);
    state->max_courant_number = gentle.courant;
    loop_grain_override = 1;
    ASSERT_TRUE(setup_chan_routing(*state));
    chan_route_state &w = state->chan_route;
    count_link_work(*state);
    make_tiles(w, state->chan, sp.team, 1);
    for (int s = 0; s < tile_sweeps; s++)
      for (int t = 0; t < sp.team; t++) {
        int *const e = &w.tile_edges[4 * (s * sp.team + t)];
        e[0] = sp.bands ? (t == 0 ? 1 : 4) : 1;
        e[1] = sp.bands ? (t == 0 ? 4 : 8) : 8;
        e[2] = sp.bands || t == 0 ? 1 : sp.first_rows[s][t - 1];
        e[3] = sp.bands || t + 1 == sp.team ? 11 : sp.first_rows[s][t];
      }
    w.tiles_timed_from = 1L << 40;  // the splits stay as they are
    route_test::route_run run;
    run.start = storage();
    for (int i = 0; i < gentle.calls; i++) {
      EXPECT_EQ(route(gentle.step), 0);
      run.outlet += outlet;
    }
    keep_end(run);
    ASSERT_FALSE(failed());
    if (sp.bands) {
      EXPECT_EQ(w.ahead_substeps, 0);
      met = run;
      continue;
    }
    EXPECT_GT(2 * w.ahead_substeps, run.substeps);
    EXPECT_GT(w.repeated_substeps, 0);
    route_test::expect_same_run(met, run, sp.team);
  }
}

// A predictor whose sections fail (a break-point node without its table)
// while the tiles of the corrector's discharges go ahead on the rows they
// read: the call stops with the message, depths and discharges of a region
// whose threads all meet after the predictor (tiles in two bands), on every
// team and split.
TEST_F(tree_route_test, a_failed_predictor_stops_as_where_every_thread_meets) {
  struct split {
    const char *name;
    int team;
    bool bands;      // two bands of links, whose threads meet after the predictor
    int rows[4][3];  // each sweep's tiles' first rows after tile 0, in one band
  };
  const split splits[] = {
      {"two bands", 2, true, {}},
      {"two tiles", 2, false, {{6}, {3}, {8}, {2}}},
      {"four tiles", 4, false, {{3, 5, 8}, {2, 4, 6}, {4, 7, 10}, {2, 3, 8}}},
  };
  struct outcome {
    std::vector<int> codes;
    std::string console;
    std::vector<double> q, area;
  };
  std::vector<outcome> seen;
  for (const split &sp : splits) {
    SCOPED_TRACE(sp.name);
    if (omp_get_num_procs() < sp.team) continue;
    TearDown();
    SetUp();
    omp_set_num_threads(sp.team);
    build_tree(0.1, true);
    loop_grain_override = 1;
    ASSERT_TRUE(setup_chan_routing(*state));
    chan_route_state &w = state->chan_route;
    count_link_work(*state);
    make_tiles(w, state->chan, sp.team, 1);
    for (int s = 0; s < tile_sweeps; s++)
      for (int t = 0; t < sp.team; t++) {
        int *const e = &w.tile_edges[4 * (s * sp.team + t)];
        e[0] = sp.bands ? (t == 0 ? 1 : 4) : 1;
        e[1] = sp.bands ? (t == 0 ? 4 : 8) : 8;
        e[2] = sp.bands || t == 0 ? 1 : sp.rows[s][t - 1];
        e[3] = sp.bands || t + 1 == sp.team ? 11 : sp.rows[s][t];
      }
    w.tiles_timed_from = 1L << 40;
    outcome o;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; i++) {
      if (i == 4) state->chan.table_num[5][2] = 0;  // no such table
      o.codes.push_back(route(10.0));
    }
    o.console = testing::internal::GetCapturedStderr();
    o.console += testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failed());
    EXPECT_NE(o.console.find("beyond max. table number"), std::string::npos) << o.console;
    const channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) {
        o.q.push_back(net.qp[k][l]);
        o.area.push_back(net.area[k][l]);
      }
    if (!seen.empty()) {
      EXPECT_EQ(o.codes, seen.front().codes);
      EXPECT_EQ(o.console, seen.front().console);
      EXPECT_TRUE(same_bits(o.q, seen.front().q));
      EXPECT_TRUE(same_bits(o.area, seen.front().area));
    }
    seen.push_back(o);
  }
}

// The sweeps that work on several links at once give, on every instruction
// set the processor has, the values of their base form, on a network of
// trapezoids alone and with break-point sections among them.
TEST_F(tree_route_test, every_instruction_form_routes_alike) {
  struct form {
    const char *name;
    bool avx2;  // AVX2 even where the processor has wider instructions
  };
  const form forms[] = {{"avx2", true}, {"widest", false}};
  struct restore {
    ~restore() { base_instructions_only = avx2_instructions_only = false; }
  } restore_forms;
  const tree_case gentle = {"gentle beds, default Courant limit", 0.1, 0.0, 10.0, 60, false};
  long undone = 0;
  for (const bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "mixed sections" : "trapezoids");
    base_instructions_only = true;
    const route_test::route_run base = run(gentle, 1, undone, mixed);
    base_instructions_only = false;
    ASSERT_FALSE(failed());
    EXPECT_GT(base.substeps, 60);
    for (const form &f : forms) {
      SCOPED_TRACE(f.name);
      avx2_instructions_only = f.avx2;
      const int threads = std::min(3, omp_get_num_procs());
      const route_test::route_run wide = run(gentle, threads, undone, mixed);
      avx2_instructions_only = false;
      ASSERT_FALSE(failed());
      route_test::expect_same_run(base, wide, threads);
    }
    const double inflow = 4 * 2.0 * gentle.step * gentle.calls;
    EXPECT_NEAR(base.start + inflow, base.end + base.outlet, 1e-9 * inflow);
  }
}

// The branching network over an aquifer that feeds some of its nodes and
// drains others, with nodes under two stream cells and stream cells over
// two nodes: the routing that takes the stream-aquifer exchange node by node
// inside the threads' shared region gives, on any thread count, what the
// exchange of the whole grid-stream map between the sweeps gives, bit for
// bit: every node's depth, discharge and exchange rate, every pair's rate, the
// volume booked on every cell, the run's exchange totals and each call's
// result; and where a pair's share is not a number, the same messages and
// results as well.
struct aquifer_run {
  route_test::route_run r;
  std::vector<double> qriv, pairs, booked;
  double gained = 0.0, lost = 0.0;
  std::vector<int> codes;
  std::string console;
};

class aquifer_tree_test : public tree_route_test {
 protected:
  static constexpr int grid_cols = 8;
  // Stream cell g lies over node g of the tree (the links' nodes in order);
  // every third one also over the next node, which it shares with that
  // node's own cell. The table stands above some beds and below others.
  void build_over_aquifer() {
    int total = 0;
    for (int l = 1; l <= 7; l++) total += nodes[l];
    model_state &s = *state;
    make_grid(6, grid_cols, 50.0, 300.0);
    s.chan_in.stream_exchange_on = 1;
    s.chan_in.k_river = 3.6;  // m/h
    s.chan_in.m_river = 1.0;  // m
    s.gw_simulation_on = 1;
    s.water_table_on = 1;
    std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS " + std::to_string(total) + "\n";
    std::vector<std::pair<int, int>> node_of(1);  // (link, node) of stream cell g
    for (int l = 1; l <= 7; l++)
      for (int k = 1; k <= nodes[l]; k++) node_of.push_back({l, k});
    char buf[128];
    for (int g = 1; g <= total; g++) {
      const bool shares = g % 3 == 0 && g < total;
      const double own = g > 1 && (g - 1) % 3 == 0 ? 0.6 : 1.0;
      std::snprintf(buf, sizeof buf, "CELLIJ %d %d\nNUMNODES %d\nLINKNODE %d %d %g\n",
                    (g - 1) / grid_cols + 1, (g - 1) % grid_cols + 1, shares ? 2 : 1,
                    node_of[g].first, node_of[g].second, own);
      gst += buf;
      if (shares) {
        std::snprintf(buf, sizeof buf, "LINKNODE %d %d 0.4\n", node_of[g + 1].first,
                      node_of[g + 1].second);
        gst += buf;
      }
    }
    ASSERT_TRUE(build(tree_text(0.1, false), gst)) << setup_text;
    gw_test::aquifer_case a;
    a.rows = 6;
    a.cols = grid_cols;
    a.cell = 50.0;
    a.ground = 300.0;
    a.bottom = 0.0;
    a.step_s = 3600.0;
    gw_test::build_grid(s, a.rows, a.cols, a.cell);
    gw_test::add_aquifer(s, a);
    const double above_bed[5] = {1.0, 0.3, -0.5, -3.0, 0.15};  // m
    for (int g = 1; g <= total; g++) {
      s.gwbound[g] = g % 7 == 3 ? 1 : 4;  // some cells are no stream cells of the aquifer
      s.elevgw[g] = s.chan.bel[node_of[g].second][node_of[g].first] + above_bed[g % 5];
    }
    setup_groundwater(s);
    ASSERT_FALSE(failed());
    fill(0.2, 0.5);
    s.first_order_chan_q = 2.0;  // m3/s into each head link
  }
  // The gentle case on `threads` threads, with the exchange of the whole map
  // between the sweeps (`whole`) or node by node in the region.
  aquifer_run run(int threads, bool whole, bool bad_share) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads);
    build_over_aquifer();
    loop_grain_override = 1;  // the routing sweeps split the seven links among the threads
    EXPECT_TRUE(setup_chan_routing(*state));
    if (whole) state->chan_route.stream_cells_apart = 0;
    if (bad_share) state->chan.gst_pct[5][1] = std::nan("");
    aquifer_run a;
    a.r.start = storage();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 60; i++) {
      a.codes.push_back(route(10.0));
      a.r.outlet += outlet;
    }
    a.console = testing::internal::GetCapturedStdout();
    keep_end(a.r);
    const channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) a.qriv.push_back(net.qriv[k][l]);
    for (int c = 1; c <= net.stream_cells; c++)
      for (int e = 1; e <= net.gst_ncellsingrid[c]; e++) a.pairs.push_back(net.gst_qriv[c][e]);
    for (int i = 1; i <= state->num_cells; i++) a.booked.push_back(state->stream_gw_volume[i]);
    a.gained = state->gw_to_chan_run;
    a.lost = state->chan_to_gw_run;
    return a;
  }
};

TEST_F(aquifer_tree_test, the_exchange_node_by_node_gives_the_exchange_of_the_whole_map) {
  for (const bool bad_share : {false, true}) {
    SCOPED_TRACE(bad_share ? "a share that is not a number" : "every share a number");
    const aquifer_run whole = run(1, true, bad_share);
    ASSERT_FALSE(failed());
    EXPECT_EQ(whole.codes.front(), 1);  // some node gains from the aquifer
    EXPECT_EQ(whole.console.find("is not a number") != std::string::npos, bad_share)
        << whole.console;
    for (const int threads : {1, 2, 3, 4, 7}) {
      const int n = std::min(threads, omp_get_num_procs());
      const aquifer_run apart = run(n, false, bad_share);
      ASSERT_FALSE(failed()) << n << " threads";
      route_test::expect_same_run(whole.r, apart.r, n);
      EXPECT_EQ(whole.codes, apart.codes) << n << " threads";
      EXPECT_EQ(whole.console, apart.console) << n << " threads";
      // Bits: the bad share leaves some volumes that are not numbers.
      EXPECT_TRUE(same_bits({whole.gained, whole.lost}, {apart.gained, apart.lost}))
          << n << " threads";
      EXPECT_TRUE(same_bits(whole.qriv, apart.qriv)) << n << " threads";
      EXPECT_TRUE(same_bits(whole.pairs, apart.pairs)) << n << " threads";
      EXPECT_TRUE(same_bits(whole.booked, apart.booked)) << n << " threads";
    }
    // The row loops of the exchange and the booking in every instruction
    // form, on a team of three.
    tolva_test::on_every_form([&] {
      const aquifer_run apart = run(std::min(3, omp_get_num_procs()), false, bad_share);
      ASSERT_FALSE(failed());
      EXPECT_EQ(whole.codes, apart.codes);
      EXPECT_TRUE(same_bits({whole.gained, whole.lost}, {apart.gained, apart.lost}));
      EXPECT_TRUE(same_bits(whole.qriv, apart.qriv));
      EXPECT_TRUE(same_bits(whole.pairs, apart.pairs));
      EXPECT_TRUE(same_bits(whole.booked, apart.booked));
    });
    if (bad_share) continue;
    // What the heads brought in and the aquifer gave, less what the channel
    // lost to it, is held or left at the outlet.
    EXPECT_GT(whole.gained, 0.0);
    EXPECT_GT(whole.lost, 0.0);
    const double inflow = 4 * 2.0 * 10.0 * 60;
    EXPECT_NEAR(whole.r.start + inflow + whole.gained - whole.lost, whole.r.end + whole.r.outlet,
                1e-9 * inflow);
  }
}

}  // namespace
