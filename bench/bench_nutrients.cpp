// Benchmark of the nutrient soil release on a 1000 x 1000 plane of 10 m cells
// under 1 cm of water, the five coupled pools of one soil layer holding mass
// everywhere: one release over a 10 s interval per iteration. Reports
// cell_updates, cells x releases per second, on the threads OpenMP is given
// (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>
#include <vector>

#include "bench_main.h"
#include "model/model_state.h"
#include "transport/transport.h"

namespace {

constexpr int plane_cells = 1000 * 1000;
constexpr double depth = 0.01;  // m
constexpr double step = 10.0;   // s

struct release_plane {
  vqt_model model;
  std::unique_ptr<model_state> state = std::make_unique<model_state>();
  std::vector<double> depths = std::vector<double>(plane_cells + 1, depth);
  double **water = nullptr, **soil = nullptr;

  release_plane() {
    state->num_cells = plane_cells;
    model.overland.allocate(plane_cells, depths.data(), 10.0, 20.0, vqt_km_koc{});
    model.overland.setup(1, 10.0, &model, 7.0);
    model.soils.allocate(plane_cells, 1, &model, *state);
    model.overland.soils = &model.soils;
    alloc_matrix_named(vqt_soil_pool_count, plane_cells, &water, "water");
    alloc_matrix_named(vqt_soil_pool_count, plane_cells, &soil, "soil");
    model.overland.release_water = water;
    model.overland.release_soil = soil;
    for (int p = 0; p < vqt_soil_pool_count; ++p)
      for (int j = 1; j <= plane_cells; ++j) model.soils.pool(p)[j][1] = 50.0;
  }
  ~release_plane() {
    free_matrix(&water);
    free_matrix(&soil);
  }
};

void soil_release(benchmark::State &bench) {
  auto plane = std::make_unique<release_plane>();
  long steps = 0;
  for (auto _ : bench) {
    plane->model.overland.soil_release(*plane->state, step);
    benchmark::DoNotOptimize(plane->water[3][plane_cells]);
    ++steps;
  }
  bench.counters["cell_updates"] =
      benchmark::Counter(static_cast<double>(steps) * plane_cells, benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
}

}  // namespace

BENCHMARK(soil_release)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
