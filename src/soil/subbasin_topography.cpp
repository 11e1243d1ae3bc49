// Upslope areas of the sub-basin models: a multiple-flow-direction
// accumulation over the grid, giving topodex (the topographic index that
// spreads the Sacramento outflow) and produce_upslope_area (the accumulated
// area that spreads the conceptual groundwater outflow, with the grid header
// file "upslope.out").
#include "soil/soil.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "soil/subbasin_models.h"

namespace {

constexpr int max_passes = 1000;      // passes over the grid before the DEM is refused
constexpr double flat_slope = 1e-8;   // mean rise of a pit at or below this: flat
constexpr double gentle_rise = 1e-6;  // a pit rising less than this is reported
constexpr double flat_index = 0.333;  // index of a flat cell
constexpr double sqrt2 = 1.4142135623730951;

// The eight neighbours; the first four are the edge neighbours.
constexpr int row_step[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int col_step[8] = {0, 0, -1, 1, -1, 1, -1, 1};

void refuse_dem() {
  static const char *const lines[] = {
      "You have specified TOPO_INDEX in your TOLVA project file.\n",
      "After 1000 iterative passes through the DEM to calculate\n",
      "the topographic index map, the routine has not succeeded.\n",
      "This is rediculous.  Your DEM must be of very poor quality.\n",
      "Please make your DEM more representative of nature in terms\n",
      "of flow paths, removing digital dams and pits.  If you do not\n",
      "want to do this, you can remove the TOPO_INDEX card from your\n",
      "TOLVA project file, and the TOLVA Sacramento Routine will the\n",
      "simply put its output into the channels uniformly.\n",
      "Program terminated.\n"};
  fail_on_error_stream(lines, 10);
}

void refuse_negative_index() {
  static const char *const lines[] = {
      "Warning: topodex routine has computed a negative topodex value\n",
      "Check your input elevation file for large flat areas with\n",
      "either the exact same elevation or nearly so (~0.0000x)\n",
      "If you do not want to do this, you can remove the TOPO_INDEX card from your\n",
      "TOLVA project file, and the TOLVA Sacramento Routine will the\n",
      "simply put its output into the channels uniformly.\n",
      "Program terminated.\n"};
  fail_on_error_stream(lines, 7);
}

// The grid with a border of inactive positions; values by position.
struct accumulation {
  int rows = 0;
  int cols = 0;
  double dx = 0.0;
  std::vector<double> z;      // ground elevation, m
  std::vector<double> area;   // accumulated upslope area, m2
  std::vector<double> index;  // topographic index
  std::vector<char> active;   // the position holds a cell
  std::vector<char> done;     // the position has passed its area on

  int at(int r, int c) const { return r * (cols + 2) + c; }
  // Distance to neighbour k and the contour length it drains through, m.
  double distance(int k) const { return k < 4 ? dx : sqrt2 * dx; }
  double contour(int k) const { return k < 4 ? 0.5 * dx : sqrt2 / 4.0 * dx; }
};

// A cell waits while an active, higher neighbour has not passed its area on.
bool waits(const accumulation &g, int r, int c) {
  const double z = g.z[g.at(r, c)];
  for (int k = 0; k < 8; ++k) {
    const int j = g.at(r + row_step[k], c + col_step[k]);
    if (g.active[j] && !g.done[j] && g.z[j] > z) return true;
  }
  return false;
}

// Passes the cell's area to its lower neighbours in proportion to L tan b
// and sets its index; a pit or flat cell takes its index from the mean rise
// of its neighbours.
void pass_on(accumulation &g, int r, int c) {
  const int i = g.at(r, c);
  const double z = g.z[i];
  const double a = g.area[i];
  double w[8] = {};
  double sum = 0.0;
  for (int k = 0; k < 8; ++k) {
    const int j = g.at(r + row_step[k], c + col_step[k]);
    if (!g.active[j] || !(g.z[j] < z)) continue;
    w[k] = g.contour(k) * (z - g.z[j]) / g.distance(k);
    sum += w[k];
  }
  g.done[i] = 1;
  if (sum > 0.0) {
    g.index[i] = std::log(a / sum);
    for (int k = 0; k < 8; ++k)
      if (w[k] > 0.0) g.area[g.at(r + row_step[k], c + col_step[k])] += a * w[k] / sum;
    return;
  }
  double rise = 0.0;
  int neighbours = 0;
  for (int k = 0; k < 8; ++k) {
    const int j = g.at(r + row_step[k], c + col_step[k]);
    if (!g.active[j]) continue;
    rise += (g.z[j] - z) / g.distance(k);
    ++neighbours;
  }
  if (neighbours > 0) rise /= neighbours;
  if (!(rise > flat_slope)) {
    g.index[i] = flat_index;
    return;
  }
  if (rise < gentle_rise) std::printf("sslope<1.0e-6 in read_sacramento : %.10lf\n", rise);
  g.index[i] = std::log(a / (2.0 * g.dx * rise));
}

// Passes column by column, each from the first row to the last, until every
// active cell has passed its area on; false after the refusal.
bool accumulate(const double *elev, int *const *cells, int rows, int cols, double dx,
                accumulation &g) {
  g.rows = rows;
  g.cols = cols;
  g.dx = dx;
  const std::size_t n = static_cast<std::size_t>(rows + 2) * static_cast<std::size_t>(cols + 2);
  g.z.assign(n, 0.0);
  g.area.assign(n, dx * dx);
  g.index.assign(n, -1.0);
  g.active.assign(n, 0);
  g.done.assign(n, 0);
  int left = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int cell = cells[r][c];
      if (cell <= 0) continue;
      g.active[g.at(r, c)] = 1;
      g.z[g.at(r, c)] = elev[cell];
      ++left;
    }
  for (int pass = 1; left > 0; ++pass) {
    if (pass > max_passes) {
      refuse_dem();
      return false;
    }
    for (int c = 1; c <= cols; ++c)
      for (int r = 1; r <= rows; ++r) {
        const int i = g.at(r, c);
        if (!g.active[i] || g.done[i] || waits(g, r, c)) continue;
        pass_on(g, r, c);
        --left;
      }
  }
  return true;
}

bool write_upslope_header(int rows, int cols, double dx) {
  guarded_file out;
  if (!out.open("upslope.out", "w")) {
    raise_explained("Can't open debug file in produce upslope area\n");
    return false;
  }
  std::fprintf(out.file, "north: %f\n", rows * dx + 1000000.0);
  std::fprintf(out.file, "south: %f\n", 1000000.0);
  std::fprintf(out.file, "east:  %f\n", cols * dx + 100000.0);
  std::fprintf(out.file, "west:  %f\n", 100000.0);
  std::fprintf(out.file, "rows:  %d\n", rows);
  std::fprintf(out.file, "cols:  %d\n", cols);
  for (int r = 1; r <= rows; ++r) std::fputc('\n', out.file);
  return true;
}

}  // namespace

bool topodex(const double *elev, int *const *cells, double *topo_dex, int rows, int cols,
             double dx) {
  accumulation g;
  if (!accumulate(elev, cells, rows, cols, dx, g)) return false;
  bool negative = false;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int cell = cells[r][c];
      if (cell <= 0) continue;
      topo_dex[cell] = g.index[g.at(r, c)];
      if (topo_dex[cell] < 0.0) negative = true;
    }
  if (negative) refuse_negative_index();
  return !negative;
}

bool produce_upslope_area(const double *elev, int *const *cells, double *upslope_area, int rows,
                          int cols, double dx) {
  accumulation g;
  if (!accumulate(elev, cells, rows, cols, dx, g)) return false;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c)
      if (cells[r][c] > 0) upslope_area[cells[r][c]] = g.area[g.at(r, c)];
  return write_upslope_header(rows, cols, dx);
}
