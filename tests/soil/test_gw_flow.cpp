// Tests of the saturated groundwater solver against the physics: the Theis
// drawdown of a pumped well, steady Dupuit flow between two fixed heads, the
// aquifer balance with a well and with a fixed-head boundary, the head floor,
// the leakage limit, and the same heads on one and several threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "gw_fixture.h"

namespace {

using namespace gw_test;

constexpr double pi = 3.14159265358979323846;
constexpr double euler_gamma = 0.57721566490153286;

// Theis well function W(u) = E1(u) by its series.
double well_function(double u) {
  double sum = -euler_gamma - std::log(u);
  double term = 1.0;  // u^k / k!
  for (int k = 1; k <= 200; ++k) {
    term *= u / k;
    const double add = (k % 2 == 1 ? 1.0 : -1.0) * term / k;
    sum += add;
    if (std::fabs(add) < 1e-16 * std::fabs(sum)) break;
  }
  return sum;
}

// One placed well of `rate` m3/s (withdrawal) at `cell`.
void place_well(model_state &s, int cell, double rate) {
  well_table = new well_entry{1, 0, rate, 0, 0, 0, nullptr};
  well_place(1, cell, 0, 0);
  well_table_free();
  s.run_params.use_wells = 1;
}

class gw_flow_test : public gw_state_test {};

TEST_F(gw_flow_test, theis_drawdown_around_a_pumped_well) {
  aquifer_case a;
  a.rows = a.cols = 81;
  a.head = 50.0;  // saturated thickness b, m
  a.k_m_s = 1e-4;
  a.porosity = 0.2;
  a.step_s = 1800.0;
  auto s = make_aquifer(a);
  const int centre = s->mask[41][41];
  const double q = 0.005;  // m3/s
  place_well(*s, centre, q);
  setup_groundwater(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  const double b = a.head - a.bottom;
  const double T = a.k_m_s * b;  // transmissivity, m2/s
  const double S = a.porosity;
  double elapsed = 0.0;
  for (const double days : {2.0, 5.0}) {
    const int steps = static_cast<int>(std::lround((days * 86400.0 - elapsed) / a.step_s));
    run_steps(*s, steps);
    ASSERT_EQ(global_error.error_flag, 0);
    elapsed = days * 86400.0;
    double largest = 0.0;
    for (int i = 1; i <= s->num_cells; ++i) largest = std::max(largest, a.head - s->elevgw[i]);
    EXPECT_LT(largest, 0.05 * b) << "the drawdown must stay small against the thickness";
    // The cone stays inside the grid: the edge barely moves.
    EXPECT_LT(a.head - s->elevgw[s->mask[1][41]], 0.01 * largest);
    for (int k = 3; k <= 10; ++k) {
      const double r = k * a.cell;
      const double u = r * r * S / (4.0 * T * elapsed);
      const double theis = q / (4.0 * pi * T) * well_function(u);
      for (const int cell : {s->mask[41][41 + k], s->mask[41 - k][41]}) {
        const double drawdown = a.head - s->elevgw[cell];
        EXPECT_NEAR(drawdown, theis, 0.05 * theis) << "day " << days << ", r = " << r << " m";
      }
    }
  }
}

// A strip of one row: fixed heads h1 and h2 in the first and last cell over
// a flat bottom, `between` active cells between them.
struct dupuit_strip {
  int between = 40;
  double h1 = 10.0;
  double h2 = 7.0;

  double analytic(int col) const {
    const double L = between + 1;
    const double x = col - 1;
    return std::sqrt(h1 * h1 - (h1 * h1 - h2 * h2) * x / L);
  }
  std::unique_ptr<model_state> make() const {
    aquifer_case a;
    a.rows = 1;
    a.cols = between + 2;
    a.k_m_s = 1e-2;
    a.porosity = 0.2;
    a.relax = 1.0;
    a.tolerance = 1e-10;
    a.step_s = 6.0 * 3600.0;
    auto s = make_aquifer(a);
    s->gwbound[1] = 2;
    s->gwbound[a.cols] = 5;
    s->elevgw[1] = h1;
    s->elevgw[a.cols] = h2;
    return s;
  }
};

double largest_departure(const model_state &s, const dupuit_strip &d) {
  double worst = 0.0;
  for (int c = 1; c <= d.between + 2; ++c)
    worst = std::max(worst, std::fabs(s.elevgw[s.mask[1][c]] - d.analytic(c)));
  return worst;
}

TEST_F(gw_flow_test, dupuit_profile_is_steady) {
  const dupuit_strip d;
  ASSERT_GE(d.h2 / d.h1, 0.5);
  auto s = d.make();
  for (int c = 1; c <= d.between + 2; ++c) s->elevgw[s->mask[1][c]] = d.analytic(c);
  setup_groundwater(*s);
  run_steps(*s, 4);  // one day
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_LT(largest_departure(*s, d), 0.001);
  EXPECT_EQ(s->elevgw[1], d.h1);
  EXPECT_EQ(s->elevgw[d.between + 2], d.h2);
}

TEST_F(gw_flow_test, straight_line_converges_to_the_dupuit_profile) {
  const dupuit_strip d;
  auto s = d.make();
  for (int c = 1; c <= d.between + 2; ++c)
    s->elevgw[s->mask[1][c]] = d.h1 + (d.h2 - d.h1) * (c - 1) / (d.between + 1.0);
  setup_groundwater(*s);
  EXPECT_GT(largest_departure(*s, d), 0.1);
  run_steps(*s, 80);  // 20 days
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_LT(largest_departure(*s, d), 0.01);
}

// A closed aquifer with one well: what the storage lost is what was pumped,
// and the run summary's groundwater lines say so.
TEST_F(gw_flow_test, closed_aquifer_balance_and_its_summary_lines) {
  aquifer_case a;
  a.rows = a.cols = 21;
  a.head = 20.0;
  a.k_m_s = 2e-4;
  auto s = make_aquifer(a);
  const double q = 0.002;
  place_well(*s, s->mask[11][11], q);
  setup_groundwater(*s);
  s->initial_gw_storage = aquifer_volume(*s);
  const double start = s->initial_gw_storage;
  run_steps(*s, 48);
  ASSERT_EQ(global_error.error_flag, 0);
  const double pumped = q * 48 * a.step_s;
  EXPECT_NEAR(s->run_vol_gw_pumping, pumped, 1e-6 * pumped);
  EXPECT_NEAR(start - aquifer_volume(*s), pumped, 1e-3 * pumped);
  EXPECT_NEAR(s->run_vol_gw_inputs, -pumped, 1e-6 * pumped);

  ASSERT_TRUE(s->summary_file.open("gw_balance.sum", "w"));
  write_run_summary(*s);
  s->summary_file.close();
  std::FILE *f = std::fopen("gw_balance.sum", "r");
  ASSERT_NE(f, nullptr);
  double printed_start = -1.0, printed_end = -1.0, printed_pumping = -1.0, error = 99.0;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    std::sscanf(line, "GW volume start = %lf", &printed_start);
    std::sscanf(line, "GW volume end = %lf", &printed_end);
    std::sscanf(line, "Pumping %lf", &printed_pumping);
    std::sscanf(line, "Mass Balance error = %lf", &error);
  }
  std::fclose(f);
  std::remove("gw_balance.sum");
  EXPECT_NEAR(printed_start - printed_end, printed_pumping, 1e-3 * pumped);
  EXPECT_NEAR(printed_pumping, pumped, 0.01);
  EXPECT_LT(std::fabs(error), 0.1);
}

// Water a code-2 cell gives its active neighbours (code 0 ones too) is the
// boundary flux, so the aquifer balance closes.
TEST_F(gw_flow_test, fixed_head_flux_closes_the_balance) {
  aquifer_case a;
  a.rows = 3;
  a.cols = 8;
  a.head = 10.0;
  a.k_m_s = 1e-3;
  auto s = make_aquifer(a);
  for (int r = 1; r <= 3; ++r) {
    s->gwbound[s->mask[r][1]] = 2;
    s->elevgw[s->mask[r][1]] = 12.0;
    for (int c = 2; c <= 8; ++c) s->gwbound[s->mask[r][c]] = c % 2;  // codes 0 and 1 are active
  }
  setup_groundwater(*s);
  const double start = aquifer_volume(*s);
  run_steps(*s, 24);
  ASSERT_EQ(global_error.error_flag, 0);
  const double gained = aquifer_volume(*s) - start;
  EXPECT_GT(s->run_vol_gw_bound, 1.0);
  EXPECT_NEAR(gained, s->run_vol_gw_bound, 1e-6 * s->run_vol_gw_bound);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(s->elevgw[s->mask[r][1]], 12.0);
}

// A withdrawal the cell cannot meet stops at the floor 1 mm above the bottom,
// and only the water taken is booked.
TEST_F(gw_flow_test, withdrawals_stop_at_the_floor_and_book_what_was_taken) {
  struct floor_case {
    const char *name;
    double well;     // m3/s
    double leakage;  // "gw_leakage_rate", cm/h
  };
  for (const floor_case &c : {floor_case{"well", 0.5, 0.0}, floor_case{"leakage", 0.0, 500.0},
                              floor_case{"both", 0.01, 200.0}}) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    aquifer_case a;
    a.rows = 1;
    a.cols = 3;
    a.head = 0.5;
    a.k_m_s = 1e-9;  // the neighbours give almost nothing
    auto s = make_aquifer(a);
    if (c.well > 0.0) place_well(*s, 2, c.well);
    s->gw_leakage_rate = c.leakage;
    setup_groundwater(*s);
    const double start = aquifer_volume(*s);
    run_steps(*s, 3);
    ASSERT_EQ(global_error.error_flag, 0);
    const double lost = start - aquifer_volume(*s);
    for (int i = 1; i <= 3; ++i) EXPECT_GE(s->elevgw[i], s->bottom_elev[i] + 0.001 - 1e-12);
    EXPECT_NEAR(s->elevgw[2], a.bottom + 0.001, 1e-7);
    EXPECT_NEAR(s->run_vol_gw_pumping + s->run_vol_gw_deep, lost, 1e-6 * lost);
    EXPECT_NEAR(-s->run_vol_gw_inputs, lost, 1e-6 * lost);
    if (c.well == 0.0) {
      EXPECT_EQ(s->run_vol_gw_pumping, 0.0);
    }
    wells_free();
  }
}

TEST_F(gw_flow_test, same_heads_on_one_and_several_threads) {
  std::vector<double> heads[2];
  for (int run = 0; run < 2; ++run) {
    omp_set_num_threads(run == 0 ? 1 : 4);
    loop_grain_override = run == 0 ? 0 : 1;  // the cell loops on every thread
    aquifer_case a;
    a.rows = 70;
    a.cols = 90;
    a.sweep_dir = 2;
    auto s = make_aquifer(a);
    for (int i = 1; i <= s->num_cells; ++i) s->elevgw[i] += 0.01 * (i % 13);
    place_well(*s, s->mask[30][40], 0.01);
    s->gw_leakage_rate = 0.001;
    setup_groundwater(*s);
    run_steps(*s, 4);
    ASSERT_EQ(global_error.error_flag, 0);
    heads[run].assign(s->elevgw + 1, s->elevgw + s->num_cells + 1);
    wells_free();
  }
  loop_grain_override = 0;
  EXPECT_EQ(heads[0], heads[1]);
}

}  // namespace
