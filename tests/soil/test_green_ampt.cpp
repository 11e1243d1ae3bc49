// Green-Ampt infiltration against its closed form, the dry and saturated
// cells, the refused parameters and the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "soil/soil_cells.h"
#include "soil_fixture.h"

namespace {

using soil_test::soil_case;

const soil_case soils[] = {
    {"sand", 11.78, 4.95, 0.437, 0.10},
    {"loam", 0.34, 8.89, 0.434, 0.10},
    {"silt loam", 0.65, 16.68, 0.486, 0.10},
};

// F of K t = F - P ln(1 + F / P) (ponded from t = 0), by bisection; m, s.
double ponded_depth(double k, double p, double t) {
  double lo = 0.0;
  double hi = k * t + std::sqrt(2.0 * k * p * t) + 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2.0;
    (mid - p * std::log(1.0 + mid / p) < k * t ? lo : hi) = mid;
  }
  return (lo + hi) / 2.0;
}

// F under steady rain i > K: all rain until F_p = K P / (i - K), then ponded
// from F_p: K (t - t_p) = F - F_p - P ln((P + F) / (P + F_p)).
double rain_depth(double k, double p, double i, double t) {
  const double fp = k * p / (i - k);
  const double tp = fp / i;
  if (t <= tp) return i * t;
  double lo = fp;
  double hi = fp + i * (t - tp) + 1.0;
  for (int n = 0; n < 200; ++n) {
    const double mid = (lo + hi) / 2.0;
    (mid - fp - p * std::log((p + mid) / (p + fp)) < k * (t - tp) ? lo : hi) = mid;
  }
  return (lo + hi) / 2.0;
}

class green_ampt_test : public soil_test::soil_state_test {
 protected:
  std::unique_ptr<model_state> three_soils() {
    auto s = soil_test::make_state(3);
    for (int i = 1; i <= 3; ++i) soil_test::set_soil(*s, i, soils[i - 1]);
    s->green_ampt_on = 1;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    return s;
  }
};

TEST_F(green_ampt_test, PondedInfiltrationFollowsTheClosedForm) {
  auto s = three_soils();
  const double dt = 10.0;
  const int steps = 720;  // two hours
  soil_test::run_steps(*s, dt, steps, [](model_state &m, int) {
    for (int i = 1; i <= 3; ++i) m.ov_depth[i] = 1.0;
  });
  double total = 0.0;
  for (int i = 1; i <= 3; ++i) {
    const double k = soils[i - 1].k_cm_h / 360000.0;
    const double p = soils[i - 1].psi_cm / 100.0 * (soils[i - 1].porosity - soils[i - 1].theta_i);
    const double exact = ponded_depth(k, p, dt * steps);
    EXPECT_NEAR(s->infiltrated_depth[i], exact, 0.005 * exact) << soils[i - 1].name;
    total += exact * s->cell_size * s->cell_size;
  }
  EXPECT_NEAR(s->infil_volume_total, total, 0.005 * total);
}

TEST_F(green_ampt_test, SteadyRainPondsAtTheClosedFormDepth) {
  auto s = three_soils();
  const double dt = 10.0;
  const int steps = 1080;  // three hours
  std::vector<double> rain(4), pond_depth(4, -1.0);
  for (int i = 1; i <= 3; ++i) rain[i] = 5.0 * soils[i - 1].k_cm_h / 360000.0;
  soil_test::run_steps(*s, dt, steps, [&](model_state &m, int) {
    for (int i = 1; i <= 3; ++i) {
      if (pond_depth[i] < 0.0 && m.ov_depth[i] > 0.0) pond_depth[i] = m.cum_infil[i];
      m.ov_depth[i] += rain[i] * dt;
    }
  });
  for (int i = 1; i <= 3; ++i) {
    const soil_case &c = soils[i - 1];
    const double k = c.k_cm_h / 360000.0;
    const double p = c.psi_cm / 100.0 * (c.porosity - c.theta_i);
    const double fp = k * p / (rain[i] - k);
    EXPECT_NEAR(pond_depth[i], fp, rain[i] * dt) << c.name;  // ponding within one step
    const double exact = rain_depth(k, p, rain[i], dt * steps);
    EXPECT_NEAR(s->infiltrated_depth[i], exact, 0.005 * exact) << c.name;
  }
}

