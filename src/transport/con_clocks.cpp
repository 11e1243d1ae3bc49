// Constituent clocks and event starts: start_constituent_clocks gives every
// clock its first values from the hydrologic clock it follows,
// set_chan_constituent_clocks and move_constituent_clocks move them with the
// channel clock and at an event end, restart_constituent_clocks restarts them
// all at an event the groundwater starts, init_event_constituents and
// init_event_chan_constituents restart them at an event start, zero the
// event accounts and take the event's starting masses.
#include "transport/transport.h"

#include "model/model_state.h"
#include "transport/con_steps.h"

namespace {

constexpr double g_per_kg = 1000.0;

void set_clock(con_clock &c, double next, double last) {
  c.next = next;
  c.last = last;
}

// Every overland process clock that follows the overland flow step.
void set_overland_clocks(model_state &s, double next, double last) {
  constituent_state &c = s.con;
  for (con_clock *k :
       {&c.ov_transport_clock, &c.ov_rain_clock, &c.ov_soil_exch_clock, &c.ov_decay_clock,
        &c.ov_nutrient_clock, &c.ov_soil_release_clock, &c.ov_outlet_clock, &c.ov_chan_exch_clock})
    set_clock(*k, next, last);
}

void set_soil_clocks(model_state &s) {
  constituent_state &c = s.con;
  // Without the soil stores' withdrawal the infiltration drives the soil water.
  if (s.soil_et_withdrawal)
    set_clock(c.soil_con_clock, s.et_next_time, s.et_last_time);
  else
    set_clock(c.soil_con_clock, s.inf_next_time, s.inf_last_time);
  set_clock(c.soil_kinetics_clock, s.et_next_time, s.et_last_time);
}

bool has(const guarded_array<double> &a, int n) {
  return a.count >= n;
}

void zero_event_accounts(model_state &s) {
  const int n = s.con.nc;
  for (guarded_array<double> *a :
       {&s.event_ov_precip_mass, &s.event_ov_decay_mass, &s.event_ov_uptake_mass,
        &s.event_ov_qlat_mass, &s.event_ov_mass_out, &s.event_ov_exfil_mass, &s.event_ov_infil_mass,
        &s.event_ov_point_mass, &s.event_ov_mass_init, &s.event_ov_land_mass, &s.event_ov_neg_mass})
    if (has(*a, n))
      for (int i = 1; i <= n; ++i) (*a)[i] = 0.0;
  for (int a = 0; a < con_acct::event_count; ++a)
    for (int i = 1; i <= n; ++i) s.con.acct[a][i] = 0.0;
}

bool chan_lake_cell(const model_state &s, int j) {
  return s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[j] > 0;
}

// Overland, land-surface and soil masses the event starts with.
void starting_masses(model_state &s) {
  const constituent_state &c = s.con;
  const bool soil = s.soil_constituents_on && s.soil_mass.plane_count >= c.nc;
  const bool ov = s.ov_con_mass != nullptr && has(s.event_ov_mass_init, c.nc);
  for (int i = 1; i <= c.nc; ++i) {
    double ov_mass = 0.0, land = 0.0, soil_mass = 0.0;
    for (int j = 1; j <= c.cells; ++j) {
      if (ov && !chan_lake_cell(s, j)) ov_mass += s.ov_con_mass[i][j];
      if (c.ov_con_land_mass != nullptr) land += c.ov_con_land_mass[i][j];
      if (!soil) continue;
      const double *m = s.soil_mass.planes[i][j];
      for (int k = 1; k <= s.soil_mass.col_count; ++k) soil_mass += m[k];
    }
    if (ov) s.event_ov_mass_init[i] = ov_mass / g_per_kg;
    if (has(s.event_ov_land_mass, c.nc)) s.event_ov_land_mass[i] = land / g_per_kg;
    c.acct[con_acct::event_soil_mass_init][i] = soil_mass / g_per_kg;
  }
}

}  // namespace

