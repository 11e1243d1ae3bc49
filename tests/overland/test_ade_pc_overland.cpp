// The predictor-corrector form of the ADE scheme: the outlet drained twice
// with half the Manning discharge, and depths that agree with the booked
// volumes when the overland step changes length.
#include "overland/overland_schemes.h"

#include <cmath>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_spec;

class ade_pc_overland_test : public overland_test::overland_test_base {};

TEST_F(ade_pc_overland_test, EachDirectionDrainsTheOutletWithHalfItsDischarge) {
  plane_spec p;
  p.rows = 1;
  p.cols = 1;
  p.dx = 5.0;
  p.scheme = 3;
  auto s = make_plane(p);
  const double h0 = 0.05;
  const double step = 2.0;
  s->ov_depth[1] = h0;
  const double area = p.dx * p.dx;
  auto half_drain = [&](double h) {
    return 0.5 * std::pow(h, 5.0 / 3.0) / p.n * std::sqrt(p.outlet_slope) * p.dx * step / area;
  };
  const double h1 = h0 - half_drain(h0);
  const double h2 = h1 - half_drain(h1);
  const double outlet = ade_overland_route(*s, step, 3, 1);
  EXPECT_NEAR(s->ov_depth[1], h2, 1e-15);
  EXPECT_NEAR(outlet, (h0 - h2) * area, 1e-13);
}

// The depth changes use the current step length, so what the grid loses is
// what the outlet books, whatever steps the run takes.
TEST_F(ade_pc_overland_test, VolumesCloseWhenTheStepChangesLength) {
  plane_spec p;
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
