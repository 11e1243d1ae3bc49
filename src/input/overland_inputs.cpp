// Overland surface inputs: read_dike_map, read_wetland_map,
// read_overland_boundary, read_interception_maps, read_overland_lake_map,
// read_retention_map, read_roughness_map and setup_snow_roughness.
#include "input/spatial_readers.h"

#include <cstdio>
#include <string>

namespace {

// Retention depths arrive in millimetres and are stored in metres, so 2.5 becomes 0.0025.
constexpr double mm_per_m = 1000.0;
constexpr double min_uniform_n = 1e-6;  // a uniform Manning n at or below this is refused
// The range is open upward apart from no_boundary_type: a cell of type 6 or 7 needs a rating
// curve, one of type 99 does not.
constexpr int rating_curve_type = 6;    // boundary types from here on use rating curves
constexpr int no_boundary_type = 99;
constexpr int xy_depth_type = 9;  // cells held at the depths of the XY boundary input
constexpr int face_count = 4;

void fail_dike_open(const char *name) {
  raise_explained("Can't open input dike mask file named: %s\n", name);
}

// Every low spot must lie on an active cell.
void check_low_spots(model_state &s, const char *path) {
  // Low spots are numbered from 1, and the loop ends at the first one for which location_cell
  // gives cell 0.
  for (int k = 1; k <= s.num_low_spots; k++)
    if (location_cell(s, path, s.low_spots[k].row, s.low_spots[k].col) == 0) return;
}

// The first cell whose Manning n is not above 0 stops the run; the message
// names where its value came from. `map_name` is the roughness map, or
// null when the ROUGHNESS table gave the values.
void check_roughness(const model_state &s, const char *map_name) {
  for (int i = 1; i <= s.num_cells; i++)
    if (!(s.dist_rough[i] > 0.0)) {
      echo_printf("Overland Manning n=0 at grid cell %d.  Program terminating.\n", i);
      const std::string source = cell_value_source(s, i, map_name, table_type::roughness);
      raise_explained(
          "  The Manning n of cell %d is %g, from %s;\n  a Manning n must be above 0.\n", i,
          s.dist_rough[i], source.c_str());
      return;
    }
}

}  // namespace

// Low spots are read only as an addition to a dike map: without the dike map card the function
// returns before looking at the low spot card. dike_on is set once the whole mask has been read,
// so a failed read leaves it as it was.
void read_dike_map(model_state &s) {
  const run_params &p = s.run_params;
  if (!p.dike_map_given) return;
  guarded_file dike;
  if (!dike.open(p.dike_map, "r")) {
    fail_dike_open(p.dike_map);
    return;
  }
  if (!need_cells(s.dike_mask, s.num_cells, "dike_mask")) return;
  spatial_message_unless_sq(s, "reading overland flow dike map from file: %s\n", p.dike_map);
  if (!read_index_cells(s, dike, s.dike_mask)) return;
  s.dike_on = 1;
  if (!p.lowspot_file_given) return;
  guarded_file spots;
  if (!spots.open(p.lowspot_file, "r")) {
    fail_dike_open(p.lowspot_file);
    return;
  }
  s.low_spots.set_name("low_spots");
  read_lowspot_file(spots, p.lowspot_file, s.num_low_spots, s.low_spots, s.grid_rows, s.grid_cols);
  // read_lowspot_file returns no status here, so its failure is seen through global_error; the
  // locations are checked only after a good read.
  if (global_error.error_flag) return;
  check_low_spots(s, p.lowspot_file);
  // A low spot file that lists no spots leaves the option off.
  s.low_spot_on = s.num_low_spots > 0;
}

// The wetland properties table in the mapping table file is itself the switch: without it nothing
// is allocated. wetlands_on is set last, so it never announces records or a mask that failed to
// load.
void read_wetland_map(model_state &s) {
  if (!table_exists(s, table_type::wetland_properties)) return;
  if (!need_cells(s.wetland_mask, s.num_cells, "wetland_mask")) return;
  s.wetland_records.set_name("wetland_records");
  if (!read_wetland_table(s.run_params.mapping_table, s.num_wetlands, s.wetland_records,
                          s.wetland_mask, make_index_map_context(s)))
    return;
  s.wetlands_on = 1;
  spatial_message_unless_sq(s, "Simulating wetlands\n");
}

