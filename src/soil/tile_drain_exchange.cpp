// Groundwater inflow into the leaky pipes and tile drains of the pipe
// network: tile_drain_exchange gives every drain that lies below the water
// table of its grid-pipe cells the steady drain flow of Hooghoudt's equation
// (or, with "superlink_drainmod", of Moody's equivalent depth), into the
// pipe nodes and per cell.
#include <cmath>
#include <cstdio>

#include "model/model_state.h"
#include "soil/soil.h"

namespace {

constexpr double head_eps = 1e-16;   // m: a smaller head over the drain moves nothing
constexpr double value_eps = 1e-16;  // conductivity and spacing below this are none
constexpr double cm_per_m = 100.0;   // the pipe conductivity is read in cm per hour
constexpr double seconds_per_h = 3600.0;
constexpr double pi = 3.14;  // as the drain equations give it
constexpr int invert_below_aquifer = 131;
constexpr int tile_flow_nan = 133;

// One grid-pipe pair: the drain between file nodes k and k + 1 of superlink l
// in cell i.
struct drain_pair {
  int l = 0, k = 0, k1 = 0, k2 = 0, p = 0, i = 0;
  double zi = 0.0;  // drain invert in the cell's datum, m
  double zw = 0.0;  // drain water surface, m
};

// Ground of a pipe node: its cell's, or its own without a cell.
double node_ground(const model_state &s, const superlink_network &net, int n, int l) {
  const int cell = net.superlink_node_gnum[n][l];
  return cell >= 1 ? s.ground_elev[cell] : net.node_ground_elev[n][l];
}

drain_pair pair_of(const model_state &s, const superlink_network &net, int c, int e) {
  drain_pair d;
  d.l = net.gpi_link[c][e];
  d.k = net.gpi_node[c][e];
  d.i = net.gpi_gnum[c][e];
  const bool c_opt = net.superlink_c_opt == 1 && net.otc_node != nullptr;
  d.k1 = c_opt ? net.otc_node[d.k][d.l] : d.k;
  d.k2 = c_opt ? net.otc_node[d.k + 1][d.l] : d.k + 1;
  d.p = c_opt ? net.otc_pipe[d.k][d.l] : d.k;
  const double burial = ((node_ground(s, net, d.k1, d.l) - net.slink_node_Zinv[d.k1][d.l]) +
                         (node_ground(s, net, d.k2, d.l) - net.slink_node_Zinv[d.k2][d.l])) /
                        2;
  d.zi = s.ground_elev[d.i] - burial;
  d.zw = d.zi + (net.slink_node_depth[d.k1][d.l] + net.slink_node_depth[d.k2][d.l]) / 2;
  return d;
}

// Equivalent depth of the flow region below a drain of diameter dia at
// height d above the aquifer bottom, spacing L.
double hooghoudt_depth(double d, double spacing, double dia) {
  const double half = spacing / 2;
  const double x = 2 * pi * d / half;
  double f = 0.0;
  for (const int n : {1, 3, 5}) f += 4 * std::exp(-2 * n * x) / (1 - std::exp(-2 * n * x));
  return (half * pi * 0.125) / (std::log(half / (dia * pi * 0.5)) + f);
}

double moody_depth(double d, double spacing, double dia) {
  const double r = dia * 0.5, ratio = d / spacing;
  if (ratio < 0.3)
    return d / (1 + ratio * (8 / pi * std::log(d / r) - (3.55 - 1.6 * ratio + 2 * ratio * ratio)));
  return spacing * pi / (8 * (std::log(spacing / r) - 1.15));
}

// Flow of one pair into the drain, m3/s; false after a reported fault.
bool pair_flow(const model_state &s, const superlink_network &net, const drain_pair &d,
               double share, double &q) {
  q = 0.0;
  const double hd = s.elevgw[d.i] - d.zw;
  const double k = net.superlink_pipe_conductivity[d.p][d.l] / cm_per_m;
  const double spacing = net.drain_spacing[d.p][d.l];
  if (!(hd > head_eps) || k < value_eps || spacing < value_eps) return true;
  const double dia = net.diameter[d.p][d.l], length = net.dx[d.k][d.l];
  const double height = d.zi - s.bottom_elev[d.i];
  if (height < 0.0) {
    std::printf(
        "\n Node elevation must be above bottom of groundwater media: Link %d Node %d Comp Node %d",
        d.l, d.k, d.k1);
    raise_error(invert_below_aquifer);
    return false;
  }
  if (net.superlink_drainmod != 1) {
    const double half = spacing / 2;
    const double de = hooghoudt_depth(height, spacing, dia);
    q = (2 * hd * de + hd * hd) * (k / half) * 2 / seconds_per_h * share * length;
  } else {
    const double de = moody_depth(height, spacing, dia);
    q = (8 * k * de * hd + 4 * k * hd * hd) / (spacing * spacing) * (dia * pi / seconds_per_h) *
        share * length;
  }
  if (std::isnan(q)) {
    std::printf("\n NaN error in groundwater tile exchange: Link %d Node %d Comp Node %d", d.l, d.k,
                d.k1);
    raise_error(tile_flow_nan);
    return false;
  }
  return true;
}

}  // namespace

int tile_drain_exchange(model_state &s) {
  superlink_network &net = s.superlink;
  if (!net.leaky_pipes || net.superlink_tile_flow == nullptr || s.elevgw == nullptr ||
      s.bottom_elev == nullptr)
    return 0;
  for (int j = 1; j <= net.n_sjunc; j++) net.sjunc_inflow[j] = 0.0;
  for (int l = 1; l <= net.n_slink; l++)
    for (int k = 1; k <= net.nnodes[l]; k++) {
      net.superlink_tile_flow[k][l] = 0.0;
      if (k <= net.superlink_cnodes[l]) net.Q_node[k][l] = 0.0;
    }
  bool wet = false;
  for (int c = 1; c <= net.gpi_ncells && !wet; c++)
    for (int e = 1; e <= net.gpi_ncellsingrid[c] && !wet; e++)
      wet = s.elevgw[net.gpi_gnum[c][e]] > pair_of(s, net, c, e).zw;
  if (!wet) return 0;
  for (int c = 1; c <= net.gpi_ncells; c++)
    for (int e = 1; e <= net.gpi_ncellsingrid[c]; e++) {
      const drain_pair d = pair_of(s, net, c, e);
      double q = 0.0;
      if (!pair_flow(s, net, d, net.gpi_pct[c][e], q)) return 1;
      net.Q_tile_grid[d.i] += q;
      net.superlink_tile_flow[d.k][d.l] += q;
    }
  return 1;
}
