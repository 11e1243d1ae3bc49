// Fixtures of the soil tests: a small model state on the heap with the
// per-cell arrays the soil steps read, soil parameters set cell by cell, and a
// driver that steps the infiltration clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "model/model_state.h"
#include "soil/soil.h"

namespace soil_test {

// Soil of one cell in the units of the soil maps.
struct soil_case {
  const char *name;
  double k_cm_h;    // saturated conductivity, cm/h
  double psi_cm;    // wetting-front capillary head, cm
  double porosity;  // volume fraction
  double theta_i;   // initial water content
};

inline std::unique_ptr<model_state> make_state(int n, double cell_size = 10.0) {
  auto s = std::make_unique<model_state>();
  s->num_cells = n;
  s->cell_size = cell_size;
  s->time_eps = 1e-9;
  for (double **v :
       {&s->ov_depth, &s->ground_elev, &s->sat_hyd_cond, &s->cap_head, &s->soil_porosity,
        &s->pore_index, &s->theta_resid, &s->theta_init, &s->cell_rain_rate})
    alloc_vector_named(v, n, "test cells");
  alloc_ivector_named(&s->soiltype, n, "soiltype");
  return s;
}

inline void set_soil(model_state &s, int i, const soil_case &c, double lambda = 0.25,
                     double theta_r = 0.02) {
  s.sat_hyd_cond[i] = c.k_cm_h / 360000.0;
  s.cap_head[i] = c.psi_cm / 100.0;
  s.soil_porosity[i] = c.porosity;
  s.theta_init[i] = c.theta_i;
  s.pore_index[i] = lambda;
  s.theta_resid[i] = theta_r;
}

// Runs `count` infiltration steps of dt_s seconds from model time 0; `before`
// runs ahead of each step (rain, checks).
inline void run_steps(model_state &s, double dt_s, int count,
                      const std::function<void(model_state &, int)> &before = {}) {
  const double dt_days = dt_s / 86400.0;
  s.inf_dt_days = dt_days;
  if (s.sim_time == 0.0) {
    s.inf_last_time = 0.0;
    s.inf_next_time = dt_days;
  }
  for (int step = 1; step <= count; ++step) {
    s.sim_time += dt_days;
    if (before) before(s, step);
    run_infiltration(s);
  }
}

class soil_state_test : public ::testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
};

}  // namespace soil_test
