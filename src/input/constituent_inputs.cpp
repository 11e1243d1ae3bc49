// Constituent and sediment inputs: setup_sediments (size classes, erosion
// properties, settling velocities, sand and fine classes),
// open_sediment_outputs, read_contaminant_inputs, read_soil_con_layers and
// alloc_constituent_arrays;
// water_kinematic_viscosity and settling_velocity give the physics.
#include "input/spatial_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double gravity = 9.81;         // m/s2
constexpr double water_density = 998.2;  // kg/m3
constexpr double stokes_limit = 1e-4;    // m: finer particles settle by Stokes' law
constexpr double depth_eps = 1e-16;      // cm
constexpr int sed_components = 4;        // volume components per cell and class
constexpr int nutrient_species = 9;      // water species of the nutrient module
constexpr int nutrient_soil_extras = 4;  // extra items with soil constituents
constexpr int contaminant_type = 1;
constexpr int nutrient_type = 2;
constexpr int nutrient_extra_type = 3;
constexpr int first_formula = 1;  // transport-capacity formulas of the "soil_erosion" card
constexpr int last_formula = 6;

// Looks at error_flag alone, not at global_error.code. Code that wants its callers to stop must
// therefore leave the flag set, as open_output does by hand after raise_error.
bool failed() {
  return global_error.error_flag != 0;
}

// Grows a [row 1..][cell 0..cols] matrix from old_rows to new_rows rows of
// zeros, keeping the rows it had; false when no memory.
bool grow_matrix_rows(double **&m, int old_rows, int new_rows, int cols, const char *name) {
  // The old matrix must have the same number of columns, because cols + 1 values are copied per
  // row, column 0 included. The new matrix is made before the old one is freed, so a failed
  // allocation leaves m and its rows as they were.
  if (new_rows <= old_rows || cols <= 0) return true;
  double **grown = nullptr;
  alloc_matrix_named(new_rows, cols, &grown, name);
  if (grown == nullptr) return false;
  // old_rows can be above zero while m is still null, since setup_sediments raises
  // num_constituents without making these matrices. In that case there is nothing to copy and all
  // rows start at zero.
  for (int r = 1; r <= old_rows && m != nullptr; r++) std::copy(m[r], m[r] + cols + 1, grown[r]);
  free_matrix(&m);
  m = grown;
  return true;
}

bool open_output(guarded_file &file, const char *name, const char *mode, const char *kind) {
  if (file.open(name, mode)) return true;
  raise_error(4, kind, name);
  global_error.error_flag = 1;
  return false;
}

bool alloc_sediment_arrays(model_state &s, int n) {
  const int cells = s.num_cells;
  const run_params &p = s.run_params;
  bool ok = true;
  // need_cells stands before "&& ok" so that it runs even when an earlier array failed; the other
  // order would skip it.
  auto vec = [&](double *&v, const char *name) { ok = need_cells(v, cells, name) && ok; };
  auto mat = [&](double **&m, int rows, int cols, const char *name) {
    // A matrix that is already there is kept with its size, so only null pointers lead to an
    // allocation.
    if (m == nullptr) alloc_matrix_named(rows, cols, &m, name);
    ok = m != nullptr && ok;
  };
  if (p.max_sed_flux_given) {
    mat(s.ov_qsmax, cells, n, "ov_qsmax");
    vec(s.ov_qsmax_total, "ov_qsmax_total");
  }
  if (p.net_sed_volume_given) vec(s.ov_net_sed, "ov_net_sed");
  if (p.vol_sed_susp_given) {
    mat(s.ov_qsconc, cells, n, "ov_qsconc");
    vec(s.ov_conc, "ov_conc");
  }
  for (auto v : {std::pair<double **, const char *>{&s.qsx, "qsx"},
                 {&s.qsy, "qsy"},
                 {&s.splash_K, "splash_K"},
                 {&s.sed_K, "sed_K"},
                 {&s.detach_coef, "detach_coef"},
                 {&s.detach_crit, "detach_crit"},
                 {&s.detach_exp, "detach_exp"}})
    vec(*v.first, v.second);
  // Both cubes are indexed [cell][class][component], while the totals such as tot_sed drop the
  // cell and are [class][component].
  if (s.vol_sed == nullptr) alloc_cube_named(cells, n, sed_components, &s.vol_sed, "vol_sed");
  if (s.sed_fract == nullptr) alloc_cube_named(cells, n, sed_components, &s.sed_fract, "sed_fract");
  ok = s.vol_sed != nullptr && s.sed_fract != nullptr && ok;
  mat(s.tot_sed, n, sed_components, "tot_sed");
  alloc_ivector_named(&s.sed_class, n, "sed_class");
  mat(s.global_mass_sed, n, sed_components, "GLOBAL_MASS_SED");
  mat(s.global_vol_sed, n, sed_components, "GLOBAL_VOL_SED");
  alloc_ivector_named(&s.sed_sand, n, "sand");
  ok = s.sed_class != nullptr && s.sed_sand != nullptr && ok;
  mat(s.ov_sed_conc, cells, n, "ov_sed_conc");
  mat(s.ov_sed->ov_sed_vol_deposited, cells, n, "ov_sed_vol_deposited");
  mat(s.ov_sed->ov_sed_vol_eroded, cells, n, "ov_sed_vol_eroded");
  mat(s.ov_sed->ov_qsvol, cells, n, "ov_sed->ov_qsvol");
  if (!ok) raise_explained("Error: no memory for %d sediment classes over %d cells.\n", n, cells);
  return ok;
}

