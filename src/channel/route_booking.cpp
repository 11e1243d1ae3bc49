// Bookkeeping of the explicit routing after every sub-step: book_substep
// moves the water that crossed lake links and the point sources and series
// on them into the lakes, books the lake-aquifer and stream-aquifer volumes, withdraws
// overbank transfers that the channel can no longer feed, and adds the
// constituent, sediment, outlet and calibration-location volumes;
// keep_substep_start and end_substep open and close a sub-step around it.
// book_row_pairs and count_booked_pairs book the stream-aquifer pairs for
// the threads of a region, open_pair_booking and close_pair_booking around it.
#include "channel/route_booking.h"

#include <algorithm>
#include <cmath>

namespace {

void add_to_lake(channel_network &net, int lake, double v) {
  net.lake_volume[lake] += v;
  if (v < 0.0)
    net.lake_out_dv[lake] -= v;
  else
    net.lake_in_dv[lake] += v;
}

// Point sources on the nodes of lake link k go straight into its lake. A
// withdrawal takes no more than the lake holds; what it could not take is
// dropped from the run's point-source volume, which the channel step counts
// in full.
void point_volume_to_lake(model_state &state, int lake, double v) {
  if (v == 0.0) return;
  channel_network &net = state.chan;
  const double held = std::max(net.lake_volume[lake], 0.0);
  if (v < -held) {
    state.chan_point_volume += -held - v;
    v = -held;
  }
  add_to_lake(net, lake, v);
}

// Point-source series on nodes first..last of link l that a lake holds: the
// volume they bring over sub-step h (gather_node_inflow keeps their rates).
double lake_series_volume(const model_state &state, int l, int first, int last, double h) {
  const channel_network &net = state.chan;
  if (net.stream_pointsource.empty()) return 0.0;
  double q = 0.0;
  for (int n = first; n <= last; n++) q += state.chan_route.node_inflow[flat_node(net, n, l)];
  return h * q;
}

// A series' water enters the lake, a withdrawal no more than the lake holds,
// and what entered joins the run's point-source volume.
void series_volume_to_lake(model_state &state, int lake, double v) {
  if (v == 0.0) return;
  channel_network &net = state.chan;
  v = std::max(v, -std::max(net.lake_volume[lake], 0.0));
  add_to_lake(net, lake, v);
  state.chan_point_volume += v;
}

void lake_point_sources(model_state &state, int k, int lake, double h) {
  channel_network &net = state.chan;
  series_volume_to_lake(state, lake, lake_series_volume(state, k, 1, net.nx[k], h));
  if (!state.chan_point_on || state.chan_point_q == nullptr) return;
  double q = 0.0;
  for (int n = 1; n <= net.nx[k]; n++) q += state.chan_point_q[flat_node(net, n, k)];
  point_volume_to_lake(state, lake, h * q);
}

// Point sources on the nodes a lake has taken from the links above it feed
// that lake; the channel step counts the file's with the others.
void taken_node_point_sources(model_state &state, double h) {
  channel_network &net = state.chan;
  const bool points = state.chan_point_on && state.chan_point_q != nullptr;
  for (int l = 1; l <= net.links; l++) {
    const int lake = taken_nodes_lake(net, l);
    if (lake < 1) continue;
    series_volume_to_lake(state, lake,
                          lake_series_volume(state, l, net.nx[l] + 1, net.og_nx1[l], h));
    if (!points) continue;
    double q = 0.0;
    for (int n = net.nx[l] + 1; n <= net.og_nx1[l]; n++)
      q += state.chan_point_q[flat_node(net, n, l)];
    point_volume_to_lake(state, lake, h * q);
  }
}

void book_lakes(model_state &state, double h) {
  channel_network &net = state.chan;
  if (net.lake2link == nullptr || net.lake_volume == nullptr) return;
  for (int k = 1; k <= net.links; k++) {
    const int t = net.ltype[k];
    const bool overtaken = (t & link_section_bits) && (t & link_overtaken);
    const bool lake_link = (t & link_lake) != 0;
    if (!overtaken && !lake_link) continue;
    const int lake = net.lake2link[k];
    if (lake < 1) continue;
    for (int u = 1; u <= net.ndep[k]; u++) {
      const int l = net.uslinks[k][u];
      const int tu = net.ltype[l];
      const bool u_overtaken = (tu & link_section_bits) && (tu & link_overtaken);
      if (u_overtaken || (overtaken && (tu & link_lake)) || net.nx[l] < 1) continue;
      add_to_lake(net, lake, h * net.qp[net.nx[l]][l]);
    }
    // A lake draining straight into a routed link gives what that link's
    // first node took up; otherwise what leaves the downstream structure.
    const int d = net.dslink[k];
    if (lake_link && is_lake_release_link(net, k))
      add_to_lake(net, lake, -h * net.qp[net.nx[k]][k]);
    else if (lake_link && d >= 1)
      add_to_lake(net, lake, -h * net.qp[1][d]);
    // After the release, so a withdrawal sees what the release left.
    if (lake_link) lake_point_sources(state, k, lake, h);
  }
  taken_node_point_sources(state, h);
}

void book_lake_aquifer(model_state &state, double h) {
  channel_network &net = state.chan;
  if (net.calc_loss == nullptr || net.lake_cell_exchange == nullptr || state.mask == nullptr)
    return;
  for (int lake = 1; lake <= net.num_lakes; lake++) {
    if (!net.calc_loss[lake]) continue;
    for (int p = 1; p <= net.lake_cells[lake] && p <= net.numpts[lake]; p++) {
      const int cell = state.mask[net.lake_search[lake][1][p]][net.lake_search[lake][2][p]];
      if (cell < 1 || cell > state.num_cells) continue;
      const double v = h * net.lake_cell_exchange[cell] * state.cell_size;
      net.lake_volume[lake] += v;
      if (net.lake_cell_exchange[cell] > 0.0)
        net.lake_in_dv[lake] += v;
      else
        net.lake_out_dv[lake] -= v;
      if (net.lake_source != nullptr) net.lake_source[cell] += v;
    }
  }
}

// A stream-aquifer volume of one sub-step into the event and run totals
// (positive from the aquifer); with the groundwater model on it is counted
// here, when the channel takes or gives it, so that an event holds the
// exchange of its own sub-steps. The aquifer takes it at its next step.
void count_stream_exchange(model_state &state, double v) {
  if (v >= 0.0) {
    state.gw_to_chan_event += v;
    state.gw_to_chan_run += v;
  } else {
    state.chan_to_gw_event -= v;
    state.chan_to_gw_run -= v;
  }
}

// The stream-aquifer volume v of grid-stream pair k of stream cell s over
// sub-step h onto its cell (and the constituents' exchange volume); false
// for a pair that books nothing.
bool book_stream_pair(model_state &state, int s, int k, double h, double &v) {
  channel_network &net = state.chan;
  double **qriv_old = state.chan_route.qriv_old;
  const int l = net.gst_link[s][k], n = net.gst_node[s][k];
  if (!is_routed_link(net.ltype[l])) return false;
  if (n > net.nx[l]) {
    net.gst_qriv[s][k] = 0.0;
    return false;
  }
  const double before = qriv_old[n][l];
  net.gst_qriv[s][k] *= std::fabs(before) < chan_wet_eps ? 0.0 : net.qriv[n][l] / before;
  v = net.dx[l] * net.gst_qriv[s][k] * h * net.gst_pct[s][k];
  state.stream_gw_volume[net.gst_gnum[s][k]] += v;
  if (state.chan_con_trans && net.gst_qriv_vol != nullptr) net.gst_qriv_vol[s][k] += v;
  return true;
}

bool can_book_stream_aquifer(const model_state &state) {
  const channel_network &net = state.chan;
  return net.gst_qriv != nullptr && net.qriv != nullptr && state.chan_route.qriv_old != nullptr &&
         state.stream_gw_volume != nullptr;
}

void book_stream_aquifer(model_state &state, double h) {
  const channel_network &net = state.chan;
  if (!can_book_stream_aquifer(state)) return;
  for (int s = net.stream_cells; s >= 1; s--)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      double v = 0.0;
      if (book_stream_pair(state, s, k, h, v) && state.gw_simulation_on)
        count_stream_exchange(state, v);
    }
}

