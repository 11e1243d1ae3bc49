// Constituent initial masses: init_constituent_masses fixes the depths of the
// soil layers that carry constituents, turns per-day rates into per-second
// rates, turns the initial surface and top-soil concentrations into masses
// and sums the initial masses per constituent for the mass balances.
#include "input/input.h"

#include "model/model_state.h"

namespace {

constexpr double depth_eps = 1e-16;  // m of water, and cm of mixing layer
constexpr double cm_per_m = 100.0;
constexpr double seconds_per_day = 86400.0;
constexpr double load_scale = 1000.0;  // ov_con_load is kept in thousandths
constexpr double mass_scale = 1000.0;  // the initial-mass totals are in thousands
constexpr int per_day_type = 1;        // constituent kind whose rates are per day
constexpr int nutrient_type = 2;
constexpr int nutrient_extra_type = 3;

bool grow_layers(guarded_array<double> &a, const char *name, int n) {
  a.set_name(name);
  if (a.count < n) a.grow(n - a.count);
  return a.count >= n;
}

// Thickness and bottom depth of each constituent soil layer, m; false when
// the arrays could not be made.
bool set_layer_depths(model_state &s) {
  guarded_array<double> &th = s.soil_con_layer_thickness;
  guarded_array<double> &bot = s.soil_con_layer_bottom;
  const int n = s.inf_redist_on || s.layered_soil_on ? 3 : (s.green_ampt_on ? 1 : 0);
  if (n == 0) return true;
  if (!grow_layers(th, "soil_con_layer_thickness", n) ||
      !grow_layers(bot, "soil_con_layer_bottom", n))
    return false;
  if (s.layered_soil_on && !s.inf_redist_on) return true;
  th[1] = s.mixing_layer_depth_cm / cm_per_m;
  bot[1] = th[1];
  if (!s.inf_redist_on) return true;
  if (s.num_soil_con_layers == 2) {
    th[2] = (s.soil_moist_depth_cm - s.mixing_layer_depth_cm) / cm_per_m;
    bot[2] = bot[1] + th[2];
  } else if (s.num_soil_con_layers == 3) {
    th[2] = (s.top_layer_depth_cm - s.mixing_layer_depth_cm) / cm_per_m;
    bot[2] = th[2] + bot[1];
    th[3] = (s.soil_moist_depth_cm - s.top_layer_depth_cm) / cm_per_m;
    bot[3] = th[3] + bot[2];
  }
  return true;
}

// Row i of a [constituent][cell] table, or null when it does not cover the cells.
double *table_row(const guarded_array2d<double> &t, int i, int cells) {
  return t.width >= cells ? t.row(i) : nullptr;
}

bool channel_lake_cell(const model_state &s, int j) {
  return s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[j] != 0;
}

// Per-day rates of constituent i to per-second rates, with the soil copy.
void convert_rates(model_state &s, int i) {
  const int n = s.num_cells;
  double *rate1 = table_row(s.con_ov_decay, i, n);
  double *rate2 = table_row(s.con_ov_uptake, i, n);
  double *soil = s.soil_constituents_on ? table_row(s.soil_con_rate_table, i, n) : nullptr;
  for (int j = 1; j <= n; j++) {
    if (rate1 != nullptr) rate1[j] /= seconds_per_day;
    if (rate2 != nullptr) rate2[j] /= seconds_per_day;
    if (soil != nullptr) soil[j] = rate1 != nullptr ? rate1[j] : 0.0;
  }
}

// Depth and porosity of the first constituent soil layer of cell j.
void top_soil_layer(const model_state &s, int j, double &depth, double &porosity) {
  if (s.layered_soil_on && s.soiltype != nullptr) {
    const soil_layer_record &sl = s.soil_layer_table[s.soiltype[j]];
    const double mixing = s.mixing_layer_depth_cm;
    depth = (mixing > depth_eps && mixing < sl.thickness[1] ? mixing : sl.thickness[1]) / cm_per_m;
    porosity = sl.porosity[1];
    return;
  }
  depth = s.soil_con_layer_thickness.count >= 1 ? s.soil_con_layer_thickness[1] : 0.0;
  porosity = s.soil_porosity != nullptr ? s.soil_porosity[j] : 0.0;
}

void init_cell_masses(model_state &s, int i, int j, double *load, bool soil) {
  const double area = s.cell_size * s.cell_size;
  double &conc = s.ov_con_conc[i][j];
  double &mass = s.ov_con_mass[i][j];
  double top_load = 0.0;
  if (load != nullptr) {
    load[j] *= load_scale;
    top_load = load[j];
  }
  if (s.ov_depth[j] > depth_eps) {
    mass = s.ov_depth[j] * conc * area;
  } else {
    mass = 0.0;
    conc = 0.0;
  }
  if (channel_lake_cell(s, j)) {
    mass = 0.0;
    conc = 0.0;
  } else {
    s.ov_mass_init[i] += mass / mass_scale;
  }
  if (soil) {
    double **m = s.soil_mass.planes[i];
    double **c = s.soil_conc.planes[i];
    for (int k = 1; k <= s.num_soil_con_layers; k++) m[j][k] = c[j][k] = 0.0;
    c[j][1] = top_load / load_scale;
    double depth = 0.0, porosity = 0.0;
    top_soil_layer(s, j, depth, porosity);
    top_load = c[j][1] * depth * area * soil_solid_density * (1.0 - porosity);
    if (load != nullptr) load[j] = top_load;
    m[j][1] = top_load;
  }
  // The soil pools of the nutrient module hold their mass already.
  const int type = s.constituent_type[i];
  if ((type == nutrient_type || type == nutrient_extra_type) && s.soil_constituents_on &&
      s.soil_mass.plane_count >= i)
    for (int k = 1; k <= s.num_soil_con_layers; k++) top_load += s.soil_mass.planes[i][j][k];
  if (s.con.ov_con_land_mass != nullptr) s.con.ov_con_land_mass[i][j] = top_load;
  s.ov_land_mass_init[i] += top_load / mass_scale;
  s.global_mass_init[i] += (mass + top_load) / mass_scale;
}

// Arrays the masses go to; false after a reported failure.
bool have_mass_arrays(model_state &s) {
  const int nc = s.num_constituents;
  const int n = s.num_cells;
  if (s.ov_con_mass == nullptr) alloc_matrix_named(nc, n, &s.ov_con_mass, "ov_con_mass");
  bool ok = s.ov_con_mass != nullptr && s.ov_con_conc != nullptr && s.ov_depth != nullptr &&
            s.ov_mass_init.count >= nc && s.ov_land_mass_init.count >= nc &&
            s.global_mass_init.count >= nc && s.constituent_type.count >= nc;
  if (ok && s.soil_constituents_on && s.num_soil_con_layers > 0) {
    if (s.soil_mass.plane_count == 0) s.soil_mass.grow_fill(nc, 0.0, n, s.num_soil_con_layers);
    if (s.soil_conc.plane_count == 0) s.soil_conc.grow_fill(nc, 0.0, n, s.num_soil_con_layers);
    if (s.soil_con_rate_table.row_count == 0) s.soil_con_rate_table.grow_zero(nc, n);
    ok = s.soil_mass.plane_count >= nc && s.soil_conc.plane_count >= nc &&
         s.soil_mass.col_count >= s.num_soil_con_layers &&
         s.soil_conc.col_count >= s.num_soil_con_layers && s.soil_con_rate_table.row_count >= nc;
  }
  if (ok && s.layered_soil_on && s.soiltype != nullptr)
    for (int j = 1; ok && j <= n; j++) ok = s.soiltype[j] >= 0 && s.soiltype[j] < soil_table_size;
  if (!ok)
    raise_explained("Error: no memory or no arrays for the initial masses of %d constituents.\n",
                    nc);
  return ok;
}

}  // namespace

void init_constituent_masses(model_state &s) {
  if (!s.ov_con_trans || s.num_constituents <= 0 || s.num_cells == 0) return;
  if (!set_layer_depths(s) || !have_mass_arrays(s)) {
    if (global_error.code == 0 && !global_error.error_flag)
      raise_explained("Error: no memory for the constituent soil layers.\n");
    return;
  }
  for (int i = 1; i <= s.num_constituents; i++) {
    s.ov_mass_init[i] = 0.0;
    s.ov_land_mass_init[i] = 0.0;
    const int type = s.constituent_type[i];
    if (type == per_day_type) convert_rates(s, i);
    double *load = table_row(s.ov_con_load, i, s.num_cells);
    const bool soil = type != nutrient_type && type != nutrient_extra_type &&
                      s.soil_constituents_on && s.num_soil_con_layers > 0;
    for (int j = 1; j <= s.num_cells; j++) init_cell_masses(s, i, j, load, soil);
  }
}
