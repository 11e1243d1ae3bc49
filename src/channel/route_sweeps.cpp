// Sweeps of the explicit routing over the nodes of the network: the Courant
// and flat-surface scan with the saving of the sub-step start
// (courant_scan), the predictor (predict) and the corrector with the
// averaged discharges and the sections that follow (correct), their sweeps
// over a block of links for the regions of route_region.cpp, and the work of
// each link for the split between the threads (count_link_work). A sweep
// takes a block of links row by row, every node k before node k + 1, so it
// walks the [node][link] tables along their rows; the results are those of
// a sweep link by link.
#include "channel/route_sweeps.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "channel/section_forms.h"

namespace {

// How fast the slope law pulls the water surface across one face of length
// `length` with slope s and the conveyance on the flow's upstream side: the
// derivative of the face discharge with the head difference, m2/s. It grows
// without bound as the surface flattens (q = K sqrt(s)).
inline double face_conductance(double conv, double s, double length, double least) {
  const double slope = std::max(std::fabs(s), least);
  return conv / (2.0 * length * std::sqrt(slope));
}
inline double face_conductance(double conv, double s, double length) {
  return face_conductance(conv, s, length, flat_head / length);
}

// Conductance of the face between node k and node k + 1 of link i, with the
// downstream side's conveyance when the surface rises downstream.
// least is flat_head over the node length.
inline double inner_face(const channel_network &net, int i, int k, double least) {
  const double s = (water_surface(net, k, i) - water_surface(net, k + 1, i)) / net.dx[i];
  return face_conductance(s >= 0.0 ? net.conv[k][i] : net.conv[k + 1][i], s, net.dx[i], least);
}

// Conductance of the face between the last node of link u and the first node
// of the routed section link d, as the node discharges join them.
inline double junction_face(const channel_network &net, int u, int d) {
  const int n = net.nx[u];
  const double length = (net.dx[d] + net.dx[u]) * 0.5;
  const double s = (water_surface(net, n, u) - water_surface(net, 1, d)) / length;
  return face_conductance(s >= 0.0 ? net.conv[n][u] : net.conv[1][d], s, length);
}

// Surface width of node k of link i at its depth: a plain trapezoid's top
// width; otherwise the mean width, no wider than the top width of a section
// that widens upwards, so the rate below errs on the safe side (topw is kept
// only by the depth-to-area conversion).
inline double surface_width(const channel_network &net, int i, int k, double depth) {
  if (net.ltype[i] & link_trapezoid) {
    const int g = net.ldex[i];
    return net.bottom[k][g] + 2.0 * net.sslope[k][g] * depth;
  }
  return net.area[k][i] / depth;
}

// Conductance of the face below the last node of link i: into the first
// node of a routed section link, or into a lake; 0 into a structure or out
// of the outlet, whose discharges have no slope term.
double last_face(const channel_network &net, int i) {
  const int d = net.dslink[i];
  if (d < 1 || d > net.links) return 0.0;
  const int td = net.ltype[d];
  if (is_lake_held(td)) {
    if (net.lake2link == nullptr || net.lake2link[d] < 1) return 0.0;
    const int n = net.nx[i];
    const double length = 2.0 * net.dx[i];
    const double s = (water_surface(net, n, i) - net.lake_elev[net.lake2link[d]]) / length;
    return face_conductance(net.conv[n][i], s, length);
  }
  return has_routed_nodes(net, d) && (td & link_section_bits) ? junction_face(net, i, d) : 0.0;
}

// Conductance of the faces above node 1 of link i: the junctions with its
// routed section links upstream. With w, a junction whose link above takes
// sub-steps of its own is left out: those steps answer for the node below
// as well.
double first_face(const channel_network &net, int i, const chan_route_state *w = nullptr) {
  double above = 0.0;
  for (int j = 1; j <= net.ndep[i]; j++) {
    const int u = net.uslinks[i][j];
    if (u >= 1 && u <= net.links && has_routed_nodes(net, u) &&
        (net.ltype[u] & link_section_bits) && (w == nullptr || rate_keep_of(*w, u) != 0.0))
      above += junction_face(net, u, i);
  }
  return above;
}

}  // namespace

