// Initial soil, groundwater, lake and surface storages, from which the mass
// balances of the run are measured: init_soil_and_lake_storage clears the
// per-cell infiltration state, fixes each cell's soil-moisture depth and soil
// water against the water table, resets the snow state of long-term runs and
// sums the starting storages; compute_initial_surface_volume sums the water
// standing on the cells.
#include "input/input.h"

#include <algorithm>

#include "input/spatial_readers.h"
#include "model/model_state.h"

namespace {

constexpr double depth_eps = 1e-16;  // cm
constexpr double cm_per_m = 100.0;
constexpr int snow_stat_entries = 20;     // entries 1..20 of sn_stat are reset
constexpr int snow_stat_fraction = 10;    // sn_stat entry holding a fraction
constexpr int snow_stat_density = 16;     // sn_stat entry holding the default 3.0
constexpr int melt_table_size = 1000;     // melt-volume table columns
constexpr double snow_default_a = 3.0;    // snow-layer wave exponent
constexpr double snow_default_b = 0.67;   // snow-layer phi
constexpr double snow_time_value = 3600;  // snow-layer model step, s

template <typename T>
void clear_at(T *v, int i) {
  if (v != nullptr) v[i] = 0;
}

bool channel_lake_cell(const model_state &s, int i) {
  return s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[i] != 0;
}

// Soil stores of the soil-moisture account; false after a reported failure.
bool alloc_soil_stores(model_state &s) {
  const int n = s.num_cells;
  bool ok = need_cells(s.yes_exfil, n, "yes_exfil") &&
            need_cells(s.soil_wt_depth, n, "soil_moist_depth") &&
            need_cells(s.soil_zone_water, n, "soil_water_cm") &&
            need_cells(s.soil_layer1_water, n, "soil_water_layer1") &&
            need_cells(s.soil_layer2_water, n, "soil_water_layer2");
  if (ok && s.water_table_on && s.gw_simulation_on)
    ok = need_cells(s.gw_inf_redist_theta, n, "gw_inf_redist_theta");
  if (ok && s.water_table_on) ok = s.elevgw != nullptr;
  if (ok && s.inf_redist_on) ok = s.theta_init != nullptr && s.soil_porosity != nullptr;
  if (ok && !s.inf_redist_on) ok = s.soiltype != nullptr && s.theta_ml != nullptr;
  if (!ok) {
    raise_explained("Error: the soil-moisture account of %d cells lacks its soil arrays.\n", n);
    return false;
  }
  for (int i = 1; !s.inf_redist_on && i <= n; i++)
    if (s.soiltype[i] < 0 || s.soiltype[i] >= soil_table_size) {
      raise_explained("Error: cell %d has soil ID %d, outside 0 to %d.\n", i, s.soiltype[i],
                      soil_table_size - 1);
      return false;
    }
  return true;
}

void clear_infiltration_state(model_state &s, int i) {
  for (double *v : {s.cum_infil, s.cum_infil_prev, s.infiltrated_depth, s.infiltration_rate})
    clear_at(v, i);
  if (s.richards_on) {
    richards_columns &rc = s.richards;
    if (rc.bound_type != nullptr) rc.bound_type[i] = 1;
    clear_at(rc.inf_rich, i);
  }
  if (!s.inf_redist_on) return;
  for (int *v : {s.iter_pond_1, s.iter_n, s.no_wat_prof, s.iter_i_less_k}) clear_at(v, i);
  const double theta = s.theta_init != nullptr ? s.theta_init[i] : 0.0;
  if (s.theta_front != nullptr) s.theta_front[i] = theta;
  if (s.redist_theta_out != nullptr) s.redist_theta_out[i] = theta;
  clear_at(s.redist_f1, i);
}

// Soil-moisture depth of cell i against the water table, cm.
void set_zone_depth(model_state &s, int i, double t1, double t2) {
  double &depth = s.soil_wt_depth[i];
  depth = s.inf_redist_on ? s.soil_moist_depth_cm : t1 + t2;
  if (!s.water_table_on) return;
  const double above = s.ground_elev[i] - s.elevgw[i];  // m of unsaturated soil
  if (above <= 0.0) {
    if (s.inf_redist_on) {
      s.theta_init[i] = s.soil_porosity[i];
    } else {
      const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
      for (int k = 1; k <= 3; k++) s.theta_ml[i][k] = sl.porosity[k];
    }
    depth = 0.0;
    if (!channel_lake_cell(s, i)) {
      s.yes_exfil[i] = 1;
      s.exfil_flag = 1;
    }
    return;
  }
  // The layered zone is the cell's own two layers.
  const double zone_cm = s.layered_soil_on ? t1 + t2 : s.soil_moist_depth_cm;
  if (zone_cm / cm_per_m > above) depth = above * cm_per_m;
  if (s.gw_simulation_on) s.gw_inf_redist_theta[i] = s.gw_porosity[i] * s.single_unsat_sat;
}

void set_soil_water(model_state &s, int i, double t1, double t2) {
  const double d = s.soil_wt_depth[i];
  double &w1 = s.soil_layer1_water[i];
  double &w2 = s.soil_layer2_water[i];
  if (s.inf_redist_on) {
    const double theta = s.theta_init[i];
    const double top = s.top_layer_depth_cm;
    s.soil_zone_water[i] = theta * d;
    w1 = (d > top ? top : d) * theta;
    w2 = d > top ? (d - top) * theta : 0.0;
    return;
  }
  const double *theta = s.theta_ml[i];
  if (d <= t1) {
    w1 = d * theta[1];
    w2 = 0.0;
  } else {
    w1 = t1 * theta[1];
    w2 = (d < t1 + t2 ? d - t1 : t2) * theta[2];
  }
  s.soil_zone_water[i] = w1 + w2;
}

void reset_snow_cell(model_state &s, int i) {
  if (s.sn_stat != nullptr) {
    for (int k = 1; k <= snow_stat_entries; k++) s.sn_stat[i][k] = 0.0;
    s.sn_stat[i][snow_stat_fraction] = snow_default_b;
    s.sn_stat[i][snow_stat_density] = snow_default_a;
  }
  clear_at(s.frozen_ground_index, i);
  if (s.run_params.init_swe_depth_mode > 0) return;
  clear_at(s.swe, i);
  clear_at(s.swe_x10, i);
}

void init_cell(model_state &s, int i) {
  double t1 = 0.0, t2 = 0.0;  // layers 1 and 2 of the cell's soil, cm
  if (s.soiltype != nullptr && s.soiltype[i] >= 0 && s.soiltype[i] < soil_table_size) {
    const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
    t1 = sl.thickness[1];
    t2 = sl.thickness[2];
  }
  if (s.gw_simulation_on) clear_at(s.gw_exchange, i);
  if (any_infiltration(s)) clear_infiltration_state(s, i);
  if (s.soil_moist_on) {
    clear_at(s.yes_exfil, i);
    clear_at(s.surface_et, i);
    if (s.water_table_on) clear_at(s.gw_recharge_depth, i);
    set_zone_depth(s, i, t1, t2);
    set_soil_water(s, i, t1, t2);
    s.initial_soil_water += s.soil_zone_water[i] / cm_per_m * s.cell_size * s.cell_size;
  }
  if (s.layered_soil_on) clear_at(s.wetdep, i);
  if (s.long_term) reset_snow_cell(s, i);
}

// Initial water surface of cell i's overland lake is below its ground: the
// run stops. False then.
bool add_olake_cell(model_state &s, int i) {
  const int k = s.oland_lake_mask[i];
  if (k < 1 || k > s.num_olakes) return true;
  const double wse = s.olake_records[k].init_wse;
  const double d = wse - s.ground_elev[i];
  if (d < 0.0) {
    raise_explained(
        "\nWARNING: initial water surface elevation in lake %d is %f which is\n"
        "less than the land surface elevation in grid cell %d, %f.\n"
        "You should either raise your initial lake elevation or lower that grid\n"
        "cell elevation.  Program stopped.\n",
        k, wse, i, s.ground_elev[i]);
    return false;
  }
  s.initial_olake_volume += d * s.cell_size * s.cell_size;
  return true;
}

// Water of the soil column of cell i, m3 (soil-moisture zone, and the
// unsaturated soil below it down to the water table).
double soil_column_water(const model_state &s, int i) {
  const double area = s.cell_size * s.cell_size;
  const double zone_m = s.soil_wt_depth[i] / cm_per_m;
  const double water_m = s.soil_zone_water[i] / cm_per_m;
  if (s.gw_simulation_on && s.elevgw != nullptr && s.gw_inf_redist_theta != nullptr) {
    const double u = s.ground_elev[i] - s.elevgw[i];
    if (u >= zone_m) return ((u - zone_m) * s.gw_inf_redist_theta[i] + water_m) * area;
  }
  return water_m * area;
}

// Second pass: aquifer, overland lakes and the soil columns; false after a
// reported error.
bool sum_storages(model_state &s) {
  const double area = s.cell_size * s.cell_size;
  const bool aquifer = s.gw_simulation_on && s.elevgw != nullptr && s.bottom_elev != nullptr &&
                       s.gw_porosity != nullptr;
  const bool olakes = s.olake_on && s.oland_lake_mask != nullptr;
  const richards_columns &rc = s.richards;
  const bool columns =
      s.richards_on && rc.THETA != nullptr && rc.DZ != nullptr && rc.numcells != nullptr;
  double soil_total = 0.0;
  for (int i = 1; i <= s.num_cells; i++) {
    if (aquifer) s.initial_gw_storage += gw_cell_water(s, i, s.elevgw[i], s.gw_porosity[i]) * area;
    if (olakes && !add_olake_cell(s, i)) return false;
    if (s.soil_moist_on) soil_total += soil_column_water(s, i);
    if (!columns) continue;
    for (int j = 1; j <= rc.numcells[i] - 1; j++) {
      const double v = rc.THETA[i][j] * rc.DZ[i][j] / cm_per_m * area;
      soil_total += v;
      s.initial_richards_water += v;
    }
  }
  if (s.soil_moist_on) s.initial_richards_water = soil_total;
  return true;
}

}  // namespace

