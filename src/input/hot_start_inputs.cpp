// Hot starts, sub-basin parameter files, link map and soil-moisture output
// locations: load_sacramento_params, load_conceptual_gw_params,
// read_link_map, read_theta_locations, read_hotstart_maps and
// read_soil_moisture_hotstart.
#include "input/spatial_readers.h"

#include <cstdio>

#include "soil/soil.h"

namespace {

// Strictly greater-than limit in read_hotstart_maps: a cell counts as wet or snow-covered only
// above it, so cells of depth zero never set a flag.
constexpr double depth_eps = 1e-16;  // m
constexpr int swe_from_map = 1;      // "init_swe_depth" names a map
constexpr int swe_uniform = 3;       // "init_swe_depth" gives one depth

// Serves each count or location line that yields fewer numbers than asked for. It only raises the
// error, so the caller has to return by itself.
void end_of_file(const char *path) {
  raise_explained("End of file reached in file %s, exiting\n", path);
}

// One location line of the Richards form: row, column and k node indices.
bool read_richards_location(model_state &s, guarded_file &file, int i, int max_indices) {
  // With a line "5 7 2 1 4", row is 5, col is 7 and k is 2; nodes 1 and 4 then go to
  // cell_layers[i][1] and cell_layers[i][2].
  int row = 0;
  int col = 0;
  int k = 0;
  if (scan_numbers(file.file, &row, &col, &k) != 3) {
    end_of_file(file.name);
    return false;
  }
  s.cell_loc[i] = location_cell(s, file.name, row, col);
  // Cell 0 means the position gave no usable cell; the whole read stops here rather than storing a
  // location without a cell.
  if (s.cell_loc[i] == 0) return false;
  // The rows of cell_layers were sized from max_indices in the file's first line, so a larger k
  // would write past the row. k = 0 is accepted and reads no nodes.
  if (k < 0 || k > max_indices) {
    raise_explained(
        "Error: location %d of file %s lists %d node indices; at most %d are allowed.\n", i,
        file.name, k, max_indices);
    return false;
  }
  s.cell_num[i] = k;
  for (int j = 1; j <= k; j++) {
    int node = 0;
    if (scan_numbers(file.file, &node) != 1) {
      end_of_file(file.name);
      return false;
    }
    if (node < 1 || node > s.richards.richards_max_nodes) {
      raise_explained("Error: location %d of file %s names node %d, outside 1 to %d.\n", i,
                      file.name, node, s.richards.richards_max_nodes);
      return false;
    }
    s.cell_layers[i][j] = node;
  }
  return true;
}

}  // namespace

// Acts only when sacramento_on is exactly 1. The chan_in switches are set after the file has
// opened, so a failed open leaves them untouched, and before the reader is called, which receives
// the whole state and can rely on them.
void load_sacramento_params(model_state &s) {
  if (s.sacramento_on != 1) return;
  const run_params &p = s.run_params;
  guarded_file file;
  if (!file.open(p.sacramento, "r")) {
    raise_explained("Cannot open Sacramento input parameter file: %s\n", p.sacramento);
    return;
  }
  s.chan_in.sacramento_on = 1;
  s.chan_in.topo_index_on = p.topo_index;
  read_sacramento_input(file, s);
}

void load_conceptual_gw_params(model_state &s) {
  if (s.cgw_on != 1) return;
  const run_params &p = s.run_params;
  guarded_file file;
  if (!file.open(p.conceptual_gw, "r")) {
    raise_explained("Cannot open Conceptual GW input parameter file: %s\n", p.conceptual_gw);
    return;
  }
  need_cells(s.upslope_area, s.num_cells, "upslope_area");
  s.chan_in.cgw_on = 1;
  read_conceptual_gw_input(file, s);
}

// Needs both explicit channels and the conceptual groundwater option; otherwise con_node and
// con_link are not even requested here. The file is read as a grid into s.data and then
// transferred to the per-cell array through the mask.
void read_link_map(model_state &s) {
  if (!(explicit_channels(s) && s.cgw_on == 1)) return;
  const run_params &p = s.run_params;
  // Both arrays are secured before the file is opened, though the loop below fills con_link alone.
  if (!need_cells(s.con_node, s.num_cells, "con_node") ||
      !need_cells(s.con_link, s.num_cells, "con_link"))
    return;
  guarded_file file;
  if (!file.open(p.links, "r")) {
    raise_explained("Cannot open link file: %s\n", p.links);
    return;
  }
  if (spatial_console(s)) std::printf("reading link map from file: %s\n", p.links);
  if (!read_data_grid(s, file)) return;
  for (int r = 1; r <= s.grid_rows; r++)
    for (int c = 1; c <= s.grid_cols; c++) {
      // The mask holds the cell number at each grid position, and 0 marks a position without a
      // cell, whose link value is dropped.
      const int cell = s.mask[r][c];
      if (cell == 0) continue;
      s.con_link[cell] = s.data[r][c];
      if (s.con_link[cell] > 0) std::printf("%d  conlink  %d \n", cell, s.con_link[cell]);
    }
}