void count_link_work(model_state &state) {
  const channel_network &net = state.chan;
  int *const work = state.chan_route.link_work;
  if (work == nullptr) return;
  work[0] = 0;
  bool changed = false;
  for (int i = 1; i <= net.links; i++) {
    const int sum = work[i - 1] + std::max(net.nx[i], 0) + 1;
    changed = changed || work[i] != sum;
    work[i] = sum;
  }
  // The regions' tiles follow the work; while it stays, they keep what the
  // times of their sweeps made of them.
  if (changed) state.chan_route.tiled_team = 0;
}

void scan_link_factors(const route_arrays &a, int lo, int hi, double h) {
  const channel_network &nw = *a.net;
  for (int i = lo; i < hi; i++) {
    a.courant[i] = h / nw.dx[i];
    a.floor[i] = flat_head / nw.dx[i];
  }
}

// The scan of node k of link i: the start of the sub-step saved, the
// discharge of the start state, the Courant number and the flat-surface
// rate into `found`, the conductance of the face below into link_carry.
void scan_node(const route_arrays &a, int i, int k, bool save, double **q, scan_result &found) {
  const channel_network &nw = *a.net;
  double *const above = a.carry;
  const long stride = static_cast<long>(nw.node_stride) + 1;
  if (save && has_flow_nodes(nw, i)) save_node_start(a, i, k);
  if (q != nullptr) chan_node_discharge(nw, q, i, k);
  if (!has_routed_nodes(nw, i)) return;
  const double area = nw.area[k][i];
  long kind = -1;
  if (std::isnan(area))
    kind = 0;
  else if (nw.yp[k][i] < nw.bel[k][i])
    kind = 1;
  if (kind >= 0) {
    found.first_bad = std::min(found.first_bad, (i * stride + k) * 2 + kind);
  } else {
    // The magnitude: reverse flow limits the sub-step as well.
    const double cr = area > chan_wet_eps ? a.courant[i] * (std::fabs(nw.qp[k][i]) / area) : 0.0;
    found.largest = std::max(found.largest, cr);
  }
  // The rate at which the slope law of the node's two faces restores a
  // head disturbance of the node, 1/s (see ex_flow_route).
  const int n = nw.nx[i];
  const double up = k == 1 ? first_face(nw, i, a.w) : above[i];
  const double below = k < n ? inner_face(nw, i, k, a.floor[i]) : last_face(nw, i);
  const double depth = nw.chan_depth[k][i];
  if (depth > chan_wet_eps) {
    const double width = surface_width(nw, i, k, depth);
    if (width > chan_wet_eps)
      found.fastest =
          std::max(found.fastest, (up + below) / (width * nw.dx[i]) * rate_keep_of(*a.w, i));
  }
  above[i] = below;
}

void scan_links(const route_arrays &a, int lo, int hi, double h, bool save, double **q,
                scan_result &r, const row_span &span, bool carried) {
  const channel_network &nw = *a.net;
  if (!carried) {
    scan_link_factors(a, lo, hi, h);
    // Rows that start below a link's first node take the conductance of the
    // face above them as the row before would have passed it on.
    const int above = span.first - 1;
    if (above >= 1)
      for (int i = lo; i < hi; i++)
        if (has_routed_nodes(nw, i) && above < nw.nx[i])
          a.carry[i] = inner_face(nw, i, above, a.floor[i]);
  }
  scan_result found;
  const scan_row_fn wide = scan_row_kernel();
  const int rows = block_rows(nw, lo, hi);
  const int end = span.last(rows);
  int first = lo, last = hi;
  for (int k = span.first; k <= end; k++) {
    row_links(nw, k, first, last);
    // The nodes of routed links with a node below several at once; the
    // others one by one afterwards, in link order, as the node-by-node sweep
    // takes them. Row 1 takes the junctions above each link as its faces above.
    const bool wide_row = k < rows;
    int left = 1;
    if (wide_row && first < last) {
      if (k == 1)
        for (int i = first; i < last; i++)
          if (wide_scan_node(nw, i, k)) a.carry[i] = first_face(nw, i, a.w);
      left = wide(a, k, first, last, save, q, found);
    }
    if (left > 0)
      for (int i = first; i < last; i++)
        if (k <= nw.nx[i] && !(wide_row && wide_scan_node(nw, i, k)))
          scan_node(a, i, k, save, q, found);
  }
  r.largest = std::max(r.largest, found.largest);
  r.fastest = std::max(r.fastest, found.fastest);
  r.first_bad = std::min(r.first_bad, found.first_bad);
}

