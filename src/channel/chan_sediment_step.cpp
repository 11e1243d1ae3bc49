// Channel sediment of the channel step: channel_sediment_exchange moves
// each stream cell's sediment into its channel nodes (or, where an overbank
// link spills back onto the cell, the node's fine sediment onto the cell),
// runs the bed load and the fine-sediment advection, and books the step's
// sediment into the run and event totals.
#include "channel/chan_routing.h"

#include <cmath>

#include "transport/transport.h"

namespace {

// Moves sediment between overland cells and channel nodes once per channel step and keeps the run
// and event books of it. channel_sediment_exchange fixes the order: the cell exchange fills
// qlat_sed, bed load and advection follow, and book_step then adds the step's results to the
// totals. An error in one stage ends the step before the next. The stages share their data through
// chan_sed.
constexpr int slot_susp = 2;  // vol_sed: suspended in the cell's water
constexpr int slot_depo = 3;  // vol_sed: deposited on the cell

// Position 0 sums the fine classes only; sand goes to its own position and not into that sum. A
// null total is skipped.
void add_to(double *total, int c, double v, bool fine) {
  if (total == nullptr) return;
  total[c] += v;
  if (fine) total[0] += v;
}

// Cell sediment into node (node, link): share of the cell's suspended load
// and deposit of every class. False after a reported stop.
bool cell_into_node(model_state &s, int link, int node, int cell, double share) {
  chan_sed_arrays &a = s.chan_sed;
  for (int c = 1; c <= s.num_sed_classes; ++c) {
    double *v = s.vol_sed[cell][c];
    // Both parts are worked out before the cell is reduced. With share 0.25, 8 suspended and 4
    // deposited, 2 + 1 = 3 enter the node, and 6 and 3 stay on the cell.
    const double deposit = share * v[slot_depo];
    const double carried = share * v[slot_susp];
    const double moved = carried + deposit;
    // qlat_sed starts from zero in each step, cleared by exchange_with_cells, while qlat_tot_sed
    // is not cleared there and goes on summing.
    a.qlat_sed[node][link][c] += moved;
    a.qlat_tot_sed[node][link][c] += moved;
    const bool fine = s.sed_sand[c] == 0;
    if (fine && s.sed_contam_option)
      chan_sed_contam_inflow(s, link, node, cell, c, carried, deposit);
    add_to(a.run_sed_to_chan, c, moved, fine);
    add_to(a.event_sed_to_chan, c, moved, fine);
    // Stops the step before bed load and advection can spread the bad value.
    if (std::isnan(a.qlat_sed[node][link][c])) {
      raise_explained("qlat_sed is not a number, exiting.\n");
      return false;
    }
    v[slot_susp] -= carried;
    v[slot_depo] -= deposit;
  }
  return true;
}

// Fine sediment that water spilling from node (node, link) carries onto
// its cell over dt.
void node_onto_cell(model_state &s, int link, int node, int cell, double share, double dt) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const double *conc = a.SS_node_conc_vol[node_address(net, link, node)];
  for (int j = 1; j <= s.num_fine_classes; ++j) {
    const int c = s.sed_class[j];
    // conc is indexed by fine position j, the other arrays by class c. With share 0.5, dx 100,
    // qlat -0.001, conc 0.002 and dt 10, p is -0.001: the node arrays and totals fall by 0.001 and
    // the cell gains it.
    const double p = share * net.dx[link] * net.qlat[node][link] * conc[j] * dt;  // negative
    a.qlat_sed[node][link][c] += p;
    a.qlat_tot_sed[node][link][c] += p;
    add_to(a.run_sed_to_chan, c, p, true);
    add_to(a.event_sed_to_chan, c, p, true);
    s.vol_sed[cell][c][slot_susp] -= p;
  }
}

bool exchange_with_cells(model_state &s, double dt) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  // Runs to og_nx1 rather than nx, so nodes that a lake has taken from the link are cleared too.
  for (int l = 1; l <= net.links; ++l)
    for (int k = 1; k <= net.og_nx1[l] && k <= net.maxnodes; ++k)
      for (int c = 1; c <= s.num_sed_classes; ++c) a.qlat_sed[k][l][c] = 0.0;
  if (net.gst_ncellsingrid == nullptr || s.vol_sed == nullptr) return true;
  for (int sc = 1; sc <= net.stream_cells; ++sc)
    for (int k = 1; k <= net.gst_ncellsingrid[sc]; ++k) {
      const int link = net.gst_link[sc][k], node = net.gst_node[sc][k];
      const int cell = net.gst_gnum[sc][k];
      const double share = net.gst_pct[sc][k];
      if (link < 1 || link > net.links || cell < 1 || cell > s.num_cells) continue;
      const int t = net.ltype[link];
      if (!is_routed_link(t) || node < 1 || node > net.nx[link]) continue;
      // A link's own overbank and backwater bits count only if it has a section; the global
      // switches apply to every routed link.
      const bool sectioned = (t & link_section_bits) != 0;
      const bool overbank = s.overbank_flow_on || (sectioned && (t & link_overbank));
      const bool backwater = s.overland_backwater_on || (sectioned && (t & link_backwater));
      const double q = net.qlat[node][link];
      // With neither overbank nor backwater, sediment enters the channel whatever the sign of q.
      // With either, q must reach chan_wet_eps, and a q close to zero moves nothing in either
      // direction.
      if ((!overbank && !backwater) || q >= chan_wet_eps) {
        if (s.ov_depth[cell] >= chan_wet_eps && !cell_into_node(s, link, node, cell, share))
          return false;
      } else if (s.overbank_flow_on && q < -chan_wet_eps) {
        node_onto_cell(s, link, node, cell, share, dt);
      }
    }
  return true;
}

