// Green-Ampt with redistribution: light rain, ponding, the hiatus and the
// second front of a new storm.
#include <gtest/gtest.h>

#include "soil_fixture.h"

namespace {

constexpr double ks_cm_h = 1.0;
constexpr double ks = ks_cm_h / 360000.0;  // m/s
constexpr double theta_i = 0.15;
constexpr double theta_s = 0.45;
constexpr double dt = 60.0;

class redistribution_test : public soil_test::soil_state_test {
 protected:
  std::unique_ptr<model_state> make() {
    auto s = soil_test::make_state(1);
    soil_test::set_soil(*s, 1, {"loam", ks_cm_h, 11.0, theta_s, theta_i}, 0.3, 0.03);
    s->inf_redist_on = 1;
    s->soil_moist_depth = 40.0;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    return s;
  }
  // Rain at `rate` (m/s) for `calls` steps, each put on the surface first.
  static void rain(model_state &s, double rate, int calls,
                   const std::function<void(model_state &)> &check = {}) {
    soil_test::run_steps(s, dt, calls, [&](model_state &m, int) {
      if (check) check(m);
      m.ov_depth[1] += rate * dt;
    });
  }
};

TEST_F(redistribution_test, LightRainBelowTheConductivityInfiltratesFully) {
  auto s = make();
  rain(*s, 0.4 * ks, 50, [](model_state &m) {
    EXPECT_EQ(m.ov_depth[1], 0.0);
    EXPECT_EQ(m.iter_i_less_k[1], m.redist_call_count - 1);
  });
  EXPECT_NEAR(s->cum_infil[1], 50 * 0.4 * ks * dt, 1e-15);
  EXPECT_EQ(s->theta_front[1], theta_i);
  EXPECT_EQ(s->redist_theta_out[1], theta_i);
  EXPECT_EQ(s->iter_i_less_k[1], s->redist_call_count - 1);
  EXPECT_NEAR(s->infil_volume_total, s->cum_infil[1] * 100.0, 1e-12);
}

TEST_F(redistribution_test, StormPondsThenTheProfileRedistributesAndANewStormStartsAFront) {
  auto s = make();
  // Storm: the first call that leaves water on the surface is recorded.
  int first_ponded = 0;
  for (int call = 1; call <= 60; ++call) {
    rain(*s, 4.0 * ks, 1);
    if (first_ponded == 0 && s->ov_depth[1] > 0.0) first_ponded = call;
  }
  ASSERT_GT(first_ponded, 1);
  EXPECT_LE(s->iter_pond_1[1], first_ponded);
  EXPECT_GT(s->iter_pond_1[1], 0);
  EXPECT_EQ(s->theta_front[1], theta_s);

  // Hiatus: the surface water goes in, then the profile drains towards theta_i.
  double last = theta_s;
  for (int call = 1; call <= 300; ++call) {
    rain(*s, 0.0, 1);
    const double th = s->redist_theta_out[1];
    EXPECT_GE(th, theta_i);
    EXPECT_LE(th, theta_s);
    EXPECT_LE(th, last + 1e-15);
    last = th;
  }
  EXPECT_LT(last, theta_s - 0.01);
  EXPECT_GT(s->iter_n[1], 0);

  // New storm on the redistributed profile: a second front above the first.
  rain(*s, 4.0 * ks, 1);
  EXPECT_EQ(s->no_wat_prof[1], 2);
  EXPECT_EQ(s->redist_theta_out[1], theta_s);
}

TEST_F(redistribution_test, SupplyJustAboveTheConductivityRisesSlowlyBeforePonding) {
  auto s = make();
  rain(*s, 1.01 * ks, 1);
  EXPECT_NEAR(s->theta_front[1], theta_i + (theta_s - theta_i) * dt / 100000.0, 1e-15);
  EXPECT_EQ(s->iter_pond_1[1], 0);
  EXPECT_EQ(s->ov_depth[1], 0.0);
}

TEST_F(redistribution_test, WaterTableAtTheSurfaceSaturatesTheFront) {
  auto s = make();
  s->yes_exfil[1] = 1;
  rain(*s, 4.0 * ks, 2);
  EXPECT_EQ(s->theta_front[1], theta_s);
  EXPECT_EQ(s->cum_infil[1], 0.0);
}

}  // namespace
