// Spatial-input reading order and watershed mask: read_spatial_inputs calls
// every reader and set-up of the per-cell, per-link and per-node data in its
// fixed order; read_watershed_mask numbers the active cells and writes
// "maskmap"; check_input_combinations refuses option sets whose readers
// would need an array that no option allocates.
#include "input/input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "input/map_reading.h"
#include "input/spatial_readers.h"
#include "meteo/meteo.h"
#include "output/output.h"
#include "soil/soil.h"
#include "transport/transport.h"

namespace {

constexpr double default_lapse_rate = 5.0;
constexpr int nutrient_species = 9;

bool failed() {
  return global_error.error_flag != 0;
}

// Explanation printed on the console only when `console` holds, always to
// the summary file, then code 4000 reported.
void explain_if(model_state &s, bool console, const char *text) {
  if (console) std::fputs(text, stdout);
  if (s.summary_file.is_open()) std::fputs(text, s.summary_file.file);
  raise_error(error_explained);
  report_error(global_error);
}

// trunc((v + 0.001) x 10): cell sizes compared in tenths of a metre.
long tenths(double v) {
  return static_cast<long>(std::trunc((v + 0.001) * 10.0));
}

bool grid_size_matches(model_state &s) {
  const bool console = !s.super_quiet && global_run_control.process_index == 0;
  const double g = s.cell_size;
  const double dy = s.map_rows > 0 ? (s.map_north - s.map_south) / s.map_rows : 0.0;
  const double dx = s.map_cols > 0 ? (s.map_east - s.map_west) / s.map_cols : 0.0;
  char text[1024];
  if (tenths(g) != tenths(dy)) {
    std::snprintf(text, sizeof text,
                  "\nThe grid size specified in the project file: %7.4f m differs from\n"
                  "the north-south dimension of the raster grid cells %7.4f m as calculated\n"
                  "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n"
                  "TOLVA terminating.\n\n",
                  g, dy);
    explain_if(s, console, text);
    return false;
  }
  if (tenths(g) != tenths(dx)) {
    std::snprintf(text, sizeof text,
                  "\nThe grid size specified in the project file: %7.4f m differs from\n"
                  "the east-west dimension of the raster grid cells %7.4f m as calculated\n"
                  "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n"
                  "TOLVA terminating.\n\n",
                  g, dx);
    explain_if(s, console, text);
    return false;
  }
  return true;
}

void write_maskmap(const model_state &s) {
  guarded_file out;
  if (!out.open("maskmap", "w")) {
    std::printf("Error: unable to open mask map file for writing\n");
    return;
  }
  std::FILE *f = out.file;
  std::fprintf(f, "north: %9.2lf\n", s.map_north);
  std::fprintf(f, "south: %9.2lf\n", s.map_south);
  std::fprintf(f, "east: %9.2lf\n", s.map_east);
  std::fprintf(f, "west: %9.2lf\n", s.map_west);
  std::fprintf(f, "rows: %5d\n", s.map_rows);
  std::fprintf(f, "cols: %5d\n", s.map_cols);
  for (int r = 1; r <= s.grid_rows; r++) {
    for (int c = 1; c <= s.grid_cols; c++) std::fprintf(f, "%d ", s.mask[r][c]);
    std::fprintf(f, "\n");
  }
}

bool size_cell_arrays(model_state &s) {
  s.cell_row.set_name("cell_row");
  s.cell_col.set_name("cell_col");
  s.cell_x.set_name("cell_x");
  s.cell_y.set_name("cell_y");
  const int n = s.num_cells;
  const bool ok = s.cell_row.grow_fill(n, 0) == n && s.cell_col.grow_fill(n, 0) == n &&
                  s.cell_x.grow_fill(n, 0.0) == n && s.cell_y.grow_fill(n, 0.0) == n;
  if (!ok) raise_explained("Error: no memory for the positions of %d cells.\n", n);
  return ok;
}

// Step 16: the lapse-rate values of orographically adjusted weather.
void set_lapse_values(model_state &s) {
  const run_params &p = s.run_params;
  if (!(p.hmet_orog_gages_given || p.orogvar_hmet)) return;
  s.lapse_base_elev = p.hmet_elev_gage_given ? p.hmet_elev_gage : 0.0;
  s.lapse_rate = p.hmet_lapse_rate_given ? p.hmet_lapse_rate : default_lapse_rate;
}

// Step 21: the nutrient module's share of the spatial inputs; false when the
// sequence must return.
bool setup_nutrients(model_state &s) {
  s.vqt->num_cells = s.num_cells;
  read_aquatic_env_file(s.vqt->aquatic_env, s);
  if (global_error.code != 0 || failed()) return false;
  vqt_allocate_overland(s);
  if (failed()) return false;
  // Without contaminants the constituent soil layers are not counted yet.
  if (s.soil_constituents_on && s.num_soil_con_layers == 0) read_soil_con_layers(s);
  alloc_constituent_arrays(s, nutrient_species, s.num_cells, true);
  if (failed()) return false;
  vqt_share_constituent_arrays(s);
  if (failed()) return false;
  assign_ov_constituents(s.vqt, s);
  if (global_error.code != 0 || failed()) return false;
  assign_gw_nutrient_tables(s);
  if (failed()) return false;
  vqt_setup_overland(s);
  s.ov_con_trans = 1;
  return true;
}

// Pressure-head work vector of the Richards, groundwater and channel schemes,
// long enough for the cells, the Richards nodes and the channel nodes.
void alloc_pressure_work(model_state &s) {
  if (!(s.richards_on || s.gw_simulation_on || explicit_channels(s))) return;
  const channel_network &net = s.chan;
  const int chan_nodes = net.links > 0 ? (net.maxnodes + 1) * (net.links + 1) : 0;
  const int n = std::max({s.num_cells, s.richards.richards_max_nodes, chan_nodes});
  free_vector(&s.PHEADOLD);
  if (n > 0) alloc_vector_named(&s.PHEADOLD, n, "PHEADOLD");
}

}  // namespace

