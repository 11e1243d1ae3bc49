// The explicit overland scheme: the tilted plane at equilibrium and its volume
// balance, thread-count independence, the sub-step splits with the carried
// sub-step, the lake forms, retention, wetland faces, skipped faces and the
// outlet.
#include "overland/overland_schemes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

constexpr double rain_rate = 50.0 / 1000.0 / 3600.0;  // 50 mm/h in m/s

class explicit_overland_test : public overland_test::overland_test_base {};

int count_of(const std::string &text, const std::string &part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct plane_run {
  std::vector<double> q;  // outlet discharge per step, m3/s
  std::vector<double> depths;
  double rain = 0.0;
  double outlet = 0.0;
  double left = 0.0;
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

plane_case explicit_plane() {
  plane_case p;
  p.scheme = 1;
  return p;
}

TEST_F(explicit_overland_test, PlaneDrainsRainAtEquilibriumAndClosesItsVolume) {
  const plane_case p = explicit_plane();
  const int rain_steps = static_cast<int>(3 * 3600 / p.dt);
  const plane_run run = rain_then_recede(p, rain_steps, rain_steps / 3);
  const double area = p.rows * p.cols * p.dx * p.dx;
  EXPECT_NEAR(run.q[rain_steps - 1], rain_rate * area, 0.01 * rain_rate * area);
  EXPECT_LT(run.q.back(), 0.5 * rain_rate * area);
  EXPECT_GT(run.outlet, 0.0);
  EXPECT_NEAR(run.outlet + run.left, run.rain, 1e-9 * run.rain);
}

TEST_F(explicit_overland_test, DepthsDoNotDependOnTheThreadCount) {
  const int threads = omp_get_max_threads();
  plane_case p = explicit_plane();
  p.rows = 70;  // enough cells for the loops to run on several threads
  p.cols = 64;
  omp_set_num_threads(1);
  const plane_run one = rain_then_recede(p, 12, 6);
  omp_set_num_threads(std::max(threads, 4));
  loop_grain_override = 1;  // the cell loops of a small grid on every thread
  const plane_run many = rain_then_recede(p, 12, 6);
  loop_grain_override = 0;
  omp_set_num_threads(threads);
  EXPECT_EQ(one.depths, many.depths);
  EXPECT_EQ(one.q, many.q);
}

// Two cells side by side, the left one 0.5 m higher; no outlet drain.
std::unique_ptr<model_state> make_pair(double left_depth) {
  plane_case p;
  p.rows = 1;
  p.cols = 2;
  p.dx = 1.0;
  p.slope = 0.5;
  p.n = 0.05;
  p.scheme = 1;
  auto s = make_plane(p);
  s->chan_routing_on = 1;
  s->ov_depth[1] = left_depth;
  return s;
}

TEST_F(explicit_overland_test, FastFacesSplitTheStepIntoThirdsUpToFiveTimes) {
  struct split_case {
    const char *name;
    double depth;  // m on the left cell
    double t;      // s
    int splits;    // "Changing" lines
    bool gives_up;
    int split_lines;  // "need to split" lines
  };
  // A depth of 0.1 m moves 8 cm in 0.25 s and 2.8 cm in a third of it; 1 m
  // moves 6 cm or more at every sub-step down to 10 / 243 s; 4 ms is at the
  // floor, where the first failing face stops the splitting at once.
  const split_case cases[] = {
      {"one split", 0.1, 0.25, 1, false, 1},
      {"five splits", 1.0, 10.0, 5, true, -1},
      {"at the floor", 1.0, 0.004, 0, false, 1},
  };
  for (const split_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_pair(c.depth);
    const double before = s->ov_depth[1] + s->ov_depth[2];
    testing::internal::CaptureStdout();
    explicit_overland_route(*s, c.t);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, " *Changing overland time step to "), c.splits) << out;
    EXPECT_EQ(out.find("continuing with current time step") != std::string::npos, c.gives_up);
    if (c.split_lines >= 0) {
      EXPECT_EQ(count_of(out, "need to split...(x-dir)"), c.split_lines);
    }
    EXPECT_NEAR(s->explicit_reduced_step, c.splits > 0 ? c.t / std::pow(3.0, c.splits) : 0.0,
                1e-12);
    EXPECT_EQ(s->explicit_reduced_calls, c.splits > 0 ? 4 : 0);
    EXPECT_NEAR(s->ov_depth[1] + s->ov_depth[2], before, 1e-12);
  }
}