// Water that the channel sends onto a cell for the rest of the step is taken
// back once the node has fallen below its bank or below the cell's surface.
// Only the withdrawn transfers leave qlat; its sub-basin share stays.
void correct_overbank(model_state &state, double remaining, route_outputs &out) {
  channel_network &net = state.chan;
  double **saved = state.chan_route.qlat_org;
  if (net.gst_qlat == nullptr || state.ov_depth == nullptr) return;
  for (int i = 1; i <= net.links; i++)
    for (int n = 1; n <= net.og_nx1[i]; n++) saved[n][i] = net.qlat[n][i];
  const double area = state.cell_size * state.cell_size;
  for (int s = net.stream_cells; s >= 1; s--)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      const int l = net.gst_link[s][k], n = net.gst_node[s][k];
      if (!is_routed_link(net.ltype[l])) continue;
      if (n > net.nx[l]) {
        net.qlat[n][l] = 0.0;
        continue;
      }
      const double q = net.gst_qlat[s][k];
      if (!(q < -chan_wet_eps)) continue;
      const int cell = net.gst_gnum[s][k];
      const double yp = net.yp[n][l];
      const bool low = yp < net.bel[n][l] + net.bankfull_dep[n][l] ||
                       yp < state.ov_depth[cell] + state.ground_elev[cell];
      if (!low) continue;
      const double d = q * remaining / area;
      if (is_head_boundary_cell(state, cell)) {
        out.head_bound_volume += std::fabs(d) * area;
      } else {
        state.ov_depth[cell] += d;
        if (state.ov_depth[cell] < -chan_wet_eps) state.ov_depth[cell] = 0.0;
      }
      net.qlat[n][l] -= q / net.dx[l];
      net.gst_qlat[s][k] = 0.0;
    }
}

