// The ADE overland scheme: the tilted plane at equilibrium, its recession and
// volume balance under both ADE forms, thread-count independence, and the
// scheme's sub-step, restart, depth-check, lake and outlet rules.
#include "overland/overland_schemes.h"

#include <omp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

constexpr double rain_rate = 50.0 / 1000.0 / 3600.0;  // 50 mm/h in m/s

struct plane_run {
  std::vector<double> q;       // outlet discharge per step, m3/s
  double rain = 0.0;           // rain put on the grid, m3
  std::vector<double> depths;  // depths at the end
  double outlet = 0.0;         // outlet volume of the run, m3
  double left = 0.0;           // water left on the grid, m3
};

plane_run rain_then_recede(const plane_case &p, int rain_steps, int dry_steps) {
  auto s = make_plane(p);
  plane_run run;
  for (int k = 0; k < rain_steps + dry_steps; ++k) {
    run.rain += overland_test::time_step(*s, k < rain_steps ? rain_rate : 0.0);
    EXPECT_EQ(global_error.error_flag, 0);
    run.q.push_back(s->q_out);
  }
  run.depths.assign(s->ov_depth, s->ov_depth + s->num_cells + 1);
  run.outlet = s->outlet_volume_run;
  run.left = overland_test::grid_volume(*s);
  return run;
}

class ade_overland_test : public overland_test::overland_test_base {};

struct scheme_case {
  const char *name;
  int scheme;
  double dt;
};
const scheme_case scheme_cases[] = {{"ade", 2, 10.0}, {"ade-pc", 3, 2.0}};

TEST_F(ade_overland_test, PlaneDrainsRainAtEquilibriumAndRecedesMonotonically) {
  for (const scheme_case &c : scheme_cases) {
    SCOPED_TRACE(c.name);
    plane_case p;
    p.scheme = c.scheme;
    p.dt = c.dt;
    const int rain_steps = static_cast<int>(3 * 3600 / c.dt);
    const plane_run run = rain_then_recede(p, rain_steps, rain_steps / 3);
    const double area = p.rows * p.cols * p.dx * p.dx;
    EXPECT_NEAR(run.q[rain_steps - 1], rain_rate * area, 0.005 * rain_rate * area);
    for (int k = rain_steps + 1; k < static_cast<int>(run.q.size()); ++k)
      ASSERT_LE(run.q[k], run.q[k - 1]) << "step " << k;
    EXPECT_LT(run.q.back(), 0.5 * rain_rate * area);
  }
}

TEST_F(ade_overland_test, RainInEqualsOutletVolumePlusWaterLeft) {
  for (const scheme_case &c : scheme_cases) {
    SCOPED_TRACE(c.name);
    plane_case p;
    p.scheme = c.scheme;
    p.dt = c.dt;
    const int steps = static_cast<int>(3600 / c.dt);
    const plane_run run = rain_then_recede(p, steps, steps);
    EXPECT_GT(run.outlet, 0.0);
    EXPECT_NEAR(run.outlet + run.left, run.rain, 1e-9 * run.rain);
  }
}

TEST_F(ade_overland_test, DepthsDoNotDependOnTheThreadCount) {
  const int threads = omp_get_max_threads();
  for (const scheme_case &c : scheme_cases) {
    SCOPED_TRACE(c.name);
    plane_case p;
    p.rows = 70;  // enough cells for the loops to run on several threads
    p.cols = 64;
    p.scheme = c.scheme;
    p.dt = c.dt;
    const int steps = 8;
    omp_set_num_threads(1);
    const plane_run one = rain_then_recede(p, steps, steps / 2);
    omp_set_num_threads(std::max(threads, 4));
    loop_grain_override = 1;  // the cell loops of a small grid on every thread
    const plane_run many = rain_then_recede(p, steps, steps / 2);
    loop_grain_override = 0;
    omp_set_num_threads(threads);
    for (std::size_t i = 1; i < one.depths.size(); ++i)
      ASSERT_NEAR(one.depths[i], many.depths[i], 1e-12 * (1.0 + one.depths[i])) << "cell " << i;
    EXPECT_NEAR(one.outlet, many.outlet, 1e-12 * one.outlet);
  }
}

// Two cells side by side: water on the left one, falling to the right one.
plane_case pair_case() {
  plane_case p;
  p.rows = 1;
  p.cols = 2;
  p.dx = 1.0;
  p.slope = 0.5;
  p.n = 0.05;
  return p;
}

// Face discharge from the left into the right cell of the pair.
double pair_discharge(const model_state &s) {
  const double slope =
      (s.ov_depth[1] + s.ground_elev[1] - s.ov_depth[2] - s.ground_elev[2]) / s.cell_size;
  return std::pow(s.ov_depth[1], 5.0 / 3.0) / s.dist_rough[1] * std::sqrt(slope) * s.cell_size;
}

