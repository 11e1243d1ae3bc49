// Channel point sources on lake and structure links: a source on a lake link
// feeds the lake, a withdrawal never takes more than the lake holds, and the
// lake's and the network's volume balances close; a source on a structure
// link, which holds no water, stops the set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "routing_fixture.h"

namespace {

using route_test::routing_test;
using route_test::trapezoid_link;

const double inflow_nodes[4] = {103.0, 102.8, 102.6, 102.4};
const double outlet_nodes[4] = {100.95, 100.9, 100.85, 100.8};

// Lake with a rating curve on link `link`, searching cells 2..7 of the grid's row.
std::string lake_link(int link) {
  return "LINK " + std::to_string(link) +
         "\nNODES 2\nLAKE\nMINWSE 99\nMAXWSE 105\nINITWSE 101\n"
         "NUMRATE 4\n100 0 0\n101 300 500\n102 1000 900\n104 3000 1100\n"
         "NUMPTS 6\n1 2 1 3 1 4 1 5 1 6 1 7\n";
}

// Inflow link 1 draining into the lake on link 2, which is the outlet link.
std::string lake_at_outlet() {
  return "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 4\n"
         "CONNECT 1 2 0\nCONNECT 2 0 1 1\n" +
         trapezoid_link(1, inflow_nodes) + lake_link(2);
}

// Inflow link 1, the lake on link 2 releasing by its level into outlet link 3.
std::string lake_into_outlet_link() {
  return "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 4\n"
         "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
         trapezoid_link(1, inflow_nodes) + lake_link(2) + trapezoid_link(3, outlet_nodes);
}

// Inflow link 1, a rating-curve structure on link 2, outlet link 3.
std::string structure_network() {
  return "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 4\n"
         "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
         trapezoid_link(1, inflow_nodes) +
         "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE RATING_CURVE outflow\n" +
         trapezoid_link(3, outlet_nodes);
}

void add_release_curve() {
  elev_series *e = es_new();
  ASSERT_NE(e, nullptr);
  copy_text(e->name, "outflow");
  const double x[] = {100.0, 104.0}, y[] = {0.0, 1.0};
  e->count = 2;
  e->x = static_cast<double *>(std::malloc(sizeof x));
  e->y = static_cast<double *>(std::malloc(sizeof y));
  ASSERT_TRUE(e->x && e->y);
  std::copy(x, x + 2, e->x);
  std::copy(y, y + 2, e->y);
}

class lake_point_test : public routing_test {
 protected:
  void TearDown() override {
    es_free_all();
    routing_test::TearDown();
  }

  // One row of 8 dry cells: stream cells 1 and 8 stand high, the lake's
  // cells 2..7 rise from 100.2 to 101.2 m.
  bool build_network(const std::string &chan, int last_link) {
    make_grid(1, 8, 10.0, 110.0);
    for (int c = 2; c <= 7; c++) state->ground_elev[c] = 100.0 + 0.2 * (c - 1);
    const std::string gst =
        "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 1 1\nNUMNODES 1\n"
        "LINKNODE 1 1 1.0\nCELLIJ 1 8\nNUMNODES 1\nLINKNODE " +
        std::to_string(last_link) + " 1 1.0\n";
    return build(chan, gst);
  }

  std::string set_up_points(const std::string &text) {
    tolva_test::write_file("points.txt", text);
    testing::internal::CaptureStdout();
    setup_chan_point_input(*state, "points.txt");
    return testing::internal::GetCapturedStdout();
  }

  // Steps of the time loop; routed_seconds sums the routed step lengths,
  // which differ from the nominal step by the rounding of the clock.
  void run_steps(int steps) {
    routed_seconds = 0.0;
    testing::internal::CaptureStdout();
    for (int k = 0; k < steps && !failed(); k++) {
      step();
      routed_seconds += state->chan_route.routed_seconds;
    }
    console = testing::internal::GetCapturedStdout();
  }

