// Coupling of the aquifer with the soil stores of the redistribution and
// multi-layer models: soil_store_porosity gives each cell its storage
// coefficient before the solve, soil_store_coupling moves the stores with the
// new water table (the band the table left keeps water at field capacity, a
// table at the ground gives the store to the aquifer) and
// exfiltration_event_start starts an event where the table reached the ground.
// The cells of both run in parallel; soil_store_coupling adds the cells'
// shares of its sums afterwards in cell order.
#include "soil/groundwater_solver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "soil/soil_cells.h"

namespace gw_detail {

namespace {

// Depths of the soil store of cell i, cm: the store and its first layer.
struct store_depths {
  double store;
  double layer1;
};

store_depths depths_of(const model_state &s, int i) {
  if (!s.layered_soil_on) return {s.soil_moist_depth, s.soil_layer1_depth};
  const double *t = s.soil_layer_table[s.soiltype[i]].thickness;
  return {t[1] + t[2], t[1]};
}

// Field capacity, porosity and residual content of the store's two layers.
struct store_soil {
  double fc[3];
  double phi[3];
  double res[3];
};

store_soil soil_of(const model_state &s, int i) {
  if (!s.layered_soil_on) {
    const double fc = s.soil_field_capacity[i];
    const double phi = s.soil_porosity[i];
    const double res = s.theta_resid[i];
    return {{0.0, fc, fc}, {0.0, phi, phi}, {0.0, res, res}};
  }
  const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
  return {{0.0, sl.field_capacity[1], sl.field_capacity[2]},
          {0.0, sl.porosity[1], sl.porosity[2]},
          {0.0, sl.residual_moisture[1], sl.residual_moisture[2]}};
}

// Storage coefficients of the bands of cell i's column, as the solver gets
// them before its solve: the aquifer's porosity below the soil store, the
// store's porosity within it (the first layer's above its bottom, the
// second's below), all the water above the ground. Elevations in m.
struct store_bands {
  double store_bottom, layer1_bottom, ground;
  double aquifer, lower, upper;
};

store_bands bands_of(const model_state &s, int i, double aquifer) {
  const store_depths d = depths_of(s, i);
  const double g = s.ground_elev[i];
  // A store porosity that is not positive is the aquifer's, as before the solve.
  const auto held = [aquifer](double p) { return p > 0.0 ? p : aquifer; };
  if (!s.layered_soil_on) {
    const double p = held(s.soil_porosity[i]);
    return {g - d.store / cm_per_m, g, g, aquifer, p, p};
  }
  const double *phi = s.soil_layer_table[s.soiltype[i]].porosity;
  return {g - d.store / cm_per_m, g - d.layer1 / cm_per_m, g, aquifer, held(phi[2]), held(phi[1])};
}

// Band of a table at h: 0 below the store, 1 and 2 in its lower and upper
// layer, 3 at or above the ground, as the solve takes its coefficient.
int band_of(const store_bands &b, double h) {
  if (h >= b.ground) return 3;
  if (h >= b.store_bottom) return h > b.layer1_bottom ? 2 : 1;
  return 0;
}

double coefficient_of(const store_bands &b, int band) {
  const double c[4] = {b.aquifer, b.lower, b.upper, 1.0};
  return c[band];
}

// Water from the store's bottom up to the table at h (negative below it), m.
double band_water(const store_bands &b, double h) {
  return b.aquifer * (std::min(h, b.store_bottom) - b.store_bottom) +
         b.lower * std::clamp(h - b.store_bottom, 0.0, b.layer1_bottom - b.store_bottom) +
         b.upper * std::clamp(h - b.layer1_bottom, 0.0, b.ground - b.layer1_bottom) +
         std::max(h - b.ground, 0.0);
}

// The table at which the cell holds `water` (as band_water gives it), m.
double band_table(const store_bands &b, double water) {
  if (water < 0.0) return b.store_bottom + water / b.aquifer;
  const double lower = b.lower * (b.layer1_bottom - b.store_bottom);
  if (water <= lower) return b.store_bottom + water / b.lower;
  const double upper = lower + b.upper * (b.ground - b.layer1_bottom);
  if (water <= upper) return b.layer1_bottom + (water - lower) / b.upper;
  return b.ground + (water - upper);
}

// Fills the band top..bottom (cm below the ground) at field capacity; gives
// the water added, cm.
double fill_band(model_state &s, int i, double top, double bottom, const store_depths &d,
                 const store_soil &soil) {
  const double upper = std::max(0.0, std::min(bottom, d.layer1) - top);
  const double lower = std::max(0.0, bottom - std::max(top, d.layer1));
  const double w1 = upper * soil.fc[1];
  const double w2 = lower * soil.fc[2];
  s.soil_layer1_water[i] += w1;
  s.soil_layer2_water[i] += w2;
  s.soil_zone_water[i] += w1 + w2;
  return w1 + w2;
}

void to_recharge(model_state &s, int i, double w) {
  s.gw_recharge_depth[i] += w;
  if (s.gwbound[i] != 2) s.gw_recharge_cum[i] += w;
}

// Mean water content above the table held within the store's porosity and
// residual content.
void bound_store(model_state &s, int i, const store_depths &d, const store_soil &soil) {
  const double W = s.soil_wt_depth[i];
  if (!(W > depth_eps)) return;
  const double t1 = d.layer1, t2 = d.store - d.layer1;
  double wt1 = W, wt2 = 0.0;
  if (W >= t1 + t2) {
    wt1 = t1;
    wt2 = t2;
  } else if (W > t1) {
    wt1 = t1;
    wt2 = W - t1;
  }
  const double weight = wt1 + wt2 > 0.0 ? wt1 + wt2 : 1.0;
  const double mean_phi =
      wt1 + wt2 > 0.0 ? (soil.phi[1] * wt1 + soil.phi[2] * wt2) / weight : soil.phi[1];
  const double mean_res =
      wt1 + wt2 > 0.0 ? (soil.res[1] * wt1 + soil.res[2] * wt2) / weight : soil.res[1];
  const double N = s.soil_zone_water[i] / W;
  const double *bound = N > mean_phi ? soil.phi : N < mean_res ? soil.res : nullptr;
  if (bound == nullptr) return;
  const double before = s.soil_zone_water[i];
  s.soil_layer1_water[i] = bound[1] * std::min(W, t1);
  s.soil_layer2_water[i] = W > t1 ? bound[2] * (W - t1) : 0.0;
  s.soil_zone_water[i] = s.soil_layer1_water[i] + s.soil_layer2_water[i];
  to_recharge(s, i, before - s.soil_zone_water[i]);
}

bool exfil_flagged(const model_state &s, int i) {
  const bool chan_lakes = s.lakes_on != 0;
  const bool ov_lakes = s.olake_on != 0;
  if (!chan_lakes && !ov_lakes) return true;
  const bool in_chan_lake = chan_lakes && s.chan.lake_mask != nullptr && s.chan.lake_mask[i] > 0;
  const bool in_ov_lake = ov_lakes && s.oland_lake_new != nullptr && s.oland_lake_new[i] > 0;
  return (chan_lakes && !in_chan_lake) || (ov_lakes && !in_ov_lake);
}

// Cell i after the solve; false for a head that is not a number. Its shares
// of the call's sums go to t: the recharge depth before the first event
// (t[0]), the recharge volume (t[1]) and that of the cells whose head is not
// fixed (t[2]), -0.0 where the cell gives none; the release of the moving
// table, m3 (t[3], not set when the head is not a number). exfil is set
// where the table reached the ground.
bool couple_cell(model_state &s, int i, double area, bool before_events, double *t, bool &exfil) {
  groundwater_state &g = s.gw;
  s.yes_exfil[i] = 0;
  g.wt_release[i] = 0.0;
  const double recharge = s.gw_recharge_depth[i];
  t[0] = before_events && s.gwbound[i] != 2 ? recharge : -0.0;
  t[1] = recharge / cm_per_m * area;
  t[2] = !fixed_head(s.gwbound[i]) ? recharge / cm_per_m * area : -0.0;
  s.gw_recharge_depth[i] = 0.0;
  if (std::isnan(s.elevgw[i])) {
    raise_explained(
        "A non-real value for the groudwater head was detected for in cell %d after running the "
        "groundwater flow routine.\n",
        i);
    return false;
  }
  const store_depths d = depths_of(s, i);
  const store_soil soil = soil_of(s, i);
  double rise = s.elevgw[i] - g.elevgw_old[i];
  const double D = (s.ground_elev[i] - s.elevgw[i]) * cm_per_m;
  if (D <= depth_eps) {
    if (exfil_flagged(s, i)) {
      s.yes_exfil[i] = 1;
      exfil = true;
    }
    if (s.gwbound[i] != 2) s.gw_recharge_cum[i] += s.soil_zone_water[i];
    s.gw_recharge_depth[i] += s.soil_zone_water[i];
    s.soil_wt_depth[i] = s.soil_zone_water[i] = 0.0;
    s.soil_layer1_water[i] = s.soil_layer2_water[i] = 0.0;
  } else {
    const double M = s.soil_wt_depth[i];
    if (M > D) s.soil_wt_depth[i] = D;
    if (D > M) {
      s.soil_wt_depth[i] = D;
      if (D <= d.store) {
        if (rise < depth_eps) to_recharge(s, i, -fill_band(s, i, M, D, d, soil));
      } else {
        s.soil_wt_depth[i] = d.store;
        if (d.store > M) {
          to_recharge(s, i, -fill_band(s, i, M, d.store, d, soil));
          rise += (d.store - M) / cm_per_m;
        }
        g.wt_release[i] += rise * s.gw_inf_redist_theta[i] * cm_per_m;
      }
    }
    bound_store(s, i, d, soil);
  }
  // A table that rose from below the store into it (or above the ground)
  // takes back the water the band below the store held.
  const double was = (s.ground_elev[i] - g.elevgw_old[i]) * cm_per_m;
  if (D < d.store && was > d.store) g.wt_release[i] += (was - d.store) * s.gw_inf_redist_theta[i];
  t[3] = g.wt_release[i] / cm_per_m * area;
  return true;
}

// The redistribution model's start of an event where the table reached the ground.
void reset_redistribution(model_state &s, int i) {
  s.iter_pond_1[i] = s.iter_n[i] = s.no_wat_prof[i] = s.iter_i_less_k[i] = 0;
  s.redist_f1[i] = s.cum_infil[i] = s.cum_infil_prev[i] = 0.0;
  const double t1 = s.soil_layer1_depth, W = s.soil_wt_depth[i];
  const double phi = s.soil_porosity[i], thr = s.theta_resid[i];
  double th =
      W > t1 ? s.soil_layer1_water[i] / t1 : (W > depth_eps ? s.soil_layer1_water[i] / W : phi);
  if (th < thr || th > phi) {
    msg_printf("cell: %d  thi: %lf  thr: %lf   phi: %lf\n", i, th, thr, phi);
    if (th < thr) {
      th = thr + 0.01;
      msg_printf(
          "Problem initializing inf_redist in main loop, thi<thr at grid cell %d, increasing it "
          "to %lf\n",
          i, th);
    } else {
      th = phi - 0.01;
      msg_printf(
          "Problem initializing inf_redist in main loop, thi>phi at grid cell %d, decreasing it "
          "to %lf\n",
          i, th);
    }
  }
  s.theta_init[i] = th;
  s.theta_front[i] = th;
  s.redist_theta_out[i] = th;
}

void reset_layered(model_state &s, int i) {
  const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
  const double t1 = sl.thickness[1], t2 = sl.thickness[2];
  const double *phi = sl.porosity;
  const double W = s.soil_wt_depth[i];
  double *th = s.theta_ml[i];
  if (W > t1 && W >= s.soil_moist_depth) {
    th[1] = s.soil_layer1_water[i] / t1;
    th[2] = s.soil_layer2_water[i] / t2;
    th[3] = th[2];
  } else if (W > t1) {
    th[1] = s.soil_layer1_water[i] / t1;
    th[2] = s.soil_layer2_water[i] / (W - t1);
    th[3] = phi[3];
  } else if (W > depth_eps) {
    th[1] = s.soil_layer1_water[i] / W;
    th[2] = phi[2];
    th[3] = phi[3];
  } else {
    th[1] = phi[1];
    th[2] = phi[2];
    th[3] = phi[3];
  }
}

// The call's sums, added cell by cell in cell order.
struct coupling_sums {
  double depth, volume, volume_run, unsat, trickery;
  void add(const double *t) {
    depth += t[0];
    volume += t[1];
    volume_run += t[2];
  }
  void add_release(const double *t) {
    unsat -= t[3];
    trickery += t[3];
  }
};

// First cell whose head is not a number, 0 none.
int first_nan_head(const double *head, int n) {
  int first = INT_MAX;
#pragma omp parallel for schedule(static) default(none) shared(head, n) reduction(min      \
                                                                                  : first) \
    num_threads(soil_detail::soil_threads(n))
  for (int i = 1; i <= n; ++i)
    if (std::isnan(head[i]) && i < first) first = i;
  return first == INT_MAX ? 0 : first;
}

}  // namespace