void book_transport_volumes(model_state &state, double h) {
  channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  const bool points = state.chan_point_on && state.chan_point_step_volume != nullptr &&
                      state.chan_point_q != nullptr;
  for (int i = 1; i <= net.links; i++) {
    const int t = net.ltype[i];
    // The water a lake releases into the link below carries its sediment.
    if (is_lake_release_link(net, i)) {
      if (state.chan_sediment_on) net.qp_vol_sed[net.nx[i]][i] += h * net.qp[net.nx[i]][i];
      if (state.chan_con_trans) net.qp_vol[net.nx[i]][i] += h * net.qp[net.nx[i]][i];
    }
    if ((t & link_lake) || ((t & link_section_bits) && (t & link_overtaken))) continue;
    for (int k = 1; k <= net.nx[i]; k++) {
      if (state.chan_con_trans) {
        net.qp_vol[k][i] += h * net.qp[k][i];
        const int f = flat_node(net, k, i);
        // Delivered water brings the file's concentration; withdrawn water
        // takes the node's, in the constituent transport.
        if (points) state.chan_point_step_volume[f] += h * std::max(state.chan_point_q[f], 0.0);
        if (w.point_draw[f] < 0.0) w.point_drawn[f] += -h * w.point_draw[f] - w.point_cut[f];
      }
      if (state.chan_sediment_on) net.qp_vol_sed[k][i] += h * net.qp[k][i];
    }
  }
}

}  // namespace

bool stream_pairs_apart(const model_state &state) {
  const channel_network &net = state.chan;
  const chan_route_state &w = state.chan_route;
  return w.stream_cells_apart && net.gst_ncellsingrid != nullptr &&
         can_book_stream_aquifer(state) &&
         static_cast<int>(w.cell_pair_first.size()) == net.stream_cells + 2 &&
         static_cast<int>(w.map_pair_row.size()) == w.cell_pair_first[net.stream_cells + 1] &&
         !w.row_pair_first.empty();
}

