// Multi-layer Green-Ampt: the layer of the front and its harmonic-mean
// conductivity, a layer without deficit, shallow water, and cells solved a
// few at a time as each is alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "soil_fixture.h"

namespace {

// Layer values: conductivity cm/h, capillary head cm, porosity, initial moisture.
struct layer {
  double k, psi, phi, init;
};

void set_record(model_state &s, int id, const layer (&l)[3], double d1, double d2) {
  soil_layer_record &r = s.soil_layer_table[id];
  for (int j = 1; j <= 3; ++j) {
    r.sat_cond[j] = l[j - 1].k;
    r.cap_head[j] = l[j - 1].psi;
    r.porosity[j] = l[j - 1].phi;
    r.init_moisture[j] = l[j - 1].init;
    r.residual_moisture[j] = 0.02;
    r.pore_index[j] = 0.3;
  }
  r.thickness[1] = d1;
  r.thickness[2] = d2;
  r.thickness[3] = 50.0;
}

class multi_layer_test : public soil_test::soil_state_test {
 protected:
  static constexpr double d1 = 10.0;
  static constexpr double d2 = 20.0;
  const layer layered[3] = {
      {2.0, 10.0, 0.45, 0.20}, {0.5, 15.0, 0.40, 0.20}, {0.2, 20.0, 0.35, 0.35}};

