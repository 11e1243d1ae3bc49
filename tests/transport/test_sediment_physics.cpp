// The physics of overland erosion in one cell, against values worked out by
// hand from the relations: the six transport capacities on one cell's
// hydraulics for a fine and a coarse grain, the median grain size, rain
// splash with its intensity classes and damping, and flow detachment.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sediment_fixture.h"

namespace {

constexpr double g = 9.81;
constexpr double gamma_w = 9792.342;  // N/m3
constexpr double rho_s = 2645.23;     // kg/m3
constexpr double dt = 10.0, dx = 10.0;

class sediment_physics_test : public sed_test::sediment_test {
 protected:
  // One cell whose classes have diameters `diam` and soil fractions `soil`.
  void make(const std::vector<double> &diam, const std::vector<double> &soil) {
    s = std::make_unique<model_state>();
    s->num_cells = 1;
    sed_test::add_sediment(*s, diam, soil);
    v.num_sed = s->num_sed_classes;
    v.vol_sed = s->vol_sed;
    v.sed_fract = s->sed_fract;
    v.part_diam = s->part_diam;
    v.spec_grav = s->spec_grav;
    v.channel_cells = s->channel_cells;
    v.eroded = s->ov_sed->ov_sed_vol_eroded;
    v.dt = dt;
    v.dx = dx;
    v.dtdx = dt * dx / rho_s;
  }
  double vol(int c, int slot) const { return s->vol_sed[1][c][slot]; }

  std::unique_ptr<model_state> s;
  sed_view v;
};

TEST_F(sediment_physics_test, SixCapacitiesOfOneCell) {
  // Slope 2 %, depth 5 cm, unit discharge 0.01 m2/s: velocity 0.2 m/s.
  const double S = 0.02, h = 0.05, q = 0.01, V = q / h;
  const double mass_to_volume = dt * dx / rho_s;  // kg/(m s) over the face and step to m3
  const double w = V * S * 100.0;                 // unit stream power, cm/s
  const double P = std::pow(1000.0 * gamma_w * h * S * V, 1.5);
  const double qc = q * 1.0e4;                                  // cm2/s
  const double u = 100.0 * std::sqrt(gamma_w * h * S / 998.2);  // shear velocity, cm/s
  // Engelund-Hansen in its usual form: Shields number theta, per unit width.
  auto engelund_hansen = [&](double d_mm) {
    const double d = d_mm / 1000.0;
    const double theta = h * S / (1.65 * d);
    return 0.05 * V * V * std::sqrt(d / (g * 1.65)) * std::pow(theta, 1.5) * dx * dt;
  };
  struct row {
    int formula;
    double d_mm;  // one class: d50 = d
    double expected;
  } rows[] = {
      {1, 0.05, engelund_hansen(0.05)},
      {1, 0.3, engelund_hansen(0.3)},
      {2, 0.05, 1.7e8 * std::pow(S, 1.6667) * std::pow(q, 2.035) * mass_to_volume},
      {3, 0.05, 0.006025596 * std::pow(w, 1.52) * std::pow(50.0, 0.59) / 10.0 * mass_to_volume},
      {3, 0.3, 0.316227766 * std::pow(w, 2.59) * std::pow(300.0, -0.39) / 10.0 * mass_to_volume},
      {4, 0.05, 1.977e-6 * std::pow(P, 1.044) * std::pow(50.0, 0.478) / 10.0 * mass_to_volume},
      {4, 0.3, 4.6e-7 * std::pow(P, 1.75) * std::pow(300.0, -0.56) / 10.0 * mass_to_volume},
      {5, 0.05, 10.96478 * std::pow(S, 1.94) * std::pow(qc, 1.19) / 10.0 * mass_to_volume},
      {5, 0.3, 20.41738 * std::pow(S, 2.81) * std::pow(qc, 3.1) / 10.0 * mass_to_volume},
      {6, 0.05, 0.052 * std::pow(u - 1.4, 2.95) / 10.0 * mass_to_volume},
      {6, 0.3, 0.0092 * std::pow(u - 1.8, 5.06) / 10.0 * mass_to_volume},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.formula * 1000 + r.d_mm * 100);
    make({r.d_mm}, {1.0});
    const double cap = sed_transport_capacity(v, r.formula, 1, S, h, q, 1.0);
    EXPECT_GT(cap, 0.0);
    EXPECT_NEAR(cap, r.expected, 1e-5 * r.expected);
  }
  // sed_K scales formulas 1 and 2 only; no flow or no depth carries nothing.
  make({0.05}, {1.0});
  EXPECT_NEAR(sed_transport_capacity(v, 2, 1, S, h, q, 3.0),
              3.0 * sed_transport_capacity(v, 2, 1, S, h, q, 1.0), 1e-15);
  EXPECT_DOUBLE_EQ(sed_transport_capacity(v, 3, 1, S, h, q, 3.0),
                   sed_transport_capacity(v, 3, 1, S, h, q, 1.0));
  EXPECT_EQ(sed_transport_capacity(v, 1, 1, S, h, 0.0, 1.0), 0.0);
  EXPECT_EQ(sed_transport_capacity(v, 1, 1, S, 0.0, q, 1.0), 0.0);
}