void link_start_rates(const channel_network &nw, int i, double &rate, double &speed) {
  rate = 0.0;
  speed = 0.0;
  if (!has_routed_nodes(nw, i)) return;
  const int n = nw.nx[i];
  const double least = flat_head / nw.dx[i];
  double above = first_face(nw, i);
  for (int k = 1; k <= n; k++) {
    const double below = k < n ? inner_face(nw, i, k, least) : last_face(nw, i);
    const double area = nw.area[k][i];
    if (area > chan_wet_eps) speed = std::max(speed, std::fabs(nw.qp[k][i]) / area / nw.dx[i]);
    const double depth = nw.chan_depth[k][i];
    if (depth > chan_wet_eps) {
      const double width = surface_width(nw, i, k, depth);
      if (width > chan_wet_eps) rate = std::max(rate, (above + below) / (width * nw.dx[i]));
    }
    above = below;
  }
}

bool scan_report(channel_network &net, long first_bad) {
  if (first_bad == LONG_MAX) return true;
  const long stride = static_cast<long>(net.node_stride) + 1;
  const int kind = static_cast<int>(first_bad % 2);
  const int link = static_cast<int>(first_bad / 2 / stride);
  const int node = static_cast<int>(first_bad / 2 % stride);
  if (kind == 0) {
    net.area[node][link] = 0.0;
    net.yp[node][link] = net.bel[node][link];
    raise_explained(
        "In ex_flow_route 1:  cross-sectional area is not a number at link %d node %d\n", link,
        node);
  } else {
    raise_explained("in ex_flow_route 2, negative depth at link %d node %d\nprogram stopped.\n",
                    link, node);
  }
  return false;
}

bool courant_scan(model_state &state, double h, bool save, double &cmax, double &rmax) {
  const route_arrays a = route_arrays_of(state);
  const int links = state.chan.links;
  double largest = 0.0;
  double fastest = 0.0;
  long first_bad = LONG_MAX;
  // clang-format off
#pragma omp parallel default(none) shared(a) firstprivate(links, h, save) \
    reduction(max : largest, fastest) reduction(min : first_bad) \
    num_threads(chan_link_threads(*a.net))
  // clang-format on
  {
    int lo, hi;
    thread_links(*a.w, links, lo, hi);
    scan_result mine;
    scan_links(a, lo, hi, h, save, nullptr, mine);
    largest = mine.largest;
    fastest = mine.fastest;
    first_bad = mine.first_bad;
  }
  cmax = largest;
  rmax = fastest;
  return scan_report(state.chan, first_bad);
}

sweep_context sweep_context_of(model_state &state, double h) {
  const route_arrays a = route_arrays_of(state);
  return sweep_context{&state, a, balance_inputs_of(state, a.w->area_iter, a.w->qp_last, h),
                       balance_inputs_of(state, a.net->area, a.net->qp, h)};
}

void predict_node(const sweep_context &c, int i, int k) {
  channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const balance_inputs &in = c.predicted;
  if (!has_routed_nodes(nw, i)) return;
  double **const predicted = w.area_iter;
  nw.area[k][i] = predicted[k][i] = w.area_start[k][i];
  if (c.a.qriv != nullptr) c.a.qriv[k][i] = w.qriv_old[k][i];
  double gain = 0.0;
  double loss = 0.0;
  const auto last_q = [&nw, &in](int u) { return in.q[nw.nx[u]][u]; };
  chan_node_balance(nw, in, i, k, last_q, gain, loss);
  if (predicted[k][i] < 0.0) predicted[k][i] = 0.0;
}