void settle_band_storage(model_state &s) {
  const int n = s.num_cells;
  model_state *const sp = &s;
#pragma omp parallel for schedule(static) default(none) shared(sp, n) \
    num_threads(soil_detail::soil_threads(n))
  for (int i = 1; i <= n; ++i) {
    model_state &c = *sp;
    if (fixed_head(c.gwbound[i])) continue;
    const double h0 = c.gw.elevgw_old[i], h1 = c.elevgw[i];
    if (!(h1 != h0)) continue;
    const store_bands b = bands_of(c, i, c.gw_porosity_copy[i]);
    const double used = c.gw_porosity[i];
    const int band = band_of(b, h0);
    if (band == band_of(b, h1) && coefficient_of(b, band) == used) continue;
    if (!(b.aquifer > 0.0)) continue;
    c.elevgw[i] = band_table(b, band_water(b, h0) + used * (h1 - h0));
  }
}

void soil_store_porosity(model_state &s) {
  const int n = s.num_cells;
  const bool layered = s.layered_soil_on != 0;
  const model_state &c = s;
  double *const porosity = s.gw_porosity;
  double *const old_head = s.gw.elevgw_old;
  bool bad = false;
#pragma omp parallel for schedule(static) default(none) shared(c, n, layered, porosity, old_head) \
    reduction(||                                                                                  \
              : bad) num_threads(soil_detail::soil_threads(n))
  for (int i = 1; i <= n; ++i) {
    const store_depths d = depths_of(c, i);
    const double depth = c.ground_elev[i] - c.elevgw[i];
    const double aquifer = c.gw_porosity_copy[i];
    double p = aquifer;
    if (depth <= 0.0) {
      p = 1.0;
    } else if (depth <= d.store / cm_per_m) {
      if (!layered)
        p = c.soil_porosity[i];
      else
        p = c.soil_layer_table[c.soiltype[i]].porosity[d.layer1 > c.soil_wt_depth[i] ? 1 : 2];
    }
    if (!(p > 0.0)) {
      p = aquifer;
      bad = true;
    }
    porosity[i] = p;
    old_head[i] = c.elevgw[i];
  }
  // The layered store's depths are left as the last cell has them.
  if (layered && n >= 1) {
    const store_depths d = depths_of(s, n);
    s.soil_moist_depth = d.store;
    s.soil_layer1_depth = d.layer1;
  }
  if (bad && !s.optimiser_mode) msg_printf("there is a problem with groundwater storage term\n");
}

