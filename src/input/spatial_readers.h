// Readers of the spatial-input sequence and the helpers they share: the
// console rule of their progress lines, the mapping-table presence test, and
// the reading of one real map from a file the run-file opening has opened.
// Private to the input folder; read_spatial_inputs (input.h) calls them in
// their fixed order.
#pragma once

#include <string>

#include "input/input.h"
#include "model/model_state.h"

// ---------------------------------------------------------------- helpers ----

// Progress lines: on the console when "super_quiet" is off, the process
// index is 0 and the run is not driven by the toolbox; always in the summary.
bool spatial_console(const model_state &s);
void spatial_message(model_state &s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same, but on the console whatever optimiser_mode holds.
void spatial_message_unless_sq(model_state &s, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Only in the summary file.
void summary_message(model_state &s, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Reads one table of the mapping-table file into the given per-cell arrays;
// false after a reported error.
bool read_table(model_state &s, int code, const table_destinations &dest);
// Reads a real map from `file` (open) into the per-cell array `dest` and
// closes the file; false after a reported error. A missing array is refused
// with a message naming the map.
bool read_real_map(model_state &s, guarded_file &file, double *dest);
// Reads an index map (one id per active cell) into `ids` and closes the file.
bool read_index_cells(model_state &s, guarded_file &file, int *ids);
// Reads a whole-grid integer map into the `data` grid and closes the file.
bool read_data_grid(model_state &s, guarded_file &file);

// The cell number at grid row `row`, column `col` for a location read from
// `path`; 0 after a reported error (outside the grid or not an active cell).
// Where a cell's value of a per-cell input came from, for a message: the row
// and column of the map `map_name` when one is named (not empty), else the
// ID, table, mapping table file and index map of table `table_code`.
std::string cell_value_source(const model_state &s, int cell, const char *map_name, int table_code);
int location_cell(model_state &s, const char *path, int row, int col);
// Reads a count and then `count` row-column pairs into rows/cols (allocated
// with count + 2 slots); each pair must name an active cell. False after a
// reported error.
bool read_location_pairs(model_state &s, guarded_file &file, const char *array_names[2], int &count,
                         int *&rows, int *&cols);

// Explicit channel routing is on.
inline bool explicit_channels(const model_state &s) {
  return s.chan_routing_on != 0;
}
// One of the four infiltration models is on.
inline bool any_infiltration(const model_state &s) {
  return s.green_ampt_on || s.inf_redist_on || s.layered_soil_on || s.richards_on;
}

// Allocation of a per-cell array when it does not exist yet; false when the
// array is still missing (num_cells 0 or no memory).
bool need_cells(double *&v, int n, const char *name);
bool need_cells(int *&v, int n, const char *name);

// ------------------------------------------------ steps of the sequence ----

void read_watershed_mask(model_state &s);
void read_elevation_map(model_state &s);
void alloc_grid_arrays(model_state &s);
void check_input_combinations(model_state &s);

void read_dike_map(model_state &s);
void read_wetland_map(model_state &s);
void read_overland_boundary(model_state &s);
void read_interception_maps(model_state &s);
void read_overland_lake_map(model_state &s);
void read_retention_map(model_state &s);
void read_roughness_map(model_state &s);
void setup_snow_roughness(model_state &s);

void read_infiltration_maps(model_state &s);
void read_area_reduction_map(model_state &s);
void read_et_parameter_maps(model_state &s);
void read_water_table_maps(model_state &s);

void setup_richards_soil(model_state &s);
void read_groundwater_inputs(model_state &s);

void setup_sediments(model_state &s);
void open_sediment_outputs(model_state &s);
void read_contaminant_inputs(model_state &s);
void alloc_constituent_arrays(model_state &s, int n, int num_cells, bool nutrient_mode);
// The soil layers that carry constituents, from the soil depth cards, with
// their water-content tables.
void read_soil_con_layers(model_state &s);
// Kinematic viscosity of water at `temp_c` degrees Celsius, m2/s.
double water_kinematic_viscosity(double temp_c);
// Settling velocity (m/s) of a particle of specific gravity g and diameter
// d_mm in water of kinematic viscosity nu.
double settling_velocity(double g, double d_mm, double nu);

void load_sacramento_params(model_state &s);
void load_conceptual_gw_params(model_state &s);
void read_link_map(model_state &s);
void read_theta_locations(model_state &s);
void read_hotstart_maps(model_state &s);
void read_soil_moisture_hotstart(model_state &s);
