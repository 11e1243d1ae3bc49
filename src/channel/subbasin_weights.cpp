// Shares of the sub-basin outflows among the stream nodes of the grid-stream
// map: compute_sacramento_weights (by channel length and topographic index)
// and compute_cgw_weights (by the local contributing area of each link).
#include "channel/channel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double unseen_weight = 1e-10;  // cell weight below this: cell not yet seen
constexpr double sum_tolerance = 1e-9;   // weights must sum to 1 within this

// Gives false so that a caller can report and leave in one return statement. The text goes through
// "%s", so a percent sign in it is printed as it stands.
bool report(const char *text) {
  raise_explained("%s", text);
  return false;
}

// Channel length of stream node k of cell s, m.
double node_length(const channel_network &net, int s, int k) {
  return net.dx[net.gst_link[s][k]] * net.gst_pct[s][k];
}

// The weight of a node is its share of the channel length times its cell's share of the
// topographic index, rescaled to sum to 1. Two cells with one node each, lengths 100 and 300 m,
// indices 6 and 2: 0.25 * 0.75 and 0.75 * 0.25 both give 0.1875, and dividing by 0.375 makes each
// 0.5.
bool sacramento_weights(channel_network &net, const channel_inputs &in, int num_cells,
                        int console) {
  std::vector<double> w(static_cast<std::size_t>(num_cells) + 1, 0.0);
  double total_length = 0.0, index_sum = 0.0;
  for (int s = 1; s <= net.stream_cells; s++)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      const int c = net.gst_gnum[s][k];
      total_length += node_length(net, s, k);
      // Several stream nodes may lie in one cell. The index of a cell enters the sum at its first
      // node only, while each node adds its length.
      if (w[c] < unseen_weight && in.topo_index_on && in.topo_dex != nullptr) {
        index_sum += in.topo_dex[c];
        w[c] = in.topo_dex[c];
      }
    }
  for (int c = 1; c <= num_cells; c++) {
    if (w[c] <= 0.0) continue;
    // Tested before the division, and reached only when some cell has a positive index.
    if (index_sum < unseen_weight)
      return report(
          "Problem, sum of the topographic indices in all channel-containing grids is "
          "<=0.0\nProgram terminated\n");
    w[c] /= index_sum;
  }
  double sum = 0.0;
  for (int s = 1; s <= net.stream_cells; s++)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      const double weight = node_length(net, s, k) / total_length * w[net.gst_gnum[s][k]];
      // Written as a negated comparison so that a NaN, as from a total length of 0, fails too.
      // Weights stored before the failure stay unscaled.
      if (!(weight > 0.0)) return report("Problem, gst_sac_weight <=0.0\nProgram terminated\n");
      net.gst_sac_weight[s][k] = weight;
      sum += weight;
    }
  double new_sum = 0.0;
  for (int s = 1; s <= net.stream_cells; s++)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      net.gst_sac_weight[s][k] /= sum;
      new_sum += net.gst_sac_weight[s][k];
    }
  if (console) msg_printf("Sac Weights: %lf\n", new_sum);
  // Without stream nodes both sums stay 0, and that case is reported here.
  if (std::fabs(new_sum - 1.0) > sum_tolerance)
    return report(
        "Problem, summation of the Sacramento weights is not equal to 1.0.\nProgram "
        "terminated.\n");
  return true;
}

// Per-link areas of the conceptual groundwater weights, m2.
struct link_areas {
  std::vector<double> amax, amin, asec;
};

// The links are taken in rising number, and a link with tributaries reads the amax of its first
// one, so that tributary needs a lower number to have its final value by then.
void link_area_ranges(const channel_network &net, const std::vector<double> &a, link_areas &la) {
  for (int i = 1; i <= net.links; i++) {
    for (int s = 1; s <= net.stream_cells; s++)
      for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
        if (net.gst_link[s][k] != i) continue;
        const double v = a[net.gst_gnum[s][k]];
        la.amax[i] = std::max(la.amax[i], v);
        la.amin[i] = std::min(la.amin[i], v);
      }
    la.asec[i] = la.amin[i];
    // From here amin is no longer the link's own smallest area but what enters from its first
    // upstream link; asec has already taken the own minimum.
    if (net.ndep[i] > 0) la.amin[i] = la.amax[net.uslinks[i][1]];
    if (la.amax[i] - la.amin[i] <= 0.0) {
      la.asec[i] = la.amin[i];
      continue;
    }
    // Raises asec to the largest area still below amax: with 10, 20, 30 and 40 it climbs from 10
    // to 30.
    for (int s = 1; s <= net.stream_cells; s++)
      for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
        if (net.gst_link[s][k] != i) continue;
        const double v = a[net.gst_gnum[s][k]];
        if (la.asec[i] < v && v < la.amax[i]) la.asec[i] = v;
      }
  }
}

