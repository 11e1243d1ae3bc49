// Node discharges of the explicit routing: chan_node_discharges gives the
// discharge leaving every node of every routed link from the water-surface
// slope and the conveyance of the upstream side of the flow, the structure
// links' element sums and the outlet's normal-depth or head-boundary flow.
#include "channel/chan_routing.h"

#include <cmath>

namespace {

// Signed flow between an upstream and a downstream node for slope s.
double slope_flow(double s, double conv_up, double conv_down) {
  return s >= 0.0 ? std::sqrt(s) * conv_up : -std::sqrt(-s) * conv_down;
}

// Discharge of the last node of link i into its downstream link d.
double last_node_flow(const channel_network &net, double **q, int i, int d) {
  const int n = net.nx[i];
  const int td = net.ltype[d];
  if (td & link_structure) return q[1][d];
  if (is_lake_held(td)) {
    const double s =
        (water_surface(net, n, i) - net.lake_elev[net.lake2link[d]]) / (2.0 * net.dx[i]);
    return s > 0.0 ? std::sqrt(s) * net.conv[n][i] : 0.0;
  }
  if (!(td & link_section_bits)) return 0.0;
  const double s =
      (water_surface(net, n, i) - water_surface(net, 1, d)) / ((net.dx[d] + net.dx[i]) * 0.5);
  return slope_flow(s, net.conv[n][i], net.conv[1][d]);
}

bool outlet_flow(model_state &state, double **q) {
  const channel_network &net = state.chan;
  const int o = net.links;
  const int n = net.nx[o];
  if (n < 2) return true;
  if (state.head_bound_on) {
    double v = q[n - 1][o] + net.qlat[n][o] * net.dx[o];
    if (state.chan_in.stream_exchange_on && net.qriv != nullptr) v += net.qriv[n][o] * net.dx[o];
    if (state.chan_point_on && state.chan_point_q != nullptr)
      v += state.chan_point_q[flat_node(net, n, o)];
    q[n][o] = v;
    return true;
  }
  const double s0 = (net.bel[n - 1][o] - net.bel[n][o]) / net.dx[o];
  if (s0 < 0.0) {
    raise_explained(
        "The outlet slope is negative.  Make sure that the bed\n"
        "elevation of the most downstream node is lower than\n"
        "the bed elevation of the node just upstream from it.\n"
        "Program stopped.\n");
    return false;
  }
  q[n][o] = std::sqrt(s0) * net.conv[n][o];
  return true;
}

}  // namespace

int chan_node_discharges(model_state &state, double **q, double dt) {
  channel_network &net = state.chan;
  // Structure links first, on the calling thread: their elements can stop the
  // run, and the link above a structure takes the structure's discharge.
  for (int i = net.links; i >= 1; i--)
    if (!is_lake_held(net.ltype[i]) && (net.ltype[i] & link_structure))
      structure_flow(state, q, i, dt);
  const channel_network *const network = &net;
  const int links = net.links;
  // Row by row: every discharge depends only on the nodes either side of it.
  // clang-format off
#pragma omp parallel default(none) shared(network, q) firstprivate(links) \
    num_threads(chan_link_threads(*network))
  // clang-format on
  {
    int lo, hi;
    thread_links(links, lo, hi);
    sweep_rows(*network, lo, hi, [network, q, links](int i, int k) {
      const channel_network &nw = *network;
      const int t = nw.ltype[i];
      if (is_lake_held(t) || (t & link_structure)) return;
      const int n = nw.nx[i];
      if (k < n) {
        const double s = (water_surface(nw, k, i) - water_surface(nw, k + 1, i)) / nw.dx[i];
        q[k][i] = slope_flow(s, nw.conv[k][i], nw.conv[k + 1][i]);
        return;
      }
      const int d = nw.dslink[i];
      if (d >= 1 && d <= links) q[n][i] = last_node_flow(nw, q, i, d);
    });
  }
  return outlet_flow(state, q) ? 0 : -1;
}