TEST_F(green_ampt_test, DryCellEndsAtZeroAndSaturatedSoilTakesTheConductivity) {
  auto s = soil_test::make_state(2);
  soil_test::set_soil(*s, 1, soils[1]);
  soil_test::set_soil(*s, 2, {"wet loam", 0.34, 8.89, 0.434, 0.434});
  s->green_ampt_on = 1;
  setup_infiltration(*s);
  s->ov_depth[1] = 1e-17;
  s->ov_depth[2] = 1.0;
  soil_test::run_steps(*s, 30.0, 1);
  EXPECT_EQ(s->ov_depth[1], 0.0);
  EXPECT_EQ(s->infiltration_rate[1], 0.0);
  EXPECT_NEAR(s->infiltration_rate[2], 0.34, 1e-12);
  EXPECT_NEAR(s->cum_infil[2], 0.34 / 360000.0 * 30.0, 1e-15);
  EXPECT_NEAR(s->ov_depth[2], 1.0 - 0.34 / 360000.0 * 30.0, 1e-15);
}

TEST_F(green_ampt_test, ShallowWaterAllInfiltratesAtDepthOverStep) {
  auto s = three_soils();
  s->ov_depth[1] = 1e-4;
  soil_test::run_steps(*s, 10.0, 1);
  EXPECT_EQ(s->ov_depth[1], 0.0);
  EXPECT_NEAR(s->infiltration_rate[1], 1e-4 / 10.0 * 360000.0, 1e-9);
}

TEST_F(green_ampt_test, SoilsTheIterationCannotSolveAreRefusedNamingTheSoil) {
  struct refusal {
    soil_case soil;
    const char *words;
  };
  const refusal cases[] = {
      {{"too wet", 0.34, 8.89, 0.40, 0.45}, "above its porosity"},
      {{"sealed", 0.0, 8.89, 0.40, 0.10}, "conductivity"},
  };
  for (const refusal &c : cases) {
    global_error = error_record{};
    auto s = soil_test::make_state(2);
    soil_test::set_soil(*s, 1, soils[0]);
    soil_test::set_soil(*s, 2, c.soil);
    s->soiltype[2] = 17;
    s->green_ampt_on = 1;
    testing::internal::CaptureStdout();
    setup_infiltration(*s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.error_flag, 1) << c.soil.name;
    EXPECT_NE(out.find("soil 17 (cell 2)"), std::string::npos) << out;
    EXPECT_NE(out.find(c.words), std::string::npos) << out;
    EXPECT_EQ(s->cum_infil, nullptr);
  }
}

TEST_F(green_ampt_test, NonConvergingCellIsReportedAfterTheLoop) {
  auto s = three_soils();
  s->ov_depth[2] = 1.0;
  s->cap_head[2] = std::nan("");  // a parameter no set-up would pass
  testing::internal::CaptureStdout();
  soil_test::run_steps(*s, 10.0, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("at cell 2"), std::string::npos) << out;
}

