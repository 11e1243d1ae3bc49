// Conceptual groundwater reservoirs: the split of the input between the slow
// and the fast store and the balance of an interval, the hourly step's input
// and outflow, the refusal of stores that are not numbers, and the spreading
// of the sub-basin outflows over the channel nodes, whose weights are
// scaled to sum to 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/routing_fixture.h"
#include "soil_fixture.h"

namespace {

using soil_test::soil_state_test;

conceptual_gw_params stores(double sm, double fm, double s, double f, double ks, double kf) {
  conceptual_gw_params p;
  p.slow_max = sm;
  p.fast_max = fm;
  p.slow_content = s;
  p.fast_content = f;
  p.slow_rate = ks;
  p.fast_rate = kf;
  return p;
}

TEST(congw_reservoir, input_is_shared_and_the_interval_balances) {
  struct reservoir_case {
    const char *name;
    conceptual_gw_params p;
    double input;
    double slow_gain;  // of the input, mm
  };
  const reservoir_case cases[] = {
      // Both stores half full: the slow store takes Sm / (Sm + Fm).
      {"equal filling", stores(100.0, 20.0, 50.0, 10.0, 0.0, 0.0), 12.0, 10.0},
      // A full slow store at least as large as the fast one passes it all on.
      {"slow store full", stores(100.0, 20.0, 100.0, 5.0, 0.0, 0.1), 7.0, 0.0},
      // Both full: the slow store can take nothing.
      {"both full", stores(100.0, 20.0, 100.0, 20.0, 0.0, 0.0), 3.0, 0.0},
      {"draining, no input", stores(100.0, 20.0, 60.0, 8.0, 0.02, 0.2), 0.0, 0.0},
      {"draining with input", stores(80.0, 40.0, 20.0, 30.0, 0.05, 0.3), 25.0, -1.0},
  };
  for (const reservoir_case &c : cases) {
    SCOPED_TRACE(c.name);
    conceptual_gw_params p = c.p;
    const double before = p.slow_content + p.fast_content;
    double slow_out = 0.0, fast_out = 0.0;
    const double q = congw_reservoir_step(c.input, p, slow_out, fast_out);
    // The outflow is the release of the contents the interval started with.
    EXPECT_DOUBLE_EQ(slow_out, c.p.slow_content * c.p.slow_rate);
    EXPECT_DOUBLE_EQ(fast_out, c.p.fast_content * c.p.fast_rate);
    EXPECT_DOUBLE_EQ(q, slow_out + fast_out);
    EXPECT_DOUBLE_EQ(p.cgw_last_outflow, q);
    EXPECT_NEAR(p.slow_content + p.fast_content, before + c.input - q, 1e-12);
    ASSERT_TRUE(std::isfinite(p.slow_content) && std::isfinite(p.fast_content));
    EXPECT_LE(p.slow_content, p.slow_max);
    if (c.slow_gain >= 0.0) {
      EXPECT_NEAR(p.slow_content - c.p.slow_content * (1.0 - c.p.slow_rate), c.slow_gain, 1e-12);
    }
  }
}

class cgw_step_test : public soil_state_test {
 protected:
  void SetUp() override {
    soil_state_test::SetUp();
    s = soil_test::make_state(5, 20.0);
    s->quiet = 1;
    s->cgw_on = 1;
    s->watershed_area = 5 * 20.0 * 20.0;
    s->conceptual_gw_params = stores(100.0, 20.0, 40.0, 10.0, 0.01, 0.2);
    s->cgw_dt_days = 1.0 / 24.0;
    s->sim_time = 2451545.0;
    s->cgw_next_time = s->sim_time;
  }
  std::unique_ptr<model_state> s;
};

TEST_F(cgw_step_test, hourly_recharge_and_outflow) {
  // 1 cm infiltrated on average since the start.
  s->cgw_recharge_sum = 5 * 0.01;
  conceptual_gw_step(*s);
  const double q = 40.0 * 0.01 + 10.0 * 0.2;  // mm in the hour
  EXPECT_NEAR(s->cgw_qlat, q / 1000.0 * 2000.0 / 3600.0, 1e-15);
  const conceptual_gw_params &p = s->conceptual_gw_params;
  EXPECT_NEAR(p.slow_content + p.fast_content, 50.0 + 10.0 - q, 1e-12);
  EXPECT_DOUBLE_EQ(s->cgw_recharge_prev, 0.05);
  EXPECT_NEAR(s->cgw_next_time, 2451545.0 + 1.0 / 24.0, 1e-9);
  // Without further infiltration the stores only recede.
  for (int h = 1; h <= 48; ++h) {
    const double before = p.slow_content + p.fast_content;
    s->sim_time = s->cgw_next_time;
    conceptual_gw_step(*s);
    EXPECT_NEAR(p.slow_content + p.fast_content, before - p.cgw_last_outflow, 1e-12);
  }
  EXPECT_EQ(s->cgw_call_count, 49);
}

TEST_F(cgw_step_test, an_outflow_that_is_not_a_number_or_negative_stops_the_run) {
  struct bad_case {
    const char *name;
    double fast_rate;
    int hours;  // intervals until the outflow goes wrong
  };
  const bad_case cases[] = {
      {"rate not a number", std::nan(""), 1},
      // Releasing twice the content leaves a negative store behind.
      {"rate above 1", 2.0, 2},
  };
  for (const bad_case &b : cases) {
    SCOPED_TRACE(b.name);
    SetUp();
    s->conceptual_gw_params.fast_rate = b.fast_rate;
    testing::internal::CaptureStdout();
    for (int h = 1; h <= b.hours; ++h) {
      conceptual_gw_step(*s);
      s->sim_time = s->cgw_next_time;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error: the conceptual groundwater model gave an outflow of"),
              std::string::npos)
        << out;
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(s->cgw_call_count, b.hours);
    EXPECT_GE(s->cgw_qlat, 0.0);
  }
}

// One link of three nodes through cells 1 to 3 of a 2 x 3 grid; the third
// node lies only a quarter in the grid-stream map, so the conceptual
// groundwater weights first sum to (1 + 1 + 0.25) / 3.
class subbasin_spreading_test : public route_test::routing_test {
 protected:
  void build_network() {
    make_grid(2, 3, 10.0, 200.0);
    model_state &s = *state;
    link_map.assign(7, 0);
    upslope.assign(7, 0.0);
    topo.assign(7, 0.0);
    for (int c = 1; c <= 3; ++c) {
      link_map[static_cast<std::size_t>(c)] = 1;
      upslope[static_cast<std::size_t>(c)] = 100.0 * c;
      topo[static_cast<std::size_t>(c)] = 1.0 + c;
    }
    s.sacramento_on = s.chan_in.sacramento_on = 1;
    s.cgw_on = s.chan_in.cgw_on = 1;
    s.chan_in.topo_index_on = 1;
    s.chan_in.topo_dex = topo.data();
    s.chan_in.upslope_area = upslope.data();
    s.chan_in.con_link = link_map.data();
    route_test::chain_shape c;
    c.nodes = 3;
    ASSERT_TRUE(build(route_test::chain_text(c),
                      "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
                      "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
                      "CELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
                      "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 1 3 0.25\n"))
        << setup_text;
  }
  std::vector<int> link_map;
  std::vector<double> upslope, topo;
};

TEST_F(subbasin_spreading_test, the_channel_nodes_receive_all_of_the_outflow) {
  build_network();
  EXPECT_NE(setup_text.find("Warning: Summation of the cgw weights is not equal to 1.0 (0.750000)"),
            std::string::npos)
      << setup_text;
  model_state &s = *state;
  const channel_network &net = s.chan;
  struct spread_case {
    const char *name;
    double sac_q, cgw_q;  // m3/s
  };
  const spread_case cases[] = {
      {"Sacramento", 0.3, 0.0}, {"conceptual", 0.0, 0.2}, {"both", 0.1, 0.4}};
  const double dt = 60.0;
  for (const spread_case &c : cases) {
    SCOPED_TRACE(c.name);
    s.sac_qlat = c.sac_q;
    s.cgw_qlat = c.cgw_q;
    for (int k = 1; k <= net.nx[1]; ++k) net.qlat[k][1] = 0.0;
    double head_bound = 0.0;
    const double volume = lateral_inflow(s, dt, false, head_bound);
    double q = 0.0;
    for (int k = 1; k <= net.nx[1]; ++k) q += net.qlat[k][1] * net.dx[1];
    EXPECT_NEAR(q, c.sac_q + c.cgw_q, 1e-12);
    EXPECT_NEAR(volume, (c.sac_q + c.cgw_q) * dt, 1e-9);
  }
}

}  // namespace