// Settling velocity, density and sand or fine class of every size class.
void classify_sediments(model_state &s, int n) {
  // Needs spec_grav and part_diam from the sediments table and the viscosity that setup_sediments
  // derives from the water temperature. The velocity and density arrays are indexed by class
  // number, not by the sorted order in sed_class.
  alloc_vector_named(&s.fall_velocity, n, "fall_velocity");
  alloc_vector_named(&s.particle_density, n, "particle_density");
  if (s.fall_velocity == nullptr || s.particle_density == nullptr) {
    raise_explained("Error: no memory for %d sediment classes.\n", n);
    return;
  }
  const double nu = s.sed_kinematic_viscosity;
  s.num_fine_classes = 0;
  s.num_sand_classes = 0;
  for (int j = 1; j <= n; j++) {
    // For a specific gravity of 2.65 this gives 2.65 * 998.2 * 1000 = 2645230 g/m3.
    s.particle_density[j] = s.spec_grav[j] * water_density * 1000.0;  // g/m3
    s.fall_velocity[j] = settling_velocity(s.spec_grav[j], s.part_diam[j], nu);
    // A diameter equal to sand_size counts as sand. Both are in mm.
    s.sed_sand[j] = s.part_diam[j] < s.run_params.sand_size ? 0 : 1;
    if (s.sed_sand[j])
      s.num_sand_classes++;
    else
      s.num_fine_classes++;
  }
  // sed_class becomes a list of class numbers with the fine classes first and the sand classes
  // after them, each group in table order. With sand_size 0.05 and diameters 0.1, 0.01 and 0.2,
  // sed_sand is 1, 0, 1 and sed_class is 2, 1, 3; the first num_fine_classes entries are the fine
  // ones.
  int k = 0;
  for (int pass = 0; pass <= 1; pass++)
    for (int j = 1; j <= n; j++)
      if (s.sed_sand[j] == pass) s.sed_class[++k] = j;
}

// Soil layers that carry constituents, from the layer depths in cm.
int soil_con_layers(const model_state &s, double moist, double top, double mixing) {
  // Infiltration with redistribution is tested first and wins over the other soil options. A layer
  // counts only if it has thickness: depths of 100, 30 and 5 cm give 3 layers, 100, 30 and 30 give
  // 2, and three equal depths give 1.
  if (s.inf_redist_on)
    return 1 + (moist - top > depth_eps ? 1 : 0) + (top - mixing > depth_eps ? 1 : 0);
  if (s.green_ampt_on) return 1;
  // Here the mixing depth only decides whether there is one layer more; its size does not matter.
  if (s.layered_soil_on) return mixing > 0.0 ? 3 : 2;
  return 0;
}

}  // namespace

// Converts the depths from m to cm, fills in zero depths and sets num_soil_con_layers. The
// filled-in depths stay local, so run_params keeps the values it was given.
void read_soil_con_layers(model_state &s) {
  const run_params &p = s.run_params;
  double moist = p.soil_moist_depth * 100.0;
  double top = p.top_layer_depth * 100.0;
  double mixing = p.mixing_layer_depth * 100.0;
  if (s.green_ampt_on || s.inf_redist_on) {
    // The order matters: mixing falls back on top after top itself may have fallen back on moist.
    // A moisture depth of 0.5 m with the other two zero becomes 50, 50 and 50 cm, hence one layer.
    if (top == 0.0) top = moist;
    if (mixing == 0.0) mixing = top;
  }
  s.num_soil_con_layers = soil_con_layers(s, moist, top, mixing);
  // With no cells or no layers the two water-content matrices are not made, so they may be used
  // only when num_soil_con_layers is above zero.
  if (s.num_cells <= 0 || s.num_soil_con_layers <= 0) return;
  alloc_matrix_named(s.num_cells, s.num_soil_con_layers, &s.soil_con_theta, "THETA");
  alloc_matrix_named(s.num_cells, s.num_soil_con_layers, &s.soil_con_theta_sat, "THETAS");
}

