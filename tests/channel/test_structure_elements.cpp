// Weir, sag weir and culvert formulas, barrel geometry, critical depth and
// the root finder.
#include <gtest/gtest.h>

#include <cmath>

#include "channel/structure.h"
#include "core/core.h"

namespace {

structure_element weir(int type) {
  structure_element e;
  e.type = type;
  e.upinvert = 10.0;
  e.length = type == 1 ? 2.0 : 10.0;
  e.coeff_forward = 0.6;
  e.coeff_reverse = 0.5;
  e.width = 0.1;   // sag weir slope at the start
  e.height = 0.3;  // sag weir slope at the end: curvature 0.01
  return e;
}

structure_element culvert(int type, double zd, double length) {
  structure_element e;
  e.type = type;
  e.upinvert = 10.0;
  e.downinvert = zd;
  e.length = length;
  e.coeff_forward = 0.6;
  e.coeff_reverse = 0.6;
  e.culvert_factor = 0.9;
  e.width = type == 3 ? 1.0 : 2.0;
  e.height = 1.0;
  e.rough_coeff = 0.013;
  return e;
}

TEST(structure_elements, weir_forms) {
  const structure_element w = weir(1);
  const double free = (2.0 / 3.0) * 0.6 * 2.0 * std::sqrt(19.62 * 0.125 / 3.0);
  const struct {
    double a, b, q;
  } cases[] = {
      {10.5, 10.2, free},
      {10.5, 10.45, 0.6 * 2.0 * 0.45 * std::sqrt(19.62 * 0.05)},
      {10.5, 10.495, std::sqrt(1962.0) * 0.6 * 2.0 * 0.495 * 0.005},
      {10.3, 10.3, 0.0},
      {10.2, 10.5, -free * 0.5 / 0.6},
      {9.5, 9.8, 0.0},
  };
  for (const auto &c : cases) EXPECT_NEAR(weir_flow(w, c.a, c.b), c.q, 1e-12) << c.a << " " << c.b;
  // The linear form meets the submerged form at a difference of 0.01.
  EXPECT_NEAR(weir_flow(w, 10.5, 10.49 + 1e-12), weir_flow(w, 10.5, 10.49 - 1e-12), 1e-9);
}

TEST(structure_elements, sag_weir) {
  const structure_element s = weir(2);
  EXPECT_EQ(sag_weir_flow(s, 10.0, 10.0), 0.0);
  EXPECT_NEAR(sag_weir_flow(s, 10.5, 10.0), 0.6 * std::sqrt(19.62) * 0.25 / 0.1, 1e-12);
  EXPECT_NEAR(sag_weir_flow(s, 10.0, 10.5), -0.5 * std::sqrt(19.62) * 0.25 / 0.1, 1e-12);
}

TEST(structure_elements, culvert_regimes) {
  const double full = 3.1415926 / 4.0;
  const double m = 1.0 + 29.0 * 0.36 * 0.013 * 0.013 * 20.0 / std::pow(0.25, 4.0 / 3.0);
  const double half_d = culvert_flow_area(1.0, 0.8);
  // Inlet control of the 1 m pipe with a free outlet: critical depth at the
  // inlet, A^3 / T = Q^2 / g, and the energy head E = yc + Q^2 / (2 g Ce^2 A^2),
  // so A / T = 2 Ce^2 (E - yc). Worked by hand on the circular segment, with
  // Ce blended towards the inlet factor 0.9 by E / 1.5 D:
  //   steep, E = 0.8 m, Ce = 0.76: yc = 0.4784 m, A = 0.3711 m2, T = 0.9991 m;
  //   mild, E = 0.9 m above the outlet invert, Ce = 0.78: yc = 0.5417 m,
  //   A = 0.4344 m2, T = 0.9965 m; Q = sqrt(g A^3 / T).
  const double steep_inlet = 0.7085, mild_inlet = 0.8983;
  const struct {
    structure_element e;
    double a, b;
    int regime;
    double q, tol;
  } cases[] = {
      {culvert(3, 9.5, 20.0), 10.8, 0.0, 1, steep_inlet, 2e-4},  // steep, free outlet
      {culvert(3, 9.9, 20.0), 10.8, 0.0, 2, mild_inlet, 2e-4},   // mild, free outlet
      {culvert(3, 9.5, 20.0), 10.8, 10.3, 3, 0.6 * half_d * std::sqrt(19.62 * 0.5), 1e-9},
      {culvert(3, 9.5, 20.0), 12.0, 11.0, 4, 0.6 * full * std::sqrt(19.62 / m), 1e-9},
      {culvert(3, 8.0, 20.0), 11.6, 8.1, 5, 0.6 * full * std::sqrt(19.62 * 1.6), 1e-9},
      {culvert(3, 9.5, 20.0), 11.6, 9.6, 6, 0.6 * full * std::sqrt(19.62 * 1.1), 1e-9},
      {culvert(3, 9.75, 50.0), 10.8, 10.79, 0, 0.0, 1e-9},  // long mild, tailwater over the crown
      {culvert(4, 9.5, 20.0), 10.8, 0.0, 1, 0.0, 1e-9},     // oval, free outlet
  };
  for (const auto &c : cases) {
    const culvert_result r = culv_flow(c.e, 1, c.a, c.b);
    EXPECT_EQ(r.regime, c.regime) << c.a << " " << c.b;
    EXPECT_NEAR(r.q, c.q, c.tol) << c.a << " " << c.b;
  }
  // Long mild barrel: partly full outlet, free outlet, and both full-barrel forms.
  const structure_element lm = culvert(3, 9.75, 50.0);
  EXPECT_EQ(culv_flow(lm, 1, 10.8, 10.0).regime, 3);
  EXPECT_EQ(culv_flow(lm, 1, 10.8, 9.0).regime, 2);
  EXPECT_EQ(culv_flow(lm, 1, 11.5, 10.5).regime, 4);
  EXPECT_EQ(culv_flow(lm, 1, 11.5, 9.8).regime, 6);
}

TEST(structure_elements, short_culvert_root_and_reverse) {
  const structure_element c = culvert(3, 9.5, 20.0);
  const culvert_result r = culv_flow(c, 1, 10.8, 0.0);
  const double ce = (1.0 - 0.8 / 1.5) * 0.6 + 0.8 * 0.9 / 1.5;
  EXPECT_NEAR(short_culvert_residual(r.q, 1.0, ce, 0.8), 0.0, 1e-3);
  const culvert_result back = culv_flow(c, 1, 10.3, 10.8);
  EXPECT_LT(back.q, 0.0);
  EXPECT_LT(back.regime, 0);
}

TEST(structure_elements, box_and_oval_barrels) {
  const structure_element box = culvert(5, 9.5, 20.0);
  const double yc = 2.0 * 0.8 / 3.0;
  const culvert_result r = culv_flow(box, 1, 10.8, 0.0);
  EXPECT_NEAR(r.q, 0.9 * 2.0 * yc * std::sqrt(19.62 * (0.8 - yc)), 1e-12);
  EXPECT_NEAR(r.area, 2.0 * yc, 1e-12);
  const barrel_section o = culvert_barrel_geometry(1.0, 2.0, 2.0, barrel_shape::oval);
  EXPECT_NEAR(o.area, (0.450552317 + 0.850625935 - 0.0265118802 - 0.48046422) * 2.0, 1e-12);
  const culvert_result ov = culv_flow(culvert(4, 9.5, 20.0), 1, 10.8, 10.3);
  EXPECT_NEAR(ov.q,
              0.6 * culvert_barrel_geometry(1.0, 0.8, 2.0, barrel_shape::oval).area *
                  std::sqrt(19.62 * 0.5),
              1e-12);
  const barrel_section bx = culvert_barrel_geometry(1.0, 0.4, 2.0, barrel_shape::box);
  EXPECT_DOUBLE_EQ(bx.area, 0.8);
  EXPECT_DOUBLE_EQ(bx.perimeter, 2.8);
  const barrel_section half = culvert_barrel_geometry(1.0, 0.5, 0.0, barrel_shape::circle);
  EXPECT_NEAR(half.area, 3.1415926 / 8.0, 1e-7);
  EXPECT_NEAR(half.top_width, 1.0, 1e-12);
  EXPECT_EQ(culvert_barrel_geometry(1.0, -0.1, 0.0, barrel_shape::circle).area, 0.0);
}

TEST(structure_elements, critical_depth_and_root_finder) {
  double yc = -1.0;
  ASSERT_TRUE(crit_calc(1.0, 0.5, yc));
  const double a = culvert_flow_area(1.0, yc);
  const double t = culvert_barrel_geometry(1.0, yc, 0.0, barrel_shape::circle).top_width;
  EXPECT_NEAR(a * std::sqrt(a / t), 0.5 / std::sqrt(9.81), 1e-6);
  EXPECT_NEAR(zbrent([](double x) { return x * x - 2.0; }, 0.0, 2.0, 1e-10), std::sqrt(2.0), 1e-8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zbrent([](double x) { return x * x + 1.0; }, 0.0, 2.0, 1e-4), structure_failure);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Problem in ZBRENT root finder\nRoot must be bracketed\n");
}

TEST(structure_elements, zero_length_culvert_fails) {
  structure_element c = culvert(3, 9.5, 0.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(culv_flow(c, 7, 10.8, 0.0).q, structure_failure);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("in culvert number 7 is 0.0."),
            std::string::npos);
}

}  // namespace