TEST_F(explicit_overland_test, ASplitSubStepServesFourMoreCallsThenTheStepIsReset) {
  auto s = make_pair(0.1);
  testing::internal::CaptureStdout();
  explicit_overland_route(*s, 0.25);
  const std::string first = testing::internal::GetCapturedStdout();
  EXPECT_NE(first.find(" *Changing overland time step to 0.08 seconds...\n"), std::string::npos);
  EXPECT_NE(first.find("need to split...(x-dir) curr_du=0.08"), std::string::npos) << first;

  // Shallow water passes the test: only the carried sub-step shortens these calls.
  for (int call = 2; call <= 6; ++call) {
    s->ov_depth[1] = 0.001;
    const long before = s->explicit_substep_count;
    testing::internal::CaptureStdout();
    explicit_overland_route(*s, 0.25);
    const std::string out = testing::internal::GetCapturedStdout();
    if (call <= 5) {
      EXPECT_EQ(s->explicit_substep_count - before, 3) << "call " << call;
      EXPECT_EQ(out, "") << "call " << call;
    } else {
      EXPECT_EQ(s->explicit_substep_count - before, 1);
      EXPECT_EQ(out, "Resetting time step to 0.25 for overland flow...\n");
    }
  }
}

TEST_F(explicit_overland_test, QuietKeepsOnlyTheSplitDiagnosis) {
  auto s = make_pair(0.1);
  s->quiet = 1;
  testing::internal::CaptureStdout();
  explicit_overland_route(*s, 0.25);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_of(out, "need to split"), 1);
  EXPECT_EQ(out.find("Changing"), std::string::npos);
}

// Three cells in a row falling to the right; the middle one lies in a lake
// whose level is between its neighbours' water surfaces.
std::unique_ptr<model_state> make_lake_row(bool overland_lake) {
  plane_case p;
  p.rows = 1;
  p.cols = 3;
  p.dx = 2.0;
  p.slope = 0.05;
  p.scheme = 1;
  auto s = make_plane(p);
  s->chan_routing_on = 1;
  s->ov_depth[1] = 0.05;
  s->ov_depth[2] = 0.2;
  s->ov_depth[3] = 0.01;
  const double level = s->ground_elev[2] + 0.02;
  if (overland_lake) {
    s->olake_on = 1;
    s->num_olakes = 1;
    s->oland_lake_new = overland_test::ivec(3, "oland_lake_new");
    s->oland_lake_new[2] = 1;
    s->olake_records.grow(1);
    s->olake_records.data[1].wse = level;
  } else {
    s->lakes_on = 1;
    s->chan.num_lakes = 1;
    s->chan.lake_mask = overland_test::ivec(3, "lake_mask");
    s->chan.lake_mask[2] = 1;
    s->chan.lake_elev = overland_test::vec(1, "lake_elev");
    s->chan.lake_volume = overland_test::vec(1, "lake_volume");
    s->chan.lake_in_dv = overland_test::vec(1, "lake_in_dv");
    s->chan.lake_out_dv = overland_test::vec(1, "lake_out_dv");
    s->chan.lake_elev[1] = level;
  }
  return s;
}

TEST_F(explicit_overland_test, LakeCellsKeepTheirDepthAndBookTheirExchange) {
  for (const bool overland_lake : {false, true}) {
    SCOPED_TRACE(overland_lake ? "overland lake" : "lake on links");
    auto s = make_lake_row(overland_lake);
    const double area = s->cell_size * s->cell_size;
    const double before = (s->ov_depth[1] + s->ov_depth[3]) * area;
    for (int k = 0; k < 5; ++k) explicit_overland_route(*s, 0.1);
    const double book =
        overland_lake ? s->olake_records.data[1].exchange_volume : s->chan.lake_volume[1];
    EXPECT_EQ(s->ov_depth[2], 0.2);
    EXPECT_LT(s->ov_depth[1], 0.05);  // water went into the lake
    EXPECT_GT(s->ov_depth[3], 0.01);  // and out of it
    const double after = (s->ov_depth[1] + s->ov_depth[3]) * area;
    EXPECT_NEAR(after + book, before, 1e-12 * before);
    if (!overland_lake) {
      EXPECT_GT(s->chan.lake_in_dv[1], 0.0);
      EXPECT_GT(s->chan.lake_out_dv[1], 0.0);
      EXPECT_NEAR(s->chan.lake_in_dv[1] - s->chan.lake_out_dv[1], book, 1e-15);
    }
  }
}

