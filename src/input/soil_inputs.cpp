// Soil hydraulic and evapotranspiration inputs: read_infiltration_maps (the
// Green-Ampt and layered-soil parameters, then the evapotranspiration, water
// table and Richards inputs), read_area_reduction_map,
// read_et_parameter_maps and read_water_table_maps.
#include "input/spatial_readers.h"

#include <cstdio>
#include <string>

namespace {

// 1 cm/h is 0.01 m in 3600 s, hence 1/360000 m/s: a conductivity of 3.6 cm/h becomes 0.00001 m/s.
// check_soil_values multiplies by the same number to show the user's own unit again.
constexpr double cm_per_h_to_m_per_s = 360000.0;  // divisor: cm/h to m/s
constexpr double cm_per_m = 100.0;
// Used only without groundwater simulation, both as richards.aquifer_dz and as the distance from
// the water table down to the aquifer bottom, so the two stay consistent.
constexpr double richards_aquifer_dz = 0.1;  // aquifer layer below a Richards column, m

// True when the table is both wanted and present. read_green_ampt runs only with green_ampt_on or
// inf_redist_on, so there the answer depends on the table alone.
bool ga_table(const model_state &s) {
  return (s.green_ampt_on || s.inf_redist_on || s.long_term) &&
         table_exists(s, table_type::green_ampt_infiltration);
}

bool et_table(const model_state &s) {
  return table_exists(s, table_type::evapotranspiration);
}

// One map of the Green-Ampt group: the open map file, else the table message.
bool read_soil_item(model_state &s, guarded_file &file, double *dest, const char *map_message,
                    const char *name, const char *table_message) {
  // An open map overwrites dest in every case. With the file closed dest is left as it is, so the
  // table must have been read into it before this call; the message then only records the source.
  if (file.is_open()) {
    spatial_message(s, map_message, name);
    return read_real_map(s, file, dest);
  }
  spatial_message(s, "%s", table_message);
  return true;
}

// Reports a missing map and sets the global error, but does not itself tell the caller to give up:
// each call is followed by return false.
void stop_on_stderr(const char *text) {
  std::fputs(text, stderr);
  std::fputs("Program stopped.\n", stderr);
  raise_error(error_explained);
  report_error(global_error);
}

// The initial soil moisture, from its map or the initial-moisture table.
bool read_initial_moisture(model_state &s) {
  const run_params &p = s.run_params;
  // With neither source given, theta_init stays as it was and the result is still true. A mapping
  // table without the initial-moisture table ends the same way.
  if (!(p.moisture_given || p.mapping_table_given)) return true;
  if (s.moisture_file.is_open()) {
    spatial_message(s, "reading soil moisture map from file: %s\n", p.moisture);
    return read_real_map(s, s.moisture_file, s.theta_init);
  }
  spatial_message(s, "reading soil moisture table and map from the master table file\n");
  if (!table_exists(s, table_type::green_ampt_initial_soil_moisture)) return true;
  return read_table(s, table_type::green_ampt_initial_soil_moisture, {s.theta_init});
}

// Every cell's initial water content lies within 0 and its porosity.
bool check_initial_moisture(model_state &s) {
  // Cells are numbered from 1 to num_cells, so index 0 of the cell arrays is not used here.
  for (int i = 1; i <= s.num_cells; i++) {
    const double theta = s.theta_init[i];
    if (theta < 0.0) {
      raise_explained("Error: the initial water content %lf at grid cell %d is below 0.\n", theta,
                      i);
      return false;
    }
    // Without a porosity array only the lower limit is tested. The upper limit itself is allowed:
    // with porosity 0.40, a water content of 0.40 passes and 0.45 stops the run.
    if (s.soil_porosity != nullptr && theta > s.soil_porosity[i]) {
      raise_explained(
          "Error: the initial water content %lf at grid cell %d is above the porosity %lf.\n",
          theta, i, s.soil_porosity[i]);
      return false;
    }
  }
  return true;
}

// The first cell whose conductivity is not above 0, or whose porosity is not
// within (0, 1], stops the run; the message names where the value came from
// (the map named, or the Green-Ampt table when the name is null).
bool check_soil_values(model_state &s, const char *conductivity_map, const char *porosity_map,
                       bool conductivity, bool porosity) {
  for (int i = 1; i <= s.num_cells; i++) {
    // Written as a negated test so that a NaN fails too; sat_hyd_cond <= 0.0 would let it through.
    // The porosity test below uses the same form.
    if (conductivity && !(s.sat_hyd_cond[i] > 0.0)) {
      const std::string source =
          cell_value_source(s, i, conductivity_map, table_type::green_ampt_infiltration);
      // sat_hyd_cond is already in m/s at this point, so it is multiplied back for the message:
      // 0.00001 m/s is shown as 3.6 cm/h.
      raise_explained(
          "Error: the saturated hydraulic conductivity of cell %d is %g cm/h, from %s;\n"
          "  a saturated hydraulic conductivity must be above 0 cm/h.\n",
          i, s.sat_hyd_cond[i] * cm_per_h_to_m_per_s, source.c_str());
      return false;
    }
    if (porosity && !(s.soil_porosity[i] > 0.0 && s.soil_porosity[i] <= 1.0)) {
      const std::string source =
          cell_value_source(s, i, porosity_map, table_type::green_ampt_infiltration);
      raise_explained(
          "Error: the porosity of cell %d is %g, from %s;\n"
          "  a porosity must be above 0 and at most 1.\n",
          i, s.soil_porosity[i], source.c_str());
      return false;
    }
  }
  return true;
}

// Green-Ampt with or without redistribution; false after a reported error.
bool read_green_ampt(model_state &s) {
  const run_params &p = s.run_params;
  const int n = s.num_cells;
  const bool table = ga_table(s);
  // The maps, where open, replace the table's columns.
  const char *conductivity_map = s.conductivity_file.is_open() ? p.conductivity : nullptr;
  // Like the conductivity name above, this is settled before the maps are read. A null name makes
  // check_soil_values blame the table for a bad value.
  const char *porosity_map = s.porosity_file.is_open() ? p.porosity : nullptr;
  // Fills all seven arrays before any map is read, so that an open map overwrites its own column
  // and the other columns keep the table's values. Reading the table later would undo the maps.
  if (table && !read_table(s, table_type::green_ampt_infiltration,
                           {s.sat_hyd_cond, s.cap_head, s.soil_porosity, s.pore_index,
                            s.theta_resid, s.soil_field_capacity, s.soil_wilting_point}))
    return false;
  if (p.conductivity_given || table) {
    if (!read_soil_item(s, s.conductivity_file, s.sat_hyd_cond,
                        "reading saturated hydraulic conductivity map from file: %s\n",
                        p.conductivity,
                        "reading saturated hydraulic conductivity table and map from the master "
                        "table file\n"))
      return false;
    // The division comes after table and map, so either source is converted exactly once. It stays
    // inside the condition because an array that was not read must not be rescaled.
    for (int i = 1; i <= n; i++) s.sat_hyd_cond[i] /= cm_per_h_to_m_per_s;
  }
  if (p.capillary_given || table) {
    if (!read_soil_item(s, s.capillary_file, s.cap_head,
                        "reading capillary drive map from file: %s\n", p.capillary,
                        "reading capillary drive map from the master table file\n"))
      return false;
    // Capillary head goes from cm to m: 11 cm becomes 0.11.
    for (int i = 1; i <= n; i++) s.cap_head[i] /= cm_per_m;
  }
  if ((p.porosity_given || table) &&
      !read_soil_item(s, s.porosity_file, s.soil_porosity, "reading porosity map from file: %s\n",
                      p.porosity, "reading porosity table and map from the master table file\n"))
    return false;
  // The last two arguments repeat the conditions under which the arrays were read, so values that
  // no source supplied are not judged.
  if (!check_soil_values(s, conductivity_map, porosity_map, p.conductivity_given || table,
                         p.porosity_given || table))
    return false;

  // Redistribution also needs the pore index and residual saturation, each from a card or from the
  // table; lacking either stops the run.
  if (s.inf_redist_on) {
    if (!(p.pore_index_given || table)) {
      stop_on_stderr("For infiltration redistribution, pore index map must be specified\n");
      return false;
    }
    if (!read_soil_item(s, s.pore_index_file, s.pore_index,
                        "reading pore distribution index map from file: %s\n", p.pore_index,
                        "reading pore distribution index map from master table file\n"))
      return false;
    if (!(p.residual_sat_given || table)) {
      stop_on_stderr(
          "For infiltration redistribution, residual saturation map must be specified\n");
      return false;
    }
    if (!read_soil_item(s, s.residual_sat_file, s.theta_resid,
                        "reading residual saturation map from file: %s\n", p.residual_sat,
                        "reading residual saturation map from the master table file\n"))
      return false;
  }
  // The copies start from the initial moisture itself.
  if (!read_initial_moisture(s) || !check_initial_moisture(s)) return false;
  for (int i = 1; i <= n; i++) {
    s.surface_moisture[i] = s.theta_init[i];
    // Without redistribution only surface_moisture is filled, and the two redistribution arrays
    // are not touched.
    if (!s.inf_redist_on) continue;
    s.redist_theta_out[i] = s.theta_init[i];
    s.theta_front[i] = s.theta_init[i];
  }
  return true;
}

// Multi-layer Green-Ampt: soil ids and the layered-soil records.
bool read_layered_soils(model_state &s) {
  const int n = s.num_cells;
  if (!table_exists(s, table_type::multi_layer_soil)) {
    spatial_message(s, "reading soil map from file: %s\n", s.run_params.soil_type_map);
    if (!read_data_grid(s, s.soil_type_file)) return false;
    // The map arrives as a grid, while soiltype is indexed by cell number. The mask holds that
    // number for each grid square, and 0 marks squares outside the watershed, which are skipped.
    for (int r = 1; r <= s.grid_rows; r++)
      for (int c = 1; c <= s.grid_cols; c++)
        if (s.mask[r][c] != 0) s.soiltype[s.mask[r][c]] = s.data[r][c];
    read_soil_layer_file(s.soil_layer_input_file, s.soil_layer_table);
    s.soil_layer_input_file.close();
  } else {
    read_multi_layer_soil_table(s.run_params.mapping_table, s.soiltype, s.soil_layer_table,
                                make_index_map_context(s));
  }
  // Neither layered-soil reader returns a result here, so their failures are picked up from the
  // global error before soiltype is used.
  if (global_error.error_flag) return false;
  for (int i = 1; i <= n; i++) {
    const int soil = s.soiltype[i];
    // Must come before the lookup below, since soil indexes soil_layer_table directly; valid ids
    // run from 0 to soil_table_size - 1.
    if (soil < 0 || soil >= soil_table_size) {
      raise_explained("Error: grid cell %d has soil type %d, outside 0 to %d.\n", i, soil,
                      soil_table_size - 1);
      return false;
    }
    const soil_layer_record &rec = s.soil_layer_table[soil];
    // Layers count from 1, so the surface takes the top layer's initial moisture.
    s.surface_moisture[i] = rec.init_moisture[1];
    for (int j = 1; j <= 3; j++) s.theta_ml[i][j] = rec.init_moisture[j];
  }
  return true;
}

// One evapotranspiration item: the map when its flag is on and its file open.
bool read_et_item(model_state &s, bool on, guarded_file &file, double *dest,
                  const char *map_message, const char *name, const char *table_message) {
  if (on && file.is_open()) {
    spatial_message(s, map_message, name);
    return read_real_map(s, file, dest);
  }
  spatial_message(s, "%s", table_message);
  return true;
}

}  // namespace