namespace {

// The continuity of the links [lo, hi) row by row: wide_row(k, first, last)
// takes the nodes of row k that plain_balance_node names several at once
// (the links [first, last) that row_links leaves) and node(i, k) the others
// one by one afterwards, in link order, when wide_row says it left some;
// node(i, k) takes every node where the continuity's stream-aquifer rates
// are not those the sweep restores. Then row_end(k, first, last) converts
// the row.
template <class wide_type, class node_type, class row_end_type>
void balance_rows(const sweep_context &c, const balance_inputs &in, int lo, int hi,
                  const row_span &span, const wide_type &wide_row, const node_type &node,
                  const row_end_type &row_end) {
  const channel_network &nw = *c.a.net;
  const bool plain_rows = in.qriv == c.a.qriv;
  const int end = span.last(block_rows(nw, lo, hi));
  int first = lo, last = hi;
  for (int k = span.first; k <= end; k++) {
    row_links(nw, k, first, last);
    const int left = plain_rows && first < last ? wide_row(k, first, last) : 1;
    if (left > 0)
      for (int i = first; i < last; i++)
        if (k <= nw.nx[i] && !(plain_rows && plain_balance_node(nw, in, i, k))) node(i, k);
    row_end(k, first, last);
  }
}

}  // namespace

void predict_links(const sweep_context &c, int lo, int hi, long &first_fail, int &exceeded,
                   const row_span &span) {
  channel_network &nw = *c.a.net;
  double **const predicted = c.a.w->area_iter;
  const predict_row_fn wide = predict_row_kernel();
  balance_rows(
      c, c.predicted, lo, hi, span,
      [&](int k, int first, int last) { return wide(c, k, first, last); },
      [&](int i, int k) { predict_node(c, i, k); },
      [&](int k, int first, int last) {
        first_fail = std::min(first_fail, convert_section_row(nw, predicted, k, first, last,
                                                              exceeded, c.a.w->side_root));
      });
}

void correct_discharges(const sweep_context &c, int lo, int hi, const row_span &span) {
  chan_discharge_rows(*c.st, c.a.w->qp_iter, lo, hi, span);
  average_discharges(c, lo, hi, span);
}

void average_discharges(const sweep_context &c, int lo, int hi, const row_span &span) {
  channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const int end = span.last(block_rows(nw, lo, hi));
  for (int first = lo; first < hi; first += lane_links) {
    const int n = std::min(hi - first, lane_links);
    // The rows each link averages: every node of routed and structure
    // links, the last node of a lake release, none of the others.
    int from[lane_links], to[lane_links];
    for (int j = 0; j < n; j++) {
      const int i = first + j;
      const bool release = is_lake_release_link(nw, i);
      from[j] = release ? nw.nx[i] : 1;
      to[j] = release || has_flow_nodes(nw, i) ? nw.nx[i] : 0;
    }
    int a = first, b = first + n;
    for (int k = span.first; k <= end; k++) {
      row_links(nw, k, a, b);
      const double *const last = w.qp_last[k] + first;
      const double *const iter = w.qp_iter[k] + first;
      const double *const q = nw.qp[k] + first;
      double *const q_out = plain_stores(nw.qp[k] + first);
#pragma omp simd
      for (int j = a - first; j < b - first; j++)  // every lane stores (see the scan's rows)
        q_out[j] = choose_bits((from[j] <= k) & (k <= to[j]), (last[j] + iter[j]) * 0.5, q[j]);
    }
  }
}

void lateral_link_sums(const sweep_context &c, int lo, int hi) {
  const channel_network &nw = *c.a.net;
  double *const sums = c.a.w->link_sums;
  const double h = c.corrected.h;
  for (int first = lo; first < hi; first += lane_links) {
    const int n = std::min(hi - first, lane_links);
    int rows_of[lane_links];  // the link's nodes when it is routed, else 0
    double gain[lane_links], loss[lane_links];
    int rows = 0;
    for (int j = 0; j < n; j++) {
      const int i = first + j;
      rows_of[j] = has_routed_nodes(nw, i) ? nw.nx[i] : 0;
      rows = std::max(rows, rows_of[j]);
      gain[j] = loss[j] = 0.0;
    }
    // Row by row, each link's nodes in their order, as the node-by-node
    // continuity adds them; adding 0 leaves a sum as it is (they start at
    // +0 and never become -0), so a row leaves out the links around its
    // nodes (row_links).
    const double *const dx = nw.dx + first;
    int a = first, b = first + n;
    for (int k = 1; k <= rows; k++) {
      const double *const qlat = nw.qlat[k] + first;
      row_links(nw, k, a, b);
#pragma omp simd
      for (int j = a - first; j < b - first; j++) {
        const double vl = choose_bits(k <= rows_of[j], dx[j] * qlat[j] * h, 0.0);
        const bool gains = vl > 0.0;
        gain[j] += gains ? vl : 0.0;
        loss[j] += gains ? 0.0 : vl;
      }
    }
    for (int j = 0; j < n; j++) {
      sums[2 * (first + j)] = gain[j];
      sums[2 * (first + j) + 1] = loss[j];
    }
  }
}

