// Node discharges of the explicit routing: chan_node_discharges gives the
// discharge leaving every node of every routed link from the water-surface
// slope and the conveyance of the upstream side of the flow, the structure
// links' element sums and the outlet's normal-depth or head-boundary flow.
// The inner nodes of a row go several links at once where the processor has
// wide instructions (wide_instructions).
#include "channel/chan_routing.h"

#include <algorithm>
#include <cmath>

namespace {

// Bed slope of the outlet's last face, with which its normal-depth flow leaves.
double outlet_slope(const channel_network &net) {
  const int o = net.links;
  const int n = net.nx[o];
  return (net.bel[n - 1][o] - net.bel[n][o]) / net.dx[o];
}

}  // namespace

double chan_last_node_flow(const channel_network &net, double **q, int i, int d) {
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
  return chan_slope_flow(s, net.conv[n][i], net.conv[1][d]);
}

namespace {

// The inner-node discharges q[k] of row k over the links [lo, hi), at most
// lane_links of them, as chan_slope_flow gives them (lane_slope_flow).
[[gnu::always_inline]] inline void inner_flow_lanes(const channel_network &net, double **q, int k,
                                                    int lo, int hi) {
  long inner[lane_links];  // 1 where node k of the link routes to node k + 1, else 0
  const int n = hi - lo;
  for (int j = 0; j < n; j++) {
    const int t = net.ltype[lo + j];
    inner[j] = k < net.nx[lo + j] && !is_lake_held(t) && !(t & link_structure);
  }
  const double *const dx = net.dx;
  const double *const bel = net.bel[k];
  const double *const depth = net.chan_depth[k];
  const double *const conv = net.conv[k];
  const double *const bel_next = net.bel[k + 1];
  const double *const depth_next = net.chan_depth[k + 1];
  const double *const conv_next = net.conv[k + 1];
  const double *const out = q[k];
  double *const out_new = plain_stores(q[k]);
  // Each lane reads its node and the next one and writes only its own.
#pragma omp simd
  for (int j = 0; j < n; j++) {
    const int i = lo + j;
    const double s = (bel[i] + depth[i] - (bel_next[i] + depth_next[i])) / dx[i];
    const double flow = lane_slope_flow(s, conv[i], conv_next[i]);
    // Every lane stores, the other nodes their own value (see the scan's rows).
    out_new[i] = inner[j] != 0 ? flow : out[i];
  }
}

[[gnu::always_inline]] inline void inner_flow_body(const channel_network &net, double **q, int k,
                                                   int lo, int hi) {
  for (int first = lo; first < hi; first += lane_links)
    inner_flow_lanes(net, q, k, first, std::min(hi, first + lane_links));
}

void inner_flow_base(const channel_network &net, double **q, int k, int lo, int hi) {
  inner_flow_body(net, q, k, lo, hi);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void inner_flow_avx2(const channel_network &net, double **q, int k, int lo,
                                             int hi) {
  inner_flow_body(net, q, k, lo, hi);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] void inner_flow_avx512(const channel_network &net,
                                                                    double **q, int k, int lo,
                                                                    int hi) {
  inner_flow_body(net, q, k, lo, hi);
}
#endif

using inner_flow_fn = void (*)(const channel_network &, double **, int, int, int);

inner_flow_fn inner_flow_kernel() {
  return widest_form(inner_flow_base, TOLVA_AVX2_FORM(inner_flow_avx2),
                     TOLVA_AVX512_FORM(inner_flow_avx512));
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

void chan_discharge_rows(const model_state &state, double **q, int lo, int hi,
                         const row_span &span) {
  const channel_network &net = state.chan;
  const int links = net.links;
  // Every discharge depends only on the nodes either side of it: the inner
  // nodes of a row several links at once, then the last nodes one by one.
  const inner_flow_fn inner = inner_flow_kernel();
  const int rows = block_rows(net, lo, hi);
  const int end = span.last(rows);
  int first = lo, last = hi;
  for (int k = span.first; k <= end; k++) {
    row_links(net, k, first, last);
    if (k < rows && first < last) inner(net, q, k, first, last);
    for (int i = first; i < last; i++) {
      const int t = net.ltype[i];
      if (k != net.nx[i] || is_lake_held(t) || (t & link_structure)) continue;
      const int d = net.dslink[i];
      if (d >= 1 && d <= links) q[k][i] = chan_last_node_flow(net, q, i, d);
    }
  }
  chan_outlet_discharge(state, q, lo, hi, span);
}

void chan_outlet_discharge(const model_state &state, double **q, int lo, int hi,
                           const row_span &rows) {
  const channel_network &net = state.chan;
  const int o = net.links;
  const int n = net.nx[o];
  if (o < lo || o >= hi || n < 2 || !rows.holds(n)) return;
  // The outlet's last node, once the node above it has its discharge.
  if (state.head_bound_on) {
    double v = q[n - 1][o] + net.qlat[n][o] * net.dx[o];
    if (state.chan_in.stream_exchange_on && net.qriv != nullptr) v += net.qriv[n][o] * net.dx[o];
    // The node's point-source file, series and pipe-outlet inflow of the step.
    const double *inflow = state.chan_route.node_inflow;
    if (inflow != nullptr) v += inflow[flat_node(net, n, o)];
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
