// Gridded hourly weather: a list of date stems (ending in yyyymmddhh), each naming
// eight rasters of its hour, sampled at the model cell centres into the
// per-cell weather grids. Every raster is read by its own header; a no-data
// value or a missing raster leaves the cells their previous hour's values
// (wind: 3.0 m/s where no hour gave one).
// Exports (folder): scan_grid_dates, read_grid_hour.
#include "meteo/hmet_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/model_state.h"

namespace {

constexpr int date_digits = 10;       // yyyymmddhh at the end of a stem
constexpr double default_wind = 3.0;  // m/s where no wind raster gives a value
constexpr double clamp_report = 1.3;  // raster cells between a centre and its sample
constexpr int value_text_size = 128;  // longest value text accepted

struct grid_quantity {
  const char *suffix;
  const char *label;                         // name in the "CANNOT OPEN" message
  const char *filling;                       // name in the "Filling" message
  guarded_array<double> model_state::*grid;  // null: read, not stored
  double offset, scale;                      // stored = (raw + offset) x scale
  double min, max;                           // valid raw values
};

constexpr int wind_quantity = 7;
const grid_quantity quantities[8] = {
    {"_Clod.asc", "Cloud", "Cloud", &model_state::grid_cloud_cover, 0.0, 0.1, 0.0, 100.0},
    {"_Prcp.asc", "Precip", "Precipitation", nullptr, 0.0, 1.0, 0.0, 1e30},
    {"_Pres.asc", "Pressure", "Pressure", &model_state::grid_air_pressure, 0.0, 1013.25 / 29.92,
     1e-9, 40.0},
    {"_RlHm.asc", "Relative Humidity", "Relative Humidity", &model_state::grid_relative_humidity,
     0.0, 1.0, 0.0, 100.0},
    {"_Temp.asc", "Temperature", "Temperature", &model_state::grid_air_temperature, -32.0,
     0.5555555555555556, -100.0, 150.0},
    {"_Drad.asc", "Direct Radiation", "Direct Radiation", &model_state::grid_direct_radiation, 0.0,
     1.0, 0.0, 1e30},
    {"_Grad.asc", "Global Radiation", "Global Radiation", &model_state::grid_global_radiation, 0.0,
     1.0, 0.0, 1e30},
    {"_WndS.asc", "Wind Speed", "Wind Speed", &model_state::grid_wind_speed, 0.0, 1.0, 0.0, 200.0},
};

void list_format_error(int line) {
  raise_explained(
      "Error: Problem encountered in hmet_ASCII file, line %d \n\n"
      "Make sure your file is in the correct format, including making sure\n"
      "the dates are in integers and in the following format:\n"
      " Format:\nyyyymmddhh\n2008050100int\n\n",
      line);
}

// The next date stem of the list: 1 a stem, 0 none left, -1 after an error.
int next_stem(model_state &s, char *token) {
  hmet_grid_memory &g = s.hmet_reader.grids;
  std::vector<char> line;
  while (true) {
    if (!g.line_rest.empty()) {
      std::vector<char> rest(g.line_rest.begin(), g.line_rest.end());
      rest.push_back('\0');
      const int got = next_token(rest.data(), token);
      g.line_rest = rest.data();
      if (got) return 1;
    }
    const int r = read_hmet_line(s.hmet_input_file, line, g.line_number);
    if (r <= 0) return r;
    g.line_rest = line.data();
  }
}

// Date of a stem; false after the list's format message.
bool stem_date(const char *stem, int line, int *date) {
  const std::size_t n = std::strlen(stem);
  bool ok = n >= static_cast<std::size_t>(date_digits) && n + 10 < file_name_size;
  for (std::size_t k = n - (ok ? date_digits : 0); ok && k < n; k++)
    ok = stem[k] >= '0' && stem[k] <= '9';
  if (ok) {
    const char *d = stem + n - date_digits;
    int v[4] = {};
    static constexpr int widths[4] = {4, 2, 2, 2};
    for (int k = 0, at = 0; k < 4; at += widths[k], k++)
      for (int j = 0; j < widths[k]; j++) v[k] = v[k] * 10 + (d[at + j] - '0');
    ok = v[0] >= 1 && v[2] >= 1 && v[2] <= month_length(v[0], v[1]) && v[3] <= 24;
    for (int k = 0; k < 4; k++) date[k] = v[k];
  }
  if (!ok) list_format_error(line);
  return ok;
}

// Reads every value of an open raster into `values` (its header's count);
// false after a message naming the file.
bool read_values(guarded_file &file, const grid_file_header &h, std::vector<double> &values) {
  const long total = static_cast<long>(h.cols) * h.rows;
  // A header whose values the file cannot hold never sizes the grid.
  if (total > bytes_left(file.file) / 2 + 1) {
    raise_explained("Error: the hourly map %s is too short for the %d x %d values of its header.\n",
                    file.name, h.rows, h.cols);
    return false;
  }
  values.assign(static_cast<std::size_t>(total), 0.0);
  char text[value_text_size + 1];
  long k = 0;
  while (std::fscanf(file.file, "%128s", text) == 1) {
    if (std::strlen(text) >= static_cast<std::size_t>(value_text_size) || k >= total ||
        !parse_double(text, &values[static_cast<std::size_t>(k)])) {
      if (k >= total)
        raise_explained(
            "Error: the hourly map %s holds more than the %d x %d values of its header.\n",
            file.name, h.rows, h.cols);
      else
        raise_explained(
            "Error: value %ld (row %ld, column %ld) of the hourly map %s is not a number: %.40s\n",
            k + 1, k / h.cols + 1, k % h.cols + 1, file.name, text);
      return false;
    }
    k++;
  }
  if (k == total) return true;
  raise_explained("Error: the hourly map %s holds %ld values, not the %d x %d of its header.\n",
                  file.name, k, h.rows, h.cols);
  return false;
}

// Offsets of a model cell centre from the lower-left corner of the raster
// cell it samples; the larger one is returned.
double hmet_grid_coordinate_check(double x, double y, const grid_file_header &h, int col, int row,
                                  double *x_offset, double *y_offset) {
  *x_offset = std::fabs(x - (h.xll + col * h.cell_size));
  *y_offset = std::fabs(y - (h.yll + (h.rows - 1 - row) * h.cell_size));
  return *x_offset > *y_offset ? *x_offset : *y_offset;
}

int clamp_index(double v, int count) {
  if (!(v >= 0.0)) return 0;
  return v > count - 1 ? count - 1 : static_cast<int>(v);
}

// Model cells whose centre lies beyond a raster's edge (more than 0.3 of its
// cells), in x and in y.
struct clamp_counts {
  int x = 0, y = 0;
};

// Samples one raster at every active cell into its grid; false after a message.
bool sample_raster(model_state &s, int q, const grid_file_header &h,
                   const std::vector<double> &values, const char *path, clamp_counts &beyond) {
  const grid_quantity &g = quantities[q];
  const bool earlier = s.hmet_reader.grids.filled[q] != 0;
  double *cells = (s.*g.grid).data;
  const double cs = s.cell_size;
  int kept = 0;
  for (int r = 1; r <= s.mask_rows; r++) {
    for (int c = 1; c <= s.mask_cols; c++) {
      const int cell = s.mask[r][c];
      if (cell <= 0 || cell > s.num_cells) continue;
      const double x = s.map_west + cs / 2.0 + (c - 1) * cs;
      const double y = s.map_north - cs / 2.0 - (r - 1) * cs;
      const int col = clamp_index(std::floor((x - h.xll) / h.cell_size), h.cols);
      const int row =
          clamp_index(std::floor((h.rows * h.cell_size + h.yll - y) / h.cell_size), h.rows);
      double dx = 0.0, dy = 0.0;
      hmet_grid_coordinate_check(x, y, h, col, row, &dx, &dy);
      if (dx > clamp_report * h.cell_size) beyond.x++;
      if (dy > clamp_report * h.cell_size) beyond.y++;
      const double raw = values[static_cast<std::size_t>(row) * h.cols + col];
      if (raw == h.no_data) {
        kept++;
        if (earlier) continue;
        if (q == wind_quantity) {
          cells[cell] = default_wind;
          continue;
        }
        raise_explained(
            "Error: the hourly map %s has no data (%g) at row %d, column %d, where model cell %d\n"
            "takes its value, and no earlier hour gives one.\n",
            path, h.no_data, row + 1, col + 1, cell);
        return false;
      }
      if (!(raw >= g.min && raw <= g.max)) {
        raise_explained(
            "Error: the value %g at row %d, column %d of the hourly map %s is not valid.\n", raw,
            row + 1, col + 1, path);
        return false;
      }
      cells[cell] = (raw + g.offset) * g.scale;
    }
  }
  if (kept > 0 && earlier)
    warn_echo(
        "Warning: %d model cells find no data in the hourly map %s and keep their values of the "
        "previous hour.\n",
        kept, path);
  return true;
}

// The coordinate messages of a raster, once an hour for each layout.
void report_clamps(const clamp_counts &beyond, const grid_file_header &h, const char *path,
                   std::vector<grid_file_header> &reported) {
  if (beyond.x + beyond.y == 0) return;
  for (const grid_file_header &r : reported)
    if (r.cols == h.cols && r.rows == h.rows && r.xll == h.xll && r.yll == h.yll &&
        r.cell_size == h.cell_size)
      return;
  reported.push_back(h);
  if (beyond.x > 0) echo_printf("\nERROR!! in the conversion of X coordinates in the ASCII HMET");
  if (beyond.y > 0) echo_printf("\nERROR!! in the conversion of Y coordinates in the ASCII HMET");
  echo_printf("\n%d model cells lie beyond the map %s and take its edge cells.\n",
              beyond.x > beyond.y ? beyond.x : beyond.y, path);
}

// A raster that does not open; false when the run must stop.
bool missing_raster(model_state &s, int q, const char *path, bool first_hour) {
  const grid_quantity &g = quantities[q];
  const int n = s.num_cells;
  if (q == wind_quantity) {
    double *wind = s.grid_wind_speed.data;
    for (int c = 1; c <= n; c++) wind[c] = default_wind;
    s.hmet_reader.grids.filled[q] = 1;
    if (first_hour) {
      echo_printf("ERROR!!! CANNOT OPEN %s FILE\n", g.label);
      echo_printf("NO WIND VALUE READ, using %lf \n", default_wind);
    }
    return true;
  }
  echo_printf("ERROR!!! CANNOT OPEN %s FILE\n", g.label);
  if (g.grid == nullptr || s.hmet_reader.grids.filled[q]) {
    warn_echo("Warning: the hourly map %s does not open; %s\n", path,
              g.grid == nullptr ? "it is not used." : "the cells keep the previous hour's values.");
    return true;
  }
  raise_explained("Error: the hourly map %s does not open, and no earlier hour gives its values.\n",
                  path);
  return false;
}

bool grow_grids(model_state &s) {
  const int n = s.num_cells;
  for (const grid_quantity &g : quantities) {
    if (g.grid == nullptr) continue;
    guarded_array<double> &a = s.*g.grid;
    if (a.count < n && a.grow(n - a.count) < n) {
      raise_explained("\nERROR!!  Memory NOT Allocated!\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int scan_grid_dates(model_state &s) {
  char stem[token_size];
  int count = 0, r = 0;
  while ((r = next_stem(s, stem)) == 1) {
    int date[4] = {};
    if (!stem_date(stem, s.hmet_reader.grids.line_number, date)) return -1;
    if (++count == 1) {
      s.hmet_year = date[0], s.hmet_month = date[1], s.hmet_day = date[2], s.hmet_hour = date[3];
    }
    s.hmet_end_year = date[0], s.hmet_end_month = date[1], s.hmet_end_day = date[2];
    s.hmet_end_hour = date[3];
  }
  if (r < 0) return -1;
  if (!s.super_quiet) echo_printf("End of hmet_ASCII file encountered after %d lines\n", count);
  s.hmet_record_count = count;
  return 0;
}

int read_grid_hour(model_state &s) {
  char stem[token_size];
  const int r = next_stem(s, stem);
  if (r <= 0) return -1;
  int date[4] = {};
  if (!stem_date(stem, s.hmet_reader.grids.line_number, date)) return -1;
  if (!grow_grids(s)) return -1;
  const bool first_hour = s.hmet_call_count == 2;
  std::vector<double> &values = s.hmet_reader.grids.values;
  long first_count = -1;
  bool counts_differ = false;
  std::vector<grid_file_header> reported;
  for (int q = 0; q < 8; q++) {
    const std::string path = std::string(stem) + quantities[q].suffix;
    guarded_file file;
    if (!file.open(path.c_str(), "r")) {
      if (!missing_raster(s, q, path.c_str(), first_hour)) return -1;
      continue;
    }
    grid_file_header h;
    if (!read_grid_header(file, h)) {
      raise_explained("Error: the header of the hourly map %s does not read.\n", path.c_str());
      return -1;
    }
    if (first_hour) echo_printf("Filling %s Array\n", quantities[q].filling);
    if (!read_values(file, h, values)) return -1;
    const long count = static_cast<long>(h.cols) * h.rows;
    if (q < 5 && first_count >= 0 && count != first_count) counts_differ = true;
    if (q < 5 && first_count < 0) first_count = count;
    if (quantities[q].grid == nullptr) continue;
    clamp_counts beyond;
    if (!sample_raster(s, q, h, values, path.c_str(), beyond)) return -1;
    report_clamps(beyond, h, path.c_str(), reported);
    s.hmet_reader.grids.filled[q] = 1;
  }
  if (counts_differ) echo_printf("\n\nERROR!!! Counts DO NOT MATCH\n\n");
  s.hmet_year = date[0], s.hmet_month = date[1], s.hmet_day = date[2], s.hmet_hour = date[3];
  double sum = 0.0;
  for (int c = 1; c <= s.num_cells; c++) sum += s.grid_air_temperature.data[c];
  if (s.num_cells > 0) s.hmet_air_temp = sum / s.num_cells;
  return 1;
}
