// The snowpack step on a grid of 10^6 snow-covered cells: hourly calls of the
// temperature-index model with its pack water accounting, and the rainfall
// step's short calls that only keep the precipitation history, in cell
// updates per second, on the threads OpenMP is given (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

#include "bench_main.h"
#include "meteo/meteo.h"
#include "model/model_state.h"

namespace {

constexpr int cells = 1000 * 1000;

std::unique_ptr<model_state> make_state() {
  auto s = std::make_unique<model_state>();
  s->num_cells = cells;
  s->cell_size = 30.0;
  s->long_term = 1;
  s->nwsrfs_snow_on = 1;
  alloc_vector_named(&s->ov_depth, cells, "ov_depth");
  alloc_vector_named(&s->cell_rain_rate, cells, "cell_rain_rate");
  alloc_vector_named(&s->swe, cells, "swe");
  alloc_vector_named(&s->ground_elev, cells, "ground_elev");
  init_nwsrfs_snow_params(*s);
  alloc_snow_cell_array(*s);
  for (int i = 1; i <= cells; i++) {
    s->swe[i] = 0.2;
    s->cell_rain_rate[i] = 1.0 + i % 3;
  }
  s->hmet_month = 4;
  s->hmet_day = 10;
  s->hmet_rel_humidity = 80.0;
  s->hmet_pressure = 950.0;
  s->hmet_wind_speed = 3.0;
  return s;
}

void bm_snow_melt_hourly(benchmark::State &b) {
  auto s = make_state();
  int hour = 0;
  for (auto _ : b) {
    s->hmet_air_temp = (hour++ % 24) * 0.5 - 4.0;  // a day from -4 C to 7.5 C
    snow_melt(*s, 3600.0, 1);
  }
  b.counters["cell_updates/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

void bm_snow_melt_rainfall_step(benchmark::State &b) {
  auto s = make_state();
  s->event_active = 1;
  s->precip_event_state = 1;
  s->hmet_air_temp = -2.0;
  for (auto _ : b) snow_melt(*s, 30.0, 0);
  b.counters["cell_updates/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

}  // namespace

BENCHMARK(bm_snow_melt_hourly)->UseRealTime();
BENCHMARK(bm_snow_melt_rainfall_step)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
