// Sediment-bound constituents in the channels and lakes:
// channel_sed_contam_step moves every constituent's attached mass with the
// fine-sediment fluxes of the channel interval (route_chan_sed_constituents:
// down the links, into and out of the lakes, settled in the lakes, out
// through the outlet), splits every routed node's and lake's total between
// water and sediment and hands the dissolved phase's change to the channel
// transport as its sediment source.
#include <cstdio>

#include "transport/sed_contam.h"

namespace {

bool held_by_lake(int ltype) {
  return (ltype & link_lake) || ((ltype & link_section_bits) && (ltype & link_overtaken));
}

int lake_of(const channel_network &net, int l) {
  return net.lake2link != nullptr && l >= 1 ? net.lake2link[l] : 0;
}

// Attached concentration of class c at node n of link l, or of the lake holding it.
double node_conc(const model_state &s, int i, int l, int n, int c) {
  const channel_network &net = s.chan;
  const chan_con_arrays &a = s.chan_con;
  const int k = lake_of(net, l);
  if (held_by_lake(net.ltype[l]))
    return k >= 1 && a.lake_sed_contam_conc != nullptr ? a.lake_sed_contam_conc[i][k][c] : 0.0;
  return a.chan_sed_contam_node_conc[i][node_address(net, l, n)][c];
}

// Concentration the flux w at node n of link l carries.
double carried(const model_state &s, int i, int l, int n, int c, double w) {
  const channel_network &net = s.chan;
  if (w >= 0.0) {
    if ((net.ltype[l] & link_structure) && net.ndep[l] >= 1) {
      const int u = net.uslinks[l][1];
      return node_conc(s, i, u, net.nx[u], c);
    }
    return node_conc(s, i, l, n, c);
  }
  const int d = net.dslink[l];
  if (n < net.nx[l]) return node_conc(s, i, l, n + 1, c);
  if (d < 1) return node_conc(s, i, l, n, c);
  // Water going up out of a structure carries what lies below the structure.
  return node_conc(s, i, d, 1, c);
}

void interval_fluxes(model_state &s, int i, double t) {
  const channel_network &net = s.chan;
  constituent_state &k = s.con;
  chan_con_arrays &a = s.chan_con;
  const double *const *qsmax = s.chan_sed.qsmax;
  for (int l = net.links; l >= 1; --l) {
    const int d = net.dslink[l];
    if (held_by_lake(net.ltype[l]) && d >= 1 && held_by_lake(net.ltype[d])) continue;
    const bool routed = is_routed_link(net.ltype[l]);
    for (int n = net.nx[l]; n >= 1; --n) {
      const int addr = node_address(net, l, n);
      double flux = 0.0, lateral = 0.0;
      for (int p = 1; p <= s.num_fine_classes; ++p) {
        const int c = s.sed_class[p];
        const double w = qsmax[addr][p];
        flux += w * t * carried(s, i, l, n, c, w);
        if (routed) lateral += a.chan_qlat_sed_mass[i][addr][c];
        a.chan_qlat_sed_mass[i][addr][c] = 0.0;
      }
      if (routed) a.chan_qlat_sed_mass[i][addr][0] = 0.0;
      k.chan_sed_flux[addr] = flux;
      k.chan_sed_lateral[addr] = lateral;
    }
  }
}

// Node and lake balances of the interval's fluxes.
void balances(model_state &s, int i) {
  const channel_network &net = s.chan;
  const constituent_state &k = s.con;
  chan_con_arrays &a = s.chan_con;
  auto last_flux = [&](int l) { return k.chan_sed_flux[node_address(net, l, net.nx[l])]; };
  for (int l = 1; l <= net.links; ++l) {
    const int type = net.ltype[l];
    if (type & link_structure) continue;
    double upstream = 0.0;
    for (int j = 1; j <= net.ndep[l]; ++j) upstream += last_flux(net.uslinks[l][j]);
    if (held_by_lake(type)) {
      // The lake gives the link below what its last node passes on.
      const int lake = lake_of(net, l);
      if (lake >= 1 && a.chan_lake_sed_source != nullptr)
        a.chan_lake_sed_source[i][lake] += upstream - (net.dslink[l] >= 1 ? last_flux(l) : 0.0);
      continue;
    }
    for (int n = 1; n <= net.nx[l]; ++n) {
      const int addr = node_address(net, l, n);
      const double in = k.chan_sed_lateral[addr] +
                        (n == 1 ? upstream : k.chan_sed_flux[node_address(net, l, n - 1)]);
      a.chan_tot_node_mass[i][addr] += in - k.chan_sed_flux[addr];
    }
  }
  if (k.lakes < 1 || a.lake_tot_mass == nullptr) return;
  const chan_sed_arrays &sed = s.chan_sed;
  for (int l = 1; l <= k.lakes; ++l) {
    double settled = 0.0;
    if (sed.SS_vol_lake_settled != nullptr)
      for (int p = 1; p <= s.num_fine_classes; ++p)
        settled += a.lake_sed_contam_conc[i][l][s.sed_class[p]] * sed.SS_vol_lake_settled[l][p];
    a.lake_settled_sed_mass[i][l] += settled;
    a.lake_tot_mass[i][l] += a.ov_lake_sed_source[i][l] + a.chan_lake_sed_source[i][l] - settled;
  }
}

void route_chan_sed_constituents(model_state &s, int i, double t) {
  interval_fluxes(s, i, t);
  balances(s, i);
}

// The dissolved share of every node's and lake's total goes to the water as
// a pending source; the totals keep the attached part.
void hand_over(model_state &s, int i, double t) {
  namespace acc = con_acct;
  const channel_network &net = s.chan;
  chan_con_arrays &a = s.chan_con;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int n = 1; n <= net.nx[l]; ++n) {
      const int addr = node_address(net, l, n);
      double &total = a.chan_tot_node_mass[i][addr];
      const double d = total * a.chan_node_fraction_dissolved[i][addr];
      a.chan_node_sed_source_mass[i][addr] += d - s.chan_node_mass[i][addr];
      total -= d;
      if (total <= -con_eps) std::printf("error");
      if (s.attached_chan_flux != nullptr)
        s.attached_chan_flux[i][addr] = s.con.chan_sed_flux[addr] / t;
    }
  }
  if (s.con.lakes < 1 || a.lake_tot_mass == nullptr) return;
  partition_lake_contam(s, i);
  for (int l = 1; l <= s.con.lakes; ++l) {
    double &total = a.lake_tot_mass[i][l];
    const double d = total * a.lake_fraction_dissolved[i][l];
    a.lake_sed_contam_source[i][l] += d - a.lake_mass[i][l];
    total -= d;
    if (total <= -con_eps) std::printf("error");
    con_book(s, acc::event_chan_lake_sed_contam_mass, i, a.chan_lake_sed_source[i][l]);
    con_book(s, acc::chan_lake_sed_contam_run, i, a.chan_lake_sed_source[i][l]);
    con_book(s, acc::event_ov_lake_sed_contam_mass, i, a.ov_lake_sed_source[i][l]);
    con_book(s, acc::ov_lake_sed_contam_run, i, a.ov_lake_sed_source[i][l]);
    a.chan_lake_sed_source[i][l] = 0.0;
    a.ov_lake_sed_source[i][l] = 0.0;
  }
}

}  // namespace

void channel_sed_contam_step(model_state &s) {
  constituent_state &k = s.con;
  const chan_con_arrays &a = s.chan_con;
  if (!s.chan_con_trans || !s.sed_contam_option || !k.ready || a.chan_tot_node_mass == nullptr ||
      a.chan_qlat_sed_mass == nullptr || s.chan_sed.qsmax == nullptr ||
      k.chan_sed_flux == nullptr || s.chan.links < 1)
    return;
  if (!con_clock_due(k.chan_transport_clock, s.sim_time, s.time_eps)) return;
  const double t = (s.sim_time - k.chan_transport_clock.last) * con_day_seconds;
  if (!(t > 0.0)) return;
  namespace acc = con_acct;
  const channel_network &net = s.chan;
  const int outlet = node_address(net, net.links, net.nx[net.links]);
  for (int i = 1; i <= k.nc; ++i) {
    route_chan_sed_constituents(s, i, t);
    const double out = k.chan_sed_flux[outlet];
    con_book(s, acc::event_chan_sed_out_mass, i, out);
    con_book(s, acc::run_chan_sed_out_mass, i, out);
    con_book(s.global_mass_out, i, out);
    partition_stream_contam(s, i);
    hand_over(s, i, t);
  }
}
