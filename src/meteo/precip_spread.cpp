// Spreading precipitation to the cells: the time-loop step that sets every
// cell's rain intensity at the period boundaries of an event (radar grid,
// inverse distance squared, nearest gauge) or from the uniform rain, and the
// three per-cell spreading loops.
// Exports: update_precip, interpolate_gauge_precip, nearest_gauge_precip,
// find_neighbor.
#include "meteo/meteo.h"

#include <cmath>

#include "meteo/meteo_loops.h"
#include "model/model_state.h"

namespace {

constexpr double rate_eps = 1e-16;            // mm/h; smaller intensities are negative
constexpr double neighbor_start = 1000000.0;  // initial search distance, grid units
constexpr double neighbor_limit = 900000.0;   // no gauge within this distance fails

double period_julian(const date_record &d) {
  return julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0);
}

void clear_cell_rain(model_state &s) {
  const int n = s.num_cells;
  double *rain = s.cell_rain_rate;
  double *ri_eff = s.interception_on ? s.ri_eff : nullptr;
  if (rain == nullptr) return;
#pragma omp parallel for schedule(static) default(none) shared(rain, ri_eff, n) \
    num_threads(loop_threads(n, meteo_min_thread_cells))
  for (int i = 1; i <= n; i++) {
    rain[i] = 0.0;
    if (ri_eff != nullptr) ri_eff[i] = 0.0;
  }
}

void set_cell_rain(double *rain, int n, double value) {
#pragma omp parallel for schedule(static) default(none) shared(rain, n, value) \
    num_threads(loop_threads(n, meteo_min_thread_cells))
  for (int i = 1; i <= n; i++) rain[i] = value;
}

// Values of period p in force from now on; false after a reported failure.
bool apply_period(model_state &s, int p) {
  if (s.precip_radar == 2) {
    if (s.radar_filenames == nullptr) {
      raise_explained("Error: no table of radar file names for precipitation period %d\n", p);
      return false;
    }
    const char *name = s.radar_filenames[p];  // the file named on the line of period p + 1
    msg_printf("Reading radar precip file %s.\n", name);
    return read_radar_grid(name, s.radar) == 0 && apply_radar_precip(s.radar) == 0;
  }
  if (s.precip_idw)
    interpolate_gauge_precip(s.cell_size, p, s.mask, s.num_gauges, s.gauge_x, s.gauge_y,
                             s.map_north, s.map_west, s.gauge_period_rates, s.cell_rain_rate,
                             s.mask_rows, s.mask_cols);
  if (s.precip_thiessen)
    nearest_gauge_precip(p, s.num_gauges, s.nearest, s.gauge_period_rates, s.cell_rain_rate,
                         s.num_cells);
  return true;
}

// A boundary whose time lies behind the step just ended: the values of the
// period that began there reach the cells in this step's rain, and the last
// date ends the event's rain.
bool pass_period_boundary(model_state &s) {
  const int p = s.precip_period_index;
  s.precip_period_index = p + 1;
  if (p < s.precip_line_count) {
    if (!apply_period(s, p)) return false;
    s.precip_next_period_time = period_julian(s.period_dates[p + 1]);
    return true;
  }
  s.raining = 0;
  if (s.precip_event_state == 1) s.precip_event_state = 0;
  if (s.precip_event_state == 2) s.precip_event_state = 3;
  clear_cell_rain(s);
  return true;
}

void update_uniform_rain(model_state &s) {
  if (s.step_count == 0) {
    s.event_active = 1;
    s.raining = 1;
    if (s.cell_rain_rate != nullptr) set_cell_rain(s.cell_rain_rate, s.num_cells, s.rain_intensity);
    s.rain_rates_tested = 0;
  }
  // Every rain step of the duration has been applied.
  if (s.uniform_step_count == s.num_periods + 1) {
    clear_cell_rain(s);
    s.rain_rates_tested = 0;
    s.event_active = 0;
    s.raining = 0;
    s.precip_event_state = 3;
  }
}

// First cell (in cell order) with a negative intensity, or 0.
int first_negative_cell(const double *rain, int n) {
  int first = n + 1;
#pragma omp parallel for schedule(static) default(none) shared(rain, n) reduction(min      \
                                                                                  : first) \
    num_threads(loop_threads(n, meteo_min_thread_cells))
  for (int i = 1; i <= n; i++)
    if (rain[i] < -rate_eps && i < first) first = i;
  return first <= n ? first : 0;
}

}  // namespace

