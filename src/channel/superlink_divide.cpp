// Computational pipes of the "superlink_c_opt" card: divide_superlink_pipes
// cuts the pipes of one superlink into pipes that are 10 m long next to its
// superjunctions and grow to 20, 50 and 100 m away from them;
// divide_superlinks does it for every superlink, builds the maps between
// file and computational nodes and pipes and interpolates the node values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "channel/channel.h"
#include "channel/superlink_input.h"
#include "channel/superlink_solver.h"

namespace {

constexpr double length_eps = 1e-8;  // m: a remainder below this ends a file pipe
constexpr double stage[4] = {10.0, 20.0, 50.0, 100.0};
constexpr double short_cut_rest = 5.0;  // a 10-m cut leaving less keeps the pipe whole
constexpr double short_piece = 15.0;    // a rest piece shorter than this joins its neighbour

// One pipe of length L, from upstream.
int divide_single(double L, double *out) {
  int n = 0;
  const auto put = [&](double v) { out[++n] = v; };
  if (L <= stage[0]) {
    put(L);
  } else if (L <= 20.0) {
    put(L / 2);
    put(L / 2);
  } else if (const double R = L - 20.0; R < 40.0) {
    if (R < 10.0) {
      put(10 + R / 2);
      put(10 + R / 2);
    } else {
      for (double v : {10.0, R, 10.0}) put(v);
    }
  } else if (const double R1 = R - 40.0; R1 < 100.0) {
    if (R1 < 20.0)
      for (double v : {10.0, 20 + R1 / 2, 20 + R1 / 2, 10.0}) put(v);
    else
      for (double v : {10.0, 20.0, R1, 20.0, 10.0}) put(v);
  } else if (const double R2 = R1 - 100.0; R2 < 200.0) {
    if (R2 < 50.0)
      for (double v : {10.0, 20.0, 50 + R2 / 2, 50 + R2 / 2, 20.0, 10.0}) put(v);
    else
      for (double v : {10.0, 20.0, 50.0, R2, 50.0, 20.0, 10.0}) put(v);
  } else {
    const double middle = R2 - 200.0;
    int m = static_cast<int>(std::floor(middle / 100.0 + length_eps));
    const double rest = std::max(0.0, middle - 100.0 * m);
    for (double v : {10.0, 20.0, 50.0}) put(v);
    for (int i = 0; i <= m; i++) put(i == m ? 100.0 + rest : 100.0);
    for (double v : {100.0, 50.0, 20.0, 10.0}) put(v);
  }
  return n;
}

// Cut positions (distances from the upstream end) of a walk from one end of
// a superlink of several pipes: stages of 10, 20, 50 and 100 m inward, never
// past the middle. `ends` are the file-pipe ends from the walk's own end.
void walk_cuts(const std::vector<double> &ends, double half, std::vector<double> &cuts) {
  double x = 0.0;
  std::size_t p = 0;
  for (int i = 0; i < 4 && p < ends.size(); i++) {
    const double target = x + stage[i];
    if (target >= half) return;
    while (p < ends.size() && ends[p] <= x + length_eps) p++;
    if (p == ends.size()) return;
    if (ends[p] <= target + length_eps || (i == 0 && ends[p] - target < short_cut_rest)) {
      x = ends[p];  // the pipe's rest fills the stage
      continue;
    }
    cuts.push_back(target);
    x = target;
  }
}

// A cut and the walk that made it.
struct cut {
  double at;     // distance from the upstream end, m
  bool from_us;  // made by the walk from the upstream superjunction
};

// Pieces of one file pipe [start, end] between its cuts: a stage segment
// ends at an upstream cut or begins at a downstream one; a rest piece
// shorter than 15 m that is also shorter than its pipe joins its neighbour.
void pipe_pieces(double start, double end, const std::vector<cut> &cuts, std::vector<double> &out) {
  std::vector<double> pieces;
  std::vector<bool> is_stage;
  double x = start;
  bool x_from_ds_cut = false;
  for (const cut &c : cuts) {
    if (c.at <= start + length_eps || c.at >= end - length_eps) continue;
    pieces.push_back(c.at - x);
    is_stage.push_back(c.from_us || x_from_ds_cut);
    x = c.at;
    x_from_ds_cut = !c.from_us;
  }
  pieces.push_back(end - x);
  is_stage.push_back(x_from_ds_cut);
  std::size_t i = 0;
  while (pieces.size() > 1 && i < pieces.size()) {
    if (is_stage[i] || pieces[i] >= short_piece) {
      i++;
      continue;
    }
    const std::size_t into = i > 0 ? i - 1 : 1;
    pieces[into] += pieces[i];
    pieces.erase(pieces.begin() + static_cast<long>(i));
    is_stage.erase(is_stage.begin() + static_cast<long>(i));
    i = 0;
  }
  out.insert(out.end(), pieces.begin(), pieces.end());
}

int divide_several(const double *lengths, int n, double *out) {
  std::vector<double> from_us, from_ds;
  double total = 0.0;
  for (int p = 1; p <= n; p++) from_us.push_back(total += lengths[p]);
  double back = 0.0;
  for (int p = n; p >= 1; p--) from_ds.push_back(back += lengths[p]);
  int count = 0;
  if (total <= stage[0]) {
    for (int p = 1; p <= n; p++) out[++count] = lengths[p];
    return count;
  }
  std::vector<double> us_cuts, ds_cuts;
  walk_cuts(from_us, total / 2, us_cuts);
  walk_cuts(from_ds, total / 2, ds_cuts);
  std::vector<cut> cuts;
  for (double c : us_cuts) cuts.push_back({c, true});
  for (double c : ds_cuts) cuts.push_back({total - c, false});
  std::sort(cuts.begin(), cuts.end(), [](const cut &a, const cut &b) { return a.at < b.at; });
  std::vector<double> pieces;
  double start = 0.0;
  for (int p = 1; p <= n; p++) {
    pipe_pieces(start, start + lengths[p], cuts, pieces);
    start += lengths[p];
  }
  for (double v : pieces) out[++count] = v;
  return count;
}

// Maps and interpolated values of superlink l; `cl` are its computational
// lengths. Reads the file values from `file` (the record as read).
void fill_superlink(superlink_network &net, const superlink_network &file, int l, const double *cl,
                    int count) {
  const int n = file.nnodes[l];
  net.superlink_cnodes[l] = count;
  int p = 1;
  double t = 0.0;  // distance of the computational node from the start of file pipe p
  net.otc_node[1][l] = net.otc_pipe[1][l] = 1;
  for (int k = 1; k <= count + 1; k++) {
    const bool at_file_node = t < length_eps || p > n;
    const int fp = std::min(p, n);
    const int fn = p > n ? n + 1 : p;  // file node at this computational node
    const double share = p > n ? 1.0 : t / file.dx[fp][l];
    for (auto [dst, src] : {std::pair{net.node_ground_elev, file.node_ground_elev},
                            std::pair{net.slink_node_Zinv, file.slink_node_Zinv}})
      dst[k][l] = p > n ? src[n + 1][l] : src[p][l] - (src[p][l] - src[p + 1][l]) * share;
    if (at_file_node) {
      net.As[k][l] = file.As[fn][l];
      net.inlet_type[k][l] = file.inlet_type[fn][l];
      net.superlink_node_i[k][l] = file.superlink_node_i[fn][l];
      net.superlink_node_j[k][l] = file.superlink_node_j[fn][l];
      net.grate_sidelength_node[k][l] = file.grate_sidelength_node[fn][l];
      net.grate_dia_node[k][l] = file.grate_dia_node[fn][l];
    }
    if (k > count) break;
    // Pipe k lies in file pipe p.
    net.sec_type[k][l] = file.sec_type[fp][l];
    for (auto [dst, src] :
         {std::pair{net.diameter, file.diameter}, std::pair{net.width, file.width},
          std::pair{net.S0, file.S0}, std::pair{net.M_n, file.M_n},
          std::pair{net.superlink_pipe_conductivity, file.superlink_pipe_conductivity},
          std::pair{net.drain_spacing, file.drain_spacing}})
      dst[k][l] = src[fp][l];
    net.dxc[k][l] = cl[k];
    t += cl[k];
    if (file.dx[fp][l] - t < length_eps && p <= n) {
      p++;
      t = 0.0;
      if (p <= n) net.otc_node[p][l] = net.otc_pipe[p][l] = k + 1;
    }
  }
  net.otc_node[n + 1][l] = count + 1;
  net.otc_pipe[n + 1][l] = n == 1 ? 1 : count;
}

// Moves the matrices of `from` into `to` (node and pipe matrices only).
void take_node_arrays(superlink_network &to, superlink_network &from) {
  for (auto [a, b] : {std::pair{&to.node_ground_elev, &from.node_ground_elev},
                      {&to.slink_node_Zinv, &from.slink_node_Zinv},
                      {&to.As, &from.As},
                      {&to.grate_sidelength_node, &from.grate_sidelength_node},
                      {&to.grate_dia_node, &from.grate_dia_node},
                      {&to.slink_node_depth, &from.slink_node_depth},
                      {&to.Q_node, &from.Q_node},
                      {&to.flow_to_superlink, &from.flow_to_superlink},
                      {&to.diameter, &from.diameter},
                      {&to.width, &from.width},
                      {&to.S0, &from.S0},
                      {&to.M_n, &from.M_n},
                      {&to.dxc, &from.dxc},
                      {&to.superlink_pipe_conductivity, &from.superlink_pipe_conductivity},
                      {&to.drain_spacing, &from.drain_spacing},
                      {&to.Q, &from.Q}})
    std::swap(*a, *b);
  for (auto [a, b] : {std::pair{&to.inlet_type, &from.inlet_type},
                      {&to.superlink_node_i, &from.superlink_node_i},
                      {&to.superlink_node_j, &from.superlink_node_j},
                      {&to.superlink_node_gnum, &from.superlink_node_gnum},
                      {&to.sec_type, &from.sec_type}})
    std::swap(*a, *b);
  std::swap(to.node_rows, from.node_rows);
}

}  // namespace