// Takes t in degrees Celsius and returns m2/s. The powers of 6005.52 cancel, which leaves
// 7.125e-10 * ((t + 6005.52) / (t + 45.28))^1.6012: about 1.79e-6 at 0 degrees and 1.0e-6 at 20. t
// must stay above -45.28; setup_sediments passes no value below 0.
double water_kinematic_viscosity(double t) {
  constexpr double e = 1.6012;
  return 7.125025025025025e-10 * std::pow(6005.52, e) / std::pow(t + 45.28, e) *
         std::pow(t / 6005.52 + 1.0, e);
}

// Takes the specific gravity g, the diameter in mm and the viscosity nu in m2/s, and returns m/s.
// nu must be above zero, and g must not be below 1 for coarse grains, where a negative base under
// a fractional power gives no number.
double settling_velocity(double g, double d_mm, double nu) {
  const double d = d_mm / 1000.0;  // m
  if (d > stokes_limit) {
    // dstar is the dimensionless grain diameter. For g = 2.65, 0.2 mm and nu = 1e-6, dstar is
    // about 5.06 and the velocity about 0.027 m/s.
    const double dstar = std::pow((g - 1.0) * gravity / (nu * nu), 0.3333333) * d;
    return (std::sqrt(0.0139 * dstar * dstar * dstar + 1.0) - 1.0) * 8.0 * nu / d;
  }
  // A diameter of exactly 0.1 mm still comes here. For g = 2.65, 0.05 mm and nu = 1e-6 the result
  // is about 0.0022 m/s, and a zero diameter gives 0 without a division by d.
  return (g - 1.0) * gravity * d * d / (18.0 * nu);  // Stokes
}

// Stops at the first file that does not open. It returns nothing; the caller learns of the failure
// from error_flag, which open_output sets.
void open_sediment_outputs(model_state &s) {
  if (!s.sediment_control.on) return;
  const run_params &p = s.run_params;
  if (p.vol_sed_susp_given &&
      !open_output(s.sed_susp_file, p.vol_sed_susp, "w", "output suspended sediment"))
    return;
  if (p.max_sed_flux_given && s.grid_time_params.map_type != 0 &&
      !open_output(s.sed_flux_file, p.max_sed_flux, "w", "output sediment flux"))
    return;
  // Unlike its neighbours, the outlet hydrograph depends on no card flag and is opened whenever
  // sediment transport is on.
  if (!open_output(s.sed_outlet_file, p.outlet_sed_flux, "w", "outlet sediment hydrograph")) return;
  if (p.outlet_sed_tss_given &&
      !open_output(s.sed_tss_file, p.outlet_sed_tss, "w", "outlet sediment tss file"))
    return;
  if (!(p.in_sed_loc_given && s.chan_sediment_on)) return;
  // The first of these files is an input and is opened for reading; it names the places for the
  // hydrographs written to the second.
  if (!open_output(s.sed_in_loc_file, p.in_sed_loc, "r", "input sed. hydrograph locations") ||
      !open_output(s.sed_out_loc_file, p.out_sed_loc, "w", "output sed. hydrograph locations"))
    return;
  if (p.out_tss_loc_given)
    open_output(s.sed_tss_loc_file, p.out_tss_loc, "w", "output sediment tss hydrograph locations");
}

