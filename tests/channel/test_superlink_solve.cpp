// The pipe-network solver: steady flow through a superlink against its
// inflow and Manning's normal depth, the water it keeps account of, inlet
// capture and high-head release, the sub-step, and the same results on one
// and several threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "superlink_fixture.h"

namespace {

using namespace pipe_test;

class superlink_solve_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    make_grid(3, 3, 10.0, 103.0);
  }
};

// Runs calls of dt seconds with cell 1 held `depth` deep; gives the water
// the inlet captured, the water out of the outlet, the solver's
// corrections and the storage change, summed over the calls.
struct run_totals {
  double captured = 0.0, out = 0.0, cleanup = 0.0, stored = 0.0;
};

TEST_F(superlink_solve_test, steady_inflow_leaves_at_the_outlet_with_constant_storage) {
  // Cells of 1 km: the inlet's water hardly falls within a call, so its
  // capture is steady.
  state = std::make_unique<model_state>();
  make_grid(3, 3, 1000.0, 103.0);
  ASSERT_TRUE(set_up_pipes(one_superlink(2, 20, 11, 3, 3))) << setup_text;
  superlink_network &net = pipes();
  const double dt = 10.0, depth = 0.5;
  double inflow = 0.0, outflow = 0.0, storage = 0.0, last_storage = 0.0;
  for (int call = 0; call < 400; call++) {
    state->ov_depth[1] = depth;
    last_storage = storage;
    ASSERT_EQ(solve(dt), 0);
    inflow = net.call_capture_vol / dt;
    outflow = net.call_outside_vol / dt;
    storage = superlink_storage(net);
  }
  // One grate at 0.5 m takes the orifice flow.
  EXPECT_NEAR(inflow, superlink_inlet_capture(depth, 0.5, 0.5), 1e-5 * inflow);
  EXPECT_NEAR(outflow, inflow, 1e-9 * inflow);
  EXPECT_NEAR(storage, last_storage, 1e-9 * storage);
  EXPECT_GT(storage, 0.0);
  EXPECT_EQ(net.call_cleanup_vol, 0.0);
}

TEST_F(superlink_solve_test, the_flows_file_counts_inflow_and_outflow_apart) {
  // An outlet to a channel keeps its outflow beside the inflows; the rows
  // hold only the water that came in and the water that went out.
  state = std::make_unique<model_state>();
  state->chan_routing_on = 1;
  make_grid(3, 3, 1000.0, 103.0);
  ASSERT_TRUE(set_up_pipes(one_superlink(2, 20, 999, 1, 1))) << setup_text;
  superlink_network &net = pipes();
  for (int call = 0; call < 50; call++) {
    state->ov_depth[1] = 0.5;
    ASSERT_EQ(solve(10.0), 0);
  }
  net.flows_file.close();
  std::istringstream rows(tolva_test::read_file("superlink_flows.out"));
  std::string header, last, line;
  std::getline(rows, header);
  while (std::getline(rows, line)) last = line;
  std::istringstream values(last);
  int call = 0;
  double v_in = 0.0, v_out = 0.0, q_in = 0.0, q_out = 0.0;
  values >> call >> v_in >> v_out >> q_in >> q_out;
  EXPECT_EQ(call, 49);
  EXPECT_NEAR(v_in, net.call_capture_vol, 0.0005);
  EXPECT_NEAR(v_out, net.call_to_chan_vol, 0.0005);
  EXPECT_NEAR(q_in, net.call_capture_vol / 10.0, 0.0005);
  EXPECT_GT(v_out, 3.0);
}

TEST_F(superlink_solve_test, a_long_pipe_runs_at_its_normal_depth) {
  // Ten pipes of 30 m at 0.5 % carry a steady capture; away from its ends
  // the flow is uniform.
  std::string text = one_superlink(10, 30, 11, 3, 3, 0.6);
  for (std::size_t at = text.find("0.01 0.013"); at != std::string::npos;
       at = text.find("0.01 0.013"))
    text.replace(at, 4, "0.005");
  ASSERT_TRUE(set_up_pipes(text)) << setup_text;
  superlink_network &net = pipes();
  for (int call = 0; call < 600; call++) {
    state->ov_depth[1] = 0.3;
    ASSERT_EQ(solve(10.0), 0);
  }
  const double q = net.call_capture_vol / 10.0;
  double yn = 0.0;
  ASSERT_EQ(superlink_norm_calc(1, 0.6, 0.0, 0.013, q, 0.005, yn), 0);
  for (int k = 4; k <= 8; k++) {
    EXPECT_NEAR(net.slink_node_depth[k][1], yn, 0.02 * yn) << k;
    EXPECT_NEAR(net.Q[k][1], q, 1e-6 * q) << k;
  }
}