void read_area_reduction_map(model_state &s) {
  const run_params &p = s.run_params;
  if (!p.area_reduction_given || s.area_factor == nullptr) return;
  // A named file takes precedence over the table; the table is looked at only when the card has no
  // name.
  if (p.area_reduction[0] != '\0') {
    guarded_file file;
    if (!file.open(p.area_reduction, "r")) {
      raise_explained("Can't open area reduction file named: %s\n", p.area_reduction);
      return;
    }
    spatial_message(s, "reading area reduction map from file: %s\n", p.area_reduction);
    if (!read_real_map(s, file, s.area_factor)) return;
  } else if (table_exists(s, table_type::area_reduction)) {
    spatial_message(s, "reading area reduction map from the mapping table file.\n");
    if (!read_table(s, table_type::area_reduction, {s.area_factor})) return;
  }
  // The input gives the share of area lost, the model keeps the share left: 0.25 becomes 0.75.
  for (int i = 1; i <= s.num_cells; i++) s.area_factor[i] = 1.0 - s.area_factor[i];
}

void read_et_parameter_maps(model_state &s) {
  const run_params &p = s.run_params;
  // The table is read even without a long-term run. The maps below replace its columns one by one,
  // so it has to come first.
  if (et_table(s) && !read_table(s, table_type::evapotranspiration,
                                 {s.albedo, s.veg_height, s.trans_coef, s.canopy_resist}))
    return;
  if (!s.long_term) return;
  const bool table = et_table(s);
  if (!read_et_item(s, p.albedo_given || table, s.albedo_file, s.albedo,
                    "reading albedo map from file: %s\n", p.albedo,
                    "reading albedo table and map from the master table file\n"))
    return;
  // The remaining inputs are read only for the Penman method; any other choice stops after the
  // albedo.
  if (!s.et_calc_penman) return;
  if (!read_et_item(s, p.vheight_given || table, s.vheight_file, s.veg_height,
                    "reading vegetation-height map from file: %s\n", p.vheight,
                    "reading vegetation-height table and map from the master table file\n") ||
      !read_et_item(s, p.tcoeff_given || table, s.tcoeff_file, s.trans_coef,
                    "reading transmission-coefficient map from file: %s\n", p.tcoeff,
                    "reading transmission-coefficient table and map from the master table "
                    "file\n") ||
      !read_et_item(s, p.canopy_given || table, s.canopy_file, s.canopy_resist,
                    "reading canopy resistance map from file: %s\n", p.canopy,
                    "reading canopy resistance table and map from the master table file\n"))
    return;
  // The result is dropped because nothing follows; read_infiltration_maps checks the global error
  // instead. An open map replaces the wilting points that the Green-Ampt table may have supplied.
  read_et_item(s, p.wilting_point_given || table, s.wilting_point_file, s.soil_wilting_point,
               "reading wilting point map from file: %s\n", p.wilting_point,
               "reading wilting point table and map from the master table file\n");
}

