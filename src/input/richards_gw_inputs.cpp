// Richards soil columns and groundwater inputs: setup_richards_soil reads the
// Richards soil table, sizes and starts the columns; read_groundwater_inputs
// reads the boundary codes, static fluxes and wells, the aquifer conductivity
// and porosity and the well-level output locations.
#include "input/spatial_readers.h"

#include <cstdio>
#include <vector>

namespace {

// Fills the soil and aquifer arrays of the model state, whose cells count from 1 to num_cells. The
// soil setup reads an open separate soil file or else the mapping table, and the node count it
// gets back sizes the columns before they are initialised. The groundwater reader takes the
// boundary codes first, because the interpolation cells and the static fluxes depend on them.
// Conductivity and porosity then come from the first source present in a fixed ranking, which ends
// at the bottom node of the Richards columns; for that source the soil setup must have run before.
constexpr double seconds_per_hour = 3600.0;
constexpr double seconds_per_day = 86400.0;
// One cm/h is 0.01 m in 3600 s, so dividing by 360000 gives m/s: 3.6 cm/h becomes 0.00001 m/s.
constexpr double cm_per_h_to_m_per_s = 100.0 * 3600.0;  // divisor
constexpr double default_soil_moist_depth = 0.4;        // m
constexpr int static_flux_type = 6;
constexpr int dynamic_well_type = 3;

bool richards_console(const model_state &s) {
  return !s.super_quiet && global_run_control.process_index == 0;
}

// The soil ids of the separate-file form come from the soil type map.
bool read_soil_ids(model_state &s) {
  // Returning true without reading is the normal path of the mapping table form; soiltype then
  // keeps the values it already holds.
  if (!s.soil_layer_input_file.is_open() || !s.soil_type_file.is_open()) return true;
  spatial_message(s, "reading soil map from file: %s\n", s.run_params.soil_type_map);
  if (!read_data_grid(s, s.soil_type_file)) return false;
  // The mask gives the cell number at a row and column, with 0 for grid squares outside the model,
  // so it is both the filter and the index into soiltype.
  for (int r = 1; r <= s.grid_rows; r++)
    for (int c = 1; c <= s.grid_cols; c++)
      if (s.mask[r][c] != 0) s.soiltype[s.mask[r][c]] = s.data[r][c];
  return true;
}

// Returns the node count that setup_richards_soil passes to the allocation; zero or less is
// treated there as a table without columns. An open soil layer file takes precedence over the
// mapping table.
int read_soil_table(model_state &s) {
  richards_table_args args = richards_args_of(s);
  args.albedo = s.albedo;
  args.veg_height = s.veg_height;
  args.trans_coef = s.trans_coef;
  args.canopy_resist = s.canopy_resist;
  if (s.soil_layer_input_file.is_open()) {
    args.mapping_form = 0;
    const int n = read_richards_soil_table(s.soil_layer_input_file, args, s.soil_layer_table);
    s.soil_layer_input_file.close();
    return n;
  }
  return read_richards_mapping_table(s.run_params.mapping_table, s.richards.richards_c_option,
                                     s.soiltype, make_index_map_context(s), args,
                                     s.soil_layer_table);
}

// Root depth is the soil moisture depth, reduced to the vegetation height where that is smaller.
// With no depth set, the limit is 0.4 m: vegetation of 0.1 m gives 0.1, vegetation of 1.2 m gives
// 0.4. The height counts only in long-term runs with the Penman option.
void set_root_depths(model_state &s) {
  const double soil_depth = s.run_params.soil_moist_depth > 0.0 ? s.run_params.soil_moist_depth
                                                                : default_soil_moist_depth;
  const bool from_vegetation = s.long_term && s.et_calc_penman && s.veg_height != nullptr;
  if (!need_cells(s.root_depth, s.num_cells, "root_depth")) return;
  for (int i = 1; i <= s.num_cells; i++) {
    double depth = soil_depth;
    if (from_vegetation && s.veg_height[i] < soil_depth) depth = s.veg_height[i];
    s.root_depth[i] = depth;
  }
}

// Boundary codes from the GROUNDWATER_BOUNDARY table or the boundary map.
bool read_boundary_codes(model_state &s) {
  const run_params &p = s.run_params;
  // A boundary map named in the project wins over the table, even when both are present.
  if (table_exists(s, table_type::groundwater_boundary) && !p.gw_boundfile_given) {
    if (spatial_console(s))
      std::printf("reading the groundwater boundary file from the mapping table\n");
    summary_message(s, "reading groundwater boundary file from the mapping table\n");
    // The codes go through their own scratch array, not the porosity.
    std::vector<double> codes(static_cast<std::size_t>(s.num_cells) + 1, 0.0);
    if (!read_table(s, table_type::groundwater_boundary, {codes.data()})) return false;
    // The table delivers real numbers, while the codes are compared as integers later, so the
    // fraction is cut off here.
    for (int i = 1; i <= s.num_cells; i++) s.gwbound[i] = static_cast<int>(codes[i]);
    return true;
  }
  if (spatial_console(s))
    std::printf("reading the groundwater boundary file: %s\n", p.gw_boundfile);
  summary_message(s, "reading groundwater boundary file: %s\n", p.gw_boundfile);
  return read_index_cells(s, s.gw_boundary_file, s.gwbound);
}

// The file starts with a line count, followed by row, column and flux for each line. A count of 0
// is valid and changes nothing. When two lines name the same cell, the later one replaces the
// earlier, as the flux is assigned and not summed.
bool read_static_fluxes(model_state &s) {
  const run_params &p = s.run_params;
  guarded_file file;
  if (!file.open(p.gw_fluxboundtable, "r")) {
    raise_explained("Can't open static flux table file: %s\n", p.gw_fluxboundtable);
    return false;
  }
  int count = 0;
  if (scan_numbers(file.file, &count) != 1 || count < 0) {
    raise_explained("Error: the static flux table file %s gives no count of its lines.\n",
                    p.gw_fluxboundtable);
    return false;
  }
  const double area = s.cell_size * s.cell_size;
  for (int k = 1; k <= count; k++) {
    int row = 0;
    int col = 0;
    double flux = 0.0;
    if (scan_numbers(file.file, &row, &col, &flux) != 3) {
      raise_explained("End of file reached in file %s, exiting\n", p.gw_fluxboundtable);
      return false;
    }
    const int cell = location_cell(s, p.gw_fluxboundtable, row, col);
    if (cell == 0) return false;
    // The volume flux is spread over the cell area: 864 m3/day on a 100 m cell is 0.01 m3/s over
    // 10000 m2, or 0.000001 m/s.
    s.gw_static_flux[cell] = flux / seconds_per_day / area;  // m3/day to m/s
  }
  return true;
}

bool read_wells_and_fluxes(model_state &s) {
  const run_params &p = s.run_params;
  if (p.use_wells) {
    spatial_message(s, "reading well map from the master table file\n");
    // A result other than 1 still counts as success as long as no error has been flagged.
    return read_well_table(p.mapping_table, make_index_map_context(s)) == 1 ||
           !global_error.error_flag;
  }
  int static_cells = 0;
  int well_cells = 0;
  for (int i = 1; i <= s.num_cells; i++) {
    if (s.gwbound[i] == static_flux_type) static_cells++;
    if (s.gwbound[i] == dynamic_well_type) well_cells++;
  }
  // The flux table is read when a cell carries the static flux code or when the project names the
  // table, so a boundary map with such cells makes the file compulsory.
  if ((static_cells > 0 || s.grid_time_params.gw_fluxboundtable_given) && !read_static_fluxes(s))
    return false;
  if (well_cells > 0)
    std::printf(
        "You can't have a dynamic wells in the groundwater boundary map. You must use the\n"
        "WELL_TABLE table in the mapping table file\n");
  return true;
}

// Bottom node of a Richards column, or -1 without columns.
int bottom_node(const model_state &s, int i) {
  const richards_columns &rc = s.richards;
  if (rc.numcells == nullptr) return -1;
  const int n = rc.numcells[i];
  return n >= 0 && n <= rc.richards_max_nodes ? n : -1;
}

// Conductivity; sets table_read when the GROUNDWATER table was read.
bool read_aquifer_conductivity(model_state &s, bool &table_read) {
  const run_params &p = s.run_params;
  const int n = s.num_cells;
  table_read = false;
  if (p.gw_hycond_map_given) {
    if (spatial_console(s))
      std::printf("reading ground water hydraulic conductivity map from file: %s\n",
                  p.gw_hycond_map);
    summary_message(s, "reading hyd. cond. map from file: %s\n", p.gw_hycond_map);
    return read_real_map(s, s.gw_hycond_file, s.gw_ksat);
  }
  if (table_exists(s, table_type::groundwater)) {
    if (spatial_console(s))
      std::printf("reading ground water hydraulic conductivity map from the master table file\n");
    summary_message(s, "reading hyd. cond. map from the master table file\n");
    table_read = true;
    // One pass fills both columns; table_read tells read_aquifer_porosity that it need not read
    // the table again.
    return read_table(s, table_type::groundwater, {s.gw_ksat, s.gw_porosity});
  }
  if (p.gw_unif_hycond_given) {
    for (int i = 1; i <= n; i++) s.gw_ksat[i] = p.gw_unif_hycond;
    return true;
  }
  if (s.richards.KS != nullptr) {
    for (int i = 1; i <= n; i++) {
      const int node = bottom_node(s, i);
      s.gw_ksat[i] = node >= 0 ? s.richards.KS[i][node] : 0.0;
    }
    return true;
  }
  raise_error(126);
  return false;
}

// Follows the same ranking as the conductivity, but chooses independently, so the two properties
// may come from different sources.
bool read_aquifer_porosity(model_state &s, bool table_read) {
  const run_params &p = s.run_params;
  const int n = s.num_cells;
  if (p.gw_porosity_map_given) {
    spatial_message(s, "reading ground water porosity map from file: %s\n", p.gw_porosity_map);
    return read_real_map(s, s.gw_porosity_file, s.gw_porosity);
  }
  if (table_exists(s, table_type::groundwater)) {
    if (spatial_console(s))
      std::printf("reading ground water porosity map from the master table file\n");
    summary_message(s, "reading porosity map from the master table file\n");
    // The porosity column, also when the conductivity came from elsewhere.
    return table_read || read_table(s, table_type::groundwater, {nullptr, s.gw_porosity});
  }
  if (p.gw_unif_porosity_given) {
    for (int i = 1; i <= n; i++) s.gw_porosity[i] = p.gw_unif_porosity;
    return true;
  }
  if (s.richards.THETAS == nullptr) {
    raise_explained("Error: the groundwater model has no source of aquifer porosity.\n");
    return false;
  }
  for (int i = 1; i <= n; i++) {
    const int node = bottom_node(s, i);
    s.gw_porosity[i] = node >= 0 ? s.richards.THETAS[i][node] : 0.0;
  }
  return true;
}

}  // namespace