// Ponded cells are solved a few at a time: each cell of a mixed row (dry,
// shallow, deep and head-boundary cells, not a whole number of groups) ends
// exactly as it does when it is the only cell and as it does in the base
// instructions' form, and of two cells that fail in one group the message
// names the first.
TEST_F(green_ampt_test, EveryCellEndsAsItWouldAlone) {
  const int n = 23;
  const auto setup = [](model_state &s, int to, int from) {
    const soil_case &c = soils[from % 3];
    soil_test::set_soil(
        s, to,
        {c.name, c.k_cm_h * (0.6 + 0.05 * from), c.psi_cm, c.porosity, 0.05 + 0.01 * (from % 5)});
    const double depths[] = {0.0, 2e-5, 0.003, 0.2, 1.0};
    s.ov_depth[to] = depths[from % 5];
    s.soiltype[to] = 1 + from % 3;
    s.boundary_type[to] = from % 7 == 3 ? 2 : 0;
  };
  const auto state_of = [&](int cells, int first) {
    auto s = soil_test::make_state(cells);
    alloc_ivector_named(&s->boundary_type, cells, "boundary_type");
    s->ov_boundary_on = 1;
    for (int i = 1; i <= cells; ++i) setup(*s, i, first + i - 1);
    s->green_ampt_on = 1;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    return s;
  };
  auto row = state_of(n, 1);
  soil_test::run_steps(*row, 30.0, 6);
  // The base instructions' lanes give the same bits as the widest ones.
  base_instructions_only = true;
  auto narrow = state_of(n, 1);
  soil_test::run_steps(*narrow, 30.0, 6);
  base_instructions_only = false;
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(narrow->cum_infil[i], row->cum_infil[i]) << i;
    EXPECT_EQ(narrow->infiltration_rate[i], row->infiltration_rate[i]) << i;
  }
  double alone_gain = 0.0;
  for (int i = 1; i <= n; ++i) {
    auto one = state_of(1, i);
    soil_test::run_steps(*one, 30.0, 6);
    EXPECT_EQ(row->cum_infil[i], one->cum_infil[1]) << i;
    EXPECT_EQ(row->ov_depth[i], one->ov_depth[1]) << i;
    EXPECT_EQ(row->infiltration_rate[i], one->infiltration_rate[1]) << i;
    alone_gain += one->head_bound_gain_volume;
  }
  EXPECT_GT(alone_gain, 0.0);
  EXPECT_NEAR(row->head_bound_gain_volume, alone_gain, 1e-12 * alone_gain);

  auto bad = state_of(8, 1);
  for (int i : {7, 6}) bad->cap_head[i] = std::nan("");
  bad->ov_depth[5] = bad->ov_depth[6] = bad->ov_depth[7] = 1.0;
  testing::internal::CaptureStdout();
  soil_test::run_steps(*bad, 30.0, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("at cell 6 "), std::string::npos) << out;
}

// Most cells take all the rain that reaches them, which a bound of the
// iteration shows without running it. Over soils with and without a
// deficit, dry and wetted profiles, area factors and rain on both sides of
// the capacity, every cell ends with the bits of the iteration run on every
// cell, and the water balances: what fell and is no longer on the surface
// is what the totals count as infiltrated.
TEST_F(green_ampt_test, CellsThatTakeAllTheRainEndAsTheIterationWouldHaveThem) {
  const soil_case kinds[] = {soils[0],
                             soils[1],
                             soils[2],
                             {"saturated loam", 0.34, 8.89, 0.434, 0.434},
                             {"deep clay", 0.03, 31.63, 0.475, 0.05}};
  const double wetted[] = {0.0, 1e-6, 2e-4, 0.003, 0.05, 0.6};  // m infiltrated before
  const int depths = 24;  // rain rates from 0.1 to about 200 mm/h
  const int n = 5 * 6 * depths;
  const double dt = 30.0;
  const auto rain_of = [&](int i) {  // m per step
    return 0.1e-3 / 3600.0 * dt * std::pow(1.4, (i - 1) % depths);
  };
  const auto run = [&](bool every_cell) {
    soil_detail::ga_newton_every_cell = every_cell;
    auto s = soil_test::make_state(n);
    alloc_vector_named(&s->area_factor, n, "area_factor");
    s->area_reduction_on = 1;
    for (int i = 1; i <= n; ++i) {
      soil_test::set_soil(*s, i, kinds[(i - 1) / (6 * depths)]);
      s->area_factor[i] = i % 4 == 0 ? 0.5 : 1.0;
      s->soiltype[i] = 1;
    }
    s->green_ampt_on = 1;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    for (int i = 1; i <= n; ++i)
      s->cum_infil[i] = s->cum_infil_prev[i] = wetted[(i - 1) / depths % 6];
    soil_test::run_steps(*s, dt, 40, [&](model_state &m, int) {
      for (int i = 1; i <= n; ++i) m.ov_depth[i] += rain_of(i);
    });
    soil_detail::ga_newton_every_cell = false;
    return s;
  };
  auto iterated = run(true);
  auto bounded = run(false);
  int took_all = 0, ponded = 0;
  double fell = 0.0, left = 0.0;
  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(bounded->cum_infil[i], iterated->cum_infil[i]) << i;
    ASSERT_EQ(bounded->ov_depth[i], iterated->ov_depth[i]) << i;
    ASSERT_EQ(bounded->infiltration_rate[i], iterated->infiltration_rate[i]) << i;
    ASSERT_EQ(bounded->infiltrated_depth[i], iterated->infiltrated_depth[i]) << i;
    (bounded->ov_depth[i] == 0.0 ? took_all : ponded) += 1;
    fell += 40 * rain_of(i);
    left += bounded->ov_depth[i];
  }
  EXPECT_EQ(bounded->infil_volume_total, iterated->infil_volume_total);
  EXPECT_GT(took_all, n / 4);
  EXPECT_GT(ponded, n / 4);
  const double area = bounded->cell_size * bounded->cell_size;
  EXPECT_NEAR(bounded->infil_volume_total, (fell - left) * area, 1e-12 * fell * area);
}

