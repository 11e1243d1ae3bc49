// The Courant and flat-surface scan over blocks of links: every instruction
// form the processor offers gives, bit for bit, what the scan node by node
// gives (the saved start, the discharges, the link carries, the largest
// Courant number and flat-surface rate and the first bad node), on links of
// many lengths, trapezoid and break-point, wet, dry and flowing backwards.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "channel/route_sweeps.h"
#include "routing_fixture.h"

namespace {

using route_test::routing_test;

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
  int low_link;  // link whose node 2 stands below its bed, 0 for none
};

// What one scan of every block leaves.
struct scan_out {
  std::vector<double> values;  // the saved start, discharges and carries of every slot
  double largest = 0.0, fastest = 0.0;
  long first_bad = LONG_MAX;
};

class scan_rows_test : public routing_test {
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
      net.yp[2][c.low_link] = net.bel[2][c.low_link] - 0.5;
      net.qp[2][c.low_link] = 1e6;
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

TEST_F(scan_rows_test, every_form_gives_the_node_by_node_scan) {
  const scan_case cases[] = {
      {"a later sub-step", false, true, 0, 0},
      {"the first sub-step", true, true, 0, 0},
      {"no start discharges", false, false, 0, 0},
      {"an area not a number", false, true, 14, 0},
      {"a node below its bed, then one not a number", false, true, 23, 11},
  };
  struct form {
    const char *name;
    bool base;
    bool avx2;
  };
  const form forms[] = {{"base", true, false}, {"avx2", false, true}, {"widest", false, false}};
  for (const scan_case &c : cases) {
    SCOPED_TRACE(c.name);
    const scan_out want = node_by_node(c);
    EXPECT_GT(want.largest, 0.0);
    EXPECT_GT(want.fastest, 0.0);
    const long stride = static_cast<long>(state->chan.node_stride) + 1;
    if (c.low_link > 0)
      EXPECT_EQ(want.first_bad, (c.low_link * stride + 2) * 2 + 1);
    else if (c.nan_link > 0)
      EXPECT_EQ(want.first_bad, (c.nan_link * stride + 3) * 2);
    else
      EXPECT_EQ(want.first_bad, LONG_MAX);
    for (const form &f : forms) {
      SCOPED_TRACE(f.name);
      base_instructions_only = f.base;
      avx2_instructions_only = f.avx2;
      const scan_out got = by_blocks(c);
      ASSERT_EQ(got.values.size(), want.values.size());
      EXPECT_EQ(
          std::memcmp(got.values.data(), want.values.data(), want.values.size() * sizeof(double)),
          0);
      EXPECT_EQ(got.largest, want.largest);
      EXPECT_EQ(got.fastest, want.fastest);
      EXPECT_EQ(got.first_bad, want.first_bad);
    }
    base_instructions_only = avx2_instructions_only = false;
  }
}

}  // namespace
