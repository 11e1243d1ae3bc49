// The water of the pipe network: a long superlink on mild and steep slopes
// passes its inflow at Manning's normal depth with every call length, the
// network holds the water of the depths it reports, nodes and
// superjunctions give no more than they hold, and a surcharged network
// keeps or returns every cubic metre it captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "superlink_fixture.h"

namespace {

using namespace pipe_test;

constexpr double pi = 3.14159265358979323846;

// Water area of a circular pipe of diameter d at depth y; above its crown a
// pressurised pipe stores water in a slot 1 % of its diameter wide.
double circle_area(double d, double y) {
  if (y >= d) return pi * d * d / 4.0 + 0.01 * d * (y - d);
  const double theta = 2.0 * std::acos(1.0 - 2.0 * std::max(y, 0.0) / d);
  return d * d / 8.0 * (theta - std::sin(theta));
}

// Manning's normal depth of a partly full circular pipe, by bisection below
// the depth of largest flow.
double manning_depth(double d, double n, double slope, double q) {
  const auto flow = [&](double y) {
    const double theta = 2.0 * std::acos(1.0 - 2.0 * y / d);
    const double a = d * d / 8.0 * (theta - std::sin(theta)), p = d * theta / 2.0;
    return a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(slope) / n;
  };
  double lo = 0.0, hi = 0.938 * d;
  for (int i = 0; i < 200; i++) ((flow(0.5 * (lo + hi)) < q) ? lo : hi) = 0.5 * (lo + hi);
  return 0.5 * (lo + hi);
}

// Twelve pipes of 50 m (0.6 m, n 0.013) from an inlet superjunction in cell
// 1 to an outlet in cell 9 whose water leaves the model.
std::string twelve_pipes(double slope) {
  const double top = 100.0, length = 50.0;
  const int pipes = 12;
  std::string t = sjunc(1, top + 3.0, top, 1.0, 1, 1, 1, 0.5, 0.6);
  t += sjunc(2, top + 3.0 - slope * length * pipes, top - slope * length * pipes, 1.0, 11, 3, 3);
  t += "CONNECT 1 1 2\nSLINK 1 12\n";
  for (int k = 1; k <= pipes + 1; k++) {
    const double z = top - slope * length * (k - 1);
    t += node(k, z + 3.0, z, k > 1 && k <= pipes ? 0.5 : 0.0);
  }
  for (int k = 1; k <= pipes; k++) t += pipe(k, length, slope, 0.6);
  return t;
}

// Water of the network at the depths and heads it reports, from the pipes'
// geometry: each pipe holds its length times the mean of the areas at its
// two nodes' depths; manholes and superjunctions their plan areas times
// their depths.
double water_at_reported_depths(const superlink_network &net) {
  double v = 0.0;
  for (int l = 1; l <= net.n_slink; l++) {
    const int n = net.superlink_cnodes[l];
    for (int k = 1; k <= n; k++) {
      const double d = net.diameter[k][l];
      v += net.dxc[k][l] *
           (circle_area(d, net.slink_node_depth[k][l]) +
            circle_area(d, net.slink_node_depth[k + 1][l])) /
           2.0;
    }
    for (int k = 1; k <= n + 1; k++) v += net.As[k][l] * net.slink_node_depth[k][l];
  }
  for (int j = 1; j <= net.n_sjunc; j++)
    if (!net.bound[j]) v += net.sjunc_area[j] * (net.sjunc_head[j] - net.sjunc_invert[j]);
  return v;
}

class superlink_continuity_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    make_grid(3, 3, 10.0, 103.0);
  }
};

TEST_F(superlink_continuity_test, a_long_superlink_passes_its_inflow_at_normal_depth) {
  // Cells of 1 km: the inlet's water hardly falls within a call, so a cell
  // held at one depth gives a steady capture of 0.3191 m3/s.
  struct row {
    double slope, dt;
  };
  const double target = 0.3191, d = 0.6, n = 0.013;
  for (const row &r : {row{0.005, 10}, row{0.005, 60}, row{0.01, 10}, row{0.01, 60}, row{0.02, 10},
                       row{0.02, 60}, row{0.04, 10}, row{0.04, 60}}) {
    SCOPED_TRACE(testing::Message() << "slope " << r.slope << ", calls of " << r.dt << " s");
    state = std::make_unique<model_state>();
    make_grid(3, 3, 1000.0, 103.0);
    ASSERT_TRUE(set_up_pipes(twelve_pipes(r.slope))) << setup_text;
    superlink_network &net = pipes();
    double lo = 0.0, hi = 2.0;
    for (int i = 0; i < 100; i++)
      ((superlink_inlet_capture(0.5 * (lo + hi), 0.5, 0.6) < target) ? lo : hi) = 0.5 * (lo + hi);
    const double start = superlink_storage(net);
    double captured = 0.0, out = 0.0, cleanup = 0.0;
    for (int call = 0; call < static_cast<int>(7200 / r.dt); call++) {
      state->ov_depth[1] = 0.5 * (lo + hi);
      ASSERT_EQ(solve(r.dt), 0);
      captured += net.call_capture_vol;
      out += net.call_outside_vol;
      cleanup += net.call_cleanup_vol;
    }
    const double q_in = net.call_capture_vol / r.dt, q_out = net.call_outside_vol / r.dt;
    EXPECT_NEAR(q_in, target, 1e-3 * target);
    EXPECT_NEAR(q_out, q_in, 0.005 * q_in);
    const double yn = manning_depth(d, n, r.slope, q_in);
    for (int k = 5; k <= 9; k++) EXPECT_NEAR(net.slink_node_depth[k][1], yn, 0.02 * yn) << k;
    const double stored = superlink_storage(net) - start;
    EXPECT_NEAR(captured, out + stored, 1e-6 * captured);
    EXPECT_LT(std::fabs(cleanup), 1e-9 * captured);
    EXPECT_NEAR(superlink_storage(net), water_at_reported_depths(net), 1e-6 * stored);
  }
}

