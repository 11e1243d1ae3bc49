// Output points of the XY output: read_xy_output_file (the point file),
// read_inset_mask_points (the centres of the inset mask's edge cells,
// numbered as the inset model numbers its cells), mask_cell_is_edge, and the
// inverse-distance weights over up to four cells of this model
// (xy_out_list_weights, xy_out_point_value).
#include "output/xy_output_parts.h"

#include <cmath>
#include <cstdio>

#include "input/input.h"

namespace {

constexpr double same_position = 1e-5;  // m: closer in both directions is the same place
constexpr double min_distance = 1e-4;   // m: distances are raised to at least this

// Rows and columns count from 1. A place off the grid reads as 0, like an inactive cell, so
// callers may probe past the border without a test of their own.
int cell_at(const xy_output &out, int row, int col) {
  if (row < 1 || row > out.rows || col < 1 || col > out.cols) return 0;
  return out.cells[row][col];
}

double centre_distance(const xy_output &out, const xy_out_point &p, int row, int col) {
  // Centres lie half a cell in from the edge: with west 0 and cells of 100 m, column 3 is centred
  // at 250.
  const double dx = p.x - (out.west + (col - 0.5) * out.cell_size);
  const double dy = p.y - (out.north - (row - 0.5) * out.cell_size);
  if (std::fabs(dx) < same_position && std::fabs(dy) < same_position) return 0.0;
  return std::hypot(dx, dy);
}

// Quadrant of the point in its cell: bit 1 the east half, bit 2 the south half.
int cell_quadrant(const xy_output &out, const xy_out_point &p) {
  int q = 0;
  // fmod leaves the offset from the cell's west side: 260 with west 0 and size 100 gives 0.6, the
  // east half. A point exactly on the middle counts as east, and likewise as south below.
  if (std::fmod(p.x - out.west, out.cell_size) / out.cell_size >= 0.5) q |= 1;
  if (std::fmod(out.north - p.y, out.cell_size) / out.cell_size >= 0.5) q |= 2;
  return q;
}

// The point's own cell and the three neighbours towards its quadrant that
// exist; outside the active cells the single nearest active cell.
void xy_find_neighbors(const xy_output &out, xy_out_point &p) {
  p.cell_count = 0;
  // Rows grow southward, so the offset is taken from the north edge: 250 m below it with 100 m
  // cells is row 3.
  const int row = 1 + static_cast<int>((out.north - p.y) / out.cell_size);
  const int col = 1 + static_cast<int>((p.x - out.west) / out.cell_size);
  if (cell_at(out, row, col) > 0) {
    const int q = cell_quadrant(out, p);
    // The offsets form the 2 x 2 block to the north-west; each quadrant bit shifts it by one. With
    // q = 1 the rows stay -1 and 0 while the columns become 0 and 1, the north-east block. The
    // point's own cell is in the block for every q.
    const int rows[4] = {-1, -1, 0, 0}, cols[4] = {-1, 0, -1, 0};
    for (int k = 0; k < 4; ++k) {
      const int r = row + rows[k] + ((q & 2) ? 1 : 0), c = col + cols[k] + ((q & 1) ? 1 : 0);
      const int cell = cell_at(out, r, c);
      if (cell <= 0) continue;
      p.cells[p.cell_count] = cell;
      p.distance[p.cell_count++] = centre_distance(out, p, r, c);
    }
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "Warning... an XY output point (x=%8.2lf, y=%8.2lf) is not located in an active "
                "cell. \n    The result will be the value of the single nearest neighbor.\n",
                p.x, p.y);
  xy_out_warn(text);
  int best = 0;
  double best_d = 0.0;
  // Scans the whole grid; the strict comparison lets the first cell in row order win a tie.
  for (int r = 1; r <= out.rows; ++r)
    for (int c = 1; c <= out.cols; ++c) {
      const int cell = cell_at(out, r, c);
      if (cell <= 0) continue;
      const double d = centre_distance(out, p, r, c);
      if (best == 0 || d < best_d) {
        best = cell;
        best_d = d;
      }
    }
  if (best == 0) {
    xy_out_warn(
        "Error: unable to find nearest neighbor for out-of-bound x/y value. Something is really "
        "messed up with your input. Reverting to cell id 1.\n");
    best = 1;
  }
  p.cells[0] = best;
  // Not a measured distance: xy_out_list_weights gives a lone cell weight 1 whatever stands here.
  p.distance[0] = 1.0;
  p.cell_count = 1;
}

void add_point(xy_output &out, double x, double y, int id) {
  xy_out_point p;
  p.x = x;
  p.y = y;
  p.id = id;
  out.points.push_back(p);
}

}  // namespace

void xy_out_warn(const char *text) {
  std::fputs(text, stderr);
  std::fputs(text, stdout);
  note_run_warning(text);
}