// The order of the steps counts: the formula is checked before any file is opened, the class count
// must be known before the per-class arrays are made, and these must exist before the erosion
// table fills them. classify_sediments comes last. A failure returns at once and leaves the
// earlier steps in place.
void setup_sediments(model_state &s) {
  if (!s.sediment_control.on) return;
  const run_params &p = s.run_params;
  if (s.ov_sed == nullptr) s.ov_sed = new ov_sed_record;
  s.sed_formula = p.soil_erosion;
  s.sediment_mode = 1;
  // Card value 13 becomes formula 3 in mode 2, while 3 stays formula 3 in mode 1. Values 7 to 9
  // keep their number, 10 becomes 0 and 17 becomes 7, so the range check below refuses them all.
  if (s.sed_formula > 9) {
    s.sed_formula -= 10;
    s.sediment_mode = 2;
  }
  // The other numbers of the card name no relation of their own.
  if (s.sed_formula < first_formula || s.sed_formula > last_formula) {
    raise_explained(
        "Error: the \"soil_erosion\" card value %d selects sediment transport-capacity formula "
        "%d; formulas 1 to 6 exist (card values 1 to 6, or 11 to 16 to carry the size classes "
        "as constituents).\n",
        p.soil_erosion, s.sed_formula);
    return;
  }
  if (s.chan_sediment_on && !(p.sand_size > 0.0)) {
    raise_explained(
        "Error: channel sediment transport needs the sand diameter of the \"sand_size\" card "
        "(mm, above 0).\n");
    return;
  }
  s.sediment_control.elev_update = p.adjust_elev_given;
  s.sed_water_temp = std::max(0.0, p.water_temp);
  s.sed_kinematic_viscosity = water_kinematic_viscosity(s.sed_water_temp);
  open_sediment_outputs(s);
  if (failed()) return;

  spatial_message(s, "Reading sediments table from mapping table file\n");
  if (!table_exists(s, table_type::sediments)) {
    raise_error(92);
    report_error(global_error);
    return;
  }
  int n = 0;
  read_sediment_table(p.mapping_table, n, &s.spec_grav, &s.part_diam, &s.sed_output_names,
                      &s.f_bind);
  if (failed()) return;
  s.num_sed_classes = n;
  s.ov_sed->num_classes = n;
  if (n <= 0) {
    raise_explained("Error: the SEDIMENTS table gives no sediment classes.\n");
    return;
  }
  // In mode 2 each size class takes a constituent number, so constituents added later by
  // alloc_constituent_arrays are numbered after them.
  if (s.sediment_mode == 2) {
    s.ov_con_trans = 1;
    s.num_constituents += n;
  }
  if (!alloc_sediment_arrays(s, n)) return;

  spatial_message(s, "Reading soil erosion properties table from mapping table file\n");
  if (!table_exists(s, table_type::soil_erosion_props)) {
    raise_error(93);
    report_error(global_error);
    return;
  }
  read_soil_erosion_table(p.mapping_table, s.splash_K, s.detach_coef, s.detach_exp, s.detach_crit,
                          s.sed_K, s.sed_fract, make_index_map_context(s), n);
  if (global_error.code != 0) report_error(global_error);
  if (failed()) return;
  need_cells(s.channel_cells, s.num_cells, "channel_cells");
  classify_sediments(s, n);
}

// Appends n constituents to those already counted, so it can run once for contaminants and again
// for nutrients. In nutrient mode the n passed in is ignored and becomes 9, or 13 when both soil
// constituents and vqt are on.
void alloc_constituent_arrays(model_state &s, int n, int num_cells, bool nutrient_mode) {
  if (nutrient_mode)
    n = nutrient_species + (s.soil_constituents_on && s.vqt ? nutrient_soil_extras : 0);
  if (n <= 0) return;
  if (s.cell_source == nullptr) {
    need_cells(s.cell_source, num_cells, "cell_source");
    if (s.run_params.contam_map_given) need_cells(s.contam_map, num_cells, "contam_map");
  }
  for (guarded_array<double> *a : {&s.ov_mass_init,
                                   &s.ov_mass_final,
                                   &s.ov_mass_out,
                                   &s.ov_qlat_mass,
                                   &s.ov_mass_decay,
                                   &s.ov_point_mass,
                                   &s.ov_exfil_mass,
                                   &s.ov_precip_mass,
                                   &s.ov_infil_mass,
                                   &s.ov_mass_error,
                                   &s.ov_land_mass,
                                   &s.ov_land_mass_init,
                                   &s.ov_land_mass_final,
                                   &s.ov_uptake_mass,
                                   &s.ov_out_dmt,
                                   &s.ov_point_dmt,
                                   &s.ov_decay_dmt,
                                   &s.ov_infil_dmt,
                                   &s.ov_qlat_dmt,
                                   &s.ov_uptake_dmt,
                                   &s.ov_precip_dmt,
                                   &s.ov_vqt_dmt,
                                   &s.ov_vqt_dmt_in,
                                   &s.ov_vqt_dmt_out,
                                   &s.global_mass_con_error,
                                   &s.global_mass_decay,
                                   &s.global_mass_init,
                                   &s.global_mass_final,
                                   &s.global_point_source,
                                   &s.global_mass_out,
                                   &s.global_gw_mass,
                                   &s.event_ov_mass_init,
                                   &s.event_ov_decay_mass,
                                   &s.event_ov_uptake_mass,
                                   &s.event_ov_infil_mass,
                                   &s.event_ov_exfil_mass,
                                   &s.event_ov_qlat_mass,
                                   &s.event_ov_mass_out,
                                   &s.event_ov_point_mass,
                                   &s.event_ov_precip_mass,
                                   &s.event_ov_land_mass,
                                   &s.event_ov_neg_mass,
                                   &s.ov_exit_mass})
    a->grow_fill(n, 0.0);
  // The contaminant table has grown these two already.
  if (nutrient_mode || !s.contam_from_table) {
    // Growing them again for table contaminants would add n surplus entries and shift the index of
    // each constituent appended afterwards.
    s.precip_conc.grow_fill(n, 0.0);
    s.water_soil_partition_coef.grow_fill(n, 0.0);
  }
  // The former count is kept because it gives both the first nutrient number and the number of
  // matrix rows to preserve. With 2 constituents present, the nutrients start at 3.
  const int old = s.num_constituents;
  s.num_constituents += n;
  if (nutrient_mode) {
    s.num_nutrient_items = n;
    s.first_nutrient_item = old + 1;
    // Types are appended one by one: items 1 to 9 get the nutrient type and items 10 to 13, if
    // present, the extra type, which init_constituent_masses treats alike.
    for (int k = 1; k <= n; k++)
      s.constituent_type.grow_fill(1, k <= nutrient_species ? nutrient_type : nutrient_extra_type);
  } else {
    s.num_contaminants = n;
    s.constituent_type.grow_fill(n, contaminant_type);
  }
  const bool ok =
      grow_matrix_rows(s.ov_con_conc, old, s.num_constituents, num_cells, "ov_con_conc") &&
      grow_matrix_rows(s.gw_con_conc, old, s.num_constituents, num_cells, "gw_con_conc") &&
      grow_matrix_rows(s.ov_exfil_cell_mass, old, s.num_constituents, num_cells,
                       "ov_exfil_cell_mass");
  if (!ok) raise_explained("Error: no memory for %d constituents over %d cells.\n", n, num_cells);
}

