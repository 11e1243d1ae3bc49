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

// Bed slope of the outlet's last face, with which its normal-depth flow leaves.
double outlet_slope(const channel_network &net) {
  const int o = net.links;
  const int n = net.nx[o];
  return (net.bel[n - 1][o] - net.bel[n][o]) / net.dx[o];
}

}  // namespace

bool chan_outlet_slope_stops(const model_state &state) {
  const channel_network &net = state.chan;
  return !state.head_bound_on && net.nx[net.links] >= 2 && outlet_slope(net) < 0.0;
}

bool chan_discharge_start(model_state &state, double **q, double dt) {
  channel_network &net = state.chan;
  // Structure links first, on the calling thread: their elements can stop the
  // run, and the link above a structure takes the structure's discharge.
  for (int i = net.links; i >= 1; i--)
    if (!is_lake_held(net.ltype[i]) && (net.ltype[i] & link_structure))
      structure_flow(state, q, i, dt);
  if (!chan_outlet_slope_stops(state)) return true;
  raise_explained(
      "The outlet slope is negative.  Make sure that the bed\n"
      "elevation of the most downstream node is lower than\n"
      "the bed elevation of the node just upstream from it.\n"
      "Program stopped.\n");
  return false;
}

void chan_discharge_rows(const model_state &state, double **q, int lo, int hi) {
  const channel_network &net = state.chan;
  const int links = net.links;
  // Every discharge depends only on the nodes either side of it.
  sweep_rows(net, lo, hi, [&net, q, links](int i, int k) {
    const int t = net.ltype[i];
    if (is_lake_held(t) || (t & link_structure)) return;
    const int n = net.nx[i];
    if (k < n) {
      const double s = (water_surface(net, k, i) - water_surface(net, k + 1, i)) / net.dx[i];
      q[k][i] = slope_flow(s, net.conv[k][i], net.conv[k + 1][i]);
      return;
    }
    const int d = net.dslink[i];
    if (d >= 1 && d <= links) q[n][i] = last_node_flow(net, q, i, d);
  });
  const int o = links;
  const int n = net.nx[o];
  if (o < lo || o >= hi || n < 2) return;
  // The outlet's last node, once the node above it has its discharge.
  if (state.head_bound_on) {
    double v = q[n - 1][o] + net.qlat[n][o] * net.dx[o];
    if (state.chan_in.stream_exchange_on && net.qriv != nullptr) v += net.qriv[n][o] * net.dx[o];
    if (state.chan_point_on && state.chan_point_q != nullptr)
      v += state.chan_point_q[flat_node(net, n, o)];
    q[n][o] = v;
    return;
  }
  const double s0 = outlet_slope(net);
  if (!(s0 < 0.0)) q[n][o] = std::sqrt(s0) * net.conv[n][o];
}

int chan_node_discharges(model_state &state, double **q, double dt) {
  if (!chan_discharge_start(state, q, dt)) return -1;
  const model_state *const s = &state;
  const int links = state.chan.links;
  // clang-format off
#pragma omp parallel default(none) shared(s, q) firstprivate(links) \
    num_threads(chan_link_threads(s->chan))
  // clang-format on
  {
    int lo, hi;
    thread_links(s->chan_route, links, lo, hi);
    chan_discharge_rows(*s, q, lo, hi);
  }
  return 0;
}
