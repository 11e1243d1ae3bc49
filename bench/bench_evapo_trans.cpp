// Hourly weather steps on a grid of 10^6 cells: evapotranspiration (Deardorff
// and Penman-Monteith, a noon hour on sloping cells) and the frozen-ground
// index with fixed lapse-rate temperatures, in cell updates per second, on
// one thread and on all of them.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

#include "bench_main.h"
#include "meteo/meteo.h"
#include "model/model_state.h"

namespace {

// Each benchmark fills a synthetic grid once, outside the timed loop, and then calls one weather
// step on it again and again. The state is not reset between iterations, so whatever a step writes
// is there when the next one starts. The two evapotranspiration benchmarks share one helper and
// differ in a single flag.
constexpr int cells = 1000000;

// Cells are numbered from 1, so index 0 goes unused. The flag sets et_calc_penman and nothing
// else, which keeps the grid and the weather identical for both evapotranspiration methods.
std::unique_ptr<model_state> make_state(bool penman) {
  auto s = std::make_unique<model_state>();
  s->num_cells = cells;
  for (double **a :
       {&s->albedo, &s->ov_slope_x, &s->ov_slope_y, &s->ov_depth, &s->ground_temp,
        &s->surface_energy_residual, &s->pet_surface_rate, &s->pet_soil_rate, &s->veg_height,
        &s->trans_coef, &s->canopy_resist, &s->swe, &s->frozen_ground_index, &s->ground_elev})
    alloc_vector_named(a, cells, "bench array");
  for (int i = 1; i <= cells; i++) {
    s->albedo[i] = 0.15 + 0.001 * (i % 50);
    // The remainders repeat after 9 and 7 cells, so a pair of slopes recurs only after 63 cells;
    // cell 10 gets 0.01 and -0.03.
    s->ov_slope_x[i] = 0.01 * (i % 9);
    s->ov_slope_y[i] = -0.01 * (i % 7);
    s->veg_height[i] = 0.5;
    s->trans_coef[i] = 0.7;
    s->canopy_resist[i] = 60.0;
    // Elevations run from 1000 to 1799, never below lapse_base_elev.
    s->ground_elev[i] = 1000.0 + i % 800;
  }
  s->et_calc_penman = penman ? 1 : 0;
  s->latitude = 40.0;
  s->cal_year = 2004, s->cal_month = 6, s->cal_day = 21, s->cal_hour = 12;
  s->hmet_air_temp = 25.0;
  s->hmet_pressure = 1000.0;
  s->hmet_rel_humidity = 50.0;
  s->hmet_wind_speed = 3.0;
  s->hmet_cloud_cover = 2.0;
  s->hmet_global_rad = 100.0;
  s->hmet_lapse_option = 1;
  s->lapse_rate = 5.0;
  s->lapse_base_elev = 1000.0;
  s->grid_air_temperature.grow_fill(cells, -2.0);
  s->hmet_hourly_history.resize_keep(2, hmet_history_hours, -2.0);
  return s;
}

void bm_evapo_trans(benchmark::State &b, bool penman) {
  auto s = make_state(penman);
  for (auto _ : b) benchmark::DoNotOptimize(evapo_trans(*s));
  // The library multiplies this count by the number of iterations and divides by the time, so it
  // must be the cells of one iteration.
  b.counters["cell_updates/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

void bm_evapo_trans_deardorff(benchmark::State &b) {
  bm_evapo_trans(b, false);
}

void bm_evapo_trans_penman(benchmark::State &b) {
  bm_evapo_trans(b, true);
}

void bm_frozen_ground(benchmark::State &b) {
  auto s = make_state(false);
  for (auto _ : b) update_frozen_ground_index(*s);
  b.counters["cell_updates/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

}  // namespace

BENCHMARK(bm_evapo_trans_deardorff)->UseRealTime();
BENCHMARK(bm_evapo_trans_penman)->UseRealTime();
BENCHMARK(bm_frozen_ground)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
