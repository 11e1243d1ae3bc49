// Whole-grid and run-end writers: write_esri_grid (ESRI ASCII grid of the
// active cells), write_grass_grid (the north/south/east/west/rows/cols raster
// form the map reader reads back) and write_ktz_hydrograph_file (outlet and
// location hydrographs gathered for the interface program KTZ).
#include "output/output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Prints gridded and hydrograph results as text. The two grid writers walk the mask row by row
// from 1 and draw on a packed array that has entries for active cells only, so a shared running
// index ties each active cell to its value. The KTZ writer takes its numbers from text files
// instead: it reads the outlet and location files forward from their current positions and
// regroups the series by location, which requires holding the location part in memory.
constexpr double esri_no_data = -9999.99;  // value of inactive cells in ESRI grids
constexpr int ktz_values_per_line = 10;

// Value of the next active cell; a null vector gives 0.
double next_value(const double *values, int &k) {
  // The increment comes before the read because values is indexed from 1. With a mask row of 1 0 1
  // the cells take values[1], the fill value and values[2].
  ++k;
  return values != nullptr ? values[k] : 0.0;
}

// A null mask makes every cell inactive, so the grid then holds only fill values.
bool active(int *const *mask, int r, int c) {
  return mask != nullptr && mask[r][c] != 0;
}

// One value of a KTZ series, ten to a line.
void put_ktz_value(std::FILE *out, double value, int i) {
  std::fprintf(out, "%11.4lf", value);
  // i counts from 1, so lines break after values 10, 20 and so on; a series of 12 leaves its last
  // two values on an unfinished line.
  std::fputc(i % ktz_values_per_line == 0 ? '\n' : ' ', out);
}

}  // namespace

void write_esri_grid(std::FILE *out, int *const *mask, double north, double south, double east,
                     double west, int rows, int cols, const double *values, double cell_size) {
  std::fprintf(out, "ncols \t%d\n", cols);
  std::fprintf(out, "nrows \t%d\n", rows);
  // The header gives the centre of the lower-left cell, half a cell in from the edges: west 1000
  // with cell size 30 gives 1015. Taking the smaller edge keeps this correct if the two edges
  // arrive swapped.
  std::fprintf(out, "xllcenter %9.2lf\n", std::min(east, west) + 0.5 * cell_size);
  std::fprintf(out, "yllcenter %9.2lf\n", std::min(north, south) + 0.5 * cell_size);
  std::fprintf(out, "cellsize %9.2lf\n", cell_size);
  std::fprintf(out, "NODATA_value -9999.99\n");
  int k = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c)
      std::fprintf(out, "%6.4lf ", active(mask, r, c) ? next_value(values, k) : esri_no_data);
    std::fputc('\n', out);
  }
}

void write_grass_grid(std::FILE *out, int *const *mask, double north, double south, double east,
                      double west, int rows, int cols, const double *values) {
  std::fprintf(out, "north: %9.2lf\n", north);
  std::fprintf(out, "south: %9.2lf\n", south);
  std::fprintf(out, "east: %9.2lf\n", east);
  std::fprintf(out, "west: %9.2lf\n", west);
  std::fprintf(out, "rows: %5d\n", rows);
  std::fprintf(out, "cols: %5d\n", cols);
  int k = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c)
      std::fprintf(out, "%lf ", active(mask, r, c) ? next_value(values, k) : 0.0);
    std::fputc('\n', out);
  }
}

void write_ktz_hydrograph_file(guarded_file &outlet, guarded_file &out, guarded_file &locations,
                               const char *, int start_date, int start_time, int interval_steps,
                               int value_count) {
  if (!outlet.is_open() || !out.is_open()) return;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  std::fputs("TOLLEVA_KTZ_HYDROGRAPH_FILE\n", out.file);
  int n = 0;
  // The first line of the location file holds the number of locations; n stays 0 when that file is
  // closed or has no line.
  if (locations.is_open() && read_line(line, locations, line_buffer_size)) next_int(line, &n);
  if (n < 0) n = 0;
  for (long v : {static_cast<long>(n), static_cast<long>(start_date), static_cast<long>(start_time),
                 static_cast<long>(interval_steps), static_cast<long>(value_count)})
    std::fprintf(out.file, "%ld\n", v);
  for (int j = 1; j <= n && locations.is_open(); ++j) {
    // A location line that cannot be read becomes an empty one, so the header still carries n
    // lines.
    if (!read_line(line, locations, line_buffer_size)) line[0] = '\0';
    std::fprintf(out.file, "%s\n", line);
  }

  for (int i = 1; i <= value_count; ++i) {
    if (!read_line(line, outlet, line_buffer_size)) break;
    double time = 0.0, q = 0.0;
    next_double(line, &time);
    next_double(line, &q);
    put_ktz_value(out.file, q, i);
  }
  if (!locations.is_open() || n == 0 || value_count <= 0) return;

  // hydro_table[i][j]: value i of location j.
  double **hydro_table = nullptr;
  // The location file has one line per time with the locations side by side, while the output
  // lists one whole series after another, so the table is filled by row and printed by column.
  alloc_matrix_named(value_count, n, &hydro_table, "hydro_table");
  if (hydro_table == nullptr) {
    raise_error(error_explained);
    return;
  }
  for (int i = 1; i <= value_count; ++i) {
    if (!read_line(line, locations, line_buffer_size)) break;
    double time = 0.0;
    next_double(line, &time);
    for (int j = 1; j <= n; ++j) next_double(line, &hydro_table[i][j]);
  }
  for (int j = 1; j <= n; ++j) {
    std::fputc('\n', out.file);
    for (int i = 1; i <= value_count; ++i) put_ktz_value(out.file, hydro_table[i][j], i);
  }
  free_matrix(&hydro_table);
}