// Expects theta_location_file to be open already. Its first line holds the number of locations,
// followed in the Richards form by the largest number of node indices on one line. Each later line
// is then a row and column, with a node list in the Richards form.
void read_theta_locations(model_state &s) {
  if (!s.run_params.in_theta_location_given) return;
  guarded_file &file = s.theta_location_file;
  int n = 0;
  int max_indices = 0;
  const bool read =
      file.file != nullptr && (s.richards_on ? scan_numbers(file.file, &n, &max_indices) == 2
                                             : scan_numbers(file.file, &n) == 1);
  if (!read) {
    end_of_file(file.name);
    return;
  }
  // Outside the Richards form max_indices is still 0, so only n can fail here. The message shows n
  // if it is negative, else max_indices: counts 4 and -2 report -2.
  if (n < 0 || max_indices < 0) {
    raise_explained("Error: the soil moisture location file %s gives a count of %d.\n", file.name,
                    n < 0 ? n : max_indices);
    return;
  }
  // Entries are used from 1 to n. With n = 0 one entry is still requested, so the null test below
  // does not take an empty list for lack of memory.
  alloc_ivector_named(&s.cell_loc, n + 1, "cell_loc");
  if (s.richards_on) {
    alloc_ivector_named(&s.cell_num, n + 1, "cell_num");
    alloc_int_matrix_named(&s.cell_layers, n + 1, max_indices + 1, "cell_num");
  }
  if (s.cell_loc == nullptr ||
      (s.richards_on && (s.cell_num == nullptr || s.cell_layers == nullptr))) {
    raise_explained("Error: no memory for %d soil moisture locations.\n", n);
    return;
  }
  // Set once the arrays exist, so a failed allocation does not announce locations that have no
  // storage.
  s.num_theta_locations = n;
  for (int i = 1; i <= n; i++) {
    if (s.richards_on) {
      if (!read_richards_location(s, file, i, max_indices)) return;
      continue;
    }
    int row = 0;
    int col = 0;
    if (scan_numbers(file.file, &row, &col) != 2) {
      end_of_file(file.name);
      return;
    }
    s.cell_loc[i] = location_cell(s, file.name, row, col);
    if (s.cell_loc[i] == 0) return;
  }
}

// Order matters: snow first, then the overland map, then the initial head, which may override the
// map, and last the activity flags, which look at the final depths.
void read_hotstart_maps(model_state &s) {
  const run_params &p = s.run_params;
  const int n = s.num_cells;
  if (p.init_swe_depth_mode == swe_from_map || p.init_swe_depth_mode == swe_uniform) {
    if (s.swe == nullptr || s.swe_x10 == nullptr) {
      raise_explained("Error: no snow arrays for the initial snow water equivalent.\n");
      return;
    }
    if (p.init_swe_depth_mode == swe_from_map) {
      spatial_message_unless_sq(s, "reading initial snow swe map from file: %s\n",
                                p.init_swe_depth);
      if (!read_real_map(s, s.swe_hotstart_file, s.swe)) return;
    } else {
      for (int i = 1; i <= n; i++) s.swe[i] = p.init_swe_depth_value;
    }
    // Keeps the tenfold copy in step with swe for both sources: a swe of 0.25 gives 2.5.
    for (int i = 1; i <= n; i++) s.swe_x10[i] = s.swe[i] * 10.0;
    s.snow_present = 1;
  }
  if (p.read_ov_hotstart_given) {
    spatial_message_unless_sq(s, "reading overland hotstart map from file: %s\n",
                              p.read_ov_hotstart);
    if (!read_real_map(s, s.ov_hotstart_file, s.ov_depth)) return;
    // The previous depth starts equal to the current one, so the first step sees no change in
    // depth that came from loading the map.
    for (int i = 1; i <= n; i++) s.ov_depth_old[i] = s.ov_depth[i];
  }
  if (p.init_elev_head_given && s.ov_depth != nullptr) {
    for (int i = 1; i <= n; i++) {
      // Only cells whose ground lies below the head are flooded. A head of 12.0 over ground at
      // 11.5 gives a depth of 0.5; over ground at 12.5 the cell keeps the depth it had, for
      // instance from the hotstart map.
      if (p.init_elev_head > s.ground_elev[i]) s.ov_depth[i] = p.init_elev_head - s.ground_elev[i];
      s.ov_depth_old[i] = s.ov_depth[i];
    }
  }
  // The flags are only ever raised here, never cleared, so a value of 1 set earlier stays even if
  // all depths are zero.
  if (!s.long_term) return;
  for (int i = 1; i <= n; i++) {
    if (s.ov_depth != nullptr && s.ov_depth[i] > depth_eps) s.ov_active = 1;
    if (s.swe != nullptr && s.swe[i] > depth_eps) s.snow_present = 1;
  }
}

// Reads one moisture value per cell and hands it to every infiltration scheme that is switched on;
// the tests are independent, so several may take it. Where a scheme has nodes or layers, only the
// first receives the value and the deeper ones keep theirs.
void read_soil_moisture_hotstart(model_state &s) {
  const run_params &p = s.run_params;
  if (!p.read_sm_hotstart_given) return;
  spatial_message_unless_sq(s, "reading soil moisture hotstart map from file: %s\n",
                            p.read_sm_hotstart);
  if (!read_real_map(s, s.sm_hotstart_file, s.surface_moisture)) return;
  for (int i = 1; i <= s.num_cells; i++) {
    const double theta = s.surface_moisture[i];
    if (s.richards_on && s.richards.THETA != nullptr) s.richards.THETA[i][1] = theta;
    if (s.green_ampt_on) s.theta_init[i] = theta;
    if (s.inf_redist_on) {
      // All three must agree at the start. clear_infiltration_state later rebuilds theta_front and
      // redist_theta_out from theta_init, so theta_init is the one that carries the hotstart value
      // through it.
      s.theta_init[i] = theta;
      s.redist_theta_out[i] = theta;
      s.theta_front[i] = theta;
    }
    if (s.layered_soil_on && s.theta_ml != nullptr) s.theta_ml[i][1] = theta;
  }
}
