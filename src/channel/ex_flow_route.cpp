// Explicit channel routing: ex_flow_route advances the network over one
// channel step in Courant-limited predictor-corrector sub-steps; a sub-step
// that would leave a negative area is undone and retried with half its
// length. A lake that drains straight into a routed link releases by its
// level. The sweeps over the nodes are in route_sweeps.cpp, the regions that
// share them out in route_region.cpp, the bookkeeping after each sub-step in
// route_booking.cpp.
#include "channel/chan_routing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "channel/route_booking.h"
#include "channel/route_sweeps.h"

namespace {

constexpr double default_courant = 0.04;  // "max_courant_number" when not given

bool failed() {
  return global_error.error_flag != 0 || global_error.code != 0;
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

// The start of a sub-step on link i, as the Courant scan keeps it.
void save_link_start(const route_arrays &a, int i) {
  if (!has_flow_nodes(*a.net, i)) return;
  for (int k = 1; k <= a.net->nx[i]; k++) save_node_start(a, i, k);
}

// What the Courant scan did not keep: the start of the sub-step (after the
// stream-aquifer exchange, when `links_too`) and what keep_substep_start keeps.
void save_substep_start(model_state &state, bool links_too) {
  if (links_too) {
    const route_arrays a = route_arrays_of(state);
    for_links(*a.net, [&a](int i) { save_link_start(a, i); });
  }
  keep_substep_start(state);
}

// What the grid-stream pairs read of their cells and nodes, for the
// exchange node by node; the heads and the beds stand still while the
// channel routes.
void gather_pair_plans(model_state &state) {
  chan_route_state &w = state.chan_route;
  const model_state *const s = &state;
  const int *const cells = w.row_pair_cell.data();
  const int *const entries = w.row_pair_entry.data();
  gw_pair_plan *const plans = w.pair_plans.data();
  const int pairs = static_cast<int>(w.pair_plans.size());
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(s) \
    firstprivate(cells, entries, plans, pairs) num_threads(chan_link_threads(s->chan))
  // clang-format on
  for (int p = 0; p < pairs; p++) plans[p] = chan_gw_pair_plan(*s, cells[p], entries[p]);
  chan_gw_plan_nodes(state);
}

// The start state comes back after a failed attempt.
void undo_attempt(model_state &state) {
  const route_arrays a = route_arrays_of(state);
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

// Whether anything runs on the calling thread between the predictor and the
// corrector: the discharges of structure links and the lakes' releases.
bool has_serial_middle(const model_state &state) {
  const channel_network &net = state.chan;
  const bool releases = state.lakes_on && net.lake_volume != nullptr && net.lake2link != nullptr;
  for (int i = 1; i <= net.links; i++) {
    if (!is_lake_held(net.ltype[i]) && (net.ltype[i] & link_structure)) return true;
    if (releases && is_lake_release_link(net, i)) return true;
  }
  return false;
}

// One predictor-corrector iteration, which leaves the sections of the
// corrected areas; false after a reported failure. A failure of those
// sections is left in r.
bool iterate(model_state &state, double h, corrector_result &r) {
  chan_route_state &w = state.chan_route;
  // The structures' and the lakes' discharges first, on this thread; the
  // predictor and the corrector sweeps give the node discharges of their state.
  if (!chan_discharge_start(state, w.qp_last, h)) return false;
  if (!lake_release(state, w.qp_last, h)) return false;
  if (!w.serial_middle) {
    if (!predict_and_correct(state, h, r)) return false;
  } else {
    if (!predict(state, h)) return false;
    if (!chan_discharge_start(state, w.qp_iter, h)) return false;
    if (!lake_release(state, w.qp_iter, h)) return false;
    correct(state, h, r);
  }
  return true;
}

// The first iteration as route_substeps left it; false after a reported
// failure of the predictor's sections.
bool take_first(model_state &state, const first_iteration &f, corrector_result &r) {
  channel_network &net = state.chan;
  if (f.predict_exceeded) net.xsec_table_exceeded = 1;
  ex_section_report(f.predict_fail, net.node_stride);
  if (failed()) return false;
  r = f.r;
  return true;
}

// One sub-step: the attempt, repeated with half the length while it leaves
// a negative area. `first`, when given, holds the first iteration of the
// first attempt.
bool attempt_substep(model_state &state, double &h, double &remaining, int limit,
                     const first_iteration *first) {
  channel_network &net = state.chan;
  for (;;) {
    if (!take_substep(h, remaining)) {
      raise_explained(
          "The channel routing time step is getting really small\n"
          "less than 1/1000 of a second\n"
          "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
          "Program stopped.\n");
      return false;
    }
    bool undone = false;
    double change = 1.0;
    for (int m = 0; change > route_change_limit && m < limit; m++) {
      corrector_result r;
      const bool taken = m == 0 && first != nullptr && first->done;
      if (!(taken ? take_first(state, *first, r) : iterate(state, h, r))) return false;
      change = r.change;
      if (r.lowest < route_negative_area) {
        first = nullptr;
        undo_attempt(state);
        state.chan_route.undone_attempts += 1;
        remaining += h;
        h *= 0.5;
        ex_section(net, 1);
        if (failed()) return false;
        undone = true;
        break;
      }
      // The sections of the corrected areas, which the next iteration or
      // the sub-step's end takes.
      if (r.exceeded) net.xsec_table_exceeded = 1;
      ex_section_report(r.first_fail, net.node_stride);
      if (failed()) return false;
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
  keep_side_roots(state);
  count_link_work(state);
  w.serial_middle = has_serial_middle(state);
  const double courant_limit =
      state.max_courant_number > 0.0 ? state.max_courant_number : default_courant;
  choose_sub_cycled_links(state, dt, courant_limit);

  int result = 0;
  double remaining = dt;
  double h = dt;
  // Without the stream-aquifer exchange the scan keeps the sub-step start;
  // with nothing else on this thread before the corrector, the sub-steps
  // share one region until one needs more than its first iteration. The
  // exchange joins the region where its nodes can be taken apart.
  const bool exchange = state.chan_in.stream_exchange_on == 1 || net.mlake_on == 1;
  const bool apart = exchange && chan_gw_nodes_apart(state) && stream_pairs_apart(state);
  const bool one_region =
      (!exchange || apart) && !w.serial_middle && !chan_outlet_slope_stops(state);
  if (one_region && exchange) gather_pair_plans(state);
  for (;;) {
    first_iteration first;
    // The region's exchange stands for the sub-step it left.
    bool exchanged = false;
    if (one_region) {
      substep_walk walk{h, remaining, courant_limit, limit};
      walk.exchange = exchange;
      const int walked = route_substeps(state, walk, first, out);
      if (walked < 0) return -1;
      if (exchange) result = walk.exchange_code;
      if (walked > 0) return result;
      h = walk.h;
      remaining = walk.remaining;
      exchanged = exchange && first.done;
    } else if (!courant_scan(state, h, !exchange, first.cmax, first.rmax)) {
      return -1;
    }
    h = substep_after_scan(h, first.cmax, first.rmax, courant_limit);
    if (exchange && !exchanged) result = chan_gw_exchange(state);
    if (failed()) return -1;
    save_substep_start(state, exchange && !exchanged);
    if (!attempt_substep(state, h, remaining, limit, &first)) return -1;
    end_substep(state, h, remaining, out);
    if (remaining <= chan_wet_eps) return result;
  }
}