TEST_F(ade_overland_test, FirstCallTakesTheWholeStepWithoutATest) {
  plane_case p = pair_case();
  auto s = make_plane(p);
  s->chan_routing_on = 1;
  s->ov_depth[1] = 0.1;
  // Far more than the limits allow: the second call's test shortens the step.
  const double step = 0.4 * s->ov_depth[1] / pair_discharge(*s);
  s->ov_qx[1] = 10.0;
  ade_overland_route(*s, step, 2, 1);
  EXPECT_EQ(s->ade_substep_count, 1);
  EXPECT_DOUBLE_EQ(s->ade_last_substep, step);
  EXPECT_DOUBLE_EQ(s->ade_stability_coef, 1.0);

  s->ov_qx[1] = 10.0;
  ade_overland_route(*s, step, 2, 1);
  EXPECT_GT(s->ade_substep_count, 2);
  EXPECT_LT(s->ade_last_substep, step);
}

TEST_F(ade_overland_test, RemainderBelowHalfASubStepJoinsTheLastSubStep) {
  auto s = make_plane(pair_case());
  s->chan_routing_on = 1;
  ade_overland_route(*s, 10.0, 2, 1);  // dry first call fixes the constants
  // A quiet test lengthens 4.5 / 1.4 to 4.5 s: sub-steps 4.5 and 4.5 + 1.0.
  s->ade_last_substep = 4.5 / 1.4;
  s->ov_depth[1] = 0.001;
  const long before = s->ade_substep_count;
  ade_overland_route(*s, 10.0, 2, 1);
  EXPECT_EQ(s->ade_substep_count - before, 2);
  EXPECT_NEAR(s->ade_last_substep, 4.5, 1e-12);
}

TEST_F(ade_overland_test, FailedSweepRestartsWithHalfStepAndHalfCoefficient) {
  auto s = make_plane(pair_case());
  s->chan_routing_on = 1;
  s->ov_depth[1] = 0.1;
  // One sweep of the whole step would take 1.5 times the water of the cell.
  const double step = 1.5 * s->ov_depth[1] / pair_discharge(*s);
  ade_overland_route(*s, step, 2, 1);
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_DOUBLE_EQ(s->ade_stability_coef, 0.5);
  EXPECT_EQ(s->ade_stable_count, 0);
  EXPECT_LE(s->ade_last_substep, step / 2);
  EXPECT_GE(s->ov_depth[1], 0.0);
  EXPECT_NEAR(s->ov_depth[1] + s->ov_depth[2], 0.1, 1e-15);

  // Quiet calls on a dry grid: c is back to 1 on the 101st.
  s->ov_depth[1] = s->ov_depth[2] = 0.0;
  s->ov_qx[1] = 0.0;
  for (int k = 1; k <= 100; ++k) ade_overland_route(*s, step, 2, 1);
  EXPECT_DOUBLE_EQ(s->ade_stability_coef, 0.5);
  EXPECT_EQ(s->ade_stable_count, 100);
  ade_overland_route(*s, step, 2, 1);
  EXPECT_DOUBLE_EQ(s->ade_stability_coef, 1.0);
  EXPECT_EQ(s->ade_stable_count, 0);
}

