// Benchmark of the infiltration models on 10^6 cells: the Green-Ampt and the
// redistribution models on ponded cells, and the Richards columns under light
// rain (10^5 and 10^6 columns). Each reports cell_updates, cells advanced by
// one infiltration step per second. The thread count is the one OpenMP is
// given (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <memory>

#include "bench_main.h"
#include "model/model_state.h"
#include "soil/soil.h"

namespace {

constexpr int all_cells = 1000000;
constexpr double infil_step = 10.0;     // s
constexpr double richards_step = 60.0;  // s
constexpr double light_rain = 0.5;      // cm/h on the Richards columns

std::unique_ptr<model_state> make_cells(int model, int cells = all_cells) {
  auto s = std::make_unique<model_state>();
  s->num_cells = cells;
  s->cell_size = 10.0;
  for (double **v : {&s->ov_depth, &s->ground_elev, &s->sat_hyd_cond, &s->cap_head,
                     &s->soil_porosity, &s->pore_index, &s->theta_resid, &s->theta_init})
    alloc_vector_named(v, cells, "bench cells");
  alloc_ivector_named(&s->soiltype, cells, "soiltype");
  for (int i = 1; i <= cells; ++i) {
    s->sat_hyd_cond[i] = (0.3 + (i % 7) * 0.2) / 360000.0;  // m/s
    s->cap_head[i] = 0.05 + (i % 5) * 0.03;                 // m
    s->soil_porosity[i] = 0.45;
    s->theta_init[i] = 0.1 + (i % 3) * 0.05;
    s->pore_index[i] = 0.3;
    s->theta_resid[i] = 0.03;
    s->ov_depth[i] = 1.0;
    s->soiltype[i] = 1;
  }
  s->green_ampt_on = model == 1;
  s->inf_redist_on = model == 2;
  s->richards_on = model == 4;
  s->soil_moist_depth = 40.0;
  return s;
}

void report(benchmark::State &bench, long updates) {
  bench.counters["cell_updates"] =
      benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
}

void green_ampt(benchmark::State &bench) {
  auto s = make_cells(1);
  setup_infiltration(*s);
  green_ampt_infil(*s, infil_step);  // first call: the deficits
  long updates = 0;
  for (auto _ : bench) {
    green_ampt_infil(*s, infil_step);
    updates += all_cells;
  }
  report(bench, updates);
}

void green_ampt_redistribution(benchmark::State &bench) {
  auto s = make_cells(2);
  setup_infiltration(*s);
  long updates = 0;
  int call = 1;
  for (auto _ : bench) {
    ga_redistribution_infil(*s, infil_step, call++);
    updates += all_cells;
  }
  report(bench, updates);
}

// Columns of 16 cm in layers of 4, 4 and 8 cm at 2 cm node spacing.
std::unique_ptr<model_state> make_columns(int cells) {
  auto s = make_cells(4, cells);
  soil_layer_record &r = s->soil_layer_table[1];
  const double thick[4] = {0.0, 4.0, 4.0, 8.0};
  for (int j = 1; j <= 3; ++j) {
    r.sat_cond[j] = 2.0;
    r.porosity[j] = 0.45;
    r.residual_moisture[j] = 0.05;
    r.init_moisture[j] = 0.15;
    r.wilting_point[j] = 0.08;
    r.field_capacity[j] = 0.25;
    r.thickness[j] = thick[j];
    r.pore_index[j] = 0.4;
    r.air_entry_head[j] = -15.0;
    r.node_spacing[j] = 2.0;
  }
  s->richards.richards_c_option = 1;
  setup_infiltration(*s);
  alloc_richards_counts(*s);
  richards_columns &rc = s->richards;
  rc.num1[1] = 2;
  rc.num2[1] = 4;
  rc.num3[1] = 4 + 4 + 1;
  for (int i = 1; i <= cells; ++i) rc.numcells[i] = rc.num3[1];
  alloc_richards_columns(*s, rc.num3[1] + 2);
  init_richards_columns(*s);
  for (int i = 1; i <= cells; ++i) {
    rc.dtr[i] = richards_step / 3600.0;
    s->ov_depth[i] = 0.0;
  }
  return s;
}

void add_rain(model_state &s, int cells) {
  for (int i = 1; i <= cells; ++i) s.ov_depth[i] += light_rain / 100.0 * richards_step / 3600.0;
}

// The first step after the set-up is left out (the dry columns start to pond
// and the per-cell totals are first written), and every thread count times
// the same steps: the columns get wetter from step to step.
void richards_columns_solve(benchmark::State &bench) {
  const int cells = static_cast<int>(bench.range(0));
  auto s = make_columns(cells);
  add_rain(*s, cells);
  richards_solve(*s, richards_step);
  long updates = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    add_rain(*s, cells);
    bench.ResumeTiming();
    benchmark::DoNotOptimize(richards_solve(*s, richards_step));
    updates += cells;
  }
  report(bench, updates);
}

}  // namespace

BENCHMARK(green_ampt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(green_ampt_redistribution)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(richards_columns_solve)
    ->Arg(100000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(richards_columns_solve)
    ->Arg(all_cells)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
