// The sweeps of the routing that take a row of nodes several at once: every
// instruction form the processor offers gives, bit for bit, what the sweep
// node by node gives, on links of many lengths, trapezoid and break-point,
// wet, dry and flowing backwards. The scan: the saved start, discharges,
// link carries, largest Courant number and flat-surface rate and first bad
// node. The predictor: the areas and sections of every node. The corrector:
// the discharges, areas and sections of every node, the lateral volumes of
// every link and the largest change and smallest area.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "channel/route_sweeps.h"
#include "channel/section_forms.h"
#include "every_form.h"
#include "routing_fixture.h"

namespace {

using route_test::routing_test;
using tolva_test::on_every_form;
using tolva_test::same_bits;

constexpr int links = 40;  // more than the lanes of one instruction, with short links among them

int nodes_of(int l) {
  return 1 + (l * 5) % 12;  // 1 to 12 computational nodes
}
bool breakpoint_link(int l) {
  return l % 6 == 4;
}

// A chain of the links above, each on a bed of its own slope.
std::string network_text() {
  char buf[256];
  int most = 0;
  for (int l = 1; l <= links; l++) most = std::max(most, nodes_of(l) + 1);
  std::string t = "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS " + std::to_string(links) +
                  "\nMAXNODES " + std::to_string(most) + "\n";
  for (int l = 1; l <= links; l++)
    t += "CONNECT " + std::to_string(l) + " " + std::to_string(l == links ? 0 : l + 1) +
         (l == 1 ? " 0\n" : " 1 " + std::to_string(l - 1) + "\n");
  double bed = 200.0;
  for (int l = 1; l <= links; l++) {
    const int points = nodes_of(l) + 1;
    std::snprintf(buf, sizeof buf, "LINK %d\nDX %d\nNODES %d\nMANNINGS_N %.3f\n%s\n", l, 20 + l % 7,
                  points, 0.02 + 0.001 * l, breakpoint_link(l) ? "BREAKPOINT" : "TRAPEZOID");
    t += buf;
    for (int p = 1; p <= points; p++) {
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.3f\n", p, bed);
      t += buf;
      bed -= 0.01 * (1 + l % 3);
      if (p > 1) continue;
      if (breakpoint_link(l))
        t += "NPAIRS 3\nNUM_INTERP 8\nX1 0 4\nX1 5 0\nX1 10 4\n";
      else
        t += "XSEC\nBOTTOM_WIDTH " + std::to_string(1.0 + 0.1 * l) + "\nSIDE_SLOPE " +
             std::to_string(l % 5 == 0 ? 0.0 : 0.5 + 0.05 * l) + "\nBANKFULL_DEPTH 3\n";
    }
  }
  return t;
}

struct scan_case {
  const char *name;
  bool first;    // the run's first sub-step: the start discharges are copied too
  bool flows;    // the start discharges are given
  int nan_link;  // link whose node 3 holds an area that is not a number, 0 for none
  int low_link;  // link whose node low_node stands below its bed, 0 for none
  int low_node = 2;
};

// What one scan of every block leaves.
struct scan_out {
  std::vector<double> values;  // the saved start, discharges and carries of every slot
  double largest = 0.0, fastest = 0.0;
  long first_bad = LONG_MAX;
};

// What the node-by-node scan finds in each row, and the largest of rows
// [first, end).
struct scan_by_rows {
  std::vector<scan_result> row;
  scan_result of(int first, int end) const {
    scan_result r;
    for (int j = first; j < end; j++) {
      r.largest = std::max(r.largest, row[j].largest);
      r.fastest = std::max(r.fastest, row[j].fastest);
    }
    return r;
  }
};

class wide_sweeps_test : public routing_test {
 protected:
  void SetUp() override {
    routing_test::SetUp();
    make_grid(1, 1, 10.0, 500.0);
    ASSERT_TRUE(build(network_text(),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"));
    ASSERT_TRUE(setup_chan_routing(*state));
  }
  void TearDown() override {
    base_instructions_only = avx2_instructions_only = false;
    routing_test::TearDown();
  }

  // Areas dry, shallow and deep along each link, with discharges either way,
  // converted to their sections; every output slot marked.
  void start(const scan_case &c) {
    channel_network &net = state->chan;
    chan_route_state &w = state->chan_route;
    for (int k = 0; k <= net.maxnodes; k++)
      for (int l = 0; l <= net.links; l++) {
        const bool node = l >= 1 && k >= 1 && k <= net.nx[l];
        const int pick = (l * 7 + k * 3) % 9;
        net.area[k][l] = !node || pick == 0 ? 0.0 : 0.02 * pick * pick + 0.001 * l;
        net.qp[k][l] = node ? (pick % 4 == 1 ? -0.3 : 0.5 * pick) : 0.0;
        for (double **m : {w.area_start, w.qp_old, w.qp_last, w.qp_iter}) m[k][l] = -11.0;
      }
    ex_section(net, 1);
    if (c.nan_link > 0) net.area[3][c.nan_link] = std::nan("");
    if (c.low_link > 0) {
      // A bad node takes no part in the Courant number, however fast it flows.
      net.yp[c.low_node][c.low_link] = net.bel[c.low_node][c.low_link] - 0.5;
      net.qp[c.low_node][c.low_link] = 1e6;
    }
    for (int l = 0; l <= net.links; l++) w.link_carry[l] = -13.0;
  }

  scan_out collect(const scan_result &r) const {
    const channel_network &net = state->chan;
    const chan_route_state &w = state->chan_route;
    scan_out o;
    for (double **m : {w.area_start, w.qp_old, w.qp_last, w.qp_iter})
      for (int k = 0; k <= net.maxnodes; k++)
        o.values.insert(o.values.end(), m[k], m[k] + net.links + 1);
    o.values.insert(o.values.end(), w.link_carry, w.link_carry + net.links + 1);
    o.largest = r.largest;
    o.fastest = r.fastest;
    o.first_bad = r.first_bad;
    return o;
  }

  route_arrays arrays(const scan_case &c) {
    route_arrays a = route_arrays_of(*state);
    a.first = c.first;
    return a;
  }
  double **flows(const scan_case &c) { return c.flows ? state->chan_route.qp_last : nullptr; }

  // The node-by-node scan of case c from its start, row by row.
  scan_by_rows whole_scan(const scan_case &c, const route_arrays &a) {
    const channel_network &net = state->chan;
    scan_by_rows w;
    w.row.resize(net.maxnodes + 2);
    start(c);
    scan_link_factors(a, 1, links + 1, step_length);
    for (int k = 1; k <= net.maxnodes; k++)
      for (int l = 1; l <= links; l++)
        if (k <= net.nx[l]) scan_node(a, l, k, true, flows(c), w.row[k]);
    return w;
  }

  scan_out node_by_node(const scan_case &c) {
    start(c);
    const route_arrays a = arrays(c);
    scan_link_factors(a, 1, links + 1, step_length);
    scan_result r;
    for (int k = 1; k <= state->chan.maxnodes; k++)
      for (int l = 1; l <= links; l++)
        if (k <= state->chan.nx[l]) scan_node(a, l, k, true, flows(c), r);
    return collect(r);
  }

  // The scan in blocks of one link, of a few and of many, as threads take them.
  scan_out by_blocks(const scan_case &c) {
    start(c);
    const route_arrays a = arrays(c);
    scan_result r;
    const int cuts[] = {1, 2, 9, 13, 16, links + 1};
    for (int b = 0; b + 1 < 6; b++)
      scan_links(a, cuts[b], cuts[b + 1], step_length, true, flows(c), r);
    return collect(r);
  }

  static constexpr double step_length = 2.5;  // s
};

TEST_F(wide_sweeps_test, every_form_gives_the_node_by_node_scan) {
  const scan_case cases[] = {
      {"a later sub-step", false, true, 0, 0},
      {"the first sub-step", true, true, 0, 0},
      {"no start discharges", false, false, 0, 0},
      {"an area not a number", false, true, 14, 0},
      {"a node below its bed, then one not a number", false, true, 23, 11},
      {"a first node below its bed", false, true, 0, 7, 1},
      {"a last node below its bed, at the junction below it", false, true, 0, 2, 11},
  };
  for (const scan_case &c : cases) {
    SCOPED_TRACE(c.name);
    const scan_out want = node_by_node(c);
    EXPECT_GT(want.largest, 0.0);
    EXPECT_GT(want.fastest, 0.0);
    const long stride = static_cast<long>(state->chan.node_stride) + 1;
    if (c.low_link > 0)
      EXPECT_EQ(want.first_bad, (c.low_link * stride + c.low_node) * 2 + 1);
    else if (c.nan_link > 0)
      EXPECT_EQ(want.first_bad, (c.nan_link * stride + 3) * 2);
    else
      EXPECT_EQ(want.first_bad, LONG_MAX);
    on_every_form([&] {
      const scan_out got = by_blocks(c);
      EXPECT_TRUE(same_bits(got.values, want.values));
      EXPECT_EQ(got.largest, want.largest);
      EXPECT_EQ(got.fastest, want.fastest);
      EXPECT_EQ(got.first_bad, want.first_bad);
    });
  }
}

// A tile of rows takes the faces above its first row as the rows before
// would have passed them on, or the junctions above each link on row 1:
// each tile of one or two rows finds the Courant number and flat-surface
// rate the node-by-node scan finds on those rows, whatever its thread
// scanned before.
TEST_F(wide_sweeps_test, a_tile_of_rows_finds_what_the_whole_scan_finds_there) {
  const scan_case c = {"a later sub-step", false, true, 0, 0};
  const int rows = state->chan.maxnodes;
  const route_arrays a = arrays(c);
  const scan_by_rows want = whole_scan(c, a);
  int taken = 0;
  for (int k = 1; k <= rows; k++) taken += want.row[k].fastest > 0.0;
  EXPECT_GT(taken, rows / 2);
  on_every_form([&] {
    for (int high = 1; high <= 2; high++)
      for (int k = 1; k + high <= rows + 1; k++) {
        SCOPED_TRACE(testing::Message() << "rows " << k << " to " << k + high - 1);
        start(c);
        // What an earlier tile of the thread left for these links.
        for (int l = 0; l <= links; l++) a.carry[l] = 1e9;
        scan_result got;
        const int cuts[] = {1, 9, 16, links + 1};
        for (int b = 0; b + 1 < 4; b++)
          scan_links(a, cuts[b], cuts[b + 1], step_length, true, flows(c), got,
                     row_span{k, k + high});
        EXPECT_EQ(got.largest, want.of(k, k + high).largest);
        EXPECT_EQ(got.fastest, want.of(k, k + high).fastest);
      }
  });
}

// A thread that goes on down the same links from the tile it scanned just
// before keeps the factors and faces that tile passed on: the second tile
// finds what the node-by-node scan finds on its rows, wherever the cut.
TEST_F(wide_sweeps_test, a_tile_that_follows_its_threads_last_one_finds_what_the_whole_scan_finds) {
  const scan_case c = {"a later sub-step", false, true, 0, 0};
  const int rows = state->chan.maxnodes;
  const route_arrays a = arrays(c);
  const scan_by_rows want = whole_scan(c, a);
  on_every_form([&] {
    for (int cut = 2; cut <= rows; cut++) {
      SCOPED_TRACE(testing::Message() << "rows from " << cut);
      start(c);
      for (int l = 0; l <= links; l++) a.carry[l] = a.floor[l] = a.courant[l] = 1e9;
      scan_result got;
      const int cuts[] = {1, 9, 16, links + 1};
      for (int b = 0; b + 1 < 4; b++) {
        scan_result upper;
        scan_links(a, cuts[b], cuts[b + 1], step_length, true, flows(c), upper, row_span{1, cut});
        scan_links(a, cuts[b], cuts[b + 1], step_length, true, flows(c), got,
                   row_span{cut, rows + 1}, true);
      }
      EXPECT_EQ(got.largest, want.of(cut, rows + 1).largest);
      EXPECT_EQ(got.fastest, want.of(cut, rows + 1).fastest);
    }
  });
}

// The stream-aquifer rates of a case's nodes.
enum exchange_rates {
  mixed_rates,    // gaining, losing and losing more than the node holds, node by node
  gaining_rates,  // every node gaining
  one_drained,    // every node gaining but one, which loses more than it holds
};
// The row of one_drained's node that loses more than it holds (the first
// node of that row that holds water), gaining nodes only besides it.
constexpr int drained_rate_node = 3;
constexpr double drained_rate = -5.0;  // m2/s

struct predict_case {
  const char *name;
  bool head_bound;        // the outlet's stage is imposed
  int drained_link;       // link whose inner nodes lose more than they hold, 0 for none
  bool exchange = false;  // the stream-aquifer exchange
  exchange_rates rates = mixed_rates;
};

// The continuity cases of the predictor and the corrector.
const predict_case balance_cases[] = {
    {"plain", false, 0},
    {"an imposed outlet stage", true, 0},
    {"a link drained below empty", false, 23},
    {"the aquifer's exchange", false, 23, true},
    {"the exchange under an imposed outlet stage", true, 0, true},
    {"the exchange, every node gaining", false, 0, true, gaining_rates},
    {"the exchange, one node losing more than it holds", false, 0, true, one_drained},
};

// What one predictor leaves: the areas and sections of every slot.
struct predict_out {
  std::vector<double> values;
  long first_fail = LONG_MAX;
  int exceeded = 0;
};

class wide_predict_test : public wide_sweeps_test {
 protected:
  int drained_rate_link = 0;  // the link of one_drained's node

  // The scan's start state with discharges of the start state, lateral
  // inflows either way and point inflows at some nodes.
  void start_predict(const predict_case &c) {
    start(scan_case{"", false, true, 0, 0});
    channel_network &net = state->chan;
    chan_route_state &w = state->chan_route;
    state->head_bound_on = c.head_bound;
    for (int k = 0; k <= net.maxnodes; k++)
      for (int l = 0; l <= net.links; l++) {
        const bool node = l >= 1 && k >= 1 && k <= net.nx[l];
        w.area_start[k][l] = node ? net.area[k][l] : 0.0;
        w.qp_last[k][l] = net.qp[k][l];
        net.qlat[k][l] = node ? 1e-3 * ((l + 2 * k) % 5 - 2) : 0.0;
        w.area_iter[k][l] = -17.0;
        if (node) w.node_inflow[flat_node(net, k, l)] = (l + k) % 4 == 0 ? 0.05 * k : 0.0;
      }
    keep_inflow_rows(*state);
    state->chan_in.stream_exchange_on = c.exchange ? 1 : 0;
    if (c.exchange) {
      if (net.qriv == nullptr)
        alloc_line_matrix_named(net.maxnodes + 1, net.links + 1, &net.qriv, "qriv");
      if (w.qriv_old == nullptr)
        alloc_line_matrix_named(net.maxnodes + 1, net.links + 1, &w.qriv_old, "qriv_old");
      ASSERT_TRUE(net.qriv != nullptr && w.qriv_old != nullptr);
      // m2/s: gaining, losing, and losing far more than any node holds.
      const double rates[3] = {2e-3, -1e-3, drained_rate};
      drained_rate_link = 0;
      for (int l = links; l >= 1; l--)
        if (drained_rate_node <= net.nx[l] && net.area[drained_rate_node][l] > 0.1)
          drained_rate_link = l;
      ASSERT_GT(drained_rate_link, 0);
      for (int k = 0; k <= net.maxnodes; k++)
        for (int l = 0; l <= net.links; l++) {
          const bool node = l >= 1 && k >= 1 && k <= net.nx[l];
          const bool drained = l == drained_rate_link && k == drained_rate_node;
          double rate = rates[(l + k) % 3];
          if (c.rates == gaining_rates || (c.rates == one_drained && !drained))
            rate = 1e-3 * (1 + (l + k) % 4);
          else if (c.rates == one_drained)
            rate = drained_rate;
          w.qriv_old[k][l] = node ? rate : 0.0;
          net.qriv[k][l] = -19.0;
        }
    }
    if (c.drained_link > 0)
      for (int k = 1; k <= net.nx[c.drained_link]; k++) w.qp_last[k][c.drained_link] = 50.0 * k;
  }
  predict_out collect_predict(long first_fail, int exceeded) const {
    const channel_network &net = state->chan;
    predict_out o;
    for (double **m : {net.area, state->chan_route.area_iter, net.chan_depth, net.yp, net.conv,
                       state->chan_in.stream_exchange_on ? net.qriv : net.area})
      for (int k = 0; k <= net.maxnodes; k++)
        o.values.insert(o.values.end(), m[k], m[k] + net.links + 1);
    o.first_fail = first_fail;
    o.exceeded = exceeded;
    return o;
  }
  predict_out predict_node_by_node(const predict_case &c) {
    start_predict(c);
    const sweep_context ctx = sweep_context_of(*state, step_length);
    long first_fail = LONG_MAX;
    int exceeded = 0;
    for (int k = 1; k <= state->chan.maxnodes; k++) {
      for (int l = 1; l <= links; l++)
        if (k <= state->chan.nx[l]) predict_node(ctx, l, k);
      first_fail = std::min(
          first_fail,
          convert_section_row(state->chan, state->chan_route.area_iter, k, 1, links + 1, exceeded));
    }
    return collect_predict(first_fail, exceeded);
  }
  predict_out predict_by_blocks(const predict_case &c) {
    start_predict(c);
    const sweep_context ctx = sweep_context_of(*state, step_length);
    long first_fail = LONG_MAX;
    int exceeded = 0;
    const int cuts[] = {1, 2, 9, 13, 16, links + 1};
    for (int b = 0; b + 1 < 6; b++) predict_links(ctx, cuts[b], cuts[b + 1], first_fail, exceeded);
    return collect_predict(first_fail, exceeded);
  }
};

TEST_F(wide_predict_test, every_form_gives_the_node_by_node_predictor) {
  for (const predict_case &c : balance_cases) {
    SCOPED_TRACE(c.name);
    const predict_out want = predict_node_by_node(c);
    if (c.drained_link > 0) {
      // The outflow takes more than the node holds: the predicted area stops at 0.
      EXPECT_EQ(state->chan_route.area_iter[3][c.drained_link], 0.0);
    }
    if (c.rates == one_drained) {
      // The node's loss is cut to what it holds, and it is left empty.
      const double rate = state->chan.qriv[drained_rate_node][drained_rate_link];
      EXPECT_GT(rate, drained_rate);
      EXPECT_LT(rate, 0.0);
      EXPECT_GE(state->chan_route.area_iter[drained_rate_node][drained_rate_link], 0.0);
    }
    if (c.rates == gaining_rates) {
      // No gaining node is cut.
      for (int l = 1; l <= links; l++)
        for (int k = 1; k <= state->chan.nx[l]; k++)
          if (has_routed_nodes(state->chan, l)) {
            EXPECT_EQ(state->chan.qriv[k][l], state->chan_route.qriv_old[k][l]);
          }
    }
    on_every_form([&] {
      const predict_out got = predict_by_blocks(c);
      EXPECT_TRUE(same_bits(got.values, want.values));
      EXPECT_EQ(got.first_fail, want.first_fail);
      EXPECT_EQ(got.exceeded, want.exceeded);
    });
  }
}

// What one corrector leaves: the discharges, areas and sections of every
// slot and the lateral sums of every link, and its findings.
struct correct_out {
  std::vector<double> values;
  corrector_result r;
};

class wide_correct_test : public wide_predict_test {
 protected:
  // The predictor's state, then discharges of the predicted state that
  // differ from those of the start.
  void start_correct(const predict_case &c) {
    start_predict(c);
    const sweep_context ctx = sweep_context_of(*state, step_length);
    long first_fail = LONG_MAX;
    int exceeded = 0;
    predict_links(ctx, 1, links + 1, first_fail, exceeded);
    channel_network &net = state->chan;
    chan_route_state &w = state->chan_route;
    // Past the last node of a link a slot holds a discharge that would drain
    // any node: no finding may take it in.
    for (int k = 0; k <= net.maxnodes; k++)
      for (int l = 0; l <= net.links; l++)
        w.qp_iter[k][l] = k <= net.nx[l] ? 0.7 * w.qp_last[k][l] + 0.01 * k : 1e4;
    average_discharges(ctx, 1, links + 1);
    lateral_link_sums(ctx, 1, links + 1);
  }
  correct_out collect_correct(const corrector_result &r) const {
    const channel_network &net = state->chan;
    correct_out o;
    for (double **m : {net.qp, net.area, net.chan_depth, net.yp, net.conv,
                       state->chan_in.stream_exchange_on ? net.qriv : net.area})
      for (int k = 0; k <= net.maxnodes; k++)
        o.values.insert(o.values.end(), m[k], m[k] + net.links + 1);
    const double *sums = state->chan_route.link_sums;
    o.values.insert(o.values.end(), sums, sums + 2 * (net.links + 1));
    o.r = r;
    return o;
  }
  static corrector_result fresh() {
    corrector_result r;
    r.lowest = HUGE_VAL;
    return r;
  }
  correct_out correct_node_by_node(const predict_case &c) {
    start_correct(c);
    const sweep_context ctx = sweep_context_of(*state, step_length);
    corrector_result r = fresh();
    for (int k = 1; k <= state->chan.maxnodes; k++) {
      for (int l = 1; l <= links; l++)
        if (k <= state->chan.nx[l]) correct_node(ctx, l, k, r);
      r.first_fail = std::min(r.first_fail, convert_section_row(state->chan, state->chan.area, k, 1,
                                                                links + 1, r.exceeded));
    }
    return collect_correct(r);
  }
  correct_out correct_by_blocks(const predict_case &c) {
    start_correct(c);
    const sweep_context ctx = sweep_context_of(*state, step_length);
    corrector_result r = fresh();
    const int cuts[] = {1, 2, 9, 13, 16, links + 1};
    for (int b = 0; b + 1 < 6; b++) correct_links(ctx, cuts[b], cuts[b + 1], r);
    return collect_correct(r);
  }
};

TEST_F(wide_correct_test, every_form_gives_the_node_by_node_corrector) {
  for (const predict_case &c : balance_cases) {
    SCOPED_TRACE(c.name);
    const correct_out want = correct_node_by_node(c);
    EXPECT_GT(want.r.change, 0.0);
    // The lateral sums are the gains and losses the continuity of each node
    // gives, added in node order; inflow both ways takes both sums of some link.
    start_correct(c);
    channel_network &net = state->chan;
    const double *sums = state->chan_route.link_sums;
    balance_inputs in = sweep_context_of(*state, step_length).corrected;
    double **scratch = nullptr;
    alloc_line_matrix_named(net.maxnodes, net.links, &scratch, "scratch");
    ASSERT_NE(scratch, nullptr);
    in.target = scratch;
    bool gain = false, loss = false;
    for (int l = 1; l <= links; l++) {
      double g = 0.0, lost = 0.0;
      if (has_routed_nodes(net, l))
        for (int k = 1; k <= net.nx[l]; k++) {
          double node_gain = 0.0, node_loss = 0.0;
          chan_node_balance(
              net, in, l, k, [](int) { return 0.0; }, node_gain, node_loss);
          g += node_gain;
          lost += node_loss;
        }
      EXPECT_EQ(sums[2 * l], g) << "link " << l;
      EXPECT_EQ(sums[2 * l + 1], lost) << "link " << l;
      gain = gain || sums[2 * l] > 0.0;
      loss = loss || sums[2 * l + 1] < 0.0;
    }
    free_matrix(&scratch);
    EXPECT_TRUE(gain && loss);
    if (c.drained_link > 0) {
      EXPECT_LT(want.r.lowest, 0.0);
    }
    on_every_form([&] {
      const correct_out got = correct_by_blocks(c);
      EXPECT_TRUE(same_bits(got.values, want.values));
      EXPECT_EQ(got.r.change, want.r.change);
      EXPECT_EQ(got.r.lowest, want.r.lowest);
      EXPECT_EQ(got.r.first_fail, want.r.first_fail);
      EXPECT_EQ(got.r.exceeded, want.r.exceeded);
    });
  }
}

}  // namespace
