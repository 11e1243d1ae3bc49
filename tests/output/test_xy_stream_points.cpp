// Stream points of the XY boundary input tied to channel nodes at the channel
// set-up: the nearest node of a routed link, a given node kept, a given node
// outside the network replaced, and no node without coordinates.
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;

class xy_stream_points_test : public output_test_base {
 protected:
  // Two links of three nodes along y = 0 (link 1 at x 0, 10, 20; link 2 at
  // x 100, 110, 120); link 2 is a lake link unless asked otherwise.
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_network(*s, 2, 3, 3);
    channel_network &net = s->chan;
    net.lnx = output_test::node_matrix(net, "lnx");
    net.lny = output_test::node_matrix(net, "lny");
    for (int l = 1; l <= 2; ++l)
      for (int n = 1; n <= 3; ++n) net.lnx[n][l] = (l - 1) * 100.0 + (n - 1) * 10.0;
    net.ltype[2] = link_lake;
  }
  void add_point(double x, double y, int link = 0, int node = 0) {
    xy_input &xy = s->run_params.xy_input;
    xy.stpts.grow(1);
    xy_stream_point &p = xy.stpts[xy.num_stpts++];
    p.x = x;
    p.y = y;
    p.link = link;
    p.node = node;
    p.linknode_given = link != 0 ? 1 : 0;
  }
  void assign() {
    const channel_network &net = s->chan;
    s->run_params.xy_input.assign_stream_point_nodes(net.links, net.nx1, net.ltype, net.lnx,
                                                     net.lny);
  }
};

TEST_F(xy_stream_points_test, PointsGoToTheNearestRoutedNode) {
  add_point(12.0, 3.0);        // nearest: link 1 node 2
  add_point(105.0, 0.0);       // the lake link is not routed: link 1 node 3
  add_point(50.0, 0.0, 1, 1);  // given and in the network: kept
  add_point(1.0, 0.0, 7, 1);   // given outside the network: nearest node
  testing::internal::CaptureStdout();
  assign();
  const std::string out = testing::internal::GetCapturedStdout();
  const struct { int link, node; } expected[] = {{1, 2}, {1, 3}, {1, 1}, {1, 1}};
  const xy_input &xy = s->run_params.xy_input;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(xy.stpts[i].link, expected[i].link);
    EXPECT_EQ(xy.stpts[i].node, expected[i].node);
  }
  EXPECT_NE(out.find("Warning: XY stream point 4 names link 7 node 1"), std::string::npos) << out;
}

TEST_F(xy_stream_points_test, WithoutNodeCoordinatesAPointGetsNoNode) {
  free_matrix(&s->chan.lnx);
  add_point(12.0, 3.0);
  assign();
  EXPECT_EQ(s->run_params.xy_input.stpts[0].link, 3);  // one past the last link
  EXPECT_EQ(s->run_params.xy_input.stpts[0].node, 0);
}

}  // namespace
