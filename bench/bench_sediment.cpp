// Benchmark of the overland erosion: overland_sediment_transport on a
// 1000 x 1000 tilted plane of 10 m cells with 1 cm of water flowing towards
// the lower-right corner under 40 mm/h of rain, three size classes and the
// Engelund-Hansen capacity; one overland step of 10 s per iteration. It
// reports cell_updates, cells x steps per second, on the threads OpenMP is
// given (OMP_NUM_THREADS).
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
constexpr double plane_dx = 10.0;     // m
constexpr double plane_slope = 0.01;  // ground fall per metre along each axis
constexpr double depth = 0.01;        // m on every cell
constexpr double face_q = 0.02;       // m3/s across every right and lower face
constexpr double rain = 40.0;         // mm/h
constexpr double step = 10.0;         // s
constexpr int classes = 3;
constexpr double diameters[classes] = {0.002, 0.03, 0.5};  // mm
constexpr double soil[classes] = {0.3, 0.5, 0.2};

double *cells(int n, const char *name) {
  double *v = nullptr;
  alloc_vector_named(&v, n, name);
  return v;
}

void add_sediment(model_state &s) {
  const int n = s.num_cells;
  s.sediment_control.on = 1;
  s.sediment_mode = 1;
  s.sed_formula = 1;
  s.num_sed_classes = classes;
  s.ov_sed = new ov_sed_record;
  s.ov_sed->num_classes = classes;
  for (double **v : {&s.spec_grav, &s.part_diam, &s.fall_velocity}) *v = cells(classes, "class");
  for (double **v : {&s.qsx, &s.qsy, &s.splash_K, &s.sed_K, &s.detach_coef, &s.detach_crit,
                     &s.detach_exp, &s.cell_rain_rate})
    *v = cells(n, "cell");
  alloc_cube_named(n, classes, 4, &s.vol_sed, "vol_sed");
  alloc_cube_named(n, classes, 4, &s.sed_fract, "sed_fract");
  for (double ***m :
       {&s.ov_sed->ov_qsvol, &s.ov_sed->ov_sed_vol_eroded, &s.ov_sed->ov_sed_vol_deposited})
    alloc_matrix_named(n, classes, m, "class matrix");
  const double nu = water_kinematic_viscosity(20.0);
  for (int c = 1; c <= classes; ++c) {
    s.spec_grav[c] = 2.65;
    s.part_diam[c] = diameters[c - 1];
    s.fall_velocity[c] = settling_velocity(2.65, diameters[c - 1], nu);
    for (int i = 1; i <= n; ++i) s.sed_fract[i][c][1] = soil[c - 1];
  }
  for (int i = 1; i <= n; ++i) {
    s.sed_K[i] = 1.0;
    s.cell_rain_rate[i] = rain;
  }
}

std::unique_ptr<model_state> make_plane() {
  auto s = std::make_unique<model_state>();
  const int n = plane_rows * plane_cols;
  s->num_cells = n;
  s->cell_size = plane_dx;
  for (double **a : {&s->ov_depth, &s->ground_elev, &s->ov_qx, &s->ov_qy}) *a = cells(n, "plane");
  for (int **a : {&s->rightcon, &s->belowcon, &s->leftcon, &s->abovecon})
    alloc_ivector_named(a, n, "plane");
  s->cell_row.grow_fill(n, 0);  // the rows and columns of the face pass's bands and tiles
  s->cell_col.grow_fill(n, 0);
  for (int r = 0; r < plane_rows; ++r)
    for (int c = 0; c < plane_cols; ++c) {
      const int i = r * plane_cols + c + 1;
      s->cell_row[i] = r + 1;
      s->cell_col[i] = c + 1;
      s->ground_elev[i] = plane_slope * plane_dx * ((plane_rows - 1 - r) + (plane_cols - 1 - c));
      s->ov_depth[i] = depth;
      s->rightcon[i] = c + 1 < plane_cols ? i + 1 : 0;
      s->leftcon[i] = c > 0 ? i - 1 : 0;
      s->belowcon[i] = r + 1 < plane_rows ? i + plane_cols : 0;
      s->abovecon[i] = r > 0 ? i - plane_cols : 0;
      s->ov_qx[i] = s->rightcon[i] > 0 ? face_q : 0.0;
      s->ov_qy[i] = s->belowcon[i] > 0 ? face_q : 0.0;
    }
  s->outlet_cell = n;
  s->outlet_slope = plane_slope;
  s->q_out = face_q;
  add_sediment(*s);
  return s;
}

void overland_sediment(benchmark::State &bench) {
  auto s = make_plane();
  overland_sediment_transport(*s, step);  // first call: work arrays
  long steps = 0;
  for (auto _ : bench) {
    overland_sediment_transport(*s, step);
    benchmark::DoNotOptimize(s->vol_sed[s->outlet_cell][0][4]);
    ++steps;
  }
  bench.counters["cell_updates"] =
      benchmark::Counter(static_cast<double>(steps) * s->num_cells, benchmark::Counter::kIsRate);
  bench.counters["threads"] = omp_get_max_threads();
}

}  // namespace

BENCHMARK(overland_sediment)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
