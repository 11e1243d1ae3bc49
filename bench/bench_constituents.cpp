// Benchmarks of the constituent steps on a 1000 x 1000 plane of 10 m cells
// with 5 cm of water flowing towards the lower-right corner under 20 mm/h of
// rain carrying one decaying, dispersing contaminant: the overland
// processes and transport of one 10 s interval, and the soil-column step of
// a single-layer soil. Each reports cell_updates, cells x steps per second,
// on the threads OpenMP is given (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

#include "bench_main.h"
#include "input/spatial_readers.h"
#include "model/model_state.h"
#include "transport/transport.h"

namespace {

constexpr int plane_rows = 1000;
constexpr int plane_cols = 1000;
constexpr double plane_dx = 10.0;  // m
constexpr double depth = 0.05;     // m on every cell
constexpr double face_q = 0.02;    // m3/s across every right and lower face
constexpr double rain = 20.0;      // mm/h
constexpr double step = 10.0;      // s
constexpr double day = 86400.0;

std::unique_ptr<model_state> make_plane(bool soil) {
  auto p = std::make_unique<model_state>();
  model_state &s = *p;
  const int n = plane_rows * plane_cols;
  s.num_cells = n;
  s.cell_size = plane_dx;
  for (double **a : {&s.ov_depth, &s.ov_qx, &s.ov_qy, &s.cell_rain_rate, &s.con_infil_volume,
                     &s.soil_porosity, &s.theta_init})
    alloc_vector_named(a, n, "plane");
  for (int **a : {&s.rightcon, &s.belowcon, &s.leftcon, &s.abovecon})
    alloc_ivector_named(a, n, "plane");
  for (int r = 0; r < plane_rows; ++r)
    for (int c = 0; c < plane_cols; ++c) {
      const int i = r * plane_cols + c + 1;
      s.rightcon[i] = c + 1 < plane_cols ? i + 1 : 0;
      s.leftcon[i] = c > 0 ? i - 1 : 0;
      s.belowcon[i] = r + 1 < plane_rows ? i + plane_cols : 0;
      s.abovecon[i] = r > 0 ? i - plane_cols : 0;
      s.ov_depth[i] = depth;
      s.ov_qx[i] = s.rightcon[i] > 0 ? face_q : 0.0;
      s.ov_qy[i] = s.belowcon[i] > 0 ? face_q : 0.0;
      s.cell_rain_rate[i] = rain;
      s.soil_porosity[i] = 0.45;
      s.theta_init[i] = 0.25;
    }
  s.raining = 1;
  s.ov_con_trans = 1;
  alloc_constituent_arrays(s, 1, n, false);
  s.contam_from_table = 1;
  s.precip_conc[1] = 10.0;
  for (guarded_array2d<double> *t : {&s.con_ov_decay, &s.con_ov_uptake, &s.con_ov_dispersion})
    t->grow_fill(1, 0.0, n);
  for (int i = 1; i <= n; ++i) {
    s.con_ov_decay.row(1)[i] = 1e-5;
    s.con_ov_dispersion.row(1)[i] = 0.1;
  }
  if (soil) {
    s.soil_constituents_on = 1;
    s.green_ampt_on = 1;
    s.num_soil_con_layers = 1;
    s.soil_con_layer_thickness.grow_fill(1, 0.1);
    s.soil_mass.grow_fill(1, 100.0, n, 1);
    s.soil_conc.grow_fill(1, 0.0, n, 1);
    s.con_soil_partition.grow_fill(1, 2.0, n);
    s.soil_con_rate_table.grow_fill(1, 1e-6, n);
  }
  setup_constituent_transport(s);
  s.dt_days = step / day;
  s.time_eps = 0.01 * s.dt_days;
  s.sim_time = 2451545.0;
  s.ov_dt_seconds = step;
  s.ov_dt_days = s.dt_days;
  s.ov_last_time = s.inf_last_time = s.sim_time;
  s.ov_next_time = s.inf_next_time = s.sim_time + s.dt_days;
  start_constituent_clocks(s, s.sim_time);
  return p;
}

// The model time and the hydrologic clocks one interval on.
void next_interval(model_state &s) {
  s.sim_time += s.dt_days;
  s.ov_last_time = s.inf_last_time = s.sim_time;
  s.ov_next_time = s.inf_next_time = s.sim_time + s.dt_days;
}

void overland_constituents(benchmark::State &bench) {
  auto s = make_plane(false);
  long steps = 0;
  for (auto _ : bench) {
    next_interval(*s);
    overland_contam_processes(*s);
    overland_contam_transport(*s);
    benchmark::DoNotOptimize(s->ov_con_mass[1][s->num_cells]);
    ++steps;
  }
  bench.counters["cell_updates"] =
      benchmark::Counter(static_cast<double>(steps) * s->num_cells, benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
}

void soil_constituents(benchmark::State &bench) {
  auto s = make_plane(true);
  long steps = 0;
  for (auto _ : bench) {
    next_interval(*s);
    s->con.soil_con_clock.next = s->sim_time;
    soil_contam_step(*s);
    benchmark::DoNotOptimize(s->soil_mass.planes[1][s->num_cells][1]);
    ++steps;
  }
  bench.counters["cell_updates"] =
      benchmark::Counter(static_cast<double>(steps) * s->num_cells, benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
}

}  // namespace

BENCHMARK(overland_constituents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(soil_constituents)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
