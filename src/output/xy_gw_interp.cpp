// Groundwater boundary heads of an inset model: xy_input::setup_gw_interp_cells
// turns the groundwater boundary cells of type 8 into fixed-head cells whose
// head is the inverse-distance-squared mean of the nearest interpolation
// points, and xy_input::apply_gw_heads sets the heads of the groundwater
// points and of those cells at each groundwater step, booking the water this
// gives and takes.
#include "output/output.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr int interp_type = 8;          // boundary code of an interpolated XY head cell
constexpr int fixed_head_type = 2;      // fixed-head boundary code
constexpr int max_interp_points = 5;    // nearest points an interpolated cell uses
constexpr double same_position = 1e-5;  // m: closer in both directions is the same place
constexpr double min_distance = 1e-4;   // m: distances are raised to at least this

// Orders `index` by the distances it points to; equal distances keep their
// file order.
void sort_index_by_distance(const std::vector<double> &distance, std::vector<int> &index) {
  std::stable_sort(index.begin(), index.end(),
                   [&](int a, int b) { return distance[a] < distance[b]; });
}

// Sum of weight x series value at t over the sum of the weights.
double idw_ts_value(const interp_point &p, double t) {
  double weighted = 0.0, weights = 0.0;
  for (int k = 1; k <= p.point_count; ++k) {
    weighted += p.weights[k] * ts_value(t, p.series[k]);
    weights += p.weights[k];
  }
  return weights > 0.0 ? weighted / weights : 0.0;
}

void set_head(double *head, const double *storage, int cell, double v, double area, double &gain,
              double &loss) {
  const double d = v - head[cell];
  if (d < 0.0)
    loss -= d * area * storage[cell];
  else
    gain += d * area * storage[cell];
  head[cell] = v;
}

}  // namespace

void xy_input::setup_gw_interp_cells(int *gwbound, int num_cells, const double *cell_x,
                                     const double *cell_y) {
  for (int k = 0; k < num_gwpts; ++k) {
    const int cell = gwpts[k].cell;
    if (cell < 1 || cell > num_cells) {
      raise_explained(
          "Error: the XY groundwater boundary point %d names cell %d, outside 1 to %d.\n", k + 1,
          cell, num_cells);
      return;
    }
  }
  if (gwbound == nullptr) return;
  int count = 0;
  for (int i = 1; i <= num_cells; ++i)
    if (gwbound[i] == interp_type) ++count;
  if (count == 0) return;
  if (num_gw_coord_pts <= 0 || cell_x == nullptr || cell_y == nullptr) {
    for (int i = 1; i <= num_cells; ++i)
      if (gwbound[i] == interp_type) {
        raise_explained(
            "Error: groundwater boundary cell %d has code 8 (head interpolated from XY points), "
            "but no XY interpolation points were read (card xybdyinput_gwheadinterp).\n",
            i);
        return;
      }
  }
  gwInterpPts.grow(count);
  if (gwInterpPts.count < count) {
    raise_explained("Error allocating memory for variable %s\n", gwInterpPts.array_name);
    return;
  }
  const int n = num_gw_coord_pts;
  std::vector<double> distance(static_cast<std::size_t>(n));
  std::vector<int> index(static_cast<std::size_t>(n));
  int j = 0;
  for (int i = 1; i <= num_cells; ++i) {
    if (gwbound[i] != interp_type) continue;
    gwbound[i] = fixed_head_type;
    for (int k = 0; k < n; ++k) {
      const double dx = cell_x[i] - gw_coord_pts[k].x, dy = cell_y[i] - gw_coord_pts[k].y;
      const bool same = std::fabs(dx) < same_position && std::fabs(dy) < same_position;
      distance[static_cast<std::size_t>(k)] =
          std::max(same ? 0.0 : std::hypot(dx, dy), min_distance);
    }
    std::iota(index.begin(), index.end(), 0);
    if (n > max_interp_points) sort_index_by_distance(distance, index);
    interp_point &p = gwInterpPts[++j];
    p.cell = i;
    p.point_count = std::min(n, max_interp_points);
    p.series.grow(p.point_count);
    p.weights.grow(p.point_count);
    for (int m = 1; m <= p.point_count; ++m) {
      const int k = index[static_cast<std::size_t>(m - 1)];
      const double d = distance[static_cast<std::size_t>(k)];
      p.series[m] = gw_coord_pts[k].series;
      p.weights[m] = 1.0 / (d * d);
    }
  }
}

void xy_input::apply_gw_heads(double *head, const double *storage, double cell_size, double &gain,
                              double &loss, double t) {
  gain = 0.0;
  loss = 0.0;
  if (head == nullptr || storage == nullptr) return;
  const double area = cell_size * cell_size;
  for (int k = 0; k < num_gwpts; ++k)
    set_head(head, storage, gwpts[k].cell, ts_value(t, gwpts[k].series), area, gain, loss);
  for (int j = 1; j <= gwInterpPts.count; ++j) {
    const interp_point &p = gwInterpPts[j];
    set_head(head, storage, p.cell, idw_ts_value(p, t), area, gain, loss);
  }
}