void read_watershed_mask(model_state &s) {
  spatial_message(s, "reading watershed mask from file: %s\n", s.run_params.watershed_mask);
  const bool read =
      read_ascii_map(s.mask_file, s.run_params.watershed_mask, map_mask, s.map_north, s.map_south,
                     s.map_east, s.map_west, s.map_rows, s.map_cols, s.mask, nullptr, nullptr,
                     nullptr, s.grid_rows, s.grid_cols, s.optimiser_mode);
  s.mask_file.close();
  // A mask that did not read numbers nothing: the run stops here.
  if (!read || !grid_size_matches(s)) return;

  int k = 0;
  for (int r = 0; r <= s.grid_rows + 1; r++)
    for (int c = 0; c <= s.grid_cols + 1; c++)
      if (s.mask[r][c] != 0) s.mask[r][c] = ++k;
  s.num_cells = k;
  if (!size_cell_arrays(s)) return;
  const double dx = (s.map_east - s.map_west) / s.map_cols;
  const double dy = (s.map_north - s.map_south) / s.map_rows;
  for (int r = 1; r <= s.grid_rows; r++)
    for (int c = 1; c <= s.grid_cols; c++) {
      const int cell = s.mask[r][c];
      if (cell == 0) continue;
      s.cell_row[cell] = r;
      s.cell_col[cell] = c;
      s.cell_x[cell] = s.map_west + (c - 0.5) * dx;
      s.cell_y[cell] = s.map_north - (r - 0.5) * dy;
    }
  write_maskmap(s);
  spatial_message(s, "number of grid cells in watershed: %d\n", s.num_cells);
  s.watershed_area = s.cell_size * s.cell_size * s.num_cells;
  if (global_run_control.partition_process_count >= 2) setup_domain_partition(s);
}

void check_input_combinations(model_state &s) {
  const run_params &p = s.run_params;
  // Without the groundwater model the given table stays where it is: the
  // soil-moisture account and the Richards columns stand on it.
  if (s.water_table_on && !s.gw_simulation_on && !s.richards_on && !s.soil_moist_on) {
    raise_explained(
        "Error: a water table (\"water_table\" card) needs the groundwater model "
        "(\"gw_simulation\"), Green-Ampt with redistribution, the layered soil or Richards' "
        "infiltration.\n");
    return;
  }
  if (s.gw_simulation_on && !p.gw_porosity_map_given && !p.gw_unif_porosity_given &&
      !table_exists(s, table_type::groundwater) && !s.richards_on) {
    raise_explained(
        "Error: the groundwater model needs an aquifer porosity: a \"gw_porosity_map\" or "
        "\"gw_unif_porosity\" card, the GROUNDWATER table or Richards' infiltration.\n");
    return;
  }
  if (p.init_swe_depth_mode != 0 && !s.long_term) {
    raise_explained(
        "Error: an initial snow water equivalent (\"init_swe_depth\" card) needs a long-term "
        "run (\"long_term\" card).\n");
    return;
  }
  if (p.read_sm_hotstart_given && !any_infiltration(s)) {
    raise_explained(
        "Error: a soil moisture hot start (\"read_sm_hotstart\" card) needs an infiltration "
        "model.\n");
    return;
  }
  if (s.sacramento_on && p.topo_index && !any_infiltration(s)) {
    raise_explained(
        "Error: the Sacramento model with a topographic index (\"topo_index\" card) needs an "
        "infiltration model.\n");
    return;
  }
  if (!(s.green_ampt_on || s.inf_redist_on)) return;
  const bool table = table_exists(s, table_type::green_ampt_infiltration);
  const char *missing = !(p.conductivity_given || table) ? "a saturated hydraulic conductivity"
                        : !(p.capillary_given || table)  ? "a capillary head"
                        : !(p.porosity_given || table)   ? "a porosity"
                                                         : nullptr;
  if (missing != nullptr)
    raise_explained(
        "Error: Green-Ampt infiltration needs %s map or the GREEN_AMPT_INFILTRATION table.\n",
        missing);
}

