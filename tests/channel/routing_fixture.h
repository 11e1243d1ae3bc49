// Shared fixture of the channel routing tests: a model state with a small
// grid, a chain of trapezoid links read from channel and grid-stream files
// written into the test folder, and a channel clock.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "channel/chan_routing.h"
#include "channel/channel.h"
#include "model/model_state.h"
#include "test_support.h"

namespace route_test {

// A trapezoid link of four 10 m node points (three computational nodes) with
// bed elevations elev, 2 m bottom, side slope 1, 3 m bankfull, n 0.03.
inline std::string trapezoid_link(int link, const double (&elev)[4]) {
  char buf[128];
  std::string t = "LINK " + std::to_string(link) + "\nDX 10\nNODES 4\nMANNINGS_N 0.03\nTRAPEZOID\n";
  for (int p = 1; p <= 4; p++) {
    std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.10g\n", p, elev[p - 1]);
    t += buf;
    if (p == 1) t += "XSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nBANKFULL_DEPTH 3\n";
  }
  return t;
}

struct chain_shape {
  int links = 1;             // links, link l draining into l + 1
  int nodes = 20;            // computational nodes per link
  double dx = 50.0;          // node length, m
  double top = 100.0;        // first bed elevation point, m
  double slope = 1.0 / 300;  // bed slope
  double bottom = 2.0;       // bottom width, m
  double side = 1.0;         // side slope
  double n = 0.035;          // Manning n
  double bankfull = 5.0;     // bankfull depth, m
  std::string link_cards;    // extra cards of every link (OVERBANK, ...)
};

// Channel input text of a chain of trapezoid links of one shape.
inline std::string chain_text(const chain_shape &c) {
  char buf[256];
  std::string t = "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\n";
  t += "LINKS " + std::to_string(c.links) + "\nMAXNODES " + std::to_string(c.nodes + 1) + "\n";
  for (int l = 1; l <= c.links; l++) {
    const int down = l == c.links ? 0 : l + 1;
    t += "CONNECT " + std::to_string(l) + " " + std::to_string(down) +
         (l == 1 ? " 0\n" : " 1 " + std::to_string(l - 1) + "\n");
  }
  for (int l = 1; l <= c.links; l++) {
    std::snprintf(buf, sizeof buf, "LINK %d\nDX %.10g\nNODES %d\nMANNINGS_N %.10g\nTRAPEZOID\n", l,
                  c.dx, c.nodes + 1, c.n);
    t += buf + c.link_cards;
    for (int p = 1; p <= c.nodes + 1; p++) {
      const double elev = c.top - c.slope * c.dx * ((l - 1) * c.nodes + (p - 1));
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.12g\n", p, elev);
      t += buf;
      if (p == 1) {
        std::snprintf(buf, sizeof buf,
                      "XSEC\nBOTTOM_WIDTH %.10g\nBANKFULL_DEPTH %.10g\nSIDE_SLOPE %.10g\n",
                      c.bottom, c.bankfull, c.side);
        t += buf;
      }
    }
  }
  return t;
}

// What a run of the routing leaves: the depth and discharge of every node,
// the sub-steps taken, the outlet volume and the storage at the start and
// the end, m3.
struct route_run {
  std::vector<double> depth, q;
  long substeps = 0;
  double outlet = 0.0, start = 0.0, end = 0.0;
};

// A run on `threads` threads gives what the run on one thread gave, bit for bit.
inline void expect_same_run(const route_run &one, const route_run &many, int threads) {
  EXPECT_EQ(one.substeps, many.substeps) << threads << " threads";
  EXPECT_EQ(one.outlet, many.outlet) << threads << " threads";
  ASSERT_EQ(one.depth.size(), many.depth.size());
  for (std::size_t n = 0; n < one.depth.size(); n++) {
    ASSERT_EQ(one.depth[n], many.depth[n]) << "node " << n << ", " << threads << " threads";
    ASSERT_EQ(one.q[n], many.q[n]) << "node " << n << ", " << threads << " threads";
  }
}

class routing_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    error_log = nullptr;
    state = std::make_unique<model_state>();
    state->quiet = 1;
    state->chan_routing_on = 1;
    // The networks here are small: more threads only cost barriers.
    threads_ = omp_get_max_threads();
    omp_set_num_threads(1);
  }
  void TearDown() override {
    omp_set_num_threads(threads_);
    loop_grain_override = 0;
    state.reset();
    ts_free_all();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }

  // A rows x cols grid of cells numbered row by row, all at ground `elev`.
  void make_grid(int rows, int cols, double cell_size, double elev) {
    model_state &s = *state;
    alloc_int_matrix_named(&s.mask, rows + 1, cols + 1, "mask");
    int c = 0;
    for (int i = 1; i <= rows; i++)
      for (int j = 1; j <= cols; j++) s.mask[i][j] = ++c;
    s.mask_rows = rows;
    s.mask_cols = cols;
    s.num_cells = c;
    s.cell_size = cell_size;
    for (double **p : {&s.ground_elev, &s.ov_depth, &s.dist_rough, &s.roughness_exp})
      alloc_vector_named(p, c, "cells");
    for (int k = 1; k <= c; k++) {
      s.ground_elev[k] = elev;
      s.dist_rough[k] = 0.05;
    }
  }

  // Reads the network from the texts and sets up the channels; the console
  // text of the set-up is kept in setup_text.
  bool build(const std::string &chan, const std::string &gst) {
    tolva_test::write_file("chan.txt", chan);
    tolva_test::write_file("chan.gst", gst);
    EXPECT_TRUE(state->chan_input_file.open("chan.txt", "r"));
    EXPECT_TRUE(state->grid_stream_file.open("chan.gst", "r"));
    testing::internal::CaptureStdout();
    setup_channels(*state);
    if (!failed()) ex_section(state->chan, 2);
    setup_text = testing::internal::GetCapturedStdout();
    set_clock(10.0);
    return !failed();
  }

  // A chain on a one-cell grid whose single stream cell stands high and dry.
  bool build_chain(const chain_shape &c) {
    make_grid(1, 1, 10.0, c.top + 100.0);
    return build(chain_text(c),
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n");
  }

  void set_clock(double seconds) {
    model_state &s = *state;
    s.dt_seconds = seconds;
    s.dt_days = seconds / 86400.0;
    s.time_eps = s.dt_days * 0.01;
    s.sim_time = 2451545.0;
    s.chan_dt_seconds = seconds;
    s.chan_dt_days = s.dt_days;
    s.chan_last_time = s.sim_time;
    s.chan_next_time = s.sim_time + s.dt_days;
    s.ov_dt_days = s.dt_days;
    s.ov_next_time = s.chan_next_time;
  }

  // One time step of the channel: routing, point sources and the peak.
  void step() {
    model_state &s = *state;
    s.sim_time += s.dt_days;
    channel_step(s);
    read_chan_point_step(s);
    track_peak_flow(s);
  }

  // Water held in the routed links, m3.
  double storage() const {
    const channel_network &net = state->chan;
    double v = 0.0;
    for (int l = 1; l <= net.links; l++) {
      if (!is_routed_link(net.ltype[l])) continue;
      for (int k = 1; k <= net.nx[l]; k++) v += net.area[k][l] * net.dx[l];
    }
    return v;
  }

  // The end of a run into r: the nodes, the sub-steps and the storage.
  void keep_end(route_run &r) const {
    const channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) {
        r.depth.push_back(net.chan_depth[k][l]);
        r.q.push_back(net.qp[k][l]);
      }
    r.substeps = state->chan_route.substep_count;
    r.end = storage();
  }

  bool failed() const { return global_error.error_flag != 0 || global_error.code != 0; }

  std::unique_ptr<model_state> state;
  std::string setup_text;
  int threads_ = 1;  // thread count of the process before the test
};

// Manning normal depth of a trapezoid (bisection), m.
inline double normal_depth(double q, double b, double z, double n, double s) {
  double lo = 0.0, hi = 10.0;
  for (int i = 0; i < 200; i++) {
    const double y = 0.5 * (lo + hi);
    const double a = (b + z * y) * y;
    const double p = b + 2.0 * y * std::sqrt(1.0 + z * z);
    const double qy = a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(s) / n;
    (qy < q ? lo : hi) = y;
  }
  return 0.5 * (lo + hi);
}

}  // namespace route_test
