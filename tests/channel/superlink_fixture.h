// Shared fixture of the pipe-network tests: a model state on a small grid
// (with the routing fixture's channel chain where a test needs channels), a
// superlink file written from text and set up, and the lines that build
// superlink files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "channel/superlink_solver.h"
#include "routing_fixture.h"

namespace pipe_test {

// "SJUNC s ground invert area type i j side dia".
inline std::string sjunc(int s, double ground, double invert, double area, int type, int i, int j,
                         double side = 0.0, double dia = 0.0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "SJUNC %d %.10g %.10g %.10g %d %d %d %.10g %.10g\n", s, ground,
                invert, area, type, i, j, side, dia);
  return buf;
}

// "NODE k ground invert area type i j side dia".
inline std::string node(int k, double ground, double invert, double area = 0.0, int type = 0,
                        int i = 0, int j = 0, double side = 0.0, double dia = 0.0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "NODE %d %.10g %.10g %.10g %d %d %d %.10g %.10g\n", k, ground,
                invert, area, type, i, j, side, dia);
  return buf;
}

// "PIPE k type diameter width slope n length conductivity spacing".
inline std::string pipe(int k, double length, double slope, double diameter = 0.5, int type = 1,
                        double width = 0.0, double n = 0.013, double cond = 0.0,
                        double spacing = 0.0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "PIPE %d %d %.10g %.10g %.10g %.10g %.10g %.10g %.10g\n", k, type,
                diameter, width, slope, n, length, cond, spacing);
  return buf;
}

// One superlink of `pipes` pipes of `length` m from an inlet superjunction at
// cell (1, 1) (one grate of side and diameter 0.5 m) to an outlet of type
// `outlet_type`, on a slope of 1 %; the outlet's i and j fields are
// (outlet_i, outlet_j).
inline std::string one_superlink(int pipes, double length, int outlet_type, int outlet_i = 1,
                                 int outlet_j = 1, double diameter = 0.5) {
  const double top = 100.0, slope = 0.01, total = pipes * length;
  std::string t = sjunc(1, top + 3.0, top, 1.0, 1, 1, 1, 0.5, 0.5);
  t += sjunc(2, top + 3.0 - slope * total, top - slope * total, 1.0, outlet_type, outlet_i,
             outlet_j);
  t += "CONNECT 1 1 2\nSLINK 1 " + std::to_string(pipes) + "\n";
  for (int k = 1; k <= pipes + 1; k++) {
    const double z = top - slope * length * (k - 1);
    t += node(k, z + 3.0, z, k > 1 && k <= pipes ? 0.5 : 0.0);
  }
  for (int k = 1; k <= pipes; k++) t += pipe(k, length, slope, diameter);
  return t;
}

// A tree of n superjunctions draining to one outlet (superjunction n, whose
// water leaves the model), superjunction s in cell (1, s): superlink l runs
// from l to one of the next three with 1 to 3 pipes of 8 m. area(s) and
// type(s) give the plan area and type of superjunction s (s < n), slope(l)
// the slope of superlink l's pipes.
template <class Area, class Type, class Slope>
std::string random_tree(int n, std::mt19937 &rng, Area area, Type type, Slope slope) {
  std::string t;
  for (int s = 1; s < n; s++)
    t += sjunc(s, 103.0, 100.0 - 0.001 * s, area(s), type(s), 1, s, 0.4, 0.4);
  t += sjunc(n, 99.0, 96.0, 1.0, 11, 1, n);
  for (int l = 1; l < n; l++) {
    const int ds = l + 1 + static_cast<int>(rng() % std::min(3, n - l));
    const int pipes = 1 + l % 3;
    t += "CONNECT " + std::to_string(l) + " " + std::to_string(l) + " " + std::to_string(ds) +
         "\nSLINK " + std::to_string(l) + " " + std::to_string(pipes) + "\n";
    for (int k = 1; k <= pipes + 1; k++) t += node(k, 103, 100 - 0.01 * k, k > 1 ? 0.3 : 0.0);
    for (int k = 1; k <= pipes; k++) t += pipe(k, 8.0, slope(l), 0.3 + 0.1 * (l % 4));
  }
  return t;
}

class pipe_network_test : public route_test::routing_test {
 protected:
  // Writes the superlink file and sets the network up on the grid made
  // before; the console text goes to setup_text.
  bool set_up_pipes(const std::string &text, const std::string &grid_pipe = "") {
    model_state &s = *state;
    tolva_test::write_file("net.sl", text);
    copy_text(s.storm_sewer_path, "net.sl");
    if (!grid_pipe.empty()) {
      tolva_test::write_file("net.gpi", grid_pipe);
      copy_text(s.grid_pipe_path, "net.gpi");
    }
    s.superlink_on = 1;
    for (double **p : {&s.ov_qx, &s.ov_qy})
      if (*p == nullptr) alloc_vector_named(p, s.num_cells, "cells");
    testing::internal::CaptureStdout();
    setup_superlink_pipes(s);
    if (!failed() && s.chan_routing_on && s.chan.links > 0) connect_superlink_channels(s);
    setup_text = testing::internal::GetCapturedStdout();
    superlink_network &net = s.superlink;
    net.superlink_interval = s.dt_days;
    net.superlink_last_time = s.sim_time;
    net.superlink_next_time = s.sim_time + s.dt_days;
    return !failed();
  }

  superlink_network &pipes() { return state->superlink; }

  // One solver call of dt seconds on the state's cells.
  int solve(double dt) {
    superlink_network &net = pipes();
    const int r =
        superlink_solve(net, net.superlink_call_count, state->cell_size, state->ov_depth, dt);
    net.superlink_call_count++;
    return r;
  }
};

}  // namespace pipe_test
