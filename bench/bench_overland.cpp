// Benchmark of the overland routing: ade_overland runs the adaptive ADE scheme
// and explicit_overland the explicit scheme on a 1000 x 1000 tilted plane with
// water on every cell for a fixed number of overland steps; both report
// cell_substeps, cells x sub-steps per second. The thread count is the one
// OpenMP is given (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_main.h"
#include "model/model_state.h"
#include "overland/overland_schemes.h"

namespace {

constexpr int plane_rows = 1000;
constexpr int plane_cols = 1000;
constexpr double plane_dx = 10.0;       // m
constexpr double plane_slope = 0.01;    // ground fall per metre along each axis
constexpr double plane_n = 0.03;        // Manning n
constexpr double start_depth = 0.01;    // m on every cell
constexpr double overland_step = 10.0;  // s
constexpr int steps_per_run = 5;

double *cell_vector(int n, const char *name) {
  double *v = nullptr;
  alloc_vector_named(&v, n, name);
  return v;
}

int *cell_ivector(int n, const char *name) {
  int *v = nullptr;
  alloc_ivector_named(&v, n, name);
  return v;
}

std::unique_ptr<model_state> make_plane() {
  auto s = std::make_unique<model_state>();
  const int n = plane_rows * plane_cols;
  s->num_cells = n;
  s->cell_size = plane_dx;
  s->ov_scheme = 2;
  for (double **a :
       {&s->ov_depth, &s->ground_elev, &s->dist_rough, &s->roughness_exp, &s->retent_dep, &s->ov_dh,
        &s->ov_qx, &s->ov_qy, &s->ov_flow_vol_x, &s->ov_flow_vol_y, &s->ov_slope_x, &s->ov_slope_y})
    *a = cell_vector(n, "plane");
  for (int **a : {&s->rightcon, &s->belowcon, &s->leftcon, &s->abovecon})
    *a = cell_ivector(n, "plane");
  for (int r = 0; r < plane_rows; ++r) {
    for (int c = 0; c < plane_cols; ++c) {
      const int i = r * plane_cols + c + 1;
      s->ground_elev[i] = plane_slope * plane_dx * ((plane_rows - 1 - r) + (plane_cols - 1 - c));
      s->dist_rough[i] = plane_n;
      s->ov_slope_x[i] = plane_slope;  // the plane falls evenly towards both neighbours
      s->ov_slope_y[i] = plane_slope;
      s->ov_depth[i] = start_depth;
      s->rightcon[i] = c + 1 < plane_cols ? i + 1 : 0;
      s->leftcon[i] = c > 0 ? i - 1 : 0;
      s->belowcon[i] = r + 1 < plane_rows ? i + plane_cols : 0;
      s->abovecon[i] = r > 0 ? i - plane_cols : 0;
    }
  }
  s->outlet_cell = n;
  s->outlet_slope = plane_slope;
  return s;
}

void ade_overland(benchmark::State &bench) {
  auto s = make_plane();
  const int n = s->num_cells;
  const std::vector<double> start(s->ov_depth, s->ov_depth + n + 1);
  ade_overland_route(*s, overland_step, 2, 1);  // first call: constants and work arrays
  long substeps = 0;
  int order = 2;
  for (auto _ : bench) {
    bench.PauseTiming();
    std::copy(start.begin(), start.end(), s->ov_depth);
    bench.ResumeTiming();
    const long before = s->ade_substep_count;
    for (int k = 0; k < steps_per_run; ++k) {
      benchmark::DoNotOptimize(ade_overland_route(*s, overland_step, 2, order));
      order = order == 1 ? 2 : 1;
    }
    substeps += s->ade_substep_count - before;
  }
  bench.counters["cell_substeps"] =
      benchmark::Counter(static_cast<double>(substeps) * n, benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
}

void explicit_overland(benchmark::State &bench) {
  auto s = make_plane();
  s->ov_scheme = 1;
  s->quiet = 1;
  const int n = s->num_cells;
  const std::vector<double> start(s->ov_depth, s->ov_depth + n + 1);
  explicit_overland_route(*s, overland_step);  // first call: work arrays
  long substeps = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    std::copy(start.begin(), start.end(), s->ov_depth);
    bench.ResumeTiming();
    const long before = s->explicit_substep_count;
    for (int k = 0; k < steps_per_run; ++k)
      benchmark::DoNotOptimize(explicit_overland_route(*s, overland_step));
    substeps += s->explicit_substep_count - before;
  }
  bench.counters["cell_substeps"] =
      benchmark::Counter(static_cast<double>(substeps) * n, benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
}

}  // namespace

BENCHMARK(ade_overland)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(explicit_overland)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