// The Green-Ampt family (single-layer, redistribution, multi-layer) on 5000
// cells with head-boundary cells among them.
TEST_F(green_ampt_test, SameResultsOnOneAndOnAllThreads) {
  const int n = 5000;
  const auto run = [&](int model, int threads) {
    omp_set_num_threads(threads);
    loop_grain_override = threads > 1 ? 1 : 0;  // small blocks of cells on every thread
    auto s = soil_test::make_state(n);
    alloc_ivector_named(&s->boundary_type, n, "boundary_type");
    s->ov_boundary_on = 1;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int id = 1; id <= 3; ++id) {
      soil_layer_record &r = s->soil_layer_table[id];
      for (int j = 1; j <= 3; ++j) {
        r.sat_cond[j] = soils[(id + j) % 3].k_cm_h;
        r.cap_head[j] = soils[(id + j) % 3].psi_cm;
        r.porosity[j] = soils[(id + j) % 3].porosity;
        r.init_moisture[j] = 0.1;
        r.thickness[j] = 5.0 * j;
      }
    }
    for (int i = 1; i <= n; ++i) {
      const soil_case &c = soils[i % 3];
      soil_test::set_soil(
          *s, i, {c.name, c.k_cm_h * (0.5 + u(gen)), c.psi_cm, c.porosity, c.theta_i * u(gen)});
      s->ov_depth[i] = u(gen) < 0.2 ? 0.0 : 0.01 * u(gen);
      s->soiltype[i] = 1 + i % 3;
      s->boundary_type[i] = i % 97 == 0 ? 2 : 0;
    }
    s->green_ampt_on = model == 1;
    s->inf_redist_on = model == 2;
    s->layered_soil_on = model == 3;
    s->soil_moist_depth = 40.0;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    soil_test::run_steps(*s, 10.0, 30, [](model_state &m, int step) {
      for (int i = 1; i <= m.num_cells; i += 2) m.ov_depth[i] += step < 20 ? 2e-5 : 0.0;
    });
    loop_grain_override = 0;
    return s;
  };
  const int all = omp_get_num_procs();
  for (const int model : {1, 2, 3}) {
    auto one = run(model, 1);
    auto many = run(model, all);
    omp_set_num_threads(all);
    EXPECT_EQ(one->head_bound_gain_volume, many->head_bound_gain_volume) << model;
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(one->cum_infil[i], many->cum_infil[i]) << model << " " << i;
      ASSERT_EQ(one->ov_depth[i], many->ov_depth[i]) << model << " " << i;
      ASSERT_EQ(one->infiltration_rate[i], many->infiltration_rate[i]) << model << " " << i;
    }
    EXPECT_GT(one->head_bound_gain_volume, 0.0) << model;
    EXPECT_NEAR(one->head_bound_gain_volume, many->head_bound_gain_volume,
                1e-12 * one->head_bound_gain_volume)
        << model;
  }
}

}  // namespace