// A full overland lake on the middle cell, its own cell dry as joining left
// it, passes Manning flow at the depth of its level over the edge to the dry
// cell below it, and books it as the lake's outflow.
TEST_F(explicit_overland_test, AFullOverlandLakePassesWaterOnToADryCell) {
  plane_case p;
  p.rows = 1;
  p.cols = 3;
  p.dx = 2.0;
  p.slope = 0.05;
  p.scheme = 1;
  auto s = make_plane(p);
  s->chan_routing_on = 1;  // the grid and the lake hold all the water
  s->olake_on = 1;
  s->num_olakes = 1;
  s->oland_lake_new = overland_test::ivec(3, "oland_lake_new");
  s->oland_lake_new[2] = 1;
  s->olake_records.grow(1);
  const double head = 0.05;  // m above the lake cell's ground, the higher of the edge
  s->olake_records.data[1].wse = s->ground_elev[2] + head;
  s->olake_records.data[1].init_wse = s->ground_elev[2];
  const double t = 0.5;
  explicit_overland_route(*s, t);
  const double slope = (s->olake_records.data[1].wse - s->ground_elev[3]) / p.dx;
  const double q = std::sqrt(slope) / p.n * std::pow(head, 5.0 / 3.0) * p.dx;  // m3/s
  EXPECT_NEAR(s->ov_qx[2], q, 1e-12);
  EXPECT_NEAR(s->ov_depth[3], q * t / (p.dx * p.dx), 1e-12);
  EXPECT_NEAR(s->olake_records.data[1].exchange_volume, -q * t, 1e-12);
  EXPECT_EQ(s->ov_depth[1], 0.0);  // the dry cell above gives the lake nothing
  EXPECT_EQ(s->ov_depth[2], 0.0);
}

// A dry cell below its retention depth still takes water from a higher
// neighbour on its right; water below the retention depth stays put.
TEST_F(explicit_overland_test, RetentionHoldsTheGiverNotTheReceiver) {
  struct retention_case {
    const char *name;
    double slope;     // ground fall per metre to the right
    double depth[3];  // m, cells 1 and 2
    bool moves;
  };
  const retention_case cases[] = {
      {"inflow into a cell below its retention", -0.01, {0.0, 0.0, 0.05}, true},
      {"outflow of water below the retention", 0.01, {0.0, 0.005, 0.0}, false},
  };
  for (const retention_case &c : cases) {
    SCOPED_TRACE(c.name);
    plane_case p;
    p.rows = 1;
    p.cols = 2;
    p.slope = c.slope;
    p.scheme = 1;
    auto s = make_plane(p);
    s->chan_routing_on = 1;
    for (int i = 1; i <= 2; ++i) {
      s->retent_dep[i] = 0.01;
      s->ov_depth[i] = c.depth[i];
    }
    explicit_overland_route(*s, 1.0);
    EXPECT_EQ(s->ov_depth[1] != c.depth[1], c.moves);
    EXPECT_NEAR(s->ov_depth[1] + s->ov_depth[2], c.depth[1] + c.depth[2], 1e-15);
  }
}

