// Elevation, outlet and per-cell arrays: read_elevation_map fills the ground
// elevation and finds the outlet cell; alloc_grid_arrays allocates, once per
// run, the per-cell arrays that the options of the run need and reads the
// overland output locations.
#include "input/spatial_readers.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int snow_stat_columns = 22;  // columns of the layered-snow state table
constexpr int ml_columns = 4;          // columns of theta_ml: layers 1..3 and a spare

// Each list entry pairs the address of a pointer member with its label, so *a.first is the member
// of the model state itself. The result is true when need_cells succeeded for the whole list.
bool alloc_all(std::initializer_list<std::pair<double **, const char *>> arrays, int n) {
  bool ok = true;
  // The call stands to the left of &&, so it runs even when ok is already false. Turned round, the
  // first failure would leave the rest of the list unallocated.
  for (const auto &a : arrays) ok = need_cells(*a.first, n, a.second) && ok;
  return ok;
}

bool alloc_all(std::initializer_list<std::pair<int **, const char *>> arrays, int n) {
  bool ok = true;
  for (const auto &a : arrays) ok = need_cells(*a.first, n, a.second) && ok;
  return ok;
}

// The results of alloc_all are dropped here; alloc_grid_arrays looks at global_error later.
// compute_cell_slopes refuses to run without the two slope arrays.
void alloc_overland(model_state &s) {
  const int n = s.num_cells;
  alloc_all({{&s.ov_depth, "ov_depth"},
             {&s.ov_depth_old, "ov_depth_old"},
             {&s.cell_rain_rate, "cell_rain_rate"},
             {&s.ov_work, "ov_work"},
             {&s.ov_slope_x, "slope_x"},
             {&s.ov_slope_y, "slope_y"},
             {&s.ov_qx, "ov_qx"},
             {&s.ov_qy, "ov_qy"},
             {&s.ov_flow_vol_x, "ov_vol_x"},
             {&s.ov_flow_vol_y, "ov_vol_y"},
             {&s.ov_dh, "ov_dh"}},
            n);
  if (s.max_depth_on) need_cells(s.max_ov_depth, n, "max_depth");
  if (s.run_params.discharge_given || s.run_params.chan_discharge_given)
    need_cells(s.discharge_map, n, "discharge_map");
  // build_cell_connectivity raises an error when one of the four neighbour arrays is null, so this
  // allocation has to come before it.
  alloc_all({{&s.belowcon, "belowcon"},
             {&s.rightcon, "rightcon"},
             {&s.abovecon, "abovecon"},
             {&s.leftcon, "leftcon"},
             {&s.yes_exfil, "yes_exfil"}},
            n);
}