TEST_F(sediment_physics_test, EngelundHansenWeighsTheSuspendedMixture) {
  // With a suspended load the capacity takes its class fractions, not the soil's.
  make({0.05, 0.3}, {0.9, 0.1});
  s->vol_sed[1][1][2] = 1.0;
  s->vol_sed[1][2][2] = 3.0;
  const double both = sed_transport_capacity(v, 1, 1, 0.02, 0.05, 0.01, 1.0);
  make({0.05}, {1.0});
  const double fine = sed_transport_capacity(v, 1, 1, 0.02, 0.05, 0.01, 1.0);
  make({0.3}, {1.0});
  const double coarse = sed_transport_capacity(v, 1, 1, 0.02, 0.05, 0.01, 1.0);
  EXPECT_NEAR(both, 0.25 * fine + 0.75 * coarse, 1e-12 * both);
}

TEST_F(sediment_physics_test, MedianGrainSizeInterpolatesTheCumulativeCurve) {
  struct row {
    std::vector<double> d, f;
    double expected;  // um
  } rows[] = {
      {{0.04}, {1.0}, 40.0},
      {{0.01, 0.1}, {0.3, 0.7}, 100.0},  // half the mass in the last class
      // 0.4 at or above 0.1 mm, 1.0 at 0.01 mm: a sixth of the way in log d
      {{0.01, 0.1}, {0.6, 0.4}, 1000.0 * 0.1 * std::pow(10.0, -1.0 / 6.0)},
      // 0.4 at or above 0.05 mm, all at 0.01 mm: a sixth of the way again
      {{0.01, 0.05, 0.2},
       {0.6, 0.2, 0.2},
       1000.0 * std::exp(std::log(0.01 / 0.05) / 6.0 + std::log(0.05))},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.expected);
    make(r.d, r.f);
    EXPECT_NEAR(median_grain_size(v, 1), r.expected, 1e-9 * r.expected);
  }
  // The suspended load, when there is one, decides; its fractions are rewritten.
  make({0.01, 0.1}, {0.6, 0.4});
  s->vol_sed[1][2][2] = 2.0;
  EXPECT_NEAR(median_grain_size(v, 1), 100.0, 1e-9);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][2][2], 1.0);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][1][2], 0.0);
}