void book_row_pairs(model_state &state, int k, int lo, int hi, double h) {
  const channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  double *const rates = w.pair_rates.data();
  double *const volume = w.pair_volume.data();
  double *const held = w.cell_volume.data();
  const int *const held_by = w.row_pair_held.data();
  const double *const share = w.pair_share.data();
  const int *const first = w.row_pair_first.data() + k * (static_cast<std::size_t>(net.links) + 1);
  const double *const q = net.qriv[k];
  const double *const before = w.qriv_old[k];
  double **const transport = state.chan_con_trans ? net.gst_qriv_vol : nullptr;
  for (int i = lo; i < hi; i++) {
    const int b = first[i], e = first[i + 1];
    if (b == e) continue;
    // A pair that books nothing keeps 0, so that the count adds nothing of
    // it; one on a node that a lake has taken has no rate either.
    if (!is_routed_link(net.ltype[i])) {
      for (int p = b; p < e; p++) volume[p] = 0.0;
      continue;
    }
    if (k > net.nx[i]) {
      for (int p = b; p < e; p++) rates[p] = volume[p] = 0.0;
      continue;
    }
    const double scale = std::fabs(before[i]) < chan_wet_eps ? 0.0 : q[i] / before[i];
    const double x = net.dx[i];
    for (int p = b; p < e; p++) {
      rates[p] *= scale;
      const double v = x * rates[p] * h * share[p];
      volume[p] = v;
      // Adding 0 leaves a volume as it is. The node's pairs come in the
      // map's order, and a stream cell held here has all its pairs on it.
      if (v == 0.0) continue;
      if (held_by[p] >= 0) held[held_by[p]] += v;
      if (transport != nullptr) transport[w.row_pair_cell[p]][w.row_pair_entry[p]] += v;
    }
  }
}

void count_booked_pairs(model_state &state, int part, int half, bool counted) {
  chan_route_state &w = state.chan_route;
  const std::vector<double> &volumes = counted ? w.pair_volume_counted : w.pair_volume;
  const double *const volume = volumes.data();
  // The pairs [from, to) of list of n: all, the first half or the second.
  const auto span = [half](std::size_t n, std::size_t &from, std::size_t &to) {
    from = half == 2 ? n / 2 : 0;
    to = half == 1 ? n / 2 : n;
  };
  std::size_t from, to;
  // The volumes come from the caches of the threads that booked them, and
  // the order below takes them far apart: asked for in the order they lie,
  // they arrive many at once.
  if (half != 2) {
    constexpr std::size_t line_bytes = 64;  // a cache line
    const char *const bytes = reinterpret_cast<const char *>(volume);
    const std::size_t size = volumes.size() * sizeof(double);
    for (std::size_t b = 0; b < size; b += line_bytes) __builtin_prefetch(bytes + b, 0, 3);
  }
  if (part != 2) {
    // The stream cells over several nodes or cells, in the pairs' order.
    span(w.spread_rows.size(), from, to);
    for (std::size_t j = from; j < to; j++) {
      const double x = volume[w.spread_rows[j]];
      if (x != 0.0) state.stream_gw_volume[w.spread_cells[j]] += x;
    }
  }
  if (!state.gw_simulation_on) return;
  // The totals in locals, in the pairs' order as count_stream_exchange adds
  // them. Each is a chain of dependent additions, so each takes only the
  // volumes of its own sign: adding 0 would leave it as it is (the totals
  // start at +0 and never become -0). A volume that is not a number goes
  // to the losses.
  const int *const rows = w.chain_rows.data();
  span(w.chain_rows.size(), from, to);
  if (part != 2) {
    double event = state.gw_to_chan_event, run = state.gw_to_chan_run;
    for (std::size_t j = from; j < to; j++) {
      const double x = volume[rows[j]];
      if (x > 0.0) {
        event += x;
        run += x;
      }
    }
    state.gw_to_chan_event = event;
    state.gw_to_chan_run = run;
  }
  if (part != 1) {
    double event = state.chan_to_gw_event, run = state.chan_to_gw_run;
    for (std::size_t j = from; j < to; j++) {
      const double x = volume[rows[j]];
      if (!(x >= 0.0)) {
        event -= x;
        run -= x;
      }
    }
    state.chan_to_gw_event = event;
    state.chan_to_gw_run = run;
  }
}