// A parameter array is needed when its own map is given or when a Green-Ampt table is there to
// supply the values. These arrays come before the any_infiltration test, so a given map gets its
// array even in a run without infiltration.
void alloc_soil_parameters(model_state &s) {
  const run_params &p = s.run_params;
  const int n = s.num_cells;
  // The table is looked up just for the three options named. With the table present and
  // conductivity as the one map given, ga_table still brings in all five arrays from sat_hyd_cond
  // to theta_resid.
  const bool ga_table = (s.green_ampt_on || s.inf_redist_on || s.long_term) &&
                        table_exists(s, table_type::green_ampt_infiltration);
  if (p.conductivity_given || ga_table) need_cells(s.sat_hyd_cond, n, "ksat");
  if (p.capillary_given || ga_table) need_cells(s.cap_head, n, "cap_head");
  if (p.porosity_given || ga_table) need_cells(s.soil_porosity, n, "soil_porosity");
  if (p.pore_index_given || ga_table) need_cells(s.pore_index, n, "pore_index");
  if (p.residual_sat_given || ga_table) need_cells(s.theta_resid, n, "residual_content");
  // The Green-Ampt table has no say here: area_factor depends on its own map alone.
  if (p.area_reduction_given) need_cells(s.area_factor, n, "area_reduction");
  // Everything below is state of the infiltration models. theta_init is among it, and
  // read_quib_exchange_maps reports an error if it has to read soil moisture into a null
  // theta_init.
  if (!any_infiltration(s)) return;

  alloc_all({{&s.theta_init, "init_moisture"},
             {&s.theta_front, "redist_moist_1"},
             {&s.surface_moisture, "surface_moisture"}},
            n);
  if (s.inf_redist_on) {
    alloc_all({{&s.redist_theta_out, "redist_moist_2"},
               {&s.soil_field_capacity, "field_capacity"},
               {&s.soil_wilting_point, "wilting_point"}},
              n);
    alloc_all({{&s.iter_pond_1, "iter_pond_1"},
               {&s.iter_n, "iter_n"},
               {&s.no_wat_prof, "no_wat_prof"},
               {&s.iter_i_less_k, "iter_i_less_k"}},
              n);
  }
  if (s.sacramento_on && p.topo_index) need_cells(s.topo_dex, n, "topo_dex");
  if (s.layered_soil_on || s.richards_on) need_cells(s.soiltype, n, "soiltype");
  if (s.layered_soil_on) {
    need_cells(s.wetdep, n, "wetdep");
    // A table from an earlier call is kept, and a grid without cells gets none. The guard is
    // needed because this call goes straight to the matrix allocator instead of need_cells.
    if (s.theta_ml == nullptr && n > 0) alloc_matrix_named(n, ml_columns, &s.theta_ml, "THETA_ML");
  }
  if (s.richards_on) {
    alloc_richards_counts(s);
    // alloc_groundwater can ask for the same two arrays again, so need_cells has to cope with a
    // pointer that is already set.
    alloc_all({{&s.elevgw, "elevgw"}, {&s.bottom_elev, "bottom_elev"}}, n);
  }
}

void alloc_groundwater(model_state &s) {
  const int n = s.num_cells;
  // Stream loss, channel constituents and channel sediment need the boundary map and the
  // groundwater elevation too, even when the aquifer itself is not simulated.
  if (s.water_table_on || s.run_params.stream_loss || s.chan_con_trans || s.chan_sediment_on) {
    need_cells(s.gwbound, n, "gwbound");
    need_cells(s.elevgw, n, "elevgw");
  }
  if (s.water_table_on) need_cells(s.bottom_elev, n, "bottom_elev");
  if (!s.gw_simulation_on) return;
  alloc_all({{&s.gw_static_flux, "gw_static_flux"},
             {&s.gw_dx, "gw_dx"},
             {&s.gw_dy, "gw_dy"},
             {&s.gw_porosity_copy, "gw_porosity_copy"},
             {&s.gw_porosity, "gw_porosity"},
             {&s.gw_ksat, "gw_ksat"},
             {&s.gw_ksat_copy, "gw_ksat_copy"},
             {&s.bottom_elev, "bottom_elev"}},
            n);
}

void alloc_long_term(model_state &s) {
  if (!s.long_term) return;
  const int n = s.num_cells;
  alloc_all({{&s.albedo, "albedo"},
             {&s.ground_temp, "ground_temp"},
             {&s.surface_energy_residual, "surface_energy_residual"},
             {&s.swe, "swe"},
             {&s.swe_x10, "swe_x10"},
             {&s.scf, "scf"},
             {&s.frozen_ground_index, "cfgi"},
             {&s.root_depth, "root_depth"},
             {&s.pet_surface_rate, "pet_rate"},
             {&s.pet_soil_rate, "aet_rate"}},
            n);
  if (s.sn_stat == nullptr && n > 0)
    alloc_matrix_named(n, snow_stat_columns, &s.sn_stat, "sn_stat");
  // scf starts at 1.0 in every cell. Cells are numbered from 1, as 0 in the mask means no cell,
  // hence the loop from 1 to n. The null test covers a failed allocation, whose result was dropped
  // above.
  if (s.scf != nullptr)
    for (int i = 1; i <= n; i++) s.scf[i] = 1.0;
  if (s.et_calc_penman)
    alloc_all({{&s.veg_height, "veg_height"},
               {&s.trans_coef, "trans_coef"},
               {&s.canopy_resist, "canopy_resist"}},
              n);
}

