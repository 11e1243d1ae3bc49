// Radar grids of a radar file list: the six-line header, the mapping of model
// cells onto radar cells, the reading of one grid (inches/h to mm/h, capped)
// and its copy onto the cells.
// Exports: read_radar_header, map_radar_cells, read_radar_grid,
// apply_radar_precip, free_radar_grid.
#include "meteo/meteo.h"

#include <climits>
#include <cmath>

#include "meteo/hmet_internal.h"

namespace {

constexpr double inches_to_mm = 25.4;        // radar values are inches/h
constexpr double max_radar_rate = 100.0;     // mm/h; larger values are capped
constexpr double no_data_tolerance = 0.01;   // a value this close to no-data is no-data
constexpr double geometry_tolerance = 1e-6;  // relative, header values of later grids

// A radar index as printed: far outside the grid it is held at the int range.
int shown_index(double index) {
  const double limit = static_cast<double>(INT_MAX);
  return static_cast<int>(index > limit ? limit : index < -limit ? -limit : index);
}

bool same_value(double a, double b) {
  return std::fabs(a - b) <= geometry_tolerance * (std::fabs(a) + std::fabs(b) + 1.0);
}

}  // namespace

int read_radar_header(radar_grid &radar, const char *path) {
  guarded_file file;
  if (!file.open(path, "r")) return -1;
  grid_file_header h;
  // The grid is sized from this header: the file must be able to hold it.
  const bool ok = read_grid_header(file, h) &&
                  static_cast<long>(h.cols) * h.rows <= bytes_left(file.file) / 2 + 1;
  file.close();
  if (!ok) return -1;
  const bool resized =
      radar.precip_data == nullptr || h.cols != radar.radar_cols || h.rows != radar.radar_rows;
  radar.radar_cols = h.cols;
  radar.radar_rows = h.rows;
  radar.radar_xll = h.xll;
  radar.radar_yll = h.yll;
  radar.radar_cell_size = h.cell_size;
  radar.radar_no_data = h.no_data;
  radar.radar_west = h.xll;
  radar.radar_top = h.rows * h.cell_size + h.yll;
  if (resized) {
    free_vector(&radar.precip_data);
    alloc_vector_named(&radar.precip_data, h.rows * h.cols, "precip_data");
  }
  return 0;
}

int map_radar_cells(const char *path, radar_grid &radar, int **mask) {
  if (read_radar_header(radar, path) < 0) {
    raise_explained("Error: unable to read radar header in file %s\n", path);
    return -1;
  }
  if (radar.precip_data == nullptr) {
    raise_explained("Error: precip data not allocated\n");
    return -1;
  }
  if (radar.tolva_to_precip == nullptr)
    alloc_ivector_named(&radar.tolva_to_precip, radar.cell_count, "tolva_to_precip");
  if (radar.tolva_to_precip == nullptr || mask == nullptr) {
    raise_explained("Error: no model cells to map onto the radar grid of file %s\n", path);
    return -1;
  }
  const double cs = radar.model_cell_size;
  int cell = 0;
  for (int r = 1; r <= radar.model_rows; r++) {
    for (int c = 1; c <= radar.model_cols; c++) {
      if (mask[r][c] == 0) continue;
      if (++cell > radar.cell_count) break;
      const double y = radar.model_north - cs / 2.0 - (r - 1) * cs;
      const double x = cs / 2.0 + radar.model_west + (c - 1) * cs;
      const double pi = std::floor((radar.radar_top - y) / radar.radar_cell_size);
      const double pj = std::floor((x - radar.radar_west) / radar.radar_cell_size);
      if (pi < 0 || pj < 0 || pi > radar.radar_rows - 1 || pj > radar.radar_cols - 1) {
        // A model cell outside the radar grid on any side has no rain of its own.
        std::printf("Error!! p_I=%d, p_J=%d\n", shown_index(pi), shown_index(pj));
        std::printf("Model cell %d (row %d, column %d) lies outside the radar grid of file %s\n",
                    cell, r, c, path);
        raise_error(102, nullptr, path);
        return -1;
      }
      radar.tolva_to_precip[cell] = static_cast<int>(pi) * radar.radar_cols + static_cast<int>(pj);
    }
  }
  if (cell != radar.cell_count) {
    raise_explained("Error: the watershed mask holds %d cells, not %d, mapping radar file %s\n",
                    cell, radar.cell_count, path);
    return -1;
  }
  return 0;
}

int read_radar_grid(const char *path, radar_grid &radar) {
  guarded_file file;
  if (!file.open(path, "r")) {
    raise_explained("Error: unable to open radar precip file %s\n", path);
    return -1;
  }
  grid_file_header h;
  if (!read_grid_header(file, h)) {
    raise_explained("Error: unable to read radar header in file %s\n", path);
    return -1;
  }
  // Every grid of an event lies where the first one did, the one the cells were mapped on.
  if (h.cols != radar.radar_cols || h.rows != radar.radar_rows || radar.precip_data == nullptr ||
      !same_value(h.xll, radar.radar_xll) || !same_value(h.yll, radar.radar_yll) ||
      !same_value(h.cell_size, radar.radar_cell_size)) {
    raise_explained(
        "Error: radar precip file %s (%d columns, %d rows, corner %lf %lf, cell size %lf)\n"
        "does not match the first radar grid of the event (%d columns, %d rows, corner %lf "
        "%lf, cell size %lf)\n",
        path, h.cols, h.rows, h.xll, h.yll, h.cell_size, radar.radar_cols, radar.radar_rows,
        radar.radar_xll, radar.radar_yll, radar.radar_cell_size);
    return -1;
  }
  double peak = 0.0;
  for (int i = 0; i < h.rows; i++) {
    for (int j = 0; j < h.cols; j++) {
      double v = 0.0;
      if (scan_numbers(file.file, &v) != 1) {
        raise_explained("Error in reading radar precip file %s\n", path);
        return -1;
      }
      if (std::fabs(v - radar.radar_no_data) < no_data_tolerance) v = 0.0;
      v = v > 0.0 ? v * inches_to_mm : 0.0;
      if (v > max_radar_rate) {
        warn_printf(
            "Warning: really big precip value (%lf) in cell (%d,%d) from radar rainfall.\n "
            "resetting value to 100.0\n",
            v, i, j);
        v = max_radar_rate;
      }
      if (v > peak) peak = v;
      radar.precip_data[static_cast<long>(i) * h.cols + j] = v;
    }
  }
  file.close();
  msg_printf("Peak rainfall rate read: %lf mm/hr\n", peak);
  return 0;
}

int apply_radar_precip(radar_grid &radar) {
  const long total = static_cast<long>(radar.radar_rows) * radar.radar_cols;
  double peak = 0.0;
  for (int cell = 1; cell <= radar.cell_count; cell++) {
    const int index = radar.tolva_to_precip ? radar.tolva_to_precip[cell] : -1;
    if (index < 0 || index >= total || radar.precip_data == nullptr || radar.cell_rain == nullptr) {
      raise_explained("Error: cellnum=%d, totcells=%d\n", index, static_cast<int>(total));
      return -1;
    }
    const double v = radar.precip_data[index] > 0.0 ? radar.precip_data[index] : 0.0;
    radar.cell_rain[cell] = v;
    if (v > peak) peak = v;
  }
  msg_printf("Peak rainfall applied to watershed: %lf mm/hr\n", peak);
  return 0;
}

void free_radar_grid(radar_grid &radar) {
  free_vector(&radar.precip_data);
  free_vector(&radar.tolva_to_precip);
}