bool soil_store_coupling(model_state &s) {
  const double area = s.cell_size * s.cell_size;
  const bool before_events = s.event_number == 0;
  const int n = s.num_cells;
  groundwater_state &g = s.gw;
  coupling_sums sum{g.gw_recharge_depth_sum, g.gw_recharge_sum, s.gw_recharge_volume_run,
                    s.gw_to_unsat_volume_event, s.run_vol_gw_trickery};
  const auto keep = [&] {
    g.gw_recharge_depth_sum = sum.depth;
    g.gw_recharge_sum = sum.volume;
    s.gw_recharge_volume_run = sum.volume_run;
    s.gw_to_unsat_volume_event = sum.unsat;
    s.run_vol_gw_trickery = sum.trickery;
  };
  double *const terms = s.soil_cell_terms;
  const int bad = first_nan_head(s.elevgw, n);
  if (bad > 0 || terms == nullptr) {
    // One by one without the set-up's work array, and up to a head that is
    // not a number, which ends the call with its message.
    double t[soil_detail::cell_term_slots];
    bool exfil = false;
    bool ok = true;
    for (int i = 1; i <= n && ok; ++i) {
      ok = couple_cell(s, i, area, before_events, t, exfil);
      sum.add(t);
      if (ok) sum.add_release(t);
    }
    if (exfil) s.exfil_present = 1;
    keep();
    return ok;
  }
  bool exfil = false;
  model_state *const sp = &s;
#pragma omp parallel for schedule(static) default(none) shared(sp, n, area, before_events, terms) \
    reduction(||                                                                                  \
              : exfil) num_threads(soil_detail::soil_threads(n))
  for (int i = 1; i <= n; ++i) {
    bool here = false;
    couple_cell(*sp, i, area, before_events, terms + soil_detail::cell_term_slots * long{i}, here);
    exfil = exfil || here;
  }
  if (exfil) s.exfil_present = 1;
  for (int i = 1; i <= n; ++i) {
    const double *const t = terms + soil_detail::cell_term_slots * long{i};
    sum.add(t);
    sum.add_release(t);
  }
  keep();
  return true;
}