void start_constituent_clocks(model_state &s, double t) {
  constituent_state &c = s.con;
  if (s.ov_con_trans) {
    c.ov_con_interval_seconds = s.ov_dt_seconds;
    c.ov_con_interval = s.ov_dt_days;
    set_overland_clocks(s, s.ov_next_time, s.ov_last_time);
    set_clock(c.ov_infil_clock, s.inf_next_time, s.inf_last_time);
    if (s.ov_point_source_on) {
      // Point sources start the surface at once: the first interval begins now.
      set_clock(c.ov_transport_clock, t + s.ov_dt_days, t);
      s.ov_last_time = t;
      s.inf_last_time = t;
    }
  }
  if (s.soil_constituents_on) set_soil_clocks(s);
  if (s.chan_con_trans) set_chan_constituent_clocks(s);
}

void set_ov_constituent_clocks(model_state &s, double next, double last) {
  set_overland_clocks(s, next, last);
  set_clock(s.con.ov_infil_clock, next, last);
}

void restart_constituent_clocks(model_state &s, double t, double step_s) {
  constituent_state &c = s.con;
  const double next = t + step_s / con_day_seconds;
  if (s.ov_con_trans) {
    c.ov_con_interval_seconds = step_s;
    c.ov_con_interval = step_s / con_day_seconds;
    set_ov_constituent_clocks(s, next, t);
  }
  if (s.soil_constituents_on) {
    set_clock(c.soil_con_clock, next, t);
    set_clock(c.soil_kinetics_clock, next, t);
  }
  if (!s.chan_con_trans) return;
  for (con_clock *k : {&c.chan_transport_clock, &c.chan_decay_clock, &c.chan_nutrient_clock,
                       &c.chan_outlet_clock, &c.chan_lateral_clock})
    set_clock(*k, next, t);
}

void set_chan_constituent_clocks(model_state &s) {
  constituent_state &c = s.con;
  for (con_clock *k : {&c.chan_transport_clock, &c.chan_decay_clock, &c.chan_nutrient_clock,
                       &c.chan_outlet_clock, &c.chan_lateral_clock})
    set_clock(*k, s.chan_next_time, s.chan_last_time);
}

void move_constituent_clocks(model_state &s, double t, bool variant_a) {
  constituent_state &c = s.con;
  if (s.ov_con_trans) {
    // Every process starts its next interval at the event start, so that no
    // interval spans the dry gap before it.
    const double last = s.ov_last_time;
    set_overland_clocks(s, t, last);
    c.ov_transport_clock.next = t < s.inf_next_time ? t : s.inf_next_time;
    set_clock(c.ov_infil_clock, s.inf_next_time, last);
  }
  if (s.chan_con_trans && (variant_a || s.chan_routing_on)) set_chan_constituent_clocks(s);
}

void init_event_constituents(model_state &s) {
  constituent_state &c = s.con;
  if (!c.ready) return;
  if (s.ov_con_trans) {
    c.ov_con_interval_seconds = s.ov_dt_seconds;
    c.ov_con_interval = s.ov_dt_days;
    set_overland_clocks(s, s.ov_next_time, s.sim_time);
    set_clock(c.ov_infil_clock, s.inf_next_time, s.inf_last_time);
  }
  if (s.soil_constituents_on) set_soil_clocks(s);
  zero_event_accounts(s);
  starting_masses(s);
}

void init_event_chan_constituents(model_state &s) {
  constituent_state &c = s.con;
  if (s.ov_con_trans) set_clock(c.ov_chan_exch_clock, s.chan_next_time, s.chan_last_time);
  if (!s.chan_con_trans || !c.ready) return;
  set_chan_constituent_clocks(s);
  const channel_network &net = s.chan;
  const chan_con_arrays &a = s.chan_con;
  for (int i = 1; i <= c.nc; ++i) {
    double lake = 0.0, chan = 0.0;
    if (c.lakes > 0 && a.lake_mass != nullptr)
      for (int k = 1; k <= c.lakes; ++k) lake += a.lake_mass[i][k];
    if (s.chan_node_mass != nullptr)
      for (int l = 1; l <= net.links; ++l) {
        if (!is_routed_link(net.ltype[l])) continue;
        for (int k = 1; k <= net.nx[l]; ++k) chan += s.chan_node_mass[i][node_address(net, l, k)];
      }
    c.acct[con_acct::event_lake_mass_init][i] = lake / g_per_kg;
    c.acct[con_acct::event_chan_mass_init][i] = chan / g_per_kg;
  }
}
