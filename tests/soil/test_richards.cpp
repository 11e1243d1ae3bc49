// Richards soil columns: the unit-gradient water content under a steady flux,
// the column's water balance, ponding, the retention option the set-up needs,
// and columns that come out the same on one thread and on several.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "soil_fixture.h"

namespace {

// A uniform soil column is wetted by adding depth to ov_depth in the run_steps hook, and the water
// that went in is compared with what is stored and what drained out. make_column builds the state
// in stages: soil record, set-up, node counts, matrices, initial values, time steps. The soil
// works in cm and hours, whereas ov_depth and cum_infil are in m, hence the factors of 100. Other
// tests work on the matrices and retention functions directly, or compare whole runs bit for bit.
constexpr double ks = 10.0;  // cm/h
constexpr double theta_s = 0.45;
constexpr double theta_r = 0.05;
constexpr double lambda = 0.5;
constexpr double air_entry = -20.0;  // cm
constexpr double spacing = 2.0;      // cm
constexpr double theta_i = 0.09;

class richards_test : public soil_test::soil_state_test {
 protected:
  // Columns of 100 cm of a uniform soil in three layers of 30, 30 and 40 cm.
  std::unique_ptr<model_state> make_column(double dt_s, int columns = 1) {
    auto s = soil_test::make_state(columns);
    soil_layer_record &r = s->soil_layer_table[1];
    // Layers count from 1, so entry 0 is only a filler.
    const double thick[4] = {0.0, 30.0, 30.0, 40.0};
    for (int j = 1; j <= 3; ++j) {
      r.sat_cond[j] = ks;
      r.porosity[j] = theta_s;
      r.residual_moisture[j] = theta_r;
      r.init_moisture[j] = theta_i;
      r.wilting_point[j] = 0.08;
      r.field_capacity[j] = 0.2;
      r.thickness[j] = thick[j];
      r.pore_index[j] = lambda;
      r.air_entry_head[j] = air_entry;
      r.node_spacing[j] = spacing;
    }
    for (int i = 1; i <= columns; ++i) s->soiltype[i] = 1;
    s->richards_on = 1;
    // The option has to be in place before setup_infiltration, which refuses a Richards run
    // without it.
    s->richards.richards_c_option = 1;
    setup_infiltration(*s);
    EXPECT_TRUE(alloc_richards_counts(*s));
    richards_columns &rc = s->richards;
    // The counts are cumulative: 30 cm at 2 cm gives 15 nodes, the second layer ends at node 30,
    // and the third adds 20 plus one closing node, 51 in all. They must be filled before the
    // matrices are allocated and initialised from them.
    rc.num1[1] = 15;
    rc.num2[1] = 30;
    rc.num3[1] = 20 + 30 + 1;
    for (int i = 1; i <= columns; ++i) rc.numcells[i] = rc.num3[1];
    EXPECT_TRUE(alloc_richards_columns(*s, rc.numcells[1] + 2));
    init_richards_columns(*s);
    // The column's own time step is kept in hours, so 600 s becomes 1/6 h.
    for (int i = 1; i <= columns; ++i) rc.dtr[i] = dt_s / 3600.0;
    EXPECT_EQ(global_error.error_flag, 0);
    return s;
  }
  // Sums water content times thickness over column 1. The loop stops before the closing node,
  // which is left out of the storage: 50 nodes of 2 cm at 0.09 would hold 9 cm.
  static double column_water(const model_state &s) {
    const richards_columns &rc = s.richards;
    double w = 0.0;
    for (int j = 1; j < rc.numcells[1]; ++j) w += rc.THETA[1][j] * rc.DZ[1][j];
    return w;  // cm
  }
};

TEST_F(richards_test, SteadyFluxReachesTheUnitGradientWaterContentAndTheBalanceCloses) {
  const double dt = 600.0;
  auto s = make_column(dt);
  const double q = 0.05 * ks;  // cm/h
  const double start = column_water(*s);
  // 480 steps of 600 s make 80 h, and at 0.5 cm/h they bring 40 cm of water, enough to carry the
  // wetting through the column.
  soil_test::run_steps(*s, dt, 6 * 80,
                       [&](model_state &m, int) { m.ov_depth[1] += q / 100.0 * dt / 3600.0; });
  // Under a unit gradient the flux equals the conductivity, Ks times the relative saturation to
  // the power 3 + 2 / lambda, here 7. Inverting this for q / Ks = 0.05 gives a saturation of about
  // 0.652 and a water content of about 0.311.
  const double expected =
      theta_r + (theta_s - theta_r) * std::pow(q / ks, lambda / (3.0 * lambda + 2.0));
  const richards_columns &rc = s->richards;
  for (int j = 1; j < rc.numcells[1]; ++j)
    ASSERT_NEAR(rc.THETA[1][j], expected, 0.01 * expected) << "node " << j;
  const double in = s->cum_infil[1] * 100.0;
  const double out = s->gw_recharge_cum[1];
  EXPECT_NEAR(in, q * 80.0, 1e-9);
  // The tolerance is half a percent of the inflow, 0.2 cm out of 40.
  EXPECT_NEAR(column_water(*s) - start, in - out, 0.005 * in);
  EXPECT_NEAR(s->infiltration_rate[1], q, 1e-9);
  EXPECT_EQ(s->ov_depth[1], 0.0);
}

TEST_F(richards_test, PondedWaterInfiltratesAndTheBalanceCloses) {
  const double dt = 60.0;
  auto s = make_column(dt);
  // Both options are changed after make_column and before the first step, so the whole run uses
  // them.
  s->richards.richards_k_option = 1;      // arithmetic face means
  s->richards.richards_upper_option = 3;  // a ponded top face conducts at Ks
  const double start = column_water(*s);
  double rained = 0.0;
  bool ponded = false;
  soil_test::run_steps(*s, dt, 240, [&](model_state &m, int step) {
    // The flag is sticky because the top is expected to be back at type 1 by the end. It is read
    // before the early return so that ponding after the rain counts too.
    ponded = ponded || m.richards.bound_type[1] == 2;
    if (step > 30) return;  // half an hour of rain at 5 Ks, then dry
    m.ov_depth[1] += 5.0 * ks / 100.0 * dt / 3600.0;
    // Summed in cm alongside the depth added, about 0.83 cm a step, so the balance uses exactly
    // what was supplied.
    rained += 5.0 * ks * dt / 3600.0;
  });
  EXPECT_TRUE(ponded);
  EXPECT_EQ(s->richards.bound_type[1], 1);
  EXPECT_EQ(s->ov_depth[1], 0.0);
  EXPECT_NEAR(s->cum_infil[1] * 100.0, rained, 1e-9 * rained);
  const double stored = column_water(*s) - start;
  EXPECT_NEAR(stored + s->gw_recharge_cum[1], rained, 0.005 * rained);
}

TEST_F(richards_test, ARunWithoutItsRetentionOptionStopsAtSetUp) {
  // The state is built by hand because make_column would set the missing option.
  auto s = soil_test::make_state(1);
  s->richards_on = 1;
  testing::internal::CaptureStdout();
  setup_infiltration(*s);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("\"richards_c_option\""), std::string::npos) << out;
  global_error = error_record{};
  testing::internal::CaptureStdout();
  // The allocation must also refuse on its own and leave the matrix pointer null.
  EXPECT_FALSE(alloc_richards_columns(*s, 10));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->richards.PHEAD, nullptr);
}

