// Channel and lake constituent processes: channel_contam_processes runs, each
// on its own clock, the decay of the node and lake masses
// (chan_constituent_decay), the mass through the outlet, the exchange with
// the aquifer (chan_lateral_constituent_exchange,
// lake_cell_constituent_transfer) and the rain on the lakes, each adding to
// its pending array for the channel transport.
#include <cmath>
#include <cstdio>

#include "transport/con_steps.h"

namespace {

// Decay over e seconds of the water each node held through the interval.
void chan_constituent_decay(model_state &s, int i, double e) {
  const channel_network &net = s.chan;
  chan_con_arrays &a = s.chan_con;
  // First-order decay, taken linearly over e: volume times concentration times coefficient times
  // seconds. The result is only added to the pending mass; chan_node_constituent_sources later
  // limits it to the mass present.
  double *pending = s.con.chan_mass[i];
  for (int l = net.links; l >= 1; --l) {
    const int type = net.ltype[l];
    if (type & link_structure) continue;
    const int k = net.lake2link != nullptr ? net.lake2link[l] : 0;
    if ((type & link_lake) && k >= 1 && k <= s.con.lakes && a.lake_decay_mass != nullptr)
      a.lake_decay_mass[i][k] +=
          a.lake_conc[i][k] * net.lake_volume[k] * a.lake_decay_coef[i][k] * e;
    if (!is_routed_link(type)) continue;
    for (int n = net.nx[l]; n >= 1; --n) {
      const double area = net.area[n][l], old = net.area_old[n][l];
      if (area < 0.0 || old < 0.0) std::printf("area negative");
      // The smaller of the two areas gives the water present at both ends of the interval. Areas
      // of 2.0 and 1.5 m2 over a length of 100 m give 150 m3; at 4 g/m3, a coefficient of 1e-6 per
      // second and 600 s, 0.36 g decay.
      const double v = std::fmin(area, old) * net.dx[l];
      if (v < con_eps) continue;
      const int addr = node_address(net, l, n);
      const double d = v * s.chan_node_conc[i][addr] * a.chan_decay_coef[i][addr] * e;
      if (d < 0.0) std::printf("decay negative");
      pending[addr] += d;
    }
  }
}

// Mass exchanged with the aquifer over e seconds: the aquifer's concentration
// where water enters the stream, the node's where it leaves.
void chan_lateral_constituent_exchange(model_state &s, int i, double e) {
  // Works from accumulated volumes per stream cell where those tables exist, and otherwise from a
  // rate per metre of channel. The seconds e matter only for the rate, since the volumes already
  // cover their interval.
  channel_network &net = s.chan;
  double **gw = s.chan_con.chan_gw_mass;
  if (gw == nullptr) return;
  if (net.gst_ncellsingrid != nullptr && net.gst_qriv_vol != nullptr) {
    for (int sc = 1; sc <= net.stream_cells; ++sc)
      for (int k = 1; k <= net.gst_ncellsingrid[sc]; ++k) {
        const int l = net.gst_link[sc][k], n = net.gst_node[sc][k], cell = net.gst_gnum[sc][k];
        // Table entries that do not lead to an existing node of a routed link, or to a valid grid
        // cell, are skipped because both numbers are used as indices below.
        if (l < 1 || l > net.links || !is_routed_link(net.ltype[l]) || n < 1 || n > net.nx[l])
          continue;
        if (cell < 1 || cell > s.num_cells) continue;
        const int addr = node_address(net, l, n);
        const double v = net.gst_qriv_vol[sc][k];
        const double c = v >= 0.0 && s.gw_con_conc != nullptr ? s.gw_con_conc[i][cell]
                                                              : s.chan_node_conc[i][addr];
        // The sign of the volume carries over to the mass: -3 m3 at a node concentration of 2 g/m3
        // adds -6 g, a loss to the channel.
        gw[i][addr] += c * v;
      }
    // Ends here so that the same exchange is not counted again from the rate below.
    return;
  }
  if (net.qriv == nullptr) return;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int n = 1; n <= net.nx[l]; ++n) {
      const int addr = node_address(net, l, n);
      gw[i][addr] += net.qriv[n][l] * net.dx[l] * s.chan_node_conc[i][addr] * e;
    }
  }
}