// Boundary cells come from the mapping table, from the XY depth input, or from both. The table is
// applied first and the XY points afterwards, so a cell named by both ends up with the XY type. At
// least one source must exist, else code 84 is raised.
void read_overland_boundary(model_state &s) {
  const run_params &p = s.run_params;
  if (!(s.ov_boundary_on || p.ov_boundary || p.xy_ov_depth_input)) return;
  const int n = s.num_cells;
  if (!need_cells(s.ov_boundary_values, n, "ov_boundary_values") ||
      !need_cells(s.ov_boundary_param, n, "ov_boundary_param") ||
      !need_cells(s.boundary_type, n, "boundary_type"))
    return;
  const bool table = table_exists(s, table_type::overland_boundary);
  if (!table && !p.xy_ov_depth_input) {
    raise_error(84);
    return;
  }
  if (table) {
    if (!read_table(s, table_type::overland_boundary, {s.ov_boundary_values, s.ov_boundary_param}))
      return;
    int rating_cells = 0;
    for (int i = 1; i <= n; i++) {
      // read_table delivers reals, so the type code is cut to an integer here; 6.0 becomes 6.
      s.boundary_type[i] = static_cast<int>(s.ov_boundary_values[i]);
      if (s.boundary_type[i] >= rating_curve_type && s.boundary_type[i] != no_boundary_type)
        rating_cells++;
    }
    // The face arrays and the curve records are needed only when some cell uses a rating curve. XY
    // points are not marked yet and so do not add to this count.
    if (rating_cells > 0) {
      alloc_ivector_named(&s.face_dir, face_count, "face_dir");
      alloc_vector_named(&s.face_head, face_count, "face_head");
      s.ov_boundary_records.set_name("ov_boundary_records");
      if (!read_rating_curves(p.mapping_table, s.ov_boundary_records, s.boundary_type,
                              s.ov_boundary_param, n))
        return;
    }
  }
  if (!p.xy_ov_depth_input) return;
  const xy_input &xy = p.xy_input;
  // The points are stored from 0 but cells are numbered from 1, hence the bounds 1 to n; the
  // message counts points from 1 as well. The check must precede the write to boundary_type, which
  // the cell number indexes.
  for (int k = 0; k < xy.num_ovpts; k++) {
    const int cell = xy.ovpts[k].cell;
    if (cell < 1 || cell > n) {
      raise_explained("Error: the XY overland boundary point %d names cell %d, outside 1 to %d.\n",
                      k + 1, cell, n);
      return;
    }
    s.boundary_type[cell] = xy_depth_type;
  }
}

// The table values are read first and the map files second, so an open map file replaces what the
// table gave for the same array. Storage and coefficient are independent: one may come from a file
// and the other from the table.
void read_interception_maps(model_state &s) {
  if (s.interception_on != 1) return;
  if (table_exists(s, table_type::interception) &&
      !read_table(s, table_type::interception, {s.icep_stor, s.icep_coef}))
    return;
  if (s.storage_capacity_file.is_open()) {
    spatial_message_unless_sq(s, "reading interception storage from file: %s\n",
                              s.run_params.storage_capacity);
    if (!read_real_map(s, s.storage_capacity_file, s.icep_stor)) return;
  } else {
    spatial_message(s, "reading interception storage table and map from master table file\n");
  }
  if (s.interception_coeff_file.is_open()) {
    spatial_message_unless_sq(s, "reading interception coeff. from file: %s\n",
                              s.run_params.interception_coeff);
    read_real_map(s, s.interception_coeff_file, s.icep_coef);
  } else {
    spatial_message(s, "reading interception coeff. table and map from the master table file\n");
  }
}

void read_overland_lake_map(model_state &s) {
  if (s.olake_on != 1) return;
  spatial_message_unless_sq(s, "reading overland lake map from file: %s\n",
                            s.run_params.overland_lake_map);
  if (!read_index_cells(s, s.olake_map_file, s.oland_lake_mask)) return;
  // The number of lakes is the highest lake number in the mask, not the count of different
  // numbers. A mask holding only 1 and 3 gives 3 records, and lake 2 ends with no cells and no
  // volume.
  s.num_olakes = 0;
  for (int i = 1; i <= s.num_cells; i++) {
    s.oland_lake_new[i] = s.oland_lake_mask[i];
    if (s.oland_lake_mask[i] > s.num_olakes) s.num_olakes = s.oland_lake_mask[i];
  }
  s.olake_records.set_name("olake_records");
  if (s.olake_records.grow(s.num_olakes) != s.num_olakes || s.olake_records.data == nullptr) {
    raise_explained("Error: no memory for %d overland lakes.\n", s.num_olakes);
    return;
  }
  read_lake_file(s.olake_data_file, 1, s.num_olakes, s.olake_records.data);
  s.olake_data_file.close();
  if (global_error.error_flag) return;
  // Count and volume are sums built up from the mask below, so they are cleared after the lake
  // file is read and before the first cell is added.
  for (int l = 1; l <= s.num_olakes; l++) {
    s.olake_records[l].cell_count = 0;
    s.olake_records[l].volume = 0.0;
  }
  const double area = s.cell_size * s.cell_size;
  for (int i = 1; i <= s.num_cells; i++) {
    const int l = s.oland_lake_mask[i];
    // A mask value of 0 or less means the cell belongs to no lake; it must not reach the record
    // lookup.
    if (l <= 0) continue;
    olake_record &lake = s.olake_records[l];
    lake.cell_count++;
    // Ground exactly at the water surface is accepted and adds no volume. Ground above it would
    // add a negative volume, so the run is stopped instead.
    if (s.ground_elev[i] > lake.wse) {
      raise_explained(
          "There is a lake cell in lake %d that is above the initial lake water surface\n"
          "elevation in that lake, which is specified as %f.  This situation is not\n"
          "physically realistic.  Check your lake map.  Program terminated.\n",
          l, lake.wse);
      return;
    }
    // Each cell adds a column of water: surface 12, ground 10.5 and cell size 10 give 1.5 * 100 =
    // 150.
    lake.volume += (lake.wse - s.ground_elev[i]) * area;
  }
}