void init_soil_and_lake_storage(model_state &s) {
  if (s.green_ampt_on || s.inf_redist_on) {
    if (s.top_layer_depth_cm < depth_eps) s.top_layer_depth_cm = s.soil_moist_depth_cm;
    if (s.mixing_layer_depth_cm < depth_eps) s.mixing_layer_depth_cm = s.top_layer_depth_cm;
    // The soil stores read their first layer under this name.
    s.soil_layer1_depth = s.top_layer_depth_cm;
  }
  if (s.num_cells == 0) return;
  if (s.soil_moist_on && !alloc_soil_stores(s)) return;
  if (s.long_term) {
    s.melt_vol_layers = melt_table_size;
    s.snow_wave_exponent = snow_default_a;
    s.snow_phi = snow_default_b;
    s.snow_dt_seconds = snow_time_value;
  }
  s.initial_soil_water = 0.0;
  s.initial_gw_storage = 0.0;
  s.initial_olake_volume = 0.0;
  s.initial_richards_water = 0.0;
  for (int i = 1; i <= s.num_cells; i++) init_cell(s, i);
  // Without the groundwater model no step moves the given table, so the
  // cells it reaches seep from the start.
  if (s.soil_moist_on && s.water_table_on && !s.gw_simulation_on && s.exfil_flag)
    s.exfil_present = 1;
  sum_storages(s);
}

void compute_initial_surface_volume(model_state &s) {
  s.initial_surface_volume = 0.0;
  if (s.ov_depth == nullptr) return;
  const bool olakes = s.olake_on && s.oland_lake_mask != nullptr;
  const bool chan_lakes = !s.olake_on && s.lakes_on && s.chan.lake_mask != nullptr;
  double volume = 0.0;
  for (int i = 1; i <= s.num_cells; i++) {
    if (olakes && s.oland_lake_mask[i] != 0) continue;
    if (chan_lakes && s.chan.lake_mask[i] != 0) continue;
    volume += s.ov_depth[i] * s.cell_size * s.cell_size;
  }
  s.initial_surface_volume = volume;
  s.initial_snow_volume = snow_water_volume(s, false);
}