// Local contributing area of link j.
double local_area(const channel_network &net, const link_areas &la, int j, double cell_area) {
  // A headwater link keeps its whole amax; any other link subtracts what its first upstream link
  // brings.
  double area = net.ndep[j] == 0 ? la.amax[j] : la.amax[j] - la.amin[j];
  if (area <= 0.0) return cell_area;
  const int d = net.dslink[j];
  if (d == 0 || net.ndep[d] <= 1) return area;
  // Links that meet may end in one shared cell, whose area holds the water of them all, so the
  // asec of each neighbour is taken off. Two headwater links with amax 100 and asec 60 and 38 get
  // 100 - 38 = 62 and 100 - 60 = 40.
  for (int m = 1; m <= net.ndep[d]; m++) {
    const int u = net.uslinks[d][m];
    if (u != j && la.amax[u] - la.amin[u] > 0.0) area -= la.asec[u];
  }
  return area <= 0.0 ? cell_area : area;
}

}  // namespace

void compute_sacramento_weights(channel_network &net, const channel_inputs &in, int num_cells,
                                int console) {
  if (!in.sacramento_on || net.gst_sac_weight == nullptr) return;
  sacramento_weights(net, in, num_cells, console);
}

void compute_cgw_weights(channel_network &net, const channel_inputs &in, int **mask, int rows,
                         int cols, int num_cells, double cell_size, int console) {
  if (!in.cgw_on || net.gst_ncellsingrid == nullptr || mask == nullptr) return;
  // The area of a link is divided by its node count less one below, which a single node would make
  // 0.
  for (int l = 1; l <= net.links; l++)
    if (net.nx1[l] < 2) {
      raise_explained(
          "Error: link %d has %d node(s); the conceptual groundwater weights need at least 2.\n", l,
          net.nx1[l]);
      return;
    }
  const int width = std::max(net.max_stream_nodes, 1) + 1;
  alloc_matrix_named(net.stream_cells + 1, width, &net.gst_cgw_weight, "gst_cgw_weight");
  if (net.gst_cgw_weight == nullptr) return;
  std::vector<double> a(static_cast<std::size_t>(num_cells) + 1, 0.0);
  // Stays negative when no cell qualifies, so the test after the loop catches that case as well as
  // areas that are all 0.
  double largest = -999.0;
  for (int i = 1; i <= rows; i++)
    for (int j = 1; j <= cols; j++) {
      const int c = mask[i][j];
      if (c < 1 || c > num_cells || in.con_link == nullptr || in.con_link[c] <= 0) continue;
      a[c] = in.upslope_area != nullptr ? in.upslope_area[c] : 0.0;
      largest = std::max(largest, a[c]);
    }
  if (largest <= 0.0) {
    raise_explained(
        "Error: no cell of the link map has an upslope area above 0; the conceptual groundwater "
        "weights cannot be computed.\n");
    return;
  }
  const std::size_t n = static_cast<std::size_t>(net.links) + 1;
  link_areas la{std::vector<double>(n, -99999.0), std::vector<double>(n, 999999999999.0),
                std::vector<double>(n, 0.0)};
  link_area_ranges(net, a, la);
  std::vector<double> weight(n, 0.0);
  // A local area of 62 on a link of 5 nodes, with a largest area of 200, gives 62 / 4 / 200 =
  // 0.0775 per node, before the node's own gst_pct is applied.
  for (int j = 1; j <= net.links; j++)
    weight[j] = local_area(net, la, j, cell_size * cell_size) / (net.nx1[j] - 1) / largest;
  double sum = 0.0;
  for (int s = 1; s <= net.stream_cells; s++)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      net.gst_cgw_weight[s][k] = weight[net.gst_link[s][k]] * net.gst_pct[s][k];
      sum += net.gst_cgw_weight[s][k];
    }
  if (console) msg_printf("CGW Weights: %lf\n", sum);
  if (!(sum > 0.0)) {
    raise_explained(
        "Error: the conceptual groundwater weights of the stream nodes sum to %g; its outflow "
        "cannot be spread over the channel.\n",
        sum);
    return;
  }
  if (std::fabs(sum - 1.0) <= sum_tolerance) return;
  // All of the model's outflow must reach the channel.
  warn_echo(
      "Warning: Summation of the cgw weights is not equal to 1.0 (%lf); the weights are "
      "scaled to sum to 1.\n",
      sum);
  for (int s = 1; s <= net.stream_cells; s++)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) net.gst_cgw_weight[s][k] /= sum;
}