void add_positions(double *run, double *event, const double *step, int first, int last,
                   double scale) {
  // Steps of 2 and 3 with scale 10 add 20 and 30 to their own positions and 50 to position 0.
  for (int p = first; p <= last; ++p) {
    const double v = step[p] * scale;
    for (double *t : {run, event})
      if (t != nullptr) {
        t[p] += v;
        t[0] += v;
      }
  }
}

// Calibration on sediment: every sediment location's fine-sediment volume
// and its largest flux of the last fine class.
void book_sediment_locations(model_state &s, double dt) {
  const channel_network &net = s.chan;
  const chan_sed_arrays &a = s.chan_sed;
  if (!(s.calib_run && s.calib_sediment) || s.optim_peaks == nullptr || s.optim_volumes == nullptr)
    return;
  const int nf = s.num_fine_classes;
  for (int i = 1; i <= net.num_sed_locations; ++i) {
    const double *q = a.qsmax[node_address(net, net.slink[i], net.snode[i])];
    for (int j = 1; j <= nf; ++j) s.optim_volumes[i] += dt * q[j];
    if (nf >= 1 && q[nf] > s.optim_peaks[i]) s.optim_peaks[i] = q[nf];
  }
}

// The lakes' step accounts into their event totals (position 0, all lakes
// [0][0]) and run totals, then cleared.
void book_lakes(model_state &s) {
  const channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  if (a.SS_vol_lake == nullptr) return;
  const int nf = s.num_fine_classes;
  const struct {
    double **step, **run;
  } accounts[] = {{a.SS_vol_lake_to_chan, a.GLOBAL_SS_vol_lake_to_chan},
                  {a.SS_vol_chan_to_lake, a.GLOBAL_SS_vol_chan_to_lake},
                  {a.SS_vol_lake_to_overland, a.GLOBAL_SS_vol_lake_to_overland},
                  {a.SS_vol_lake_settled, a.GLOBAL_SS_vol_lake_settled}};
  for (int k = 1; k <= net.num_lakes; ++k) {
    for (const auto &acc : accounts)
      for (int j = 1; j <= nf; ++j) {
        // Read before the step position is cleared below. Only [k][j] returns to zero; [k][0] and
        // [0][0] go on growing as event totals.
        const double v = acc.step[k][j];
        acc.step[k][0] += v;
        acc.step[0][0] += v;
        acc.run[k][j] += v;
        acc.run[k][0] += v;
        acc.run[0][0] += v;
        acc.step[k][j] = 0.0;
      }
    // Has to come before the next loop, which clears sed_vol_overland_to_lake. This one books by
    // fine position j, the next by class c.
    for (int j = 1; j <= nf; ++j) {
      const double v = a.sed_vol_overland_to_lake[k][s.sed_class[j]];
      for (double **t : {a.SS_vol_overland_to_lake, a.GLOBAL_SS_vol_overland_to_lake}) {
        t[k][j] += v;
        t[k][0] += v;
        t[0][0] += v;
      }
    }
    for (int c = 1; c <= s.num_sed_classes; ++c) {
      const double v = a.sed_vol_overland_to_lake[k][c];
      a.GLOBAL_sed_vol_overland_to_lake[k][c] += v;
      a.GLOBAL_sed_vol_overland_to_lake[0][c] += v;
      a.GLOBAL_sed_vol_overland_to_lake[k][0] += v;
      a.sed_vol_overland_to_lake[k][c] = 0.0;
    }
  }
}

void book_step(model_state &s, double dt) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int ns = s.num_sand_classes, nf = s.num_fine_classes;
  for (int l = 1; l <= net.links; ++l)
    for (int k = 1; k <= net.maxnodes; ++k) net.qp_vol_sed[k][l] = 0.0;
  // sand_lateral_vol is already a volume, so its scale is 1; it is cleared next so that no later
  // step books it again. The outlet arrays are rates and take dt.
  add_positions(a.run_sand_lateral, a.event_sand_lateral, a.sand_lateral_vol, 1, ns, 1.0);
  for (int p = 0; p <= ns; ++p) a.sand_lateral_vol[p] = 0.0;
  add_positions(a.run_sand_outlet, a.event_sand_outlet, a.sand_outlet_rate, 1, ns + 1, dt);
  add_positions(a.run_wash_outlet, a.event_wash_outlet, a.wash_outlet_rate, 1, nf, dt);
  a.event_wash_rate_max = std::fmax(a.event_wash_rate_max, a.wash_outlet_rate[0]);
  a.run_wash_rate_max = std::fmax(a.run_wash_rate_max, a.wash_outlet_rate[0]);
  book_sediment_locations(s, dt);
  book_lakes(s);
}

}  // namespace

// Bed load and advection return nothing that is read here, so global_error is tested after each; a
// failed step is not booked.
void channel_sediment_exchange(model_state &state, double dt) {
  if (state.chan_sed.qlat_sed == nullptr || state.chan_sed.run_sed_to_chan == nullptr) {
    raise_explained("Error: the channel sediment arrays are missing; the run stops.\n");
    return;
  }
  if (!exchange_with_cells(state, dt)) return;
  chan_bed_load(state, dt);
  if (global_error.error_flag != 0 || global_error.code != 0) return;
  advect_stream_sediment(state, dt);
  if (global_error.error_flag != 0 || global_error.code != 0) return;
  book_step(state, dt);
}