// Lake-aquifer exchange of every lake cell over e seconds, positive into the lake.
void lake_cell_constituent_transfer(model_state &s, int i, double e) {
  channel_network &net = s.chan;
  chan_con_arrays &a = s.chan_con;
  if (net.lake_cell_exchange == nullptr || net.lake_mask == nullptr || a.lake_gw_mass == nullptr)
    return;
  for (int j = 1; j <= s.num_cells; ++j) {
    const int k = net.lake_mask[j];
    // Cells outside any lake, and lakes whose calc_loss flag is 0, exchange nothing. Without the
    // flag table every lake takes part.
    if (k < 1 || k > s.con.lakes || (net.calc_loss != nullptr && !net.calc_loss[k])) continue;
    const double v = net.lake_cell_exchange[j] * s.cell_size * e;
    // The side the water leaves sets the concentration: the aquifer cell for flow into the lake,
    // the lake otherwise. The lake's value also stands in when there are no aquifer
    // concentrations.
    const double c = v > 0.0 && s.gw_con_conc != nullptr ? s.gw_con_conc[i][j] : a.lake_conc[i][k];
    a.lake_gw_mass[i][k] += v * c;
  }
}

// The last node of the last link, the same address transport_one uses as its outlet. The pending
// outlet mass is therefore computed from the node it is later taken from.
int outlet_address(const channel_network &net) {
  return net.links >= 1 ? node_address(net, net.links, net.nx[net.links]) : 0;
}

}  // namespace

void channel_contam_processes(model_state &s) {
  constituent_state &c = s.con;
  // Called before the checks below, so it runs even when channel transport is off.
  ov_chan_exchange_process(s);
  if (!s.chan_con_trans || !c.ready || c.chan_mass == nullptr || s.chan_node_conc == nullptr ||
      s.chan.links < 1)
    return;
  const double t = s.sim_time, eps = s.time_eps;
  const double factor = s.kinetics_timestep_factor > 0.0 ? s.kinetics_timestep_factor : 1.0;
  if (con_contaminants(s) && s.chan_con.chan_decay_coef != nullptr &&
      con_clock_due(c.chan_decay_clock, t, eps)) {
    // The clock is run once, ahead of the loop, so that all constituents decay over the same time.
    const double e = con_run_clock(c.chan_decay_clock, t);
    for (int i = 1; i <= c.nc; ++i)
      if (con_kind(s, i, con_contaminant)) chan_constituent_decay(s, i, e);
    c.chan_decay_clock.next = t + s.chan_dt_days * factor;
  }
  // The nutrient module's kinetics keep only their clock here.
  if (s.vqt != nullptr && con_clock_due(c.chan_nutrient_clock, t, eps)) {
    con_run_clock(c.chan_nutrient_clock, t);
    c.chan_nutrient_clock.next = t + s.chan_dt_days * factor;
  }
  if (con_clock_due(c.chan_outlet_clock, t, eps)) {
    con_run_clock(c.chan_outlet_clock, t);
    // The accumulated volume times the outlet node's concentration gives grams. The volume is
    // cleared only after every constituent has used it, and the clearing happens even if it was
    // too small to count.
    if (c.chan_outlet_volume > con_eps) {
      const int o = outlet_address(s.chan);
      for (int i = 1; i <= c.nc; ++i)
        c.chan_outlet_mass[i] += s.chan_node_conc[i][o] * c.chan_outlet_volume;
    }
    c.chan_outlet_volume = 0.0;
    s.con_outlet_volume = 0.0;
    c.chan_outlet_clock.next = s.chan_next_time;
  }
  const bool aquifer = s.gw_simulation_on != 0;
  const bool lake_aquifer = c.lakes > 0 && s.chan.mlake_on;
  if ((aquifer || lake_aquifer) && con_clock_due(c.chan_lateral_clock, t, eps)) {
    // Channel and lake exchange share one clock, so it is run once and both use the same e.
    const double e = con_run_clock(c.chan_lateral_clock, t);
    for (int i = 1; i <= c.nc; ++i) {
      if (aquifer) chan_lateral_constituent_exchange(s, i, e);
      if (lake_aquifer) lake_cell_constituent_transfer(s, i, e);
    }
    c.chan_lateral_clock.next = s.chan_next_time;
  }
  // This tests the transport clock but does not run it; channel_contam_transport advances it. The
  // rain must therefore be added before the transport of the same step, or the clock would no
  // longer be due.
  if (c.lakes > 0 && s.lake_con_rain_volume != nullptr && s.chan_con.lake_precip_mass != nullptr &&
      con_clock_due(c.chan_transport_clock, t, eps)) {
    for (int i = 1; i <= c.nc; ++i) {
      // Constituents beyond the end of the rain concentration list fall as clean water, with
      // concentration 0.
      const double conc = s.precip_conc.count >= i ? s.precip_conc[i] : 0.0;
      for (int k = 1; k <= c.lakes; ++k)
        s.chan_con.lake_precip_mass[i][k] += s.lake_con_rain_volume[k] * conc;
    }
    // Cleared outside the constituent loop, because each constituent needs the same rain volume.
    for (int k = 1; k <= c.lakes; ++k) s.lake_con_rain_volume[k] = 0.0;
  }
}