void read_spatial_inputs(model_state &s) {
  if (s.mask_rows == 0 && s.mask_cols == 0) {
    s.mask_rows = s.grid_rows;
    s.mask_cols = s.grid_cols;
  }
  // The grid is sized from the rows and cols cards: they must match the mask
  // map before anything of their size is allocated.
  if (!map_size_fits(s.mask_file, s.run_params.watershed_mask, s.mask_rows, s.mask_cols)) return;
  alloc_int_matrix_named(&s.mask, s.mask_rows + 1, s.mask_cols + 1, "mask");
  alloc_int_matrix_named(&s.data, s.mask_rows + 1, s.mask_cols + 1, "data");
  if (s.mask == nullptr || s.data == nullptr) {
    raise_explained("Error: no memory for the %d x %d watershed grid.\n", s.mask_rows, s.mask_cols);
    return;
  }
  read_watershed_mask(s);
  if (failed()) return;
  check_input_combinations(s);
  if (failed()) return;
  need_cells(s.ground_elev, s.num_cells, "ground_elev");
  need_cells(s.exchange_cell_buf, s.num_cells, "exchange_cell_buf");

  // Each step below is followed by the error test.
  for (void (*step)(model_state &) :
       {read_elevation_map, alloc_grid_arrays, read_dike_map, read_wetland_map,
        read_overland_boundary, setup_ov_pumps, setup_ov_point_sources, read_infiltration_maps,
        read_groundwater_inputs, load_sacramento_params, load_conceptual_gw_params}) {
    step(s);
    if (failed()) return;
  }
  read_link_map(s);
  for (void (*step)(model_state &) : {init_nwsrfs_snow_params, alloc_snow_cell_array}) {
    step(s);
    if (failed()) return;
  }
  set_lapse_values(s);
  for (void (*step)(model_state &) :
       {read_interception_maps, read_overland_lake_map, read_retention_map, read_roughness_map,
        setup_snow_roughness, setup_sediments, read_contaminant_inputs, read_theta_locations,
        read_hotstart_maps, read_soil_moisture_hotstart}) {
    step(s);
    if (failed()) return;
  }
  // Every soil input is read: the infiltration model takes its options and
  // checks its soils before the channels are set up.
  setup_infiltration(s);
  if (failed()) return;
  if (s.chan_sediment_on) s.chan_in.sediment_on = 1;

  if (s.vqt != nullptr && !setup_nutrients(s)) return;

  // The channel set-up reads these per-cell inputs of the readers above.
  s.chan_in.gwbound = s.gwbound;
  s.chan_in.topo_dex = s.topo_dex;
  s.chan_in.upslope_area = s.upslope_area;
  s.chan_in.con_link = s.con_link;
  s.chan_in.con_node = s.con_node;
  setup_channels(s);
  if (failed()) return;
  setup_superlink_pipes(s);
  if (failed()) return;
  if (s.run_params.storm_sewer_given && explicit_channels(s)) connect_superlink_channels(s);
  // Sized now that the channel node count is known.
  alloc_pressure_work(s);
  // The aquifer's checks read the soil model, the stream beds and the lakes.
  setup_groundwater(s);
  if (failed()) return;

  if (s.vqt != nullptr && s.soil_constituents_on) assign_soil_nutrient_tables(s);
  if (s.run_params.q5_input_given && s.run_params.q5_fluxes) q5_setup_segment_fluxes(s);
}
