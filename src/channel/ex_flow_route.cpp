// Explicit channel routing: ex_flow_route advances the network over one
// channel step in Courant-limited predictor-corrector sub-steps; a sub-step
// that would leave a negative area is undone and retried with half its
// length. A lake that drains straight into a routed link releases by its
// level. The bookkeeping after each sub-step is in route_booking.cpp.
#include "channel/chan_routing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "channel/route_booking.h"

namespace {

constexpr double default_courant = 0.04;   // "max_courant_number" when not given
constexpr double min_substep = 0.001;      // s: a shorter sub-step stops the run
constexpr double raised_substep = 0.0015;  // s: a Courant division below min_substep gives this
constexpr double join_remainder = 0.001;   // s: a remainder this short joins the sub-step
constexpr double change_limit = 0.01;      // m2: the corrector repeats while areas move more
constexpr double negative_area = -1e-8;    // m2: an area below this undoes the attempt
// Head difference between two nodes below which the surface counts as flat:
// the slope-law derivative is taken at no smaller slope than this over the
// face length, so a still pool does not ask for vanishing sub-steps (m).
constexpr double flat_head = 0.001;
constexpr double flat_rate_share = 0.5;  // largest sub-step x flat-surface rate

bool failed() {
  return global_error.error_flag != 0 || global_error.code != 0;
}

// How fast the slope law pulls the water surface across one face of length
// `length` with slope s and the conveyance on the flow's upstream side: the
// derivative of the face discharge with the head difference, m2/s. It grows
// without bound as the surface flattens (q = K sqrt(s)).
inline double face_conductance(double conv, double s, double length) {
  const double slope = std::max(std::fabs(s), flat_head / length);
  return conv / (2.0 * length * std::sqrt(slope));
}

// Conductance of the face between node k and node k + 1 of link i, with the
// downstream side's conveyance when the surface rises downstream.
inline double inner_face(const channel_network &net, int i, int k) {
  const double s = (water_surface(net, k, i) - water_surface(net, k + 1, i)) / net.dx[i];
  return face_conductance(s >= 0.0 ? net.conv[k][i] : net.conv[k + 1][i], s, net.dx[i]);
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

// Largest rate (1/s) over the nodes of routed link i at which the slope law
// of a node's faces restores a head disturbance of the node: the faces'
// conductances over the node's surface area. While the sub-step times the
// rate stays below 1/2 the predictor cannot reverse the head difference
// across a face. Beyond, the square-root law admits a stationary node-to-node
// sawtooth: the predicted surface mirrors the start surface and the averaged
// discharges balance, so a pool with a nearly flat surface settles into it
// and never leaves. A lake's release into the link is left out.
double flat_surface_rate(const channel_network &net, int i) {
  const int n = net.nx[i];
  double above = 0.0;  // conductance of the face above the node
  for (int j = 1; j <= net.ndep[i]; j++) {
    const int u = net.uslinks[i][j];
    if (u >= 1 && u <= net.links && has_routed_nodes(net, u) && (net.ltype[u] & link_section_bits))
      above += junction_face(net, u, i);
  }
  double fastest = 0.0;
  for (int k = 1; k <= n; k++) {
    const double below = k < n ? inner_face(net, i, k) : last_face(net, i);
    const double depth = net.chan_depth[k][i];
    if (depth > chan_wet_eps) {
      const double width = surface_width(net, i, k, depth);
      if (width > chan_wet_eps) fastest = std::max(fastest, (above + below) / (width * net.dx[i]));
    }
    above = below;
  }
  return fastest;
}

// Links whose discharges the averaging and the saving touch: routed links
// and structure links, with nodes.
bool has_flow_nodes(const channel_network &net, int link) {
  return !is_lake_held(net.ltype[link]) && net.nx[link] >= 1;
}

// The node arrays the per-link loops of a sub-step touch.
struct link_arrays {
  channel_network *net;
  chan_route_state *w;
  double **qriv;  // null without the stream-aquifer exchange
  int first;      // the first sub-step of the run
};

link_arrays arrays_of(model_state &state) {
  channel_network &net = state.chan;
  const bool exchange = state.chan_in.stream_exchange_on && net.qriv != nullptr;
  return link_arrays{&net, &state.chan_route, exchange ? net.qriv : nullptr,
                     !state.chan_route.first_substep_done};
}

// Runs body(link) over the links, in parallel on networks large enough.
template <class body_type>
void for_links(const channel_network &net, const body_type &body) {
  const int links = net.links;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(body) firstprivate(links) \
    num_threads(chan_link_threads(net))
  // clang-format on
  for (int i = 1; i <= links; i++) body(i);
}

// The start of a sub-step on link i: areas, discharges, lateral inflow and
// the stream-aquifer exchange are kept for a failed attempt.
void save_link_start(const link_arrays &a, int i) {
  channel_network &net = *a.net;
  chan_route_state &w = *a.w;
  if (!has_flow_nodes(net, i)) return;
  for (int k = 1; k <= net.nx[i]; k++) {
    w.area_start[k][i] = net.area[k][i];
    w.qp_old[k][i] = net.qp[k][i];
    if (a.qriv != nullptr) w.qriv_old[k][i] = a.qriv[k][i];
    if (a.first) w.qp_last[k][i] = w.qp_iter[k][i] = net.qp[k][i];
    if (w.overbank_active) w.qlat_old[k][i] = net.qlat[k][i];
  }
}

// Largest Courant number of sub-step h over the routed nodes, and the
// largest flat-surface rate (1/s); false after a reported failure (an area
// that is not a number, a water surface below the bed). With `save` the
// same pass keeps the start of the sub-step (save_link_start).
bool courant_scan(model_state &state, double h, bool save, double &cmax, double &rmax) {
  channel_network &net = state.chan;
  const link_arrays a = arrays_of(state);
  const channel_network *const network = &net;
  const int links = net.links;
  const long stride = static_cast<long>(net.node_stride) + 1;
  double largest = 0.0;
  double fastest = 0.0;
  long first_bad = LONG_MAX;  // (link * stride + node) * 2 + kind; kind 0 NaN area, 1 below bed
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(network, a) \
    firstprivate(links, stride, h, save) reduction(max : largest, fastest) \
    reduction(min : first_bad) num_threads(chan_link_threads(*network))
  // clang-format on
  for (int i = 1; i <= links; i++) {
    if (save) save_link_start(a, i);
    if (!has_routed_nodes(*network, i)) continue;
    const double step_per_length = h / network->dx[i];
    for (int k = 1; k <= network->nx[i]; k++) {
      const double area = network->area[k][i];
      long kind = -1;
      if (std::isnan(area))
        kind = 0;
      else if (network->yp[k][i] < network->bel[k][i])
        kind = 1;
      if (kind >= 0) {
        first_bad = std::min(first_bad, (i * stride + k) * 2 + kind);
        continue;
      }
      // The magnitude: reverse flow limits the sub-step as well.
      const double cr =
          area > chan_wet_eps ? step_per_length * (std::fabs(network->qp[k][i]) / area) : 0.0;
      largest = std::max(largest, cr);
    }
    fastest = std::max(fastest, flat_surface_rate(*network, i));
  }
  cmax = largest;
  rmax = fastest;
  if (first_bad == LONG_MAX) return true;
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

// What the Courant scan did not keep: the start of the sub-step (after the
// stream-aquifer exchange, when `links_too`), the marker of the first
// sub-step and the cell depths of the overbank exchange.
void save_substep_start(model_state &state, bool links_too) {
  if (links_too) {
    const link_arrays a = arrays_of(state);
    for_links(*a.net, [&a](int i) { save_link_start(a, i); });
  }
  chan_route_state &w = state.chan_route;
  w.first_substep_done = 1;
  if (w.overbank_active && state.ov_depth != nullptr)
    std::copy(state.ov_depth + 1, state.ov_depth + state.num_cells + 1, w.ov_depth_saved + 1);
}

// The start state comes back after a failed attempt.
void undo_attempt(model_state &state) {
  const link_arrays a = arrays_of(state);
  for_links(*a.net, [&a](int i) {
    channel_network &net = *a.net;
    chan_route_state &w = *a.w;
    if (!has_flow_nodes(net, i)) return;
    for (int k = 1; k <= net.nx[i]; k++) {
      if (is_routed_link(net.ltype[i])) net.area[k][i] = w.area_start[k][i];
      net.qp[k][i] = w.qp_last[k][i] = w.qp_iter[k][i] = w.qp_old[k][i];
      if (a.qriv != nullptr) a.qriv[k][i] = w.qriv_old[k][i];
      if (w.overbank_active) net.qlat[k][i] = w.qlat_old[k][i];
    }
  });
  chan_route_state &w = state.chan_route;
  if (w.overbank_active && state.ov_depth != nullptr)
    std::copy(w.ov_depth_saved + 1, w.ov_depth_saved + state.num_cells + 1, state.ov_depth + 1);
}

// Conveyance of node k of link i with its water surface at `level`; the
// node's own section values are left as they were.
double conveyance_at(channel_network &net, int i, int k, double level) {
  double *const fields[] = {&net.yp[k][i],   &net.chan_depth[k][i], &net.area[k][i],
                            &net.conv[k][i], &net.dconv[k][i],      &net.topw[k][i]};
  double kept[6];
  for (int f = 0; f < 6; f++) kept[f] = *fields[f];
  net.yp[k][i] = level;
  ex_section_node(net, 2, i, k);
  const double c = net.conv[k][i];
  for (int f = 0; f < 6; f++) *fields[f] = kept[f];
  return c;
}

// Release of every lake that drains straight into a routed link, over
// sub-step h, like the flow between two nodes with the lake upstream: the
// slope from the lake level to the first node's water surface and the
// node's conveyance at the lake level. The lake never gives more than it
// holds. False after a reported failure.
bool lake_release(model_state &state, double **q, double h) {
  channel_network &net = state.chan;
  if (!state.lakes_on || net.lake_volume == nullptr || net.lake2link == nullptr) return true;
  for (int i = 1; i <= net.links; i++) {
    if (!is_lake_release_link(net, i)) continue;
    const int d = net.dslink[i], lake = net.lake2link[i];
    double r = 0.0;
    if (lake >= 1) {
      const double level = net.lake_elev[lake];
      const double s = (level - net.yp[1][d]) / net.dx[d];
      if (s > 0.0) r = std::sqrt(s) * conveyance_at(net, d, 1, level);
      if (failed()) return false;
      const double held = std::max(net.lake_volume[lake], 0.0);
      if (r * h > held) r = held / h;
    }
    q[net.nx[i]][i] = r;
  }
  return true;
}

void average_discharges(model_state &state) {
  const link_arrays a = arrays_of(state);
  for_links(*a.net, [&a](int i) {
    channel_network &net = *a.net;
    chan_route_state &w = *a.w;
    if (is_lake_release_link(net, i)) {
      const int n = net.nx[i];
      net.qp[n][i] = (w.qp_last[n][i] + w.qp_iter[n][i]) * 0.5;
      return;
    }
    if (!has_flow_nodes(net, i)) return;
    for (int k = 1; k <= net.nx[i]; k++) {
      net.qp[k][i] = (w.qp_last[k][i] + w.qp_iter[k][i]) * 0.5;
      if (a.qriv != nullptr) a.qriv[k][i] = w.qriv_old[k][i];
    }
  });
}

// Mode 1 of the sections for every link from `areas`, after the negative
// areas of the routed nodes have been set to 0 (a corrector area a hair
// below zero would stop a break-point section); false after a reported
// failure.
bool clear_and_convert(channel_network &net, double **areas) {
  channel_network *const network = &net;
  const int links = net.links;
  long first_fail = LONG_MAX;
  int exceeded = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(network, areas) \
    firstprivate(links) reduction(min : first_fail) reduction(max : exceeded) \
    num_threads(chan_link_threads(*network))
  // clang-format on
  for (int i = 1; i <= links; i++) {
    if (has_routed_nodes(*network, i))
      for (int k = 1; k <= network->nx[i]; k++)
        if (areas[k][i] < 0.0) areas[k][i] = 0.0;
    int link_exceeded = 0;
    first_fail = std::min(first_fail, ex_section_link(*network, areas, 1, i, link_exceeded));
    exceeded = std::max(exceeded, link_exceeded);
  }
  if (exceeded) net.xsec_table_exceeded = 1;
  ex_section_report(first_fail, net.node_stride);
  return !failed();
}

// Predictor of one iteration: on every routed link the start areas come back
// (area = area_iter = area_start, qriv = its start), continuity with the
// discharges of the start state moves area_iter, and the sections follow
// area_iter (every link, as ex_section does). One pass over the links: the
// continuity of a link reads only the start-state discharges of the links
// above it. False after a reported failure.
bool predict(model_state &state, double h) {
  const link_arrays a = arrays_of(state);
  channel_network *const network = a.net;
  chan_route_state &w = *a.w;
  const balance_inputs in = balance_inputs_of(state, w.area_iter, w.qp_last, h);
  const int links = network->links;
  long first_fail = LONG_MAX;
  int exceeded = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(network, a, in) \
    firstprivate(links) reduction(min : first_fail) reduction(max : exceeded) \
    num_threads(chan_link_threads(*network))
  // clang-format on
  for (int i = 1; i <= links; i++) {
    if (has_routed_nodes(*network, i)) {
      for (int k = 1; k <= network->nx[i]; k++) {
        network->area[k][i] = a.w->area_iter[k][i] = a.w->area_start[k][i];
        if (a.qriv != nullptr) a.qriv[k][i] = a.w->qriv_old[k][i];
      }
      double gain = 0.0;
      double loss = 0.0;
      chan_link_balance(*network, in, i, gain, loss);
      for (int k = 1; k <= network->nx[i]; k++)
        if (a.w->area_iter[k][i] < 0.0) a.w->area_iter[k][i] = 0.0;
    }
    int link_exceeded = 0;
    first_fail =
        std::min(first_fail, ex_section_link(*network, a.w->area_iter, 1, i, link_exceeded));
    exceeded = std::max(exceeded, link_exceeded);
  }
  if (exceeded) network->xsec_table_exceeded = 1;
  ex_section_report(first_fail, network->node_stride);
  return !failed();
}

// Corrector: continuity with the averaged discharges into the areas, and in
// the same pass the largest change from the predicted areas and the
// smallest area. The lateral volumes go to link_sums.
void correct(model_state &state, double h, double &change, double &lowest) {
  channel_network *const network = &state.chan;
  double **const predicted = state.chan_route.area_iter;
  double *const sums = state.chan_route.link_sums;
  const balance_inputs in = balance_inputs_of(state, network->area, network->qp, h);
  const int links = network->links;
  double largest = 0.0;
  double smallest = HUGE_VAL;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(network, predicted, sums, in) \
    firstprivate(links) reduction(max : largest) reduction(min : smallest) \
    num_threads(chan_link_threads(*network))
  // clang-format on
  for (int i = 1; i <= links; i++) {
    double gain = 0.0;
    double loss = 0.0;
    if (has_routed_nodes(*network, i)) {
      chan_link_balance(*network, in, i, gain, loss);
      for (int k = 1; k <= network->nx[i]; k++) {
        const double a = network->area[k][i];
        largest = std::max(largest, std::fabs(a - predicted[k][i]));
        smallest = std::min(smallest, a);
      }
    }
    sums[2 * i - 1] = gain;
    sums[2 * i] = loss;
  }
  change = largest;
  lowest = smallest;
}

struct substep_volumes {
  double gain = 0.0;  // lateral gain of the last iteration, m3
  double loss = 0.0;  // lateral loss of the last iteration, m3
  double pipe = 0.0;  // pipe-network volume of the last iteration, m3
};

// One predictor-corrector iteration: its largest area change and smallest
// area; false after a reported failure.
bool iterate(model_state &state, double h, substep_volumes &v, double &change, double &lowest) {
  chan_route_state &w = state.chan_route;
  if (chan_node_discharges(state, w.qp_last, h) < 0) return false;
  if (!lake_release(state, w.qp_last, h)) return false;
  if (!predict(state, h)) return false;
  if (chan_node_discharges(state, w.qp_iter, h) < 0) return false;
  if (!lake_release(state, w.qp_iter, h)) return false;
  average_discharges(state);
  correct(state, h, change, lowest);
  v = substep_volumes{};
  v.gain = chan_lateral_sums(state, v.loss);
  v.pipe = h * w.pipe_inflow;
  return true;
}

// Steps 5.5 to 5.7 of one sub-step: the attempt, repeated with half the
// length while it leaves a negative area.
bool attempt_substep(model_state &state, double &h, double &remaining, int limit,
                     substep_volumes &v) {
  channel_network &net = state.chan;
  for (;;) {
    if (h < min_substep) {
      raise_explained(
          "The channel routing time step is getting really small\n"
          "less than 1/1000 of a second\n"
          "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
          "Program stopped.\n");
      return false;
    }
    remaining -= h;
    if (remaining <= join_remainder) {
      h += remaining;
      remaining = 0.0;
    }
    bool undone = false;
    double change = 1.0;
    for (int m = 0; change > change_limit && m < limit; m++) {
      if (m > 0 && !clear_and_convert(net, net.area)) return false;
      double lowest;
      if (!iterate(state, h, v, change, lowest)) return false;
      if (lowest < negative_area) {
        undo_attempt(state);
        remaining += h;
        h *= 0.5;
        ex_section(net, 1);
        if (failed()) return false;
        undone = true;
        break;
      }
    }
    if (!undone) return true;
  }
}

}  // namespace

int ex_flow_route(model_state &state, double dt, route_outputs &out) {
  channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  out = route_outputs{};
  w.last_substeps = 0;
  w.routed_seconds = 0.0;
  if (!setup_chan_routing(state)) return -1;
  if (state.overbank_flow_on || net.overbank_link_present) w.overbank_active = 1;
  const int limit =
      (state.lakes_on || state.chan_con_trans || state.chan_sediment_on || w.overbank_active) ? 2
                                                                                              : 1;
  if (state.lakes_on && !chan_lake_capture(state)) return -1;
  if (dt <= chan_wet_eps) return 0;
  if (!gather_node_inflow(state, dt)) return -1;
  const double courant_limit =
      state.max_courant_number > 0.0 ? state.max_courant_number : default_courant;

  int result = 0;
  double remaining = dt;
  double h = dt;
  for (;;) {
    double cmax = 0.0;
    double rmax = 0.0;
    // Without the stream-aquifer exchange the scan keeps the sub-step start.
    const bool exchange = state.chan_in.stream_exchange_on == 1 || net.mlake_on == 1;
    if (!courant_scan(state, h, !exchange, cmax, rmax)) return -1;
    const bool fast = cmax >= courant_limit;
    if (fast) h /= static_cast<int>(cmax / courant_limit) + 1;
    // Where the surface is nearly flat the velocity is small and the slope
    // law stiff: the sub-step also keeps the flat-surface update stable.
    const bool stiff = h * rmax >= flat_rate_share;
    if (stiff) h /= static_cast<int>(h * rmax / flat_rate_share) + 1;
    if (h < min_substep && (fast || stiff)) h = raised_substep;
    if (exchange) result = chan_gw_exchange(state);
    if (failed()) return -1;
    save_substep_start(state, exchange);
    w.substep_count += 1;
    substep_volumes v;
    if (!attempt_substep(state, h, remaining, limit, v)) return -1;
    out.lateral_gain += v.gain;
    out.lateral_loss += v.loss;
    out.superlink_volume += v.pipe;
    if (!clear_and_convert(net, net.area)) return -1;
    book_substep(state, h, remaining, out);
    w.last_substeps += 1;
    w.routed_seconds += h;
    if (remaining <= chan_wet_eps) return result;
  }
}