TEST_F(superlink_continuity_test, a_one_pipe_superlink_holds_its_pipe) {
  ASSERT_TRUE(set_up_pipes(one_superlink(1, 10, 11, 3, 3, 0.5))) << setup_text;
  superlink_network &net = pipes();
  net.slink_node_depth[1][1] = 0.3;
  net.slink_node_depth[2][1] = 0.1;
  net.sjunc_head[1] = 100.3;
  const double pipe = 10.0 * (circle_area(0.5, 0.3) + circle_area(0.5, 0.1)) / 2.0;
  EXPECT_NEAR(superlink_pipe_storage(net), pipe, 1e-12);
  EXPECT_NEAR(superlink_storage(net), pipe + 1.0 * 0.3, 1e-12);
}

TEST_F(superlink_continuity_test, nodes_and_superjunctions_give_no_more_than_they_hold) {
  // Three pipes of 10 m, every node 0.2 m deep and the inlet superjunction
  // 0.1 m: flows far beyond what a node or superjunction holds in a second.
  ASSERT_TRUE(set_up_pipes(one_superlink(3, 10, 11, 3, 3))) << setup_text;
  superlink_network &net = pipes();
  ASSERT_EQ(solve(1.0), 0);
  superlink_work &w = *net.work;
  for (int k = 1; k <= 4; k++) net.slink_node_depth[k][1] = 0.2;
  net.sjunc_head[1] = 100.1;
  superlink_call call;
  w.vol_from_depths = true;  // as at the start of a call
  ASSERT_TRUE(superlink_coefficients(net, 1.0, call));
  const double before = superlink_pipe_storage(net) + 0.1;
  w.H_prev[1] = net.sjunc_head[1];
  net.sjunc_inflow[1] = 0.0;
  w.Q_u[1] = 5.0;      // the superjunction holds 0.1 m3
  net.Q[1][1] = 0.0;   // node 1 to node 2
  net.Q[2][1] = 50.0;  // node 2 to node 3: node 2 holds far less
  net.Q[3][1] = 0.0;
  w.Q_d[1] = 0.0;
  ASSERT_TRUE(superlink_continuity(net, 1.0, call));
  EXPECT_EQ(call.limited, 1);
  EXPECT_NEAR(w.Q_u[1], 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(net.sjunc_head[1], net.sjunc_invert[1]);
  EXPECT_NEAR(net.slink_node_depth[2][1], sl_min_depth, 1e-9);
  EXPECT_EQ(call.cleanup, 0.0);
  // Nothing left the superlink: its water moved within it.
  EXPECT_NEAR(superlink_pipe_storage(net), before, 1e-12);
  EXPECT_GT(net.slink_node_depth[3][1], 0.2);
}

TEST_F(superlink_continuity_test, flows_that_are_no_numbers_stop_the_network_by_name) {
  ASSERT_TRUE(set_up_pipes(one_superlink(3, 10, 11, 3, 3))) << setup_text;
  superlink_network &net = pipes();
  ASSERT_EQ(solve(1.0), 0);
  superlink_call call;
  net.work->vol_from_depths = true;
  ASSERT_TRUE(superlink_coefficients(net, 1.0, call));
  net.Q[2][1] = std::nan("");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(superlink_continuity(net, 1.0, call));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: the flows of superlink 1 are not numbers; the pipe network stops.\n"),
            std::string::npos);
}

// A tree of 300 superjunctions in a row of cells, every fifth without plan
// area, draining through superlinks of one to three steep or mild pipes to
// one outlet whose water leaves the model.
std::string tree_without_some_areas() {
  std::mt19937 rng(5);
  return random_tree(
      300, rng, [](int s) { return s % 5 == 0 ? 0.0 : 1.0; },
      [](int s) { return s % 7 == 0 ? 0 : 1 + s % 3; },
      [](int l) { return 0.01 + 0.02 * (l % 3); });
}