TEST_F(superlink_solve_test, the_network_accounts_for_its_water) {
  // Filling and draining, the inflow stopping at once: captured water =
  // water out + water held, with no correction beyond round-off.
  ASSERT_TRUE(set_up_pipes(one_superlink(3, 15, 11, 3, 3))) << setup_text;
  superlink_network &net = pipes();
  const double start = superlink_storage(net);
  run_totals t;
  for (int call = 0; call < 300; call++) {
    state->ov_depth[1] = call < 100 ? 0.02 + 0.004 * call : 0.0;
    ASSERT_EQ(solve(5.0), 0);
    t.captured += net.call_capture_vol;
    t.out += net.call_outside_vol;
    t.cleanup += net.call_cleanup_vol;
  }
  t.stored = superlink_storage(net) - start;
  ASSERT_GT(t.captured, 1.0);
  EXPECT_NEAR(t.captured, t.out + t.stored, 1e-10 * t.captured);
  EXPECT_LT(std::fabs(t.cleanup), 1e-12 * t.captured);
}

// A network of two inlet superjunctions (types 1 and 3) and a plain one in
// cells 1, 2 and 3, each with its own superlink to an outlet in cell 9.
std::string three_junctions() {
  std::string t = sjunc(1, 103, 100, 2.0, 1, 1, 1, 0.5, 0.5) +
                  sjunc(2, 103, 100, 2.0, 3, 1, 2, 0.5, 0.5) + sjunc(3, 103, 100, 2.0, 0, 1, 3) +
                  sjunc(4, 102.9, 99.9, 1.0, 11, 3, 3);
  for (int l = 1; l <= 3; l++)
    t += "CONNECT " + std::to_string(l) + " " + std::to_string(l) + " 4\nSLINK " +
         std::to_string(l) + " 1\n" + node(1, 103, 100) + node(2, 102.9, 99.9) + pipe(1, 10, 0.01);
  return t;
}

TEST_F(superlink_solve_test, inlets_capture_by_their_grates_but_never_more_than_the_cell_holds) {
  ASSERT_TRUE(set_up_pipes(three_junctions())) << setup_text;
  superlink_network &net = pipes();
  double *y = state->ov_depth;
  y[1] = y[2] = y[3] = 0.05;
  superlink_call call;
  superjunction_exchange(net, 1.0, 10.0, y, call);
  const double one = superlink_inlet_capture(0.05, 0.5, 0.5);
  EXPECT_NEAR(net.sjunc_inflow[1], one, 1e-15);
  EXPECT_NEAR(net.sjunc_inflow[2], 3 * one, 1e-15);
  EXPECT_EQ(net.sjunc_inflow[3], 0.0);  // a plain junction takes nothing
  EXPECT_NEAR(y[1], 0.05 - one / 100.0, 1e-15);
  EXPECT_NEAR(call.captured, 4 * one, 1e-15);
  EXPECT_NEAR(net.cell_to_superlink_vol[2], 3 * one, 1e-15);

  // A thin film over a long sub-step: the three grates take all of it and
  // no more.
  y[2] = 1e-3;
  ASSERT_GT(3 * superlink_inlet_capture(1e-3, 0.5, 0.5) * 1000.0, 1e-3 * 100.0);
  superlink_call thin;
  superjunction_exchange(net, 1000.0, 10.0, y, thin);
  EXPECT_NEAR(net.sjunc_inflow[2], 1e-3 * 100.0 / 1000.0, 1e-15);
  EXPECT_EQ(y[2], 0.0);
}

TEST_F(superlink_solve_test, an_inlet_takes_nothing_while_its_head_stands_above_the_street_water) {
  // Ground 103 m, 0.05 m of water on the cell: a head of 103.04 m still
  // takes water, one of 103.06 m pushes back and takes none.
  ASSERT_TRUE(set_up_pipes(three_junctions())) << setup_text;
  superlink_network &net = pipes();
  struct row {
    double head;
    bool takes;
  };
  for (const row &r : {row{100.5, true}, row{103.04, true}, row{103.06, false}}) {
    state->ov_depth[1] = 0.05;
    net.sjunc_head[1] = r.head;
    superlink_call call;
    superjunction_exchange(net, 1.0, 10.0, state->ov_depth, call);
    EXPECT_EQ(net.sjunc_inflow[1] > 0.0, r.takes) << r.head;
    EXPECT_EQ(state->ov_depth[1] < 0.05, r.takes) << r.head;
  }
}

TEST_F(superlink_solve_test, a_head_above_the_ground_spills_from_inlets_only) {
  ASSERT_TRUE(set_up_pipes(three_junctions())) << setup_text;
  superlink_network &net = pipes();
  net.high_head_release = 1;
  double *y = state->ov_depth;
  for (int j = 1; j <= 3; j++) net.sjunc_head[j] = 103.1;  // 0.1 m above the ground
  superlink_call call;
  superjunction_exchange(net, 2.0, 10.0, y, call);
  // Plan area 2 m2: 0.2 m3 onto the cell in one sub-step.
  EXPECT_NEAR(net.sjunc_to_surface_vol[1], 0.2, 1e-12);
  EXPECT_NEAR(y[1], 0.2 / 100.0, 1e-12);
  EXPECT_NEAR(net.sjunc_inflow[1], -0.1, 1e-12);
  EXPECT_NEAR(call.to_surface, 0.4, 1e-12);  // junctions 1 and 2
  EXPECT_EQ(call.surface_flag, 1);
  EXPECT_EQ(net.sjunc_to_surface_vol[3], 0.0);
  EXPECT_EQ(y[3], 0.0);
}