void correct_node(const sweep_context &c, int i, int k, corrector_result &r) {
  channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const balance_inputs &in = c.corrected;
  if (c.a.qriv != nullptr && has_flow_nodes(nw, i) && !is_lake_release_link(nw, i))
    c.a.qriv[k][i] = w.qriv_old[k][i];
  if (!has_routed_nodes(nw, i)) return;
  const auto last_q = [&nw, &in](int u) { return in.q[nw.nx[u]][u]; };
  double gain = 0.0;
  double loss = 0.0;
  chan_node_balance(nw, in, i, k, last_q, gain, loss);
  const double area = nw.area[k][i];
  r.change = std::max(r.change, std::fabs(area - w.area_iter[k][i]));
  r.lowest = std::min(r.lowest, area);
  // A corrector area a hair below zero would stop a break-point section.
  if (area < 0.0) nw.area[k][i] = 0.0;
}

void correct_links(const sweep_context &c, int lo, int hi, corrector_result &r,
                   const row_span &span) {
  channel_network &nw = *c.a.net;
  const correct_row_fn wide = correct_row_kernel();
  balance_rows(
      c, c.corrected, lo, hi, span,
      [&](int k, int first, int last) { return wide(c, k, first, last, r); },
      [&](int i, int k) { correct_node(c, i, k, r); },
      [&](int k, int first, int last) {
        r.first_fail = std::min(r.first_fail, convert_section_row(nw, nw.area, k, first, last,
                                                                  r.exceeded, c.a.w->side_root));
      });
}

bool predict(model_state &state, double h) {
  const sweep_context c = sweep_context_of(state, h);
  channel_network *const network = c.a.net;
  const int links = network->links;
  long first_fail = LONG_MAX;
  int exceeded = 0;
  route_barrier barrier;
  // clang-format off
#pragma omp parallel default(none) shared(c, barrier) firstprivate(links) \
    reduction(min : first_fail) reduction(max : exceeded) num_threads(chan_link_threads(*c.a.net))
  // clang-format on
  {
    int lo, hi;
    thread_links(*c.a.w, links, lo, hi);
    chan_discharge_rows(*c.st, c.predicted.q, lo, hi);
    // Node 1 takes the discharges of the links above, which other threads give.
    barrier.wait();
    if (has_sub_cycled_links(*c.a.w)) {
      sub_cycle_links(c, false, omp_get_thread_num(), omp_get_num_threads());
      barrier.wait();
    }
    predict_links(c, lo, hi, first_fail, exceeded);
  }
  if (exceeded) network->xsec_table_exceeded = 1;
  ex_section_report(first_fail, network->node_stride);
  return global_error.error_flag == 0 && global_error.code == 0;
}

void correct(model_state &state, double h, corrector_result &r) {
  const sweep_context c = sweep_context_of(state, h);
  const int links = c.a.net->links;
  double largest = 0.0;
  double smallest = HUGE_VAL;
  long first_fail = LONG_MAX;
  int exceeded = 0;
  route_barrier barrier;
  // clang-format off
#pragma omp parallel default(none) shared(c, barrier) firstprivate(links) \
    reduction(max : largest, exceeded) reduction(min : smallest, first_fail) \
    num_threads(chan_link_threads(*c.a.net))
  // clang-format on
  {
    int lo, hi;
    thread_links(*c.a.w, links, lo, hi);
    correct_discharges(c, lo, hi);
    lateral_link_sums(c, lo, hi);
    // The averaging below reads the discharges of the links above.
    barrier.wait();
    if (has_sub_cycled_links(*c.a.w)) {
      sub_cycle_links(c, true, omp_get_thread_num(), omp_get_num_threads());
      barrier.wait();
    }
    corrector_result mine;
    mine.lowest = HUGE_VAL;
    correct_links(c, lo, hi, mine);
    largest = mine.change;
    smallest = mine.lowest;
    first_fail = mine.first_fail;
    exceeded = mine.exceeded;
  }
  r.change = largest;
  r.lowest = smallest;
  r.first_fail = first_fail;
  r.exceeded = exceeded;
}