void exfiltration_event_start(model_state &s) {
  s.event_active = 1;
  const double step = s.dt_seconds;
  const double days = step / seconds_per_day;
  const double t = s.sim_time;
  s.ov_dt_seconds = step;
  s.ov_dt_days = days;
  s.ov_last_time = t;
  s.ov_next_time = t + days;
  s.inf_dt_seconds = step;
  s.inf_dt_days = days;
  s.inf_last_time = t;
  s.inf_next_time = t + days;
  if (s.soil_et_withdrawal) {
    s.et_dt_seconds = step;
    s.et_dt_days = days;
    s.et_last_time = t;
    s.et_next_time = t + days;
  }
  if (s.chan_routing_on) {
    s.chan_last_time = t;
    s.chan_next_time = t + days;
  }
  restart_constituent_clocks(s, t, step);
  if (s.soil_et_withdrawal) {
    const bool redist = s.inf_redist_on && !s.gw.redist_reset_done;
    if (s.inf_redist_on) s.gw.redist_reset_done = 1;
    const double area = s.cell_size * s.cell_size;
    for (int i = 1; i <= s.num_cells; ++i) {
      if (redist) reset_redistribution(s, i);
      if (s.layered_soil_on) reset_layered(s, i);
      if ((redist || s.layered_soil_on) && s.surface_et != nullptr) {
        s.surface_et_volume_run += s.surface_et[i] / cm_per_m * area;
        s.surface_et[i] = 0.0;
      }
    }
  }
  if (s.superlink_on) {
    s.superlink.superlink_next_time = t + days;
    s.superlink.superlink_last_time = t;
  }
}

}  // namespace gw_detail

namespace {

// The solver takes its coefficients from the soil stores above the aquifer.
bool gw_store_bands_on(const model_state &s) {
  if (!s.gw_simulation_on || s.richards_on || !s.soil_et_withdrawal) return false;
  if (s.ground_elev == nullptr || s.bottom_elev == nullptr) return false;
  return s.layered_soil_on ? s.soiltype != nullptr : s.soil_porosity != nullptr;
}

}  // namespace

double gw_cell_water(const model_state &s, int i, double head, double porosity) {
  if (!gw_store_bands_on(s)) return (head - s.bottom_elev[i]) * porosity;
  const gw_detail::store_bands b = gw_detail::bands_of(s, i, porosity);
  return gw_detail::band_water(b, head) - gw_detail::band_water(b, s.bottom_elev[i]);
}