TEST_F(sediment_physics_test, SplashDetachesByIntensityClassWithDepthDamping) {
  struct row {
    double i;  // mm/h
    double a, b;
  } rows[] = {{9.99, 2.69e-8, 1.6896},
              {10.0, 3.75e-8, 1.5545},
              {50.0, 6.12e-8, 1.4242},
              {100.0, 1.175e-7, 1.2821}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.i);
    double a = 0.0, b = 0.0;
    splash_coefficients(r.i, a, b);
    EXPECT_EQ(a, r.a);
    EXPECT_EQ(b, r.b);
  }
  // 20 mm/h on bare soil of two classes, no water: D = K a i^b dt dx2 / rho_s.
  const double i = 20.0, K = 60.0, a = 3.75e-8, b = 1.5545;
  const double D = K * a * std::pow(i, b) * dt * dx * dx / rho_s;
  make({0.01, 0.5}, {0.25, 0.75});
  splash_detachment(v, 1, i, 0.0, K, a, b);
  EXPECT_NEAR(vol(1, 2), 0.25 * D, 1e-12 * D);
  EXPECT_NEAR(vol(2, 2), 0.75 * D, 1e-12 * D);
  EXPECT_NEAR(vol(1, 1) + vol(2, 1), -D, 1e-12 * D);  // the soil's record goes negative
  EXPECT_NEAR(s->ov_sed->ov_sed_vol_eroded[1][0], D, 1e-12 * D);
  // Water twice the damping depth hc = 0.00124 i^0.182 takes e^-1 of it.
  const double hc = 0.00124 * std::pow(i, 0.182);
  make({0.01, 0.5}, {0.25, 0.75});
  splash_detachment(v, 1, i, 2.0 * hc, K, a, b);
  EXPECT_NEAR(vol(1, 2) + vol(2, 2), D * std::exp(-1.0), 1e-12 * D);
  // A deposit larger than D gives it, in its own proportions; the soil keeps all.
  make({0.01, 0.5}, {0.25, 0.75});
  s->vol_sed[1][1][3] = 10.0 * D;
  s->vol_sed[1][2][3] = 30.0 * D;
  splash_detachment(v, 1, i, 0.0, K, a, b);
  EXPECT_NEAR(vol(1, 2), 0.25 * D, 1e-12 * D);
  EXPECT_NEAR(vol(2, 3), 29.25 * D, 1e-12 * D);
  EXPECT_EQ(vol(1, 1), 0.0);
  // A channel cell with too small a deposit loses nothing at all.
  make({0.01, 0.5}, {0.25, 0.75});
  s->channel_cells[1] = 1;
  s->vol_sed[1][1][3] = 0.5 * D;
  splash_detachment(v, 1, i, 0.0, K, a, b);
  EXPECT_EQ(vol(1, 3), 0.5 * D);
  EXPECT_EQ(vol(1, 2), 0.0);
  EXPECT_EQ(vol(2, 1), 0.0);
}

TEST_F(sediment_physics_test, FlowDetachesUpToWhatTheCapacityLeaves) {
  // Bed shear tau = gamma h S; the soil erodes at coef (tau - crit)^exp (1 - T / cap).
  const double S = 0.02, h = 0.05, tau = gamma_w * h * S, coef = 2e-5, crit = 5.0;
  const double area = dt * dx * dx / rho_s;
  make({0.01, 0.5}, {0.5, 0.5});
  s->vol_sed[1][1][2] = 1e-4;  // a suspended load of 1e-4 m3 against a capacity of 4e-4
  flow_detachment(v, 1, S, h, coef, 1.0, crit, 4e-4);
  const double e = coef * (tau - crit) * 0.75 * area;
  EXPECT_NEAR(vol(1, 2) - 1e-4, 0.5 * e, 1e-12 * e);
  EXPECT_NEAR(vol(2, 2), 0.5 * e, 1e-12 * e);
  // A deposit the flow can lift (coef tau^exp r) is lifted first, the soil kept.
  make({0.01, 0.5}, {0.5, 0.5});
  s->vol_sed[1][2][3] = 1.0;
  flow_detachment(v, 1, S, h, coef, 1.0, crit, 4e-4);
  EXPECT_NEAR(vol(2, 2), coef * tau * area, 1e-12);
  EXPECT_EQ(vol(1, 1), 0.0);
  // Full capacity, no depth or no slope: nothing moves.
  for (const double cap : {1e-4, 0.5e-4}) {
    make({0.01, 0.5}, {0.5, 0.5});
    s->vol_sed[1][1][2] = 1e-4;
    flow_detachment(v, 1, S, h, coef, 1.0, crit, cap);
    EXPECT_EQ(vol(2, 2), 0.0);
  }
  make({0.01, 0.5}, {0.5, 0.5});
  flow_detachment(v, 1, 0.0, h, coef, 1.0, crit, 1.0);
  flow_detachment(v, 1, S, 0.0, coef, 1.0, crit, 1.0);
  EXPECT_EQ(vol(1, 2) + vol(2, 2), 0.0);
}

}  // namespace