void open_pair_booking(model_state &state) {
  chan_route_state &w = state.chan_route;
  // Pairs the booking passes over keep their volume in either copy.
  std::copy(w.pair_volume.begin(), w.pair_volume.end(), w.pair_volume_counted.begin());
  for (int s = 1; s <= state.chan.stream_cells; s++)
    if (w.cell_of[s] > 0)
      w.cell_volume[w.map_pair_row[w.cell_pair_first[s]]] = state.stream_gw_volume[w.cell_of[s]];
}

void close_pair_booking(model_state &state) {
  channel_network &net = state.chan;
  const chan_route_state &w = state.chan_route;
  for (int s = 1; s <= net.stream_cells; s++)
    if (w.cell_of[s] > 0)
      state.stream_gw_volume[w.cell_of[s]] = w.cell_volume[w.map_pair_row[w.cell_pair_first[s]]];
  const std::size_t pairs = w.pair_rates.size();
  for (std::size_t p = 0; p < pairs; p++)
    net.gst_qriv[w.row_pair_cell[p]][w.row_pair_entry[p]] = w.pair_rates[p];
}

void book_substep(model_state &state, double h, double remaining, route_outputs &out,
                  bool pairs_booked) {
  channel_network &net = state.chan;
  if (state.lakes_on) book_lakes(state, h);
  if (net.mlake_on == 1) book_lake_aquifer(state, h);
  if (state.chan_in.stream_exchange_on == 1 && !pairs_booked) book_stream_aquifer(state, h);
  if (state.chan_route.overbank_active && remaining > chan_wet_eps)
    correct_overbank(state, remaining, out);
  if (state.chan_con_trans || state.chan_sediment_on) book_transport_volumes(state, h);
  const int o = net.links;
  out.outlet_volume += h * net.qp[net.nx[o]][o];
  if (state.calib_run && !state.calib_sediment && state.optim_volumes != nullptr)
    for (int j = 1; j <= net.num_hyd_locations; j++)
      state.optim_volumes[j] += h * net.qp[net.hnode[j]][net.hlink[j]];
}

void keep_substep_start(model_state &state) {
  chan_route_state &w = state.chan_route;
  w.first_substep_done = 1;
  if (w.overbank_active && state.ov_depth != nullptr)
    std::copy(state.ov_depth + 1, state.ov_depth + state.num_cells + 1, w.ov_depth_saved + 1);
  w.substep_count += 1;
}

namespace {

// What the point withdrawals (file and series) of the sub-step could not
// take from their nodes, m3, summed in link and node order.
double point_shortfall(const model_state &state) {
  const channel_network &net = state.chan;
  if (net.stream_pointsource.empty() && !state.chan_point_on) return 0.0;
  double v = 0.0;
  for (int i = 1; i <= net.links; i++) {
    if (!has_routed_nodes(net, i)) continue;
    for (int k = 1; k <= net.nx[i]; k++) v += state.chan_route.point_cut[flat_node(net, k, i)];
  }
  return v;
}

}  // namespace

void end_substep(model_state &state, double h, double remaining, route_outputs &out,
                 bool pairs_booked) {
  chan_route_state &w = state.chan_route;
  double loss = 0.0;
  out.lateral_gain += chan_lateral_sums(state, loss);
  out.lateral_loss += loss;
  out.superlink_volume += h * w.pipe_inflow;
  out.series_volume += h * w.series_inflow + point_shortfall(state);
  book_substep(state, h, remaining, out, pairs_booked);
  w.last_substeps += 1;
  w.routed_seconds += h;
}
