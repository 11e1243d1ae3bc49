// Benchmark of the saturated groundwater solver on a 1000 x 1000 aquifer
// (10^6 cells) with a pumped well and uniform recharge: one groundwater step
// of one hour per iteration, with the threads OpenMP is given
// (OMP_NUM_THREADS). Reports
// cell_updates, cells advanced by one groundwater step per second, and the
// line-relaxation passes per step. The per-cell loops and the lines of each
// colour of the zebra relaxation run in parallel.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench_main.h"
#include "model/model_state.h"
#include "soil/soil.h"

namespace {

constexpr int side = 1000;
constexpr double cell = 30.0;    // m
constexpr double step = 3600.0;  // s

std::unique_ptr<model_state> make_aquifer() {
  auto s = std::make_unique<model_state>();
  model_state &m = *s;
  m.grid_rows = m.mask_rows = side;
  m.grid_cols = m.mask_cols = side;
  m.cell_size = cell;
  alloc_int_matrix_named(&m.mask, side + 1, side + 1, "mask");
  int n = 0;
  for (int r = 1; r <= side; ++r)
    for (int c = 1; c <= side; ++c) m.mask[r][c] = ++n;
  m.num_cells = n;
  for (int **v : {&m.rightcon, &m.belowcon, &m.leftcon, &m.abovecon, &m.gwbound})
    alloc_ivector_named(v, n, "cells");
  for (double **v :
       {&m.ground_elev, &m.elevgw, &m.bottom_elev, &m.gw_ksat, &m.gw_porosity, &m.gw_porosity_copy,
        &m.gw_dx, &m.gw_dy, &m.gw_static_flux, &m.gw_recharge_depth, &m.gw_exfil_depth})
    alloc_vector_named(v, n, "cells");
  for (int r = 1; r <= side; ++r)
    for (int c = 1; c <= side; ++c) {
      const int i = m.mask[r][c];
      m.rightcon[i] = m.mask[r][c + 1];
      m.leftcon[i] = m.mask[r][c - 1];
      m.belowcon[i] = m.mask[r + 1][c];
      m.abovecon[i] = m.mask[r - 1][c];
      m.ground_elev[i] = 120.0;
      m.elevgw[i] = 100.0 + 0.002 * c;
      m.gw_ksat[i] = 2e-4;
      m.gw_porosity[i] = m.gw_porosity_copy[i] = 0.25;
      m.gw_dx[i] = m.gw_dy[i] = cell;
      m.gw_static_flux[i] = -1e-8;  // recharge, m/s
    }
  m.gw_static_flux[m.mask[side / 2][side / 2]] = 0.05 / (cell * cell);  // a well of 50 l/s
  m.gw_simulation_on = 1;
  m.water_table_on = 1;
  m.gw_relax_coeff = 1.6;
  m.gw_lsor_con = 1e-5;
  m.gw_lsor_dir = 1;
  m.sim_time = 2451545.0;
  setup_groundwater(m);
  return s;
}

void groundwater_solver(benchmark::State &bench) {
  auto s = make_aquifer();
  long updates = 0;
  const long passes_before = s->gw.lsor_passes;
  long steps = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(gw_flow(*s, step));
    updates += s->num_cells;
    ++steps;
  }
  // With TOLVA_BENCH_HEADS set, a hash of the heads' bits after the run, to
  // check that a change of the solver leaves them as they were.
  if (std::getenv("TOLVA_BENCH_HEADS") != nullptr) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes of the heads
    for (int i = 1; i <= s->num_cells; ++i) {
      unsigned char b[sizeof(double)];
      std::memcpy(b, &s->elevgw[i], sizeof b);
      for (const unsigned char c : b) h = (h ^ c) * 1099511628211ull;
    }
    std::fprintf(stderr, "heads %016llx after %ld passes\n", static_cast<unsigned long long>(h),
                 s->gw.lsor_passes - passes_before);
  }
  bench.counters["cell_updates"] =
      benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
  bench.counters["passes_per_step"] =
      steps > 0 ? static_cast<double>(s->gw.lsor_passes - passes_before) / steps : 0.0;
}

}  // namespace

// The same six hourly steps from the same start in every run.
BENCHMARK(groundwater_solver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
