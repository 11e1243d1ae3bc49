// Shared fixture of the output tests: a temporary working folder with the
// file-name settings and the error record cleared, a small watershed grid on
// a heap model_state, and a small channel network of routed, lake and
// structure links.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "model/model_state.h"
#include "output/output.h"
#include "test_support.h"

namespace output_test {

inline double *vec(int n, const char *name) {
  double *v = nullptr;
  alloc_vector_named(&v, n, name);
  return v;
}

inline int *ivec(int n, const char *name) {
  int *v = nullptr;
  alloc_ivector_named(&v, n, name);
  return v;
}

inline double **node_matrix(const channel_network &net, const char *name) {
  double **m = nullptr;
  alloc_matrix_named(net.maxnodes + 1, net.links + 1, &m, name);
  return m;
}

// A rows x cols grid over west..west + cols x size, south..south + rows x size,
// with the listed (row, column) positions outside the watershed; the active
// cells are numbered row by row.
inline void make_grid(model_state &s, int rows, int cols,
                      std::initializer_list<std::pair<int, int>> inactive = {},
                      double west = 1000.0, double south = 500.0, double size = 30.0) {
  s.mask = alloc_int_matrix(rows, cols);
  s.mask_rows = s.grid_rows = s.map_rows = rows;
  s.mask_cols = s.grid_cols = s.map_cols = cols;
  int n = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      bool on = true;
      for (const auto &p : inactive) on = on && !(p.first == r && p.second == c);
      s.mask[r][c] = on ? ++n : 0;
    }
  s.num_cells = n;
  s.cell_size = size;
  s.map_west = west;
  s.map_east = west + cols * size;
  s.map_south = south;
  s.map_north = south + rows * size;
  s.ov_depth = vec(n, "ov_depth");
  s.ground_elev = vec(n, "ground_elev");
  s.ov_qx = vec(n, "ov_qx");
  s.ov_qy = vec(n, "ov_qy");
}

// Links 1..links with maxnodes nodes each; every link a trapezoid of `nodes`
// computational nodes unless retyped by the caller.
inline void make_network(model_state &s, int links, int maxnodes, int nodes) {
  channel_network &net = s.chan;
  net.links = links;
  net.maxnodes = maxnodes;
  net.node_stride = maxnodes + 1;
  net.link_stride = links + 1;
  net.ltype = ivec(links, "ltype");
  net.nx = ivec(links, "nx");
  net.nx1 = ivec(links, "nx1");
  net.og_nx1 = ivec(links, "og_nx1");
  net.lake2link = ivec(links, "lake2link");
  net.dx = vec(links, "dx");
  for (int i = 1; i <= links; ++i) {
    net.ltype[i] = link_trapezoid;
    net.nx[i] = net.nx1[i] = net.og_nx1[i] = nodes;
    net.dx[i] = 100.0;
  }
  net.yp = node_matrix(net, "yp");
  net.bel = node_matrix(net, "bel");
  net.qp = node_matrix(net, "qp");
  net.area = node_matrix(net, "area");
  s.chan_routing_on = 1;
}

class output_test_base : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    error_log = nullptr;
  }
  void TearDown() override {
    s.reset();
    error_log = nullptr;
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  std::unique_ptr<model_state> s = std::make_unique<model_state>();
};

}  // namespace output_test