void setup_richards_soil(model_state &s) {
  if (s.richards_on != 1) return;
  const bool console = richards_console(s);
  richards_columns &rc = s.richards;
  // An option already set in the columns is kept; the project value fills in only for 0.
  if (rc.richards_c_option == 0) rc.richards_c_option = s.run_params.richards_c_option;
  rc.gw_assign_theta = s.run_params.gw_assign_theta;
  if (s.gw_simulation_on) rc.aquifer_dz = s.run_params.aquifer_delta_z;
  if (!read_soil_ids(s)) return;
  if (console) std::printf("Reading Soil Table");
  const int nodes = read_soil_table(s);
  std::printf("   Done\n");
  if (global_error.error_flag) return;
  if (nodes <= 0) {
    raise_explained("Error: the Richards soil table gave no soil columns.\n");
    return;
  }
  // The columns can be allocated only now, since their node count comes out of the table.
  if (!alloc_richards_columns(s, nodes)) return;
  set_root_depths(s);
  if (console) std::printf("Initialize Richards Params");
  init_richards_columns(s);
  for (int i = 1; i <= s.num_cells; i++) {
    // The column time step is held in hours: 60 s becomes about 0.0167.
    rc.dtr[i] = s.dt_seconds / seconds_per_hour;
    if (s.water_table_on && s.yes_exfil != nullptr && s.yes_exfil[i] == 1)
      s.exfil_flag = s.exfil_present = 1;
    // Surface moisture starts from the first node of the column, so this must follow
    // init_richards_columns.
    if (s.surface_moisture != nullptr) s.surface_moisture[i] = rc.THETA[i][1];
  }
  if (console) std::printf("   Done\n");
}