TEST_F(explicit_overland_test, WetlandFacesFollowTheWetlandLaw) {
  wetland_record w;
  w.threshold_depth = 0.05;
  w.base_coef = 2.0 / 86400.0;
  w.blend_depth = 0.02;
  w.laminar_coef = 50.0 / 86400.0;
  w.wetland_n = 0.2;
  struct wetland_case {
    const char *name;
    int right_class;  // wetland class of the right cell
    double depth;     // m on the left (wetland) cell
  };
  const wetland_case cases[] = {
      {"below the threshold", 1, 0.03},
      {"into a wetland, above the blend depth", 1, 0.1},
      {"into a plain cell", 0, 0.1},
  };
  for (const wetland_case &c : cases) {
    SCOPED_TRACE(c.name);
    plane_case p;
    p.rows = 1;
    p.cols = 2;
    p.scheme = 1;
    auto s = make_plane(p);
    s->chan_routing_on = 1;
    s->wetlands_on = 1;
    s->wetland_records.grow(1);
    s->wetland_records.data[1] = w;
    s->wetland_mask = overland_test::ivec(2, "wetland_mask");
    s->wetland_mask[1] = 1;
    s->wetland_mask[2] = c.right_class;
    s->ov_depth[1] = c.depth;
    const double sf = s->ov_slope_x[1] + c.depth / p.dx;
    double q;
    if (c.depth <= w.threshold_depth) {
      q = c.depth * sf * w.base_coef;
    } else if (c.right_class == 0) {
      q = std::pow(c.depth - w.threshold_depth, 5.0 / 3.0) * std::sqrt(sf) / p.n;
    } else {
      q = sf * w.threshold_depth * w.base_coef +
          std::sqrt(sf) / w.wetland_n * std::pow(c.depth - w.threshold_depth, 5.0 / 3.0);
    }
    explicit_overland_route(*s, 1.0);
    EXPECT_NEAR(s->ov_qx[1], q * p.dx, 1e-12 * q * p.dx);
    EXPECT_NEAR(s->ov_depth[2], q / p.dx, 1e-12 * q);
  }
}

// Faces without a neighbour or behind a dike carry nothing, whatever an
// earlier call left in their entries.
TEST_F(explicit_overland_test, SkippedFacesAreClearedAtEveryCall) {
  plane_case p;
  p.rows = 2;
  p.cols = 2;
  p.scheme = 1;
  auto s = make_plane(p);
  s->chan_routing_on = 1;
  s->dike_on = 1;
  s->dike_mask = overland_test::ivec(4, "dike_mask");
  s->dike_mask[1] = 2;  // right side of the upper-left cell
  for (int i = 1; i <= 4; ++i) s->ov_depth[i] = 0.05;
  for (int call = 0; call < 3; ++call) {
    for (const int i : {1, 2, 4}) s->ov_qx[i] = 7.0;  // stale values
    for (const int i : {3, 4}) s->ov_qy[i] = 7.0;
    explicit_overland_route(*s, 1.0);
    EXPECT_EQ(s->ov_qx[1], 0.0);
    EXPECT_EQ(s->ov_qx[2], 0.0);
    EXPECT_EQ(s->ov_qx[4], 0.0);
    EXPECT_EQ(s->ov_qy[3], 0.0);
    EXPECT_EQ(s->ov_qy[4], 0.0);
    EXPECT_GT(s->ov_qx[3], 0.0);
    EXPECT_GT(s->ov_qy[1], 0.0);
  }
}

TEST_F(explicit_overland_test, OutletDrainsByManningUnlessChannelsTakeIt) {
  struct outlet_case {
    const char *name;
    int channels;
    double depth;
    double t;
  };
  const outlet_case cases[] = {
      {"drained", 0, 0.05, 1.0},
      {"emptied", 0, 0.002, 600.0},
      {"channel routing", 1, 0.05, 1.0},
  };
  for (const outlet_case &c : cases) {
    SCOPED_TRACE(c.name);
    plane_case p;
    p.rows = 1;
    p.cols = 1;
    p.scheme = 1;
    auto s = make_plane(p);
    s->chan_routing_on = c.channels;
    s->ov_depth[1] = c.depth;
    const double outlet = explicit_overland_route(*s, c.t);
    const double area = p.dx * p.dx;
    const double manning =
        std::pow(c.depth, 5.0 / 3.0) * std::sqrt(p.outlet_slope) * p.dx / p.n * c.t;
    const double expected = c.channels ? 0.0 : std::min(manning, c.depth * area);
    // Manning's exponent 5/3, carried by the step to six decimals.
    EXPECT_NEAR(outlet, expected, 2e-6 * expected + 1e-12 * c.depth * area);
    EXPECT_NEAR(s->ov_depth[1] * area + outlet, c.depth * area, 1e-15);
  }
}

}  // namespace