void alloc_surface(model_state &s) {
  const int n = s.num_cells;
  if (s.interception_on)
    alloc_all({{&s.icep_stor, "icep_stor"},
               {&s.icep_coef, "icep_coef"},
               {&s.icep_dep, "icep_dep"},
               {&s.ri_eff, "ri_eff"}},
              n);
  // These are allocated whatever the options. dist_rough is also where read_quib_exchange_maps
  // puts the roughness map.
  alloc_all({{&s.retent_dep, "retent_dep"},
             {&s.dist_rough, "dist_rough"},
             {&s.roughness_exp, "roughness_exp"}},
            n);
  if (s.olake_on)
    alloc_all({{&s.oland_lake_mask, "oland_lake_mask"}, {&s.oland_lake_new, "oland_lake_new"}}, n);
}

}  // namespace

void read_elevation_map(model_state &s) {
  spatial_message(s, "reading elevation map from file: %s\n", s.run_params.elevation);
  if (!read_real_map(s, s.elevation_file, s.ground_elev)) return;
  // The scan goes by row and column instead of by cell number so that the message can name the
  // place on the map.
  for (int r = 1; r <= s.grid_rows; r++)
    for (int c = 1; c <= s.grid_cols; c++) {
      const int k = s.mask[r][c];
      // Cells outside the mask are skipped. The limit holds above and below sea level, and a value
      // equal to it passes. A NaN fails the <= comparison and so ends in the error.
      if (k < 1 || std::fabs(s.ground_elev[k]) <= max_elevation) continue;
      raise_explained(
          "Error: the elevation %g m of map %s [row %d:col %d] is more than %g m from sea level.\n",
          s.ground_elev[k], s.run_params.elevation, r, c, max_elevation);
      return;
    }
  // Zero stands for no outlet cell. The row and column are tested before the mask is indexed with
  // them, so an outlet off the map leaves the zero in place.
  s.outlet_cell = 0;
  if (s.outlet_row >= 1 && s.outlet_row <= s.map_rows && s.outlet_col >= 1 &&
      s.outlet_col <= s.map_cols)
    s.outlet_cell = s.mask[s.outlet_row][s.outlet_col];
  // A run with explicit channels may go on without an outlet cell; for others this is an error.
  if (s.outlet_cell == 0 && !explicit_channels(s)) {
    raise_explained(
        "\nThe outlet row and column you specified in the project file are not\n"
        "inside the watershed mask.  Check the outlet row and column again, and\n"
        "make sure they are correctly specified in the project file using the\n"
        "OUTROW and OUTCOL project file cards.  TOLVA terminating.\n\n");
    return;
  }
  spatial_message(s, "outlet is in grid cell: %d\n", s.outlet_cell);
}

void alloc_grid_arrays(model_state &s) {
  alloc_overland(s);
  alloc_soil_parameters(s);
  // An error raised so far ends the work here, before the groundwater, long-term and surface
  // arrays and before the location files are read.
  if (global_error.error_flag) return;
  alloc_groundwater(s);
  alloc_long_term(s);
  alloc_surface(s);
  if (s.run_params.overland_depths_given) {
    const char *names[2] = {"overland_depth_row", "overland_depth_col"};
    if (!read_location_pairs(s, s.overland_depth_location_file, names, s.num_depth_locations,
                             s.overland_depth_row, s.overland_depth_col))
      return;
  }
  if (s.run_params.overland_wse_given) {
    const char *names[2] = {"overland_wse_row", "overland_wse_col"};
    read_location_pairs(s, s.overland_wse_location_file, names, s.num_wse_locations,
                        s.overland_wse_row, s.overland_wse_col);
  }
}
