// Shared pieces of the sediment tests: size classes and the per-cell
// sediment arrays put on a model state as the sediment set-up leaves them,
// sums of the overland volume records, and the error-record reset.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "input/spatial_readers.h"
#include "model/model_state.h"
#include "transport/sediment.h"

namespace sed_test {

// Size classes of diameters `diam` (mm, specific gravity 2.65) with the
// given soil fractions on every cell, erosion on with `formula`, water at
// 20 degrees; every per-cell erosion property takes its default (0).
inline void add_sediment(model_state &s, const std::vector<double> &diam,
                         const std::vector<double> &soil, int formula = 1,
                         double sand_size = 0.0625) {
  const int n = static_cast<int>(diam.size());
  const int cells = s.num_cells;
  s.sediment_control.on = 1;
  s.sediment_mode = 1;
  s.sed_formula = formula;
  s.run_params.sand_size = sand_size;
  s.sed_water_temp = 20.0;
  s.sed_kinematic_viscosity = water_kinematic_viscosity(20.0);
  s.num_sed_classes = n;
  s.ov_sed = new ov_sed_record;
  s.ov_sed->num_classes = n;
  for (double **v : {&s.spec_grav, &s.part_diam, &s.fall_velocity, &s.particle_density})
    alloc_vector_named(v, n, "class table");
  for (int **v : {&s.sed_sand, &s.sed_class}) alloc_ivector_named(v, n, "class table");
  for (double **v :
       {&s.qsx, &s.qsy, &s.splash_K, &s.sed_K, &s.detach_coef, &s.detach_crit, &s.detach_exp})
    alloc_vector_named(v, cells, "cell table");
  alloc_ivector_named(&s.channel_cells, cells, "channel_cells");
  alloc_cube_named(cells, n, 4, &s.vol_sed, "vol_sed");
  alloc_cube_named(cells, n, 4, &s.sed_fract, "sed_fract");
  alloc_matrix_named(n, 4, &s.tot_sed, "tot_sed");
  for (double ***m :
       {&s.ov_sed->ov_qsvol, &s.ov_sed->ov_sed_vol_eroded, &s.ov_sed->ov_sed_vol_deposited})
    alloc_matrix_named(cells, n, m, "class matrix");
  int k = 0;
  for (int pass = 0; pass <= 1; ++pass)
    for (int c = 1; c <= n; ++c) {
      s.spec_grav[c] = 2.65;
      s.part_diam[c] = diam[c - 1];
      s.sed_sand[c] = diam[c - 1] >= sand_size ? 1 : 0;
      if (s.sed_sand[c] != pass) continue;
      s.sed_class[++k] = c;
      (pass ? s.num_sand_classes : s.num_fine_classes) += 1;
    }
  for (int c = 1; c <= n; ++c) {
    s.particle_density[c] = 2.65 * 998.2 * 1000.0;
    s.fall_velocity[c] = settling_velocity(2.65, diam[c - 1], s.sed_kinematic_viscosity);
    for (int i = 1; i <= cells; ++i) s.sed_fract[i][c][1] = soil[c - 1];
  }
  for (int i = 1; i <= cells; ++i) s.sed_K[i] = 1.0;
}

// Sum over the cells of slot `slot` of class c of vol_sed.
inline double slot_sum(const model_state &s, int c, int slot) {
  double v = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) v += s.vol_sed[i][c][slot];
  return v;
}

class sediment_test : public ::testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override {
    global_error = error_record{};
    es_free_all();
    ts_free_all();
  }
  bool failed() const { return global_error.error_flag != 0 || global_error.code != 0; }
};

}  // namespace sed_test
