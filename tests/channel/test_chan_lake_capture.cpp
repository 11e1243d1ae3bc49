/*
 * Tests that a lake takes over nodes of the link draining into it once their cells are marked in
 * lake_mask, and hands them back when the marks are cleared. build_lake makes a six-cell grid and
 * a three-link network; a test then marks cells by hand and calls capture, which runs
 * setup_chan_routing and chan_lake_capture and returns what they print. The lake's own search list
 * holds just cells 5 and 6, so the marks on cells 1 to 4 come from the tests.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"
#include "routing_fixture.h"

namespace {

using route_test::routing_test;

// Link 1 (three nodes) drains into the lake of link 2, which drains into the
// outlet link 3; cells 1..3 hold the nodes of link 1, cell 4 node 1 of link 3.
const std::string network =
    "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 4\n"
    "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n"
    "LINK 1\nDX 10\nNODES 4\nMANNINGS_N 0.03\nTRAPEZOID\n"
    "NODE 1\nELEV 103\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nNODE 2\nELEV 102.5\n"
    "NODE 3\nELEV 102\nNODE 4\nELEV 101.5\n"
    "LINK 2\nNODES 2\nLAKE\nMINWSE 100\nMAXWSE 105\nINITWSE 101\nNUMPTS 2\n1 5 1 6\n"
    "LINK 3\nDX 10\nNODES 3\nMANNINGS_N 0.03\nTRAPEZOID\n"
    "NODE 1\nELEV 99\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nNODE 2\nELEV 98\nNODE 3\nELEV 97\n";

std::string grid_stream(double share) {
  return "GRIDSTREAMFILE\nSTREAMCELLS 4\n"
         "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
         "CELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
         "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 1 3 " +
         std::to_string(share) +
         "\n"
         "CELLIJ 1 4\nNUMNODES 1\nLINKNODE 3 1 1.0\n";
}

class lake_capture_test : public routing_test {
 protected:
  bool build_lake(double share) {
    make_grid(1, 6, 10.0, 100.0);
    return build(network, grid_stream(share));
  }
  // Routing is set up again at each call, so capture can be repeated on one state, first to take
  // nodes and then to release them. A failed EXPECT_TRUE does not leave the function, and the text
  // is still returned.
  std::string capture() {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(setup_chan_routing(*state));
    EXPECT_TRUE(chan_lake_capture(*state));
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(lake_capture_test, a_node_wholly_under_the_lake_next_to_it_is_taken) {
  struct row {
    double share;
    bool taken;
  };
  // A share of 0.9995 misses 1 by 0.0005 and still passes as whole; misses of 0.001 below and
  // 0.0015 above do not, so the node stays in its link.
  const row rows[] = {{0.9995, true}, {1.0, true}, {0.999, false}, {1.0015, false}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.share);
    // The framework has already run SetUp once and will run TearDown after the body, so this order
    // gives each share a fresh state and keeps the calls paired.
    TearDown();
    SetUp();
    ASSERT_TRUE(build_lake(r.share)) << setup_text;
    channel_network &net = state->chan;
    ASSERT_EQ(state->lakes_on, 1);
    net.lake_mask[3] = 1;  // node 3 of link 1
    // Marked as well to show that a mark alone does not take a node: link 3 carries water away
    // from the lake and keeps both its nodes.
    net.lake_mask[4] = 1;  // node 1 of the outlet link
    net.yp[3][1] = net.bel[3][1] + 0.2;
    // Turns the new stage into a flow area, which node_volume needs below. With the section given
    // at node 1, a depth of 0.2 m makes 0.2 x (2 + 0.2) = 0.44 m2, or 4.4 m3 over 10 m.
    ex_section(net, 2);
    const double volume = net.lake_volume[1];
    const double node_volume = net.area[3][1] * net.dx[1];
    const std::string out = capture();
    EXPECT_EQ(net.nx[1], r.taken ? 2 : 3) << out;
    EXPECT_EQ(net.nx[3], 2) << "the outlet link is never taken";
    // With an empty node the volume check that follows would pass whether or not the water moved.
    ASSERT_GT(node_volume, 0.0);
    EXPECT_DOUBLE_EQ(net.lake_volume[1], volume + (r.taken ? node_volume : 0.0));
    EXPECT_EQ(out.find("node taken: [3][1]") != std::string::npos, r.taken) << out;
  }
}

TEST_F(lake_capture_test, a_whole_link_is_overtaken_and_given_back) {
  ASSERT_TRUE(build_lake(1.0));
  channel_network &net = state->chan;
  // Three marks cover the whole link, so nx falls to 0, ltype gains a flag and lake2link names the
  // lake that holds the link. Clearing the marks must undo these three changes.
  for (int c = 1; c <= 3; c++) net.lake_mask[c] = 1;
  const std::string out = capture();
  EXPECT_EQ(net.nx[1], 0);
  EXPECT_TRUE(net.ltype[1] & link_overtaken);
  EXPECT_EQ(net.lake2link[1], 1);
  EXPECT_NE(out.find("***TOLVA  has overtaken link: 1***\n"), std::string::npos) << out;
  for (int c = 1; c <= 3; c++) net.lake_mask[c] = 0;
  const std::string back = capture();
  EXPECT_EQ(net.nx[1], 3);
  EXPECT_FALSE(net.ltype[1] & link_overtaken);
  EXPECT_EQ(net.lake2link[1], 0);
  EXPECT_NE(back.find("node released:[1][1]"), std::string::npos) << back;
}

TEST_F(lake_capture_test, constituents_move_with_the_nodes) {
  ASSERT_TRUE(build_lake(1.0));
  model_state &s = *state;
  channel_network &net = s.chan;
  s.chan_con_trans = 1;
  s.num_constituents = 1;
  alloc_matrix_named(1, net.network_size, &s.chan_node_mass, "chan_node_mass");
  alloc_matrix_named(1, net.network_size, &s.chan_node_conc, "chan_node_conc");
  alloc_matrix_named(1, 1, &s.chan_con.lake_chan_exchange_mass, "lake_chan_exchange_mass");
  alloc_matrix_named(1, 1, &s.chan_con.lake_conc, "lake_conc");
  for (int n = 1; n <= 3; n++) {
    s.chan_node_mass[1][node_address(net, 1, n)] = 3.0;
    s.chan_node_conc[1][node_address(net, 1, n)] = 0.5;
  }
  for (int c = 1; c <= 3; c++) net.lake_mask[c] = 1;
  capture();
  ASSERT_EQ(net.nx[1], 0);
  EXPECT_DOUBLE_EQ(s.chan_con.lake_chan_exchange_mass[1][1], 9.0);
  for (int n = 1; n <= 3; n++) {
    EXPECT_EQ(s.chan_node_mass[1][node_address(net, 1, n)], 0.0);
    EXPECT_EQ(s.chan_node_conc[1][node_address(net, 1, n)], 0.0);
  }
  // Given back, the nodes leave with the lake's concentration.
  s.chan_con.lake_conc[1][1] = 2.0;
  net.lake_elev[1] = 104.0;  // above the link's bed, so the nodes come back wet
  for (int c = 1; c <= 3; c++) net.lake_mask[c] = 0;
  capture();
  ASSERT_EQ(net.nx[1], 3);
  double given = 0.0;
  for (int n = 1; n <= 3; n++) {
    const int f = node_address(net, 1, n);
    EXPECT_EQ(s.chan_node_conc[1][f], 2.0);
    // A returned node's mass is worked out from the lake's concentration and the node's own water,
    // not from the 3.0 it gave up. The exchange record counts mass entering the lake as positive,
    // so it drops by the same sum.
    EXPECT_DOUBLE_EQ(s.chan_node_mass[1][f], 2.0 * net.area[n][1] * net.dx[1]);
    given += s.chan_node_mass[1][f];
  }
  EXPECT_GT(given, 0.0);
  EXPECT_NEAR(s.chan_con.lake_chan_exchange_mass[1][1], 9.0 - given, 1e-12);
}

TEST_F(lake_capture_test, a_source_on_a_taken_node_feeds_the_lake) {
  ASSERT_TRUE(build_lake(1.0)) << setup_text;
  model_state &s = *state;
  channel_network &net = s.chan;
  tolva_test::write_file("points.txt", "NUMPT 1\nPOINT 3 1 0.5\nNRPDS 0\n");
  testing::internal::CaptureStdout();
  setup_chan_point_input(s, "points.txt");
  const std::string points = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed()) << points;
  net.lake_mask[3] = 1;  // node 3 of link 1 lies under the lake
  capture();
  ASSERT_EQ(net.nx[1], 2);
  // These baselines are read after capture, so the water of the taken node is not mistaken for
  // source inflow. held has no outlet term, which requires outlet_volume_run to be 0 before the
  // first step.
  const double held = storage() + net.lake_volume[1];
  const double in0 = s.lake_in_volume_run + net.lake_in_dv[1];
  const double out0 = s.lake_out_volume_run + net.lake_out_dv[1];
  const double lake0 = net.lake_volume[1];
  double routed = 0.0;
  testing::internal::CaptureStdout();
  for (int k = 0; k < 120 && !failed(); k++) {
    step();
    // Uses the seconds each step reports instead of assuming a step length: 60 routed seconds at
    // 0.5 m3/s would deliver 30 m3.
    routed += s.chan_route.routed_seconds;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed()) << out;
  EXPECT_EQ(net.nx[1], 2) << "the node stays under the lake";
  const double delivered = 0.5 * routed;
  EXPECT_NEAR(s.chan_point_volume, delivered, 1e-9 * delivered);
  const double lake_in = s.lake_in_volume_run + net.lake_in_dv[1] - in0;
  const double lake_out = s.lake_out_volume_run + net.lake_out_dv[1] - out0;
  EXPECT_NEAR(net.lake_volume[1] - lake0, lake_in - lake_out, 1e-9 * delivered);
  EXPECT_GE(lake_in, delivered * (1.0 - 1e-9));
  // What the source brought is held in the lake and the links, or left.
  EXPECT_NEAR(storage() + net.lake_volume[1] + s.outlet_volume_run - held, delivered,
              1e-6 * delivered);
}

// A hot start written after the lake took nodes reads back into the same
// set-up: the nodes the lake holds start dry, every other node at the stage
// the run ended with.
TEST_F(lake_capture_test, a_hot_start_written_after_the_lake_took_nodes_reads_back) {
  // Two nodes of link 1 under the lake, or the whole link.
  for (const int under : {2, 3}) {
    SCOPED_TRACE(under);
    TearDown();
    SetUp();
    ASSERT_TRUE(build_lake(1.0)) << setup_text;
    channel_network &net = state->chan;
    for (int l : {1, 3})
      for (int k = 1; k <= net.nx[l]; k++) {
        // Values differ from node to node, so a line written for the wrong node would show: node 2
        // of link 1 gets a depth of 0.21 m and a discharge of 1.4, node 2 of link 3 gets 0.23 m
        // and 3.4.
        net.yp[k][l] = net.bel[k][l] + 0.1 * k + 0.01 * l;
        net.qp[k][l] = 0.2 * k + l;
      }
    ex_section(net, 2);
    // The lake takes link 1 from its last node up.
    for (int c = 3; c > 3 - under; c--) net.lake_mask[c] = 1;
    capture();
    ASSERT_FALSE(failed());
    ASSERT_EQ(net.nx[1], 3 - under);
    std::vector<double> stage[4], flow[4];
    for (int l : {1, 3})
      for (int k = 1; k <= net.og_nx1[l]; k++) {
        // og_nx1 keeps the count from before the capture. With two cells marked nx is 1, so nodes
        // 2 and 3 are expected at bed level with no flow.
        const bool taken = k > net.nx[l];
        stage[l].push_back(taken ? net.bel[k][l] : net.yp[k][l]);
        flow[l].push_back(taken ? 0.0 : net.qp[k][l]);
      }
    ASSERT_TRUE(state->chan_hotstart_depth_out_file.open("end.dht", "w"));
    ASSERT_TRUE(state->chan_hotstart_flow_out_file.open("end.qht", "w"));
    write_run_end_files(*state);
    state->chan_hotstart_depth_out_file.close();
    state->chan_hotstart_flow_out_file.close();
    // Read after closing, so that buffered text has reached the files, and held in strings because
    // the set-up is torn down before the second run.
    const std::string dht = tolva_test::read_file("end.dht");
    const std::string qht = tolva_test::read_file("end.qht");

    TearDown();
    SetUp();
    tolva_test::write_file("start.dht", dht);
    // Has to be open before build_lake, since the stages are expected in yp as soon as the build
    // returns.
    ASSERT_TRUE(state->chan_hotstart_file.open("start.dht", "r"));
    ASSERT_TRUE(build_lake(1.0)) << setup_text;
    channel_network &again = state->chan;
    for (int l : {1, 3})
      for (int k = 1; k <= again.nx[l]; k++)
        EXPECT_NEAR(again.yp[k][l], stage[l][k - 1], 1e-6) << "node " << k << " of link " << l;
    // The discharges stand on the same lines as the stages.
    std::istringstream lines(qht);
    for (int l : {1, 3})
      for (int k = 1; k <= again.nx[l]; k++) {
        int node = 0, link = 0;
        double q = 0.0;
        ASSERT_TRUE(lines >> node >> link >> q);
        EXPECT_EQ(node, k);
        EXPECT_EQ(link, l);
        EXPECT_NEAR(q, flow[l][k - 1], 1e-6);
      }
  }
}

}  // namespace
