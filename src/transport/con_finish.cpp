// Final constituent masses of an event end and of the run end:
// finish_event_constituents and finish_run_constituents sum the dissolved,
// land-surface, soil, channel, lake and attached masses the balances draw
// against, into the OV_ and GLOBAL_ arrays and the mass accounts (kg), once
// the land has given up the mass its water took into the channels.
#include <algorithm>

#include "transport/con_steps.h"

namespace {

// The mass of the last exchange with the channel nodes that no overland
// transport has applied yet: the channels hold it already, so the cells give
// it up now (a loss no more than a cell holds) and the overland accounts
// book it, in the event whose channels took it.
void settle_lateral_pending(model_state &s) {
  constituent_state &c = s.con;
  if (!s.chan_routing_on || c.ov_lateral_mass == nullptr || s.ov_con_mass == nullptr) return;
  for (int i = 1; i <= c.nc; ++i) {
    double *pending = c.ov_lateral_mass[i], *mass = s.ov_con_mass[i];
    double *total =
        s.sed_contam_option && c.ov_tot_cell_mass != nullptr ? c.ov_tot_cell_mass[i] : nullptr;
    double moved = 0.0;
    for (int j = 1; j <= c.cells; ++j) {
      const double p = pending[j];
      if (p == 0.0) continue;
      const double a = p > 0.0 ? std::min(p, std::max(mass[j], 0.0)) : p;
      mass[j] -= a;
      if (total != nullptr) total[j] = std::max(total[j] - a, 0.0);
      pending[j] = 0.0;
      moved += a;
    }
    con_book(s.event_ov_qlat_mass, i, moved);
    con_book(s.ov_qlat_mass, i, moved);
  }
}

void zero(guarded_array<double> &a, int i) {
  if (a.count >= i) a[i] = 0.0;
}

double soil_mass(const model_state &s, int i) {
  if (!s.soil_constituents_on || s.soil_mass.plane_count < i) return 0.0;
  double m = 0.0;
  for (int j = 1; j <= s.num_cells; ++j)
    for (int k = 1; k <= s.soil_mass.col_count; ++k) m += s.soil_mass.planes[i][j][k];
  return m;
}

// Dissolved, land-surface and attached overland masses of constituent i, g.
void overland_masses(const model_state &s, int i, double &dissolved, double &land,
                     double &attached) {
  const constituent_state &c = s.con;
  dissolved = land = attached = 0.0;
  for (int j = 1; j <= c.cells; ++j) {
    if (c.ov_con_land_mass != nullptr) land += c.ov_con_land_mass[i][j];
    if (con_lake_cell(s, j)) continue;
    if (s.ov_con_mass != nullptr) dissolved += s.ov_con_mass[i][j];
    if (c.ov_tot_cell_mass == nullptr || c.ov_sed_vol_susp == nullptr) continue;
    for (int k = 1; k <= c.classes; ++k)
      attached += c.ov_sed_contam_cell_conc[i][j][k] * c.ov_sed_vol_susp[j][k];
  }
}

// Dissolved and attached masses of the routed nodes, g.
void channel_masses(const model_state &s, int i, double &dissolved, double &attached) {
  const channel_network &net = s.chan;
  const chan_con_arrays &a = s.chan_con;
  dissolved = attached = 0.0;
  if (s.chan_node_mass == nullptr) return;
  const bool bound = s.sed_contam_option && a.chan_sed_contam_node_conc != nullptr &&
                     s.chan_sed.ch_wash_vol != nullptr;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int k = 1; k <= net.nx[l]; ++k) {
      const int addr = node_address(net, l, k);
      dissolved += s.chan_node_mass[i][addr];
      if (!bound) continue;
      for (int p = 1; p <= s.num_fine_classes; ++p)
        attached +=
            a.chan_sed_contam_node_conc[i][addr][s.sed_class[p]] * s.chan_sed.ch_wash_vol[k][l][p];
    }
  }
}

double lake_masses(const model_state &s, int i) {
  double m = 0.0;
  if (s.chan_con.lake_mass != nullptr)
    for (int k = 1; k <= s.con.lakes; ++k) m += s.chan_con.lake_mass[i][k];
  return m;
}

}  // namespace

void finish_event_constituents(model_state &s) {
  constituent_state &c = s.con;
  if (!c.ready) return;
  settle_lateral_pending(s);
  namespace a = con_acct;
  for (int i = 1; i <= c.nc; ++i) {
    double dissolved = 0.0, land = 0.0, attached = 0.0, chan = 0.0, chan_attached = 0.0;
    overland_masses(s, i, dissolved, land, attached);
    channel_masses(s, i, chan, chan_attached);
    const double soil = soil_mass(s, i), lakes = lake_masses(s, i);
    if (s.ov_mass_final.count >= i) s.ov_mass_final[i] = dissolved / con_g_per_kg;
    if (s.ov_land_mass_final.count >= i) s.ov_land_mass_final[i] = land / con_g_per_kg;
    c.acct[a::event_soil_mass_final][i] = soil / con_g_per_kg;
    c.acct[a::event_chan_mass_final][i] = chan / con_g_per_kg;
    c.acct[a::event_chan_sed_susp_mass][i] = chan_attached / con_g_per_kg;
    c.acct[a::event_chan_total_mass][i] = (chan + chan_attached) / con_g_per_kg;
    c.acct[a::event_lake_mass_final][i] = lakes / con_g_per_kg;
    c.acct[a::ov_sed_attached_mass][i] = attached / con_g_per_kg;
    c.acct[a::ov_total_mass][i] = (dissolved + attached) / con_g_per_kg;
    if (s.global_mass_final.count >= i)
      s.global_mass_final[i] = (dissolved + attached + (s.soil_constituents_on ? soil : land) +
                                chan + chan_attached + lakes) /
                               con_g_per_kg;
  }
}

void finish_run_constituents(model_state &s) {
  constituent_state &c = s.con;
  if (!c.ready) return;
  finish_event_constituents(s);
  namespace a = con_acct;
  for (int i = 1; i <= c.nc; ++i) {
    c.acct[a::run_lake_mass_final][i] = c.acct[a::event_lake_mass_final][i];
    // Without soil constituents the land surface is a store of its own.
    if (s.soil_constituents_on) zero(s.ov_land_mass_final, i);
  }
}