void read_groundwater_inputs(model_state &s) {
  if (s.gw_simulation_on != 1) return;
  const int n = s.num_cells;
  if (s.gwbound == nullptr || s.gw_ksat == nullptr || s.gw_porosity == nullptr) {
    raise_explained("Error: no groundwater arrays for %d cells.\n", n);
    return;
  }
  if (!read_boundary_codes(s)) return;
  // Needs the finished boundary codes, which it receives along with the cell coordinates.
  s.run_params.xy_input.setup_gw_interp_cells(s.gwbound, n, s.cell_x.data, s.cell_y.data);
  if (global_error.error_flag) return;
  if (!read_wells_and_fluxes(s)) return;
  bool table_read = false;
  // The left side must run first because it sets table_read for the right side; the short circuit
  // also skips porosity after a failure.
  if (!read_aquifer_conductivity(s, table_read) || !read_aquifer_porosity(s, table_read)) return;
  for (int i = 1; i <= n; i++) {
    // The copies are taken after the conversion, so gw_ksat_copy is in m/s as well.
    s.gw_ksat[i] /= cm_per_h_to_m_per_s;
    s.gw_ksat_copy[i] = s.gw_ksat[i];
    s.gw_dx[i] = s.cell_size;
    s.gw_dy[i] = s.cell_size;
    s.gw_porosity_copy[i] = s.gw_porosity[i];
  }
  if (!s.run_params.gw_well_level_given) return;
  const char *names[2] = {"well_row", "well_column"};
  read_location_pairs(s, s.well_location_file, names, s.num_well_outputs, s.well_row,
                      s.well_column);
}