// Distributed values from a map file or the table take precedence over the single retention value.
// With neither, every cell gets depth 0.
void read_retention_map(model_state &s) {
  const run_params &p = s.run_params;
  const int n = s.num_cells;
  if (s.retent_dep == nullptr) return;
  if (p.reten_depth_given || table_exists(s, table_type::retention)) {
    if (s.reten_depth_file.is_open()) {
      spatial_message(s, "reading retention storage map from file: %s\n", p.reten_depth);
      if (!read_real_map(s, s.reten_depth_file, s.retent_dep)) return;
    } else {
      spatial_message(s, "reading retention storage table and map from master table file\n");
      if (table_exists(s, table_type::retention) &&
          !read_table(s, table_type::retention, {s.retent_dep}))
        return;
    }
    // The conversion runs once over the whole array, after either source has filled it; the
    // uniform branch converts its one value itself.
    for (int i = 1; i <= n; i++) s.retent_dep[i] /= mm_per_m;
  } else {
    const double depth = p.retention_given ? p.retention / mm_per_m : 0.0;
    for (int i = 1; i <= n; i++) s.retent_dep[i] = depth;
  }
}

void read_roughness_map(model_state &s) {
  const run_params &p = s.run_params;
  const int n = s.num_cells;
  if (s.dist_rough == nullptr || s.roughness_exp == nullptr) return;
  // Order of precedence: the roughness map card, then a uniform Manning n, then the ROUGHNESS
  // table. A table is therefore ignored when a uniform n is given.
  const bool distributed =
      p.roughness_given || (!p.manning_n_given && table_exists(s, table_type::roughness));
  if (distributed) {
    // Stays null unless a map file is read, which tells check_roughness to name the table as the
    // source.
    const char *map_name = nullptr;
    if (s.roughness_file.is_open()) {
      spatial_message(s, "reading roughness map from file: %s\n", p.roughness);
      if (!read_real_map(s, s.roughness_file, s.dist_rough)) return;
      map_name = p.roughness;
    } else {
      spatial_message(s, "reading roughness table and map from master table file\n");
      if (table_exists(s, table_type::roughness) &&
          !read_table(s, table_type::roughness, {s.dist_rough}))
        return;
      // The exponent table is optional beside the roughness table; without it every exponent is 0.
      if (table_exists(s, table_type::rough_exp)) {
        spatial_message(s, "reading roughness_exp table and map from master table file\n");
        if (!read_table(s, table_type::rough_exp, {s.roughness_exp})) return;
      } else {
        for (int i = 1; i <= n; i++) s.roughness_exp[i] = 0.0;
      }
    }
    check_roughness(s, map_name);
    return;
  }
  const double manning = p.manning_n;
  // Tested once before filling, since one bad value would go to every cell; 0 and negative values
  // are refused here as well.
  if (manning <= min_uniform_n) {
    raise_explained(
        "\nInvalid spatially uniform overland flow Manning n value=%lf\nTOLVA exiting.\n", manning);
    return;
  }
  for (int i = 1; i <= n; i++) {
    s.dist_rough[i] = manning;
    s.roughness_exp[i] = 0.0;
  }
}

// Darcy flow under snow wins over Manning flow: when both are on, the Manning option is switched
// off with a notice and the run goes on. Otherwise the present roughness is copied cell by cell,
// so read_roughness_map has to have filled dist_rough before this is called.
void setup_snow_roughness(model_state &s) {
  if (!s.snow_roughness_on) return;
  if (s.snow_darcy_on) {
    s.snow_roughness_on = 0;
    std::printf(
        "Both manning and darcy flow are turned on for when snow is present \n"
        "Turning off manning flow for when snow is present.  Darcy still turned on. \n");
    return;
  }
  s.snow_roughness = s.run_params.snow_roughness;
  if (!need_cells(s.dist_rough_copy, s.num_cells, "dist_rough_copy") || s.dist_rough == nullptr)
    return;
  for (int i = 1; i <= s.num_cells; i++) s.dist_rough_copy[i] = s.dist_rough[i];
}