// The matrices share one block: every row of every column holds its own
// values, nodes 0..richards_max_nodes, whatever is written to the others.
TEST_F(richards_test, EveryColumnMatrixKeepsItsOwnRows) {
  const int columns = 5;
  auto s = make_column(60.0, columns);
  richards_columns &rc = s->richards;
  const int nodes = rc.richards_max_nodes;
  double **const m[] = {rc.PHEAD,   rc.PHEADOLD, rc.KHEAD, rc.THETA,  rc.WATCAP, rc.WATFLUX,
                        rc.SOURCE,  rc.KS,       rc.DZ,    rc.THETAS, rc.THETAR, rc.THETAWP,
                        rc.THETAFC, rc.LAM,      rc.BP,    rc.thehac, rc.BChc};
  // The tag encodes matrix, column and node: matrix 3, column 2, node 7 gives 30207. Tags stay
  // distinct as long as columns and nodes are below 100.
  const auto tag = [&](std::size_t a, int i, int j) { return (a * 100.0 + i) * 100.0 + j; };
  // Everything is written before anything is read, so rows that overlapped would show a later tag.
  for (std::size_t a = 0; a < std::size(m); ++a)
    for (int i = 0; i <= columns; ++i)
      for (int j = 0; j <= nodes; ++j) m[a][i][j] = tag(a, i, j);
  for (std::size_t a = 0; a < std::size(m); ++a)
    for (int i = 0; i <= columns; ++i)
      for (int j = 0; j <= nodes; ++j)
        ASSERT_EQ(m[a][i][j], tag(a, i, j)) << "matrix " << a << " column " << i << " node " << j;
}