  std::unique_ptr<model_state> make(int cells) {
    auto s = soil_test::make_state(cells);
    set_record(*s, 5, layered, d1, d2);
    for (int i = 1; i <= cells; ++i) s->soiltype[i] = 5;
    s->layered_soil_on = 1;
    s->soil_moist_depth = 40.0;
    return s;
  }
};

TEST_F(multi_layer_test, FrontAtTheFirstBoundaryUsesLayerOneAndBelowItTheHarmonicMean) {
  auto s = make(4);
  const double dth1 = 0.45 - 0.20;
  const double dth2 = 0.40 - 0.20;
  // Cells 2 and 4: uniform soils with the values cells 1 and 3 should use.
  const layer top[3] = {layered[0], layered[0], layered[0]};
  const double n = 5.0;  // cm of front depth in layer 2
  const double keff = (n + d1) / (n / 0.5 + d1 / 2.0);
  const layer mean[3] = {
      {keff, 15.0, 0.40, 0.20}, {keff, 15.0, 0.40, 0.20}, {keff, 15.0, 0.40, 0.20}};
  set_record(*s, 6, top, d1, d2);
  set_record(*s, 7, mean, 100.0, d2);
  s->soiltype[2] = 6;
  s->soiltype[4] = 7;
  setup_infiltration(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  s->wetdep[1] = d1;
  s->cum_infil[1] = s->cum_infil[2] = d1 * dth1 / 100.0;
  s->wetdep[3] = d1 + 0.01;
  s->cum_infil[3] = s->cum_infil[4] = (d1 * dth1 + n * dth2) / 100.0;
  for (int i = 1; i <= 4; ++i) s->ov_depth[i] = 1.0;
  soil_test::run_steps(*s, 60.0, 1);
  EXPECT_DOUBLE_EQ(s->infiltration_rate[1], s->infiltration_rate[2]);
  EXPECT_DOUBLE_EQ(s->infiltration_rate[3], s->infiltration_rate[4]);
  EXPECT_GT(s->infiltration_rate[1], 1.5 * s->infiltration_rate[3]);
}

TEST_F(multi_layer_test, LayerAtPorosityStillInfiltratesWithAOnePercentDeficit) {
  auto s = make(1);
  const layer wet[3] = {{2.0, 10.0, 0.45, 0.45}, layered[1], layered[2]};
  set_record(*s, 5, wet, d1, d2);
  setup_infiltration(*s);
  s->ov_depth[1] = 1.0;
  soil_test::run_steps(*s, 60.0, 1);
  EXPECT_GT(s->infiltration_rate[1], 2.0);
  EXPECT_LT(s->ov_depth[1], 1.0);
  // With a deficit of 0.0045 the front crosses the 10 cm layer within a minute.
  EXPECT_GT(s->wetdep[1], d1);
  EXPECT_LT(s->wetdep[1], d1 + s->cum_infil[1] * 100.0 / (0.40 - 0.20));
}

TEST_F(multi_layer_test, ShallowWaterAdvancesTheFrontByDepthOverDeficit) {
  auto s = make(1);
  setup_infiltration(*s);
  s->ov_depth[1] = 1e-5;
  soil_test::run_steps(*s, 60.0, 1);
  EXPECT_EQ(s->ov_depth[1], 0.0);
  EXPECT_NEAR(s->infiltration_rate[1], 1e-5 * 100.0 / (60.0 / 3600.0), 1e-9);
  EXPECT_NEAR(s->wetdep[1], 1e-3 / (0.45 - 0.20), 1e-12);
  EXPECT_NEAR(s->cum_infil[1], 1e-5, 1e-18);
}

TEST_F(multi_layer_test, SoilsWithoutConductivityOrThicknessAreRefused) {
  const layer sealed[3] = {{2.0, 10.0, 0.45, 0.2}, {0.0, 15.0, 0.40, 0.2}, {0.2, 20.0, 0.35, 0.3}};
  struct refusal {
    const layer (*layers)[3];
    double d1;
    const char *words;
  };
  const refusal cases[] = {{&sealed, d1, "conductivity of 0.000000 cm/h in layer 2"},
                           {&layered, 0.0, "thickness of 0.000000 cm in layer 1"}};
  for (const refusal &c : cases) {
    global_error = error_record{};
    auto s = make(1);
    set_record(*s, 5, *c.layers, c.d1, d2);
    testing::internal::CaptureStdout();
    setup_infiltration(*s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_NE(out.find("soil 5"), std::string::npos) << out;
    EXPECT_NE(out.find(c.words), std::string::npos) << out;
  }
}

// A row of mixed cells (dry, shallow and deep water, fronts in each layer,
// head-boundary cells; not a whole number of groups) ends cell for cell as
// each cell alone and as in the base instructions' form, and of two cells
// that fail in one group the message names the first.
TEST_F(multi_layer_test, EveryCellEndsAsItWouldAlone) {
  const int n = 19;
  const double dth1 = 0.45 - 0.20;
  const double dth2 = 0.40 - 0.20;
  const double dth3 = 0.35 - 0.35 + 0.35 * 0.01;  // layer 3 at porosity
  const auto setup = [&](model_state &s, int to, int from) {
    const double depths[] = {0.0, 1e-5, 0.004, 0.3, 1.0};
    const double x = 0.5 + 0.3 * (from % 4);  // cm into the front's layer
    const double fronts[][2] = {{0.0, 0.0},
                                {x, x * dth1},
                                {d1 + x, d1 * dth1 + x * dth2},
                                {d1 + d2 + x, d1 * dth1 + d2 * dth2 + x * dth3}};
    s.ov_depth[to] = depths[from % 5];
    s.wetdep[to] = fronts[from % 4][0];
    s.cum_infil[to] = fronts[from % 4][1] / 100.0;
    s.boundary_type[to] = from % 6 == 2 ? 2 : 0;
  };
  const auto state_of = [&](int cells, int first) {
    auto s = make(cells);
    alloc_ivector_named(&s->boundary_type, cells, "boundary_type");
    s->ov_boundary_on = 1;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    for (int i = 1; i <= cells; ++i) setup(*s, i, first + i - 1);
    return s;
  };
  auto row = state_of(n, 1);
  soil_test::run_steps(*row, 60.0, 5);
  base_instructions_only = true;
  auto narrow = state_of(n, 1);
  soil_test::run_steps(*narrow, 60.0, 5);
  base_instructions_only = false;
  double alone_gain = 0.0;
  for (int i = 1; i <= n; ++i) {
    auto one = state_of(1, i);
    soil_test::run_steps(*one, 60.0, 5);
    for (const model_state *s : {row.get(), narrow.get()}) {
      EXPECT_EQ(s->cum_infil[i], one->cum_infil[1]) << i;
      EXPECT_EQ(s->ov_depth[i], one->ov_depth[1]) << i;
      EXPECT_EQ(s->wetdep[i], one->wetdep[1]) << i;
      EXPECT_EQ(s->infiltration_rate[i], one->infiltration_rate[1]) << i;
    }
    alone_gain += one->head_bound_gain_volume;
  }
  EXPECT_GT(alone_gain, 0.0);
  EXPECT_NEAR(row->head_bound_gain_volume, alone_gain, 1e-12 * alone_gain);

  auto bad = state_of(8, 1);
  set_record(*bad, 7, layered, d1, d2);
  bad->soil_layer_table[7].cap_head[1] = std::nan("");
  for (int i : {7, 6}) {
    bad->soiltype[i] = 7;
    bad->wetdep[i] = bad->cum_infil[i] = 0.0;
  }
  bad->ov_depth[5] = bad->ov_depth[6] = bad->ov_depth[7] = 1.0;
  testing::internal::CaptureStdout();
  soil_test::run_steps(*bad, 60.0, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("at cell 6 "), std::string::npos) << out;
}

}  // namespace