void update_precip(model_state &s) {
  if (s.precip_from_file && (s.precip_event_state == 1 || s.precip_event_state == 2)) {
    while (s.precip_period_index >= 1 && s.precip_period_index <= s.precip_line_count &&
           s.sim_time > s.precip_next_period_time + s.time_eps) {
      if (!pass_period_boundary(s)) return;
      s.rain_rates_tested = 0;
    }
  }
  if (s.uniform_rain && s.precip_event_state == 1) update_uniform_rain(s);
  if (s.cell_rain_rate == nullptr) return;
  // The rates change only above; rates already found sound need no new pass.
  if (s.rain_rates_tested) return;
  const int bad = first_negative_cell(s.cell_rain_rate, s.num_cells);
  s.rain_rates_tested = bad == 0 ? 1 : 0;
  if (bad > 0)
    raise_explained(
        "A negative rainfall has been detected for overland cell %d, check your rainfall input "
        "for negative values\n",
        bad);
}

void interpolate_gauge_precip(double cell_size, int period, int **mask, int num_gauges,
                              const double *gauge_x, const double *gauge_y, double north,
                              double west, const guarded_array2d<double> &rates,
                              double *cell_rain_rate, int rows, int cols) {
  if (mask == nullptr || cell_rain_rate == nullptr || num_gauges < 1) return;
  const double *const *value = rates.rows;
#pragma omp parallel for schedule(static) default(none)                               \
    shared(cell_size, period, mask, num_gauges, gauge_x, gauge_y, north, west, value, \
           cell_rain_rate, rows, cols) if (rows * cols >= meteo_parallel_min_cells)
  for (int r = 1; r <= rows; r++) {
    const double y = north - (r - 0.5) * cell_size;
    for (int c = 1; c <= cols; c++) {
      const int n = mask[r][c];
      if (n == 0) continue;
      if (num_gauges == 1) {
        cell_rain_rate[n] = value[1][period];
        continue;
      }
      const double x = west + (c - 0.5) * cell_size;
      double weighted = 0.0, weights = 0.0;
      int own = 0;  // a gauge inside one cell size gives the cell its own value
      for (int g = 1; g <= num_gauges && own == 0; g++) {
        const double dx = gauge_x[g] - x;
        const double dy = gauge_y[g] - y;
        const double d2 = dx * dx + dy * dy;
        if (std::sqrt(d2) < cell_size) {
          own = g;
        } else {
          weighted += value[g][period] / d2;
          weights += 1.0 / d2;
        }
      }
      cell_rain_rate[n] = own > 0 ? value[own][period] : weighted / weights;
    }
  }
}

void nearest_gauge_precip(int period, int num_gauges, const int *nearest,
                          const guarded_array2d<double> &rates, double *cell_rain_rate,
                          int cell_count) {
  if (cell_rain_rate == nullptr || num_gauges < 1 || (num_gauges > 1 && nearest == nullptr)) return;
  const double *const *value = rates.rows;
#pragma omp parallel for schedule(static) default(none)        \
    shared(period, num_gauges, nearest, value, cell_rain_rate, \
           cell_count) if (cell_count >= meteo_parallel_min_cells)
  for (int n = 1; n <= cell_count; n++) {
    const int g = num_gauges == 1 ? 1 : nearest[n];
    cell_rain_rate[n] = g >= 1 && g <= num_gauges ? value[g][period] : 0.0;
  }
}

int find_neighbor(int num_gauges, int **mask, const double *gauge_x, const double *gauge_y,
                  double north, double west, int *nearest, double cell_size, int rows, int cols) {
  if (mask == nullptr || nearest == nullptr) return -1;
  int failed = 0;
#pragma omp parallel for schedule(static) default(none)                                    \
    shared(num_gauges, mask, gauge_x, gauge_y, north, west, nearest, cell_size, rows, cols) \
    reduction(+ : failed) if (rows * cols >= meteo_parallel_min_cells)
  for (int r = 1; r <= rows; r++) {
    const double y = north - (r - 0.5) * cell_size;
    for (int c = 1; c <= cols; c++) {
      const int n = mask[r][c];
      if (n == 0) continue;
      const double x = west + (c - 0.5) * cell_size;
      double best = neighbor_start;
      int best_gauge = 0;
      for (int g = 1; g <= num_gauges; g++) {
        const double d = std::hypot(gauge_x[g] - x, gauge_y[g] - y);
        if (d < best) {
          best = d;
          best_gauge = g;
        }
      }
      nearest[n] = best_gauge;
      if (best > neighbor_limit) failed += 1;
    }
  }
  if (failed == 0) return 0;
  raise_explained(
      "Failure to identify closest raingauge in find_neighbor\n"
      "check rain gage data file, particularly gage coordinates\n");
  return -1;
}
