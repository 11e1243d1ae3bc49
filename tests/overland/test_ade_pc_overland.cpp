// The predictor-corrector form of the ADE scheme: the outlet drained once per
// step with its full Manning discharge, whatever the sweep order, and depths
// that agree with the booked volumes when the overland step changes length.
#include "overland/overland_schemes.h"

#include <cmath>
#include <vector>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

class ade_pc_overland_test : public overland_test::overland_test_base {};

TEST_F(ade_pc_overland_test, TheOutletDrainsOnceWithItsFullDischarge) {
  plane_case p;
  p.rows = 1;
  p.cols = 1;
  p.dx = 5.0;
  p.scheme = 3;
  const double h0 = 0.05;
  const double step = 2.0;
  const double area = p.dx * p.dx;
  // Manning outflow of the outlet cell over the step, as a depth.
  const double drained =
      std::pow(h0, 5.0 / 3.0) / p.n * std::sqrt(p.outlet_slope) * p.dx * step / area;
  for (const int order : {1, 2}) {
    SCOPED_TRACE(order);
    auto s = make_plane(p);
    s->ov_depth[1] = h0;
    const double outlet = ade_overland_route(*s, step, 3, order);
    EXPECT_NEAR(s->ov_depth[1], h0 - drained, 1e-15);
    EXPECT_NEAR(outlet, drained * area, 1e-13);
  }
}

// On a plane one cell wide all water moves in one direction: the other
// direction's sweep changes nothing, so the step cannot depend on which
// sweep runs first.
TEST_F(ade_pc_overland_test, OnAStripTheStepDoesNotDependOnTheSweepOrder) {
  struct strip_case {
    const char *name;
    int rows, cols;
  };
  const strip_case cases[] = {{"one row", 1, 30}, {"one column", 30, 1}};
  for (const strip_case &c : cases) {
    SCOPED_TRACE(c.name);
    plane_case p;
    p.rows = c.rows;
    p.cols = c.cols;
    p.scheme = 3;
    std::vector<double> depths[2];
    double outlet[2];
    for (const int order : {1, 2}) {
      auto s = make_plane(p);
      for (int i = 1; i <= s->num_cells; ++i) s->ov_depth[i] = 0.002 * i;  // deepest at the outlet
      outlet[order - 1] = ade_overland_route(*s, 2.0, 3, order);
      depths[order - 1].assign(s->ov_depth + 1, s->ov_depth + s->num_cells + 1);
    }
    EXPECT_GT(outlet[0], 0.0);
    EXPECT_NEAR(outlet[0], outlet[1], 1e-15 * outlet[0]);
    for (std::size_t i = 0; i < depths[0].size(); ++i)
      ASSERT_NEAR(depths[0][i], depths[1][i], 1e-15) << "cell " << i + 1;
  }
}

// The depth changes use the current step length, so what the grid loses is
// what the outlet books, whatever steps the run takes.
TEST_F(ade_pc_overland_test, VolumesCloseWhenTheStepChangesLength) {
  plane_case p;
  p.scheme = 3;
  auto s = make_plane(p);
  const double rain = 40.0 / 1000.0 / 3600.0;  // m/s
  const double area = p.dx * p.dx;
  const double steps[] = {2.0, 1.0, 3.0, 0.5};
  double rain_volume = 0.0;
  double outlet = 0.0;
  for (int k = 0; k < 2000; ++k) {
    const double step = steps[k % 4];
    for (int i = 1; i <= s->num_cells; ++i) s->ov_depth[i] += rain * step;
    rain_volume += rain * step * s->num_cells * area;
    const double out = ade_overland_route(*s, step, 3, 1 + k % 2);
    ASSERT_EQ(global_error.error_flag, 0) << "step " << k;
    outlet += out;
  }
  EXPECT_GT(outlet, 0.1 * rain_volume);
  EXPECT_NEAR(outlet + overland_test::grid_volume(*s), rain_volume, 1e-9 * rain_volume);
}

}  // namespace
