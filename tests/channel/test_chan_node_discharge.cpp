/*
 * Checks the discharges that chan_node_discharges computes from the water surfaces of neighbouring
 * nodes. The fixture builds a three-node chain and owns the matrix q; surfaces writes the stages
 * and runs ex_section, so that the conveyances fit them before a test asks for discharges. The
 * tests cover the slope law, an outlet with a rising bed or a head boundary, and a 300-link
 * network whose results must agree between instruction forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;

class node_discharge_test : public routing_test {
 protected:
  void SetUp() override {
    routing_test::SetUp();
    chain_shape c;
    c.nodes = 3;
    c.dx = 10.0;
    c.slope = 0.01;
    ASSERT_TRUE(build_chain(c));
    alloc_matrix_named(state->chan.maxnodes + 1, state->chan.links + 1, &q, "q");
  }
  void TearDown() override {
    free_matrix(&q);
    routing_test::TearDown();
  }
  // Sets the water surface of each node and converts the sections.
  void surfaces(double w1, double w2, double w3) {
    channel_network &net = state->chan;
    const double w[] = {0.0, w1, w2, w3};
    // A surface below the bed would mean a negative depth, so it is lifted to the bed. w[0] is a
    // filler that lets w be indexed by node number.
    for (int k = 1; k <= 3; k++) net.yp[k][1] = std::fmax(w[k], net.bel[k][1]);
    ex_section(net, 2);
    ex_section(net, 1);
  }
  double **q = nullptr;
};

TEST_F(node_discharge_test, discharge_follows_the_water_surface_slope) {
  const channel_network &net = state->chan;
  const double b1 = net.bel[1][1];
  surfaces(b1 + 0.5, b1 + 0.5, net.bel[3][1] + 0.2);
  ASSERT_EQ(chan_node_discharges(*state, q, 1.0), 0);
  EXPECT_EQ(q[1][1], 0.0) << "equal surfaces exchange nothing";

  surfaces(b1 + 0.2, b1 + 0.3, net.bel[3][1] + 0.2);
  ASSERT_EQ(chan_node_discharges(*state, q, 1.0), 0);
  // The surface rises 0.1 m over 10 m, so the discharge is -sqrt(0.01) = -0.1 times the conveyance
  // of node 2.
  EXPECT_NEAR(q[1][1], -std::sqrt(0.1 / 10.0) * net.conv[2][1], 1e-12)
      << "a reversed slope flows back with the downstream conveyance";
  // Node 3 has no node below it, so the bed slope of the last reach stands in: 0.1 m over 10 m is
  // 0.01, and its root 0.1 multiplies the conveyance.
  const double s0 = (net.bel[2][1] - net.bel[3][1]) / 10.0;
  EXPECT_DOUBLE_EQ(q[3][1], std::sqrt(s0) * net.conv[3][1]) << "normal flow at the outlet";
}

TEST_F(node_discharge_test, a_rising_outlet_bed_stops_the_run) {
  channel_network &net = state->chan;
  net.bel[3][1] = net.bel[2][1] + 0.01;
  surfaces(net.bel[1][1] + 0.1, net.bel[2][1] + 0.1, net.bel[3][1] + 0.1);
  testing::internal::CaptureStdout();
  const int r = chan_node_discharges(*state, q, 1.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1);
  EXPECT_NE(out.find("The outlet slope is negative.  Make sure that the bed\n"
                     "elevation of the most downstream node is lower than\n"
                     "the bed elevation of the node just upstream from it.\n"
                     "Program stopped.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(node_discharge_test, a_head_boundary_outlet_passes_what_reaches_it) {
  channel_network &net = state->chan;
  surfaces(net.bel[1][1] + 0.4, net.bel[2][1] + 0.3, net.bel[3][1] + 0.2);
  state->head_bound_on = 1;
  net.qlat[3][1] = 0.01;
  ASSERT_EQ(chan_node_discharges(*state, q, 1.0), 0);
  // qlat is inflow per metre, so 0.01 over the 10 m node adds 0.1 to what node 2 passes on.
  EXPECT_DOUBLE_EQ(q[3][1], q[2][1] + 0.01 * 10.0);
}

// A row of 300 links (more than one block of lanes) whose surfaces step up
// and down by millimetres to decimetres: on every instruction form the
// processor offers, each inner node passes the Manning flow of its face,
// sqrt(|s|) times the conveyance of the side the water comes from, with the
// sign of the slope, and the forms agree to the last bit.
TEST_F(node_discharge_test, every_form_gives_the_slope_law_of_each_face) {
  chain_shape c;
  c.links = 300;
  c.nodes = 5;
  c.dx = 20.0;
  c.slope = 0.0005;
  state.reset(new model_state);
  state->quiet = 1;
  state->chan_routing_on = 1;
  ASSERT_TRUE(build_chain(c));
  free_matrix(&q);
  alloc_matrix_named(state->chan.maxnodes + 1, state->chan.links + 1, &q, "q");
  channel_network &net = state->chan;
  for (int l = 1; l <= net.links; l++)
    for (int k = 1; k <= net.nx[l]; k++) {
      const int m = (l * 31 + k * 17) % 23;
      // Odd m steps in millimetres, even m in decimetres. In link 1, node 1 has m = 48 % 23 = 2
      // and stands 0.5 m above the first bed; node 2 has m = 65 % 23 = 19 and stands 0.304 m above
      // it.
      net.yp[k][l] = net.bel[1][l] + 0.3 + (m % 2 ? 0.001 : 0.1) * (m % 5);
    }
  ex_section(net, 2);
  ex_section(net, 1);
  struct form {
    const char *name;
    bool base;
    bool avx2;
  };
  const form forms[] = {{"base", true, false}, {"avx2", false, true}, {"widest", false, false}};
  struct restore {
    // A failed ASSERT leaves the body early; the destructor still clears both switches, which
    // outlive this test.
    ~restore() { base_instructions_only = avx2_instructions_only = false; }
  } restore_forms;
  std::vector<double> first;
  int reversed = 0;
  for (const form &f : forms) {
    SCOPED_TRACE(f.name);
    base_instructions_only = f.base;
    avx2_instructions_only = f.avx2;
    // A node that a form leaves unwritten keeps -99 and shows up in the checks below.
    for (int k = 0; k <= net.maxnodes; k++)
      for (int l = 0; l <= net.links; l++) q[k][l] = -99.0;
    ASSERT_EQ(chan_node_discharges(*state, q, 1.0), 0);
    base_instructions_only = avx2_instructions_only = false;
    std::vector<double> all;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) {
        all.push_back(q[k][l]);
        // The last node has no face inside the link, so the law is not tested there, but its value
        // stays in the bitwise comparison.
        if (k == net.nx[l]) continue;
        const double s = (net.yp[k][l] - net.yp[k + 1][l]) / net.dx[l];
        const double manning =
            s >= 0.0 ? std::sqrt(s) * net.conv[k][l] : -std::sqrt(-s) * net.conv[k + 1][l];
        EXPECT_NEAR(q[k][l], manning, 1e-12 * std::fabs(manning)) << l << " " << k;
        reversed += s < 0.0;
      }
    if (first.empty())
      first = all;
    else
      EXPECT_EQ(std::memcmp(first.data(), all.data(), all.size() * sizeof(double)), 0);
  }
  EXPECT_GT(reversed, 300);
}

}  // namespace