int divide_capacity(int n, double total) {
  return n + 10 + static_cast<int>(total / 100.0);
}

int divide_superlink_pipes(const double *lengths, int n, double *out, int capacity) {
  double total = 0.0;
  for (int p = 1; p <= n; p++) total += lengths[p];
  if (capacity < divide_capacity(n, total)) return 0;
  return n == 1 ? divide_single(lengths[1], out) : divide_several(lengths, n, out);
}

bool divide_superlinks(superlink_network &net) {
  std::vector<std::vector<double>> pieces(net.n_slink + 1);
  int largest = net.max_file_pipes;
  for (int l = 1; l <= net.n_slink; l++) {
    const int n = net.nnodes[l];
    std::vector<double> lengths(n + 1);
    double total = 0.0;
    for (int p = 1; p <= n; p++) total += lengths[p] = net.dx[p][l];
    const int capacity = divide_capacity(n, total);
    pieces[l].assign(capacity + 1, 0.0);
    const int count = divide_superlink_pipes(lengths.data(), n, pieces[l].data(), capacity);
    pieces[l].resize(count + 1);
    largest = std::max(largest, count);
  }
  net.max_slink_pipes = largest;
  if (largest + 2 > net.slink_dim) net.slink_dim = largest + 2 + 2;

  // The file values stay in `file` while the computational ones are filled.
  superlink_network file;
  take_node_arrays(file, net);
  file.nnodes = net.nnodes;
  file.dx = net.dx;
  const bool ok = alloc_superlink_node_arrays(net, largest + 2);
  alloc_int_matrix_named(&net.otc_node, net.file_rows, net.n_slink + 1, "otc_node");
  alloc_int_matrix_named(&net.otc_pipe, net.file_rows, net.n_slink + 1, "otc_pipe");
  if (ok && net.otc_node != nullptr && net.otc_pipe != nullptr)
    for (int l = 1; l <= net.n_slink; l++)
      fill_superlink(net, file, l, pieces[l].data(), static_cast<int>(pieces[l].size()) - 1);
  file.nnodes = nullptr;
  file.dx = nullptr;
  return ok && net.otc_node != nullptr && net.otc_pipe != nullptr;
}
