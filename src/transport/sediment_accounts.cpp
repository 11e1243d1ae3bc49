// Sediment totals at the event ends: init_event_sediment settles what the
// cells' water still carries and takes the event-start sediment of the
// channels and lakes; finish_event_sediment sums the overland class
// records and the sand and fine sediment left in the channels.
#include "transport/sediment.h"

#include "transport/sed_contam.h"

#include <algorithm>

namespace {

// Sand (every sand position and the bed material) and suspended fine
// sediment in the routed links, m3.
void channel_sediment(const model_state &s, double &sand, double &wash) {
  const channel_network &net = s.chan;
  const chan_sed_arrays &a = s.chan_sed;
  sand = wash = 0.0;
  if (a.ch_sand_vol == nullptr || a.ch_wash_vol == nullptr) return;
  for (int l = 1; l <= net.links; ++l) {
    if (!sed_routed_link(net.ltype[l])) continue;
    for (int i = 1; i <= net.nx[l]; ++i) {
      for (int p = 1; p <= s.num_sand_classes + 1; ++p) sand += a.ch_sand_vol[i][l][p];
      for (int j = 1; j <= s.num_fine_classes; ++j) wash += a.ch_wash_vol[i][l][j];
    }
  }
}

void clear(double *v, int last) {
  if (v != nullptr) std::fill(v, v + last + 1, 0.0);
}

void clear_lake_event(model_state &s) {
  const channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  if (a.SS_vol_lake == nullptr) return;
  for (double **acc : {a.SS_vol_lake_to_chan, a.SS_vol_chan_to_lake, a.SS_vol_lake_to_overland,
                       a.SS_vol_lake_settled, a.SS_vol_overland_to_lake})
    for (int k = 0; k <= net.num_lakes; ++k) acc[k][0] = 0.0;
  clear(a.event_lake_sand_in, net.num_lakes);
  clear(a.event_lake_depo_in, net.num_lakes);
  for (int k = 1; k <= net.num_lakes; ++k) a.init_sed_vol_lake[k] = a.SS_vol_lake[k][0];
}

}  // namespace

void init_event_sediment(model_state &s) {
  if (s.sediment_mode != 1 || s.vol_sed == nullptr) return;
  settle_attached_mass(s);
  const int n = s.num_sed_classes;
  for (int k = 1; k <= s.num_cells; ++k)
    for (int c = 1; c <= n; ++c) {
      double *v = s.vol_sed[k][c];
      v[slot_depo] += v[slot_susp];
      v[slot_susp] = 0.0;
    }
  chan_sed_arrays &a = s.chan_sed;
  if (!s.chan_sediment_on || a.event_sed_to_chan == nullptr) return;
  clear(a.event_sed_to_chan, n);
  clear(a.event_sand_lateral, n);
  clear(a.event_sand_outlet, n + 1);
  clear(a.event_wash_outlet, n);
  a.event_wash_rate_max = 0.0;
  channel_sediment(s, a.event_sand_init, a.event_wash_init);
  if (s.lakes_on) clear_lake_event(s);
}

void finish_event_sediment(model_state &s) {
  if (s.vol_sed == nullptr || s.tot_sed == nullptr) return;
  const int n = s.num_sed_classes;
  const channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const bool lakes = s.lakes_on && net.lake_mask != nullptr && a.lake_class_flag != nullptr;
  for (int c = 0; c <= n; ++c)
    for (int slot = slot_soil; slot <= slot_outlet; ++slot) s.tot_sed[c][slot] = 0.0;
  // A lake holds what the land gave it of a class, except where the class
  // stays in the lake cells' own records.
  for (int k = 1; k <= s.num_cells; ++k) {
    const bool in_lake = lakes && net.lake_mask[k] > 0;
    for (int c = 1; c <= n; ++c) {
      if (in_lake && !a.lake_class_flag[c]) continue;
      for (int slot = slot_soil; slot <= slot_outlet; ++slot) {
        s.tot_sed[c][slot] += s.vol_sed[k][c][slot];
        s.tot_sed[0][slot] += s.vol_sed[k][c][slot];
      }
    }
  }
  if (s.chan_sediment_on) channel_sediment(s, a.sand_final, a.wash_final);
}