TEST_F(superlink_continuity_test, superjunctions_without_plan_area_store_over_the_least_area) {
  // Junctions of no storage whose pipes all run at critical depth would
  // leave their heads unsolvable; each stores over 0.01 m2 instead, and the
  // network runs through a surcharging storm with its balance closed.
  state = std::make_unique<model_state>();
  make_grid(1, 300, 5.0, 103.0);
  ASSERT_TRUE(set_up_pipes(tree_without_some_areas())) << setup_text;
  EXPECT_NE(setup_text.find("Note: 59 superjunctions have a plan area below 0.01 m2 and store "
                            "water over 0.01 m2.\n"),
            std::string::npos)
      << setup_text;
  superlink_network &net = pipes();
  EXPECT_EQ(net.sjunc_area[5], 0.01);
  const double start = superlink_storage(net);
  double captured = 0.0, out = 0.0;
  for (int call = 0; call < 60; call++) {
    for (int c = 1; c <= 300; c++)
      state->ov_depth[c] = call < 30 ? 0.05 * (1 + (c * 7 + call) % 5) : 0.0;
    ASSERT_EQ(solve(30.0), 0) << call;
    captured += net.call_capture_vol;
    out += net.call_outside_vol;
  }
  EXPECT_GT(out, 0.3 * captured);
  EXPECT_NEAR(captured, out + superlink_storage(net) - start, 1e-9 * captured);
}

// Three inlets in cells 1 to 3 with superlinks of two 25 m pipes (0.4 m) to
// a junction in cell 5, which drains through three 50 m pipes to an outlet
// whose water leaves the model.
std::string surcharged_network() {
  std::string t;
  for (int s = 1; s <= 3; s++) t += sjunc(s, 102.0, 100.0, 1.0, 1, 1, s, 0.6, 0.6);
  t += sjunc(4, 101.5, 99.5, 1.5, 0, 2, 2) + sjunc(5, 100.0, 98.0, 1.0, 11, 3, 3);
  for (int l = 1; l <= 3; l++)
    t += "CONNECT " + std::to_string(l) + " " + std::to_string(l) + " 4\nSLINK " +
         std::to_string(l) + " 2\n" + node(1, 102.0, 100.0) + node(2, 101.75, 99.75, 0.8) +
         node(3, 101.5, 99.5) + pipe(1, 25, 0.01, 0.4) + pipe(2, 25, 0.01, 0.4);
  t += "CONNECT 4 4 5\nSLINK 4 3\n" + node(1, 101.5, 99.5) + node(2, 101.0, 99.0, 0.8) +
       node(3, 100.5, 98.5, 0.8) + node(4, 100.0, 98.0) + pipe(1, 50, 0.01, 0.4) +
       pipe(2, 50, 0.01, 0.4) + pipe(3, 50, 0.01, 0.4);
  return t;
}

TEST_F(superlink_continuity_test, a_surcharged_network_keeps_or_returns_what_it_captured) {
  // The inlet cells fill to 0.6 m over an hour and drain in half an hour;
  // the 0.4 m pipes run full and the heads rise above the ground.
  struct row {
    int release;
    double dt;
  };
  for (const row &r : {row{0, 10}, row{0, 60}, row{1, 10}, row{1, 60}}) {
    SCOPED_TRACE(testing::Message() << "release " << r.release << ", calls of " << r.dt << " s");
    state = std::make_unique<model_state>();
    make_grid(3, 3, 20.0, 103.0);
    ASSERT_TRUE(set_up_pipes(surcharged_network())) << setup_text;
    superlink_network &net = pipes();
    net.high_head_release = r.release;
    const double start = superlink_storage(net);
    double captured = 0.0, out = 0.0, returned = 0.0, above_crown = 0.0, above_ground = 0.0;
    for (int call = 0; call < static_cast<int>(7200 / r.dt); call++) {
      const double t = call * r.dt;
      const double y = t < 3600 ? 0.6 * t / 3600 : 0.6 * std::max(0.0, 1.0 - (t - 3600) / 1800);
      for (int c = 1; c <= 3; c++) state->ov_depth[c] = y;
      ASSERT_EQ(solve(r.dt), 0);
      captured += net.call_capture_vol;
      out += net.call_outside_vol;
      returned += net.call_to_surface_vol;
      above_crown = std::max(above_crown, net.sjunc_head[4] - (99.5 + 0.4));
      above_ground = std::max(above_ground, net.sjunc_head[1] - 102.0);
    }
    const double stored = superlink_storage(net) - start;
    EXPECT_GT(above_crown, 0.5);
    EXPECT_GT(above_ground, 0.0);
    EXPECT_NEAR(captured, out + returned + stored, 1e-6 * captured);
    if (r.release) {
      EXPECT_GT(returned, 0.1 * captured);
    } else {
      EXPECT_EQ(returned, 0.0);
    }
    EXPECT_NEAR(superlink_storage(net), water_at_reported_depths(net), 1e-6 * captured);
  }
}

}  // namespace