TEST_F(richards_test, RetentionFunctionsInvertEachOther) {
  auto s = make_column(60.0);
  richards_columns &rc = s->richards;
  // The values lie strictly between the residual 0.05 and the porosity 0.45, from almost dry to
  // almost saturated.
  for (const double th : {0.06, 0.12, 0.25, 0.33, 0.38, 0.44}) {
    rc.THETA[1][3] = th;
    // The head is stored in the node because the inverse function reads it from there.
    rc.PHEAD[1][3] = soil_head_from_moisture(rc, 1, 3, 1);
    EXPECT_NEAR(soil_moisture_from_head(rc, 1, 3, 1), th, 1e-12) << th;
  }
}

}  // namespace

// Columns under rain from none to five times Ks (some pond, some stay under
// a flux top), a few of them head-boundary cells: every state matrix, every
// per-cell total and the sums are the same to the last bit on one thread and
// on four.
TEST_F(richards_test, ColumnsComeOutTheSameOnOneAndOnSeveralThreads) {
  const int columns = 300;
  const double dt = 120.0;
  // The thread count outlives each run, so it is saved here and restored at the end of run.
  const int threads = omp_get_max_threads();
  struct outcome {
    std::vector<double> values;
    double evaporated = 0.0;
    double boundary = 0.0;
  };
  const auto run = [&](int count) {
    omp_set_num_threads(count);
    loop_grain_override = count > 1 ? 1 : 0;
    auto s = make_column(dt, columns);
    s->ov_boundary_on = 1;
    alloc_ivector_named(&s->boundary_type, columns, "boundary_type");
    // Columns 7, 57, 107 and so on up to 257 become boundary cells. None is a multiple of 6, so
    // all of them receive rain.
    for (int i = 7; i <= columns; i += 50) s->boundary_type[i] = 2;
    outcome o;
    soil_test::run_steps(*s, dt, 40, [&](model_state &m, int step) {
      if (step > 20) return;
      for (int i = 1; i <= columns; ++i) m.ov_depth[i] += (i % 6) * ks / 100.0 * dt / 3600.0;
    });
    // One more solve is called directly to obtain its return value. It comes before the state is
    // collected, so the values and the boundary volume include it.
    o.evaporated = richards_solve(*s, dt);
    o.boundary = s->head_bound_gain_volume;
    const richards_columns &rc = s->richards;
    for (int i = 1; i <= columns; ++i) {
      for (double **m :
           {rc.PHEAD, rc.PHEADOLD, rc.THETA, rc.KHEAD, rc.WATCAP, rc.WATFLUX, rc.SOURCE})
        for (int j = 0; j <= rc.numcells[i]; ++j) o.values.push_back(m[i][j]);
      for (const double *v : {s->cum_infil, s->ov_depth, s->gw_recharge_cum, s->infiltration_rate,
                              rc.dtr, rc.inf_rich})
        o.values.push_back(v[i]);
      o.values.push_back(rc.bound_type[i]);
    }
    // The override is global like the thread count and would otherwise carry over into later
    // tests.
    loop_grain_override = 0;
    omp_set_num_threads(threads);
    return o;
  };
  const outcome one = run(1);
  const outcome many = run(4);
  // Guards against an empty comparison: two zero sums would agree without proving anything.
  EXPECT_GT(one.boundary, 0.0);
  // Floating-point addition depends on its order, so exact equality requires that the sums do not
  // vary with how columns are shared among threads.
  EXPECT_EQ(one.evaporated, many.evaporated);
  EXPECT_EQ(one.boundary, many.boundary);
  // Equal sizes are required before the loop indexes both lists.
  ASSERT_EQ(one.values.size(), many.values.size());
  for (std::size_t k = 0; k < one.values.size(); ++k)
    ASSERT_EQ(one.values[k], many.values[k]) << "value " << k;
}