void read_xy_output_file(xy_output &out) {
  guarded_file f;
  if (out.points_file[0] == '\0') {
    std::printf("Error: filename for XY Output File not specified.\n");
    return;
  }
  if (!f.open(out.points_file, "r")) {
    std::printf("Error: unable to open the xy output file %s.\n", out.points_file);
    return;
  }
  int n = 0;
  // An unreadable count means no points, without a message.
  if (scan_numbers(f.file, &n) != 1) n = 0;
  for (int i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    int id = 0;
    // A short file ends the reading but keeps the points already added.
    if (scan_numbers(f.file, &x, &y, &id) != 3) {
      warn_printf(
          "Warning!!! The number of points specified in the xy output file is more than the "
          "actual points in the file.\n");
      return;
    }
    add_point(out, x, y, id);
  }
}

bool mask_cell_is_edge(const xy_output &out, int row, int col) {
  // Border cells return here, which keeps the four neighbour reads below inside the mask.
  if (row == 1 || row == out.mask_rows || col == 1 || col == out.mask_cols) return true;
  int *const *m = out.mask;
  return m[row - 1][col] == 0 || m[row + 1][col] == 0 || m[row][col - 1] == 0 ||
         m[row][col + 1] == 0;
}

void read_inset_mask_points(xy_output &out) {
  guarded_file f;
  if (!f.open(out.points_file, "r")) {
    std::printf("Error: unable to open the XY output mask file.\n");
    return;
  }
  double edges[4] = {};
  int size[2] = {};
  bool read = true;
  // Six label and value pairs: north, south, east, west, then rows and columns. The skipped label
  // assigns nothing, so fscanf returns 0, while the end of the file gives a negative result and
  // stops the loop.
  for (int k = 0; k < 6 && read; k++)
    read = std::fscanf(f.file, "%*s") == 0 &&
           (k < 4 ? scan_numbers(f.file, &edges[k]) : scan_numbers(f.file, &size[k - 4])) == 1;
  const double n = edges[0], s = edges[1], e = edges[2], w = edges[3];
  const int rows = size[0], cols = size[1];
  // The mask is sized from its header: the file must be able to hold it.
  if (!read || rows < 1 || cols < 1 ||
      static_cast<long long>(rows) * cols > bytes_left(f.file) / 2 + 1) {
    std::printf("Error: unable to read the header of the XY output mask file %s.\n", f.name);
    return;
  }
  // The header was read above only to size the mask; read_ascii_map gets the file from its start.
  std::rewind(f.file);
  free_matrix(&out.mask);
  // One extra row and column, because mask cells are indexed from 1.
  alloc_int_matrix_named(&out.mask, rows + 1, cols + 1, "smaller_mask.mask");
  if (out.mask == nullptr) return;
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int r_read = 0, c_read = 0;
  if (!read_ascii_map(f, f.name, map_mask, north, south, east, west, r_read, c_read, out.mask,
                      nullptr, nullptr, nullptr, rows, cols, 1))
    return;
  out.mask_north = n;
  out.mask_south = s;
  out.mask_east = e;
  out.mask_west = w;
  out.mask_rows = rows;
  out.mask_cols = cols;
  // Taken from the north-south extent alone and used for x as well, so mask cells are treated as
  // square.
  out.mask_cell_size = (n - s) / rows;
  int count = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      if (out.mask[r][c] == 0) continue;
      // Counts interior cells too, so an id is the cell's number in row order: a full 3 x 3 mask
      // yields points 1 to 4 and 6 to 9, and 5 is skipped.
      ++count;
      if (!mask_cell_is_edge(out, r, c)) continue;
      add_point(out, w + (c - 0.5) * out.mask_cell_size, n - (r - 0.5) * out.mask_cell_size, count);
    }
}

// Needs the points already read and the grid fields set; xy_out_point_value then reuses the stored
// cells and weights at every output time.
void xy_out_list_weights(xy_output &out) {
  for (xy_out_point &p : out.points) {
    xy_find_neighbors(out, p);
    p.weight_sum = 0.0;
    if (p.cell_count == 1) {
      p.weights[0] = 1.0;
      p.weight_sum = 1.0;
      continue;
    }
    for (int k = 0; k < p.cell_count; ++k) {
      // The floor keeps the weight finite for a point on a cell centre: 1 / (1e-4)^2 = 1e8,
      // against 1e-4 for a neighbour 100 m away, so that cell's value all but decides the result.
      const double d = std::fmax(p.distance[k], min_distance);
      p.weights[k] = 1.0 / (d * d);
      p.weight_sum += p.weights[k];
    }
  }
}

double xy_out_point_value(const xy_out_point &p, const double *values) {
  // Written as a negated test so that a NaN sum also gives 0.
  if (values == nullptr || !(p.weight_sum > 0.0)) return 0.0;
  double v = 0.0;
  // Cells at 50 m and 100 m weigh 4e-4 and 1e-4; with values 2 and 1 the sum is 9e-4, and dividing
  // by 5e-4 gives 1.8.
  for (int k = 0; k < p.cell_count; ++k) v += values[p.cells[k]] * p.weights[k];
  return v / p.weight_sum;
}
