// Rain steps on a grid of 10^6 cells: the rainfall application with canopy
// interception and the inverse-distance spreading of ten gauges, in cell
// updates per second, with the threads OpenMP is given
// (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

#include "bench_main.h"
#include "meteo/meteo.h"
#include "model/model_state.h"

namespace {

// Both benchmarks start from the same square grid, with every cell active and ten gauges laid
// across it. The rainfall benchmark moves the model clock on by a minute before each call, while
// the gauge benchmark repeats one call with the same arguments. Neither resets the state between
// iterations.
constexpr int rows = 1000;
constexpr int cols = 1000;
constexpr double size = 30.0;  // m
constexpr int gauges = 10;

std::unique_ptr<model_state> make_state() {
  auto s = std::make_unique<model_state>();
  s->mask_rows = rows;
  s->mask_cols = cols;
  s->cell_size = size;
  // The grid is 30000 m high, which puts its south edge at 0.
  s->map_north = rows * size;
  alloc_int_matrix_named(&s->mask, rows + 1, cols + 1, "mask");
  // Cells are numbered row by row from 1, so row 2, column 1 is cell 1001.
  int n = 0;
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) s->mask[r][c] = ++n;
  s->num_cells = n;
  alloc_vector_named(&s->ov_depth, n, "ov_depth");
  alloc_vector_named(&s->cell_rain_rate, n, "cell_rain_rate");
  alloc_vector_named(&s->icep_stor, n, "icep_stor");
  alloc_vector_named(&s->icep_coef, n, "icep_coef");
  for (int i = 1; i <= n; i++) {
    s->cell_rain_rate[i] = 5.0 + i % 7;
    s->icep_stor[i] = 2.0;
    s->icep_coef[i] = 0.1;
  }
  s->interception_on = 1;
  s->precip_event_state = 1;
  // Times are in days; this is 0.01 s.
  s->time_eps = 1.1574074074074074e-7;
  s->num_gauges = gauges;
  alloc_vector_named(&s->gauge_x, gauges, "gauge_x");
  alloc_vector_named(&s->gauge_y, gauges, "gauge_y");
  // Gauges count from 1, hence the extra row; the rates go in column 1.
  s->gauge_period_rates.resize_keep(gauges + 1, 2, 0.0);
  for (int g = 1; g <= gauges; g++) {
    // The gauges run diagonally from (2915, 24315) to (29015, 15), all inside the grid.
    s->gauge_x[g] = g * 2900.0 + 15.0;
    s->gauge_y[g] = (gauges - g) * 2700.0 + 15.0;
    s->gauge_period_rates.row(g)[1] = g;
  }
  return s;
}

void bm_apply_rainfall(benchmark::State &b) {
  auto s = make_state();
  double t = 2453000.5;
  for (auto _ : b) {
    // The old time is stored before t advances, so that ov_last_time and ov_next_time bracket a 60
    // s interval. Swapping these lines would make its length zero.
    s->ov_last_time = t;
    t += 60.0 / 86400.0;
    s->sim_time = s->ov_next_time = t;
    apply_rainfall(*s);
  }
  b.counters["cell_updates/s"] = benchmark::Counter(static_cast<double>(s->num_cells),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

void bm_interpolate_gauge_precip(benchmark::State &b) {
  auto s = make_state();
  for (auto _ : b)
    interpolate_gauge_precip(size, 1, s->mask, gauges, s->gauge_x, s->gauge_y, s->map_north, 0.0,
                             s->gauge_period_rates, s->cell_rain_rate, rows, cols);
  b.counters["cell_updates/s"] = benchmark::Counter(static_cast<double>(s->num_cells),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

}  // namespace

// Rates are taken over wall time, since the CPU time of the main thread would not reflect work
// shared among OpenMP threads.
BENCHMARK(bm_apply_rainfall)->UseRealTime();
BENCHMARK(bm_interpolate_gauge_precip)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