void read_contaminant_inputs(model_state &s) {
  if (!s.ov_con_trans) return;
  const run_params &p = s.run_params;
  const bool table = table_exists(s, table_type::contaminant_transport);
  // Sediment transport alone is enough to go on without a contaminant table; count then stays 0
  // and alloc_constituent_arrays returns without adding anything.
  if (!(table || s.sediment_control.on)) {
    spatial_message(s, "using uniform contaminant transport values\n");
    s.num_table_contaminants = 0;
    raise_error(125);
    return;
  }
  int count = 0;
  if (p.ov_con_trans && table) {
    // Must be set before alloc_constituent_arrays runs, which uses it to decide whether
    // precip_conc and the partition coefficients still have to grow.
    s.contam_from_table = 1;
    spatial_message(s, "reading contaminant transport table and map from master table file\n");
    // The position in this list is the table column: read_contaminant_table puts column 1 into the
    // first array, column 2 into the second and so on. A changed order would store values in the
    // wrong arrays.
    const contaminant_arrays arrays = {
        &s.con_ov_dispersion, &s.con_ov_decay,     &s.con_ov_uptake,      &s.ov_con_load,
        &s.con_exfil_conc,    &s.con_ov_init_conc, &s.con_soil_partition, &s.con_ov_max_conc};
    read_contaminant_table(p.mapping_table, arrays, s.precip_conc, s.water_soil_partition_coef,
                           make_index_map_context(s), s.num_cells, count, &s.contam_descriptions,
                           &s.contam_output_names);
    if (failed()) return;
  }
  s.num_table_contaminants = count;
  read_soil_con_layers(s);
  alloc_constituent_arrays(s, s.num_table_contaminants, s.num_cells, false);
  if (failed() || !p.contam_map_given) return;
  if (spatial_console(s)) std::printf("reading contamimant load map from file: %s\n", p.contam_map);
  summary_message(s, "reading contaminant load map from file: %s\n", p.contam_map);
  if (!need_cells(s.contam_map, s.num_cells, "contam_map") ||
      !read_real_map(s, s.contam_map_file, s.contam_map))
    return;
  // The map belongs to contaminant 1 alone and replaces the load its table column gave in every
  // cell. init_constituent_masses later multiplies these values by 1000, so they must be in the
  // same unit as the table's.
  double *load = s.ov_con_load.row(1);
  if (load == nullptr) {
    raise_explained("Error: a contaminant load map (\"contam_map\" card) needs a contaminant.\n");
    return;
  }
  for (int i = 1; i <= s.num_cells; i++) load[i] = s.contam_map[i];
}