// Tile water reaches the upstream superjunction of its pipes while that
// head stands above the ground, as it does below it: the aquifer gives the
// water up either way, and with high_head_release the head spills it onto
// the cell. In = tile water + what the inlet takes back; out = outlet +
// surface + what the network gained.
TEST_F(superlink_solve_test, tile_water_enters_the_pipes_while_their_head_spills) {
  std::string text = sjunc(1, 103, 100, 2.0, 1, 1, 1, 0.5, 0.5) +
                     sjunc(2, 102.55, 99.55, 1.0, 11, 3, 3) + "CONNECT 1 1 2\nSLINK 1 3\n";
  for (int k = 1; k <= 4; k++)
    text += node(k, 103 - 0.15 * (k - 1), 100 - 0.15 * (k - 1), k > 1 && k <= 3 ? 0.5 : 0.0);
  for (int k = 1; k <= 3; k++) text += pipe(k, 15, 0.01, 0.5, 1, 0.0, 0.013, 1e-5, 10.0);
  ASSERT_TRUE(set_up_pipes(text,
                           "GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 2 2\nNUMPIPES 1\n"
                           "SPIPE 1 2 1.0\n"))
      << setup_text;
  superlink_network &net = pipes();
  ASSERT_EQ(net.leaky_pipes, 1);
  net.high_head_release = 1;
  net.sjunc_head[1] = 103.5;  // surcharged 0.5 m above the ground
  const double start = superlink_storage(net);
  const double q_tile = 0.002;  // m3/s into each of the three pipes
  double in = 0.0, out = 0.0, released = 0.0;
  for (int call = 0; call < 20; call++) {
    for (int k = 1; k <= 3; k++) net.superlink_tile_flow[k][1] = q_tile;
    ASSERT_EQ(solve(5.0), 0);
    in += 3 * q_tile * 5.0 + net.call_capture_vol;
    out += net.call_outside_vol + net.call_to_surface_vol;
    released += net.call_to_surface_vol;
  }
  ASSERT_GT(released, 0.5);  // the head spilled
  EXPECT_NEAR(in, out + superlink_storage(net) - start, 1e-9 * in);
}

TEST_F(superlink_solve_test, the_sub_step_follows_the_fastest_pipe) {
  ASSERT_TRUE(set_up_pipes(one_superlink(2, 10, 11, 3, 3))) << setup_text;
  superlink_network &net = pipes();
  superlink_work &w = *net.work;
  EXPECT_EQ(superlink_substep(net, 0, 30.0), 30.0);
  EXPECT_EQ(superlink_substep(net, 0, 3e5), 1e5);
  struct row {
    double depth, velocity, dt, substep;
  };
  // Celerity step dx / (sqrt(g h) + |u|) of the faster pipe.
  const row rows[] = {{0.25, 0.0, 30.0, 10.0 / std::sqrt(9.81 * 0.25)},
                      {0.25, 0.0, 1.0, 1.0},
                      {0.25, 200.0, 30.0, 0.1}};
  for (const row &r : rows) {
    w.ldepth[1][1] = w.ldepth[2][1] = r.depth;
    w.n_veloc[1][1] = 0.0;
    w.n_veloc[2][1] = -r.velocity;
    EXPECT_NEAR(superlink_substep(net, 5, r.dt), r.substep, 1e-12) << r.velocity;
  }
}

// A tree of n superjunctions draining to one outlet, every inlet in its own
// cell of a grid of n cells.
std::string inlet_tree(int n, std::mt19937 &rng) {
  return random_tree(
      n, rng, [](int) { return 1.0; }, [](int s) { return 1 + s % 3; }, [](int) { return 0.01; });
}

TEST_F(superlink_solve_test, one_and_several_threads_give_the_same_network) {
  const int n = 700;  // enough superlinks for the parallel loops
  std::mt19937 rng(21);
  const std::string text = inlet_tree(n, rng);
  std::vector<double> heads[2], depths[2], flows[2];
  for (int run = 0; run < 2; run++) {
    omp_set_num_threads(run == 0 ? 1 : 4);
    state = std::make_unique<model_state>();
    make_grid(1, n, 5.0, 103.0);
    ASSERT_TRUE(set_up_pipes(text)) << setup_text;
    superlink_network &net = pipes();
    for (int call = 0; call < 20; call++) {
      for (int c = 1; c <= n; c++) state->ov_depth[c] = 0.01 * (1 + (c * 7 + call) % 5);
      ASSERT_EQ(solve(5.0), 0);
    }
    for (int j = 1; j <= n; j++) heads[run].push_back(net.sjunc_head[j]);
    for (int l = 1; l < n; l++)
      for (int k = 1; k <= net.superlink_cnodes[l]; k++) {
        depths[run].push_back(net.slink_node_depth[k][l]);
        flows[run].push_back(net.Q[k][l]);
      }
  }
  EXPECT_EQ(heads[0], heads[1]);
  EXPECT_EQ(depths[0], depths[1]);
  EXPECT_EQ(flows[0], flows[1]);
}

}  // namespace