TEST_F(ade_overland_test, StartDepthsAreCheckedBeforeRouting) {
  struct depth_case {
    double depth;
    bool stops;
    const char *message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const depth_case cases[] = {
      {-5e-6, false,
       "Negative depth encountered at the beginning of the overland routing time "
       "step in cell 2 \n"},
      {-2e-5, true,
       "Negative depth encountered at the beginning of the overland routing time "
       "step in cell 2 \nProgram stopped.\n"},
      {nan, true,
       "Overland depth is NaN at beginning of overland routing time step in cell 2 \n"
       "Program stopped.\n"},
  };
  for (const depth_case &c : cases) {
    SCOPED_TRACE(c.depth);
    clear_error();
    auto s = make_plane(pair_case());
    s->ov_depth[2] = c.depth;
    testing::internal::CaptureStdout();
    const double outlet = ade_overland_route(*s, 1.0, 2, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, c.stops ? 1 : 0);
    if (c.stops) {
      EXPECT_EQ(outlet, -1.0);
    } else {
      EXPECT_EQ(s->ov_depth[2], 0.0);
    }
  }
}

// Three cells in a row falling to the right; the middle one lies in a lake
// whose level is between its neighbours' water surfaces.
struct lake_row {
  std::unique_ptr<model_state> s;
  double book() const {
    return s->olake_on ? s->olake_records.data[1].exchange_volume : s->chan.lake_volume[1];
  }
};

lake_row make_lake_row(bool overland_lake, int scheme) {
  plane_case p;
  p.rows = 1;
  p.cols = 3;
  p.dx = 2.0;
  p.slope = 0.05;
  p.scheme = scheme;
  lake_row row{make_plane(p)};
  model_state &s = *row.s;
  s.chan_routing_on = 1;  // no outlet drain: the grid and the lake hold all the water
  s.ov_depth[1] = 0.05;
  s.ov_depth[2] = 0.2;
  const double level = s.ground_elev[2] + 0.02;
  if (overland_lake) {
    s.olake_on = 1;
    s.num_olakes = 1;
    s.oland_lake_new = overland_test::ivec(3, "oland_lake_new");
    s.oland_lake_new[2] = 1;
    s.olake_records.grow(1);
    s.olake_records.data[1].wse = level;
  } else {
    s.lakes_on = 1;
    s.chan.num_lakes = 1;
    s.chan.lake_mask = overland_test::ivec(3, "lake_mask");
    s.chan.lake_mask[2] = 1;
    s.chan.lake_elev = overland_test::vec(1, "lake_elev");
    s.chan.lake_volume = overland_test::vec(1, "lake_volume");
    s.chan.lake_in_dv = overland_test::vec(1, "lake_in_dv");
    s.chan.lake_out_dv = overland_test::vec(1, "lake_out_dv");
    s.chan.lake_elev[1] = level;
  }
  return row;
}

TEST_F(ade_overland_test, LakeCellsKeepTheirDepthAndBookTheirExchange) {
  for (const bool overland_lake : {false, true}) {
    for (const int scheme : {2, 3}) {
      SCOPED_TRACE(std::string(overland_lake ? "overland lake" : "lake on links") + " scheme " +
                   std::to_string(scheme));
      lake_row row = make_lake_row(overland_lake, scheme);
      model_state &s = *row.s;
      const double area = s.cell_size * s.cell_size;
      const double before = (s.ov_depth[1] + s.ov_depth[3]) * area;
      for (int k = 0; k < 5; ++k) ASSERT_GE(ade_overland_route(s, 0.1, scheme, 1 + k % 2), 0.0);
      EXPECT_EQ(s.ov_depth[2], 0.2);
      const double after = (s.ov_depth[1] + s.ov_depth[3]) * area;
      EXPECT_LT(s.ov_depth[1], 0.05);  // water went into the lake
      EXPECT_GT(s.ov_depth[3], 0.0);   // and out of it
      EXPECT_NEAR(after + row.book(), before, 1e-12 * before);
      if (!overland_lake) {
        EXPECT_GT(s.chan.lake_in_dv[1], 0.0);
        EXPECT_GT(s.chan.lake_out_dv[1], 0.0);
      }
    }
  }
}

TEST_F(ade_overland_test, WithChannelRoutingTheOutletIsNotDrained) {
  for (const int scheme : {2, 3}) {
    SCOPED_TRACE(scheme);
    for (const int channels : {0, 1}) {
      plane_case p;
      p.scheme = scheme;
      auto s = make_plane(p);
      s->chan_routing_on = channels;
      for (int i = 1; i <= s->num_cells; ++i) s->ov_depth[i] = 0.01;
      const double before = overland_test::grid_volume(*s);
      const double outlet = ade_overland_route(*s, 2.0, scheme, 1);
      const double after = overland_test::grid_volume(*s);
      if (channels) {
        EXPECT_EQ(outlet, 0.0);
        EXPECT_NEAR(after, before, 1e-12 * before);
      } else {
        EXPECT_GT(outlet, 0.0);
        EXPECT_NEAR(after + outlet, before, 1e-12 * before);
      }
    }
  }
}

TEST_F(ade_overland_test, AShallowOutletIsEmptiedIntoTheOutletVolume) {
  for (const int scheme : {2, 3}) {
    SCOPED_TRACE(scheme);
    plane_case p;
    p.rows = 1;
    p.cols = 1;
    p.dx = 1.0;
    p.n = 0.01;
    p.outlet_slope = 1.0;
    auto s = make_plane(p);
    s->ov_depth[1] = 0.002;
    // A Manning drain of 60 s would take many times the water of the cell.
    const double outlet = ade_overland_route(*s, 60.0, scheme, 1);
    EXPECT_EQ(s->ov_depth[1], 0.0);
    EXPECT_DOUBLE_EQ(outlet, 0.002 * p.dx * p.dx);
  }
}

// The scheme's sub-step, coefficient and first-call constants belong to the
// run: a run after a very different one starts afresh.
TEST_F(ade_overland_test, ASecondRunStartsTheSchemeAfresh) {
  plane_case p;
  p.rows = 5;
  p.cols = 6;
  const plane_run first = rain_then_recede(p, 60, 30);
  {
    auto other = make_plane(pair_case());
    other->chan_routing_on = 1;
    other->ov_depth[1] = 0.1;
    ade_overland_route(*other, 3.7 * other->ov_depth[1] / pair_discharge(*other), 2, 1);
    ASSERT_LT(other->ade_stability_coef, 1.0);
  }
  const plane_run second = rain_then_recede(p, 60, 30);
  EXPECT_EQ(first.depths, second.depths);
  EXPECT_EQ(first.q, second.q);
}

}  // namespace