void read_water_table_maps(model_state &s) {
  if (!s.water_table_on) return;
  const run_params &p = s.run_params;
  spatial_message(s, "reading water table map from file: %s\n", p.water_table);
  if (!read_real_map(s, s.water_table_file, s.elevgw)) return;
  need_cells(s.gw_exchange, s.num_cells, "gw_exchange");
  // Both branches below write to bottom_elev, so the array has to exist before either is taken.
  if (s.bottom_elev == nullptr) {
    raise_explained("Error: no aquifer bottom array for the water table of %d cells.\n",
                    s.num_cells);
    return;
  }
  if (s.gw_simulation_on) {
    spatial_message(s, "reading aquifer bottom map from file: %s\n", p.aquifer_bottom);
    if (!read_real_map(s, s.aquifer_bottom_file, s.bottom_elev)) return;
  } else {
    s.richards.aquifer_dz = richards_aquifer_dz;
    // A water table at 98.5 gives a bottom at 98.4.
    for (int i = 1; i <= s.num_cells; i++) s.bottom_elev[i] = s.elevgw[i] - richards_aquifer_dz;
  }
  // The bottom may not lie above the ground. With ground at 98.0 a bottom of 98.4 is lowered to
  // 98.0 with a printed notice, and the run goes on.
  for (int i = 1; i <= s.num_cells; i++) {
    if (s.bottom_elev[i] < s.ground_elev[i]) continue;
    std::printf(
        "Aquifer bottom elevation %lf for cell %d is at or above ground surface elevation %lf \n"
        "Aquifer bottom elevation set to ground elevation \n",
        s.bottom_elev[i], i, s.ground_elev[i]);
    s.bottom_elev[i] = s.ground_elev[i];
  }
}

// Runs the readers in the order their data depend on each other and stops at the first failure.
// The readers without a result report through the global error, which is why it is tested after
// each of them.
void read_infiltration_maps(model_state &s) {
  // The groundwater model reads its water table also without infiltration.
  if (!any_infiltration(s)) {
    read_water_table_maps(s);
    return;
  }
  read_area_reduction_map(s);
  if (global_error.error_flag) return;
  const bool green_ampt = s.green_ampt_on || s.inf_redist_on;
  if (green_ampt && !read_green_ampt(s)) return;
  if (s.layered_soil_on && !read_layered_soils(s)) return;
  // Follows the Green-Ampt block because both can write soil_wilting_point, and the
  // evapotranspiration map has to win.
  read_et_parameter_maps(s);
  if (global_error.error_flag) return;
  // With Green-Ampt the initial moisture has been read before its copies.
  if (!green_ampt && !read_initial_moisture(s)) return;
  read_water_table_maps(s);
  if (global_error.error_flag) return;
  // Comes last, once the soil, moisture and water table inputs have been read without an error and
  // aquifer_dz has been set where it applies.
  setup_richards_soil(s);
}