  std::string console;
  double routed_seconds = 0.0;
};

TEST_F(lake_point_test, a_source_on_a_lake_link_feeds_the_lake_and_the_balances_close) {
  struct row {
    const char *name;
    bool outlet_lake;    // the lake is the outlet link: nothing leaves it
    const char *points;  // point-source file
    double q;            // discharge of the source, m3/s
  };
  const row rows[] = {
      {"lake at the outlet, source on node 1", true, "NUMPT 1\nPOINT 1 2 0.5\nNRPDS 0\n", 0.5},
      {"lake at the outlet, sources on both nodes", true,
       "NUMPT 2\nPOINT 1 2 0.25\nPOINT 2 2 0.5\nNRPDS 0\n", 0.75},
      {"lake releasing into the outlet link", false, "NUMPT 1\nPOINT 1 2 0.8\nNRPDS 0\n", 0.8},
  };
  constexpr int steps = 360;  // one hour in steps of 10 s
  for (const row &c : rows) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(build_network(c.outlet_lake ? lake_at_outlet() : lake_into_outlet_link(),
                              c.outlet_lake ? 2 : 3))
        << setup_text;
    const std::string out = set_up_points(c.points);
    ASSERT_FALSE(failed()) << out;
    model_state &s = *state;
    channel_network &net = s.chan;
    const double lake0 = net.lake_volume[1], chan0 = storage();

    run_steps(steps);
    ASSERT_FALSE(failed()) << console;

    EXPECT_NEAR(routed_seconds, steps * s.dt_seconds, 1e-5 * steps * s.dt_seconds);
    const double delivered = c.q * routed_seconds;
    EXPECT_NEAR(s.chan_point_volume, delivered, 1e-9 * delivered);
    const double lake_in = s.lake_in_volume_run + net.lake_in_dv[1];
    const double lake_out = s.lake_out_volume_run + net.lake_out_dv[1];
    const double lake_change = net.lake_volume[1] - lake0;
    EXPECT_NEAR(lake_change, lake_in - lake_out, 1e-9 * delivered);
    if (c.outlet_lake) {
      EXPECT_NEAR(lake_change, delivered, 1e-9 * delivered) << "all of it stays in the lake";
      EXPECT_NEAR(lake_in, delivered, 1e-9 * delivered);
      EXPECT_GT(net.lake_elev[1], 101.0) << "the level follows the volume";
    } else {
      EXPECT_GT(s.outlet_volume_run, 0.0) << "the fuller lake releases more";
    }
    // What the source brought is held in the lake and the links, or left.
    EXPECT_NEAR(s.chan_point_volume, lake_change + storage() - chan0 + s.outlet_volume_run,
                1e-6 * delivered);
  }
}

TEST_F(lake_point_test, a_withdrawal_never_takes_more_than_the_lake_holds) {
  ASSERT_TRUE(build_network(lake_at_outlet(), 2)) << setup_text;
  const std::string out = set_up_points("NUMPT 1\nPOINT 1 2 -0.5\nNRPDS 0\n");
  ASSERT_FALSE(failed()) << out;
  model_state &s = *state;
  channel_network &net = s.chan;
  const double lake0 = net.lake_volume[1];
  ASSERT_GT(lake0, 0.0);
  constexpr int steps = 120;  // 0.5 m3/s for 1200 s would take twice what the lake holds
  ASSERT_GT(0.5 * steps * s.dt_seconds, 1.5 * lake0);

  run_steps(steps);
  ASSERT_FALSE(failed()) << console;

  EXPECT_GE(net.lake_volume[1], 0.0);
  EXPECT_NEAR(net.lake_volume[1], 0.0, 1e-9 * lake0);
  EXPECT_NEAR(s.chan_point_volume, -lake0, 1e-9 * lake0) << "only what was taken counts";
  const double lake_out = s.lake_out_volume_run + net.lake_out_dv[1];
  EXPECT_NEAR(lake_out, lake0, 1e-9 * lake0);
}

TEST_F(lake_point_test, a_source_on_a_structure_link_stops_the_set_up) {
  add_release_curve();
  ASSERT_TRUE(build_network(structure_network(), 3)) << setup_text;
  const std::string out = set_up_points("NUMPT 1\nPOINT 1 2 0.5\nNRPDS 0\n");
  EXPECT_NE(out.find("Error: channel point source 1 is on structure link 2, which holds no water"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

}  // namespace
