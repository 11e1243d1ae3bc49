// Tests of the toolbox's upgrade vectors on the straight line y = a + b x at
// x = 1..5 with unit weights, whose Jacobian has the columns 1 and x: the
// Marquardt step against the least-squares solution, its optimum length,
// the bounded step with its frozen parameters, and Broyden's update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "toolbox_support.h"

namespace {

using tolva_test::read_file;

constexpr int points = 5;

// Least squares of y = a + b x over x = 1..5, with b given when `b_fixed`.
struct line {
  double a, b;
};
line least_squares(const double *y) {
  double sy = 0, sxy = 0;
  for (int x = 1; x <= points; x++) sy += y[x], sxy += x * y[x];
  const double sx = 15.0, sxx = 55.0;
  const double b = (points * sxy - sx * sy) / (points * sxx - sx * sx);
  return {(sy - b * sx) / points, b};
}

class upgrade_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    c_.num_params = 2;
    c_.params.assign(3, pest_param{});
    const char *names[] = {"", "a", "b"};
    for (int i = 1; i <= 2; i++) {
      c_.params[i].name = names[i];
      c_.params[i].transform = "none";
      c_.params[i].lower_bound = -100.0;
      c_.params[i].upper_bound = 100.0;
    }
    c_.num_obs = points;
    c_.obs.assign(points + 1, pest_obs{});
    for (int x = 1; x <= points; x++) {
      c_.obs[x].weight = 1.0;
      c_.obs[x].measured = y_[x];
    }
    count_param_kinds(c_);
    jac_ = matrix(1, points, 1, 2);
    weights_ = matrix(1, points, 1, points);
    for (int x = 1; x <= points; x++) {
      jac_[x][1] = 1.0;
      jac_[x][2] = x;
      weights_[x][x] = 1.0;
    }
    prior_ = matrix(1, 0, 1, 2);
    list_[1] = 1, list_[2] = 2;
    u_ = dvector(2);
  }
  // Starts the line at (a, b): values and base outputs.
  void start(double a, double b) {
    c_.params[1].value = c_.params[1].prev_value = a;
    c_.params[2].value = c_.params[2].prev_value = b;
    for (int x = 1; x <= points; x++) c_.obs[x].computed_base = a + b * x;
  }
  // One try as the lambda search makes it; the console in out_.
  void bounded_try() {
    if (c_.num_insensitive == 0) {
      calc_upgrade_vector(jac_, prior_, weights_, c_, u_);
      upgrade_length_factor(jac_, prior_, weights_, c_, u_);
    }
    std::FILE *rec = std::fopen("case.rec", "w");
    testing::internal::CaptureStdout();
    calc_upgrade_bounded(jac_, prior_, weights_, c_, u_, list_, rec);
    out_ = testing::internal::GetCapturedStdout();
    std::fclose(rec);
  }
  double y_[points + 1] = {0, 5.1, 7.9, 11.2, 13.8, 17.1};
  pest_control c_;
  matrix jac_, weights_, prior_;
  int list_[3] = {0, 0, 0};
  dvector u_;
  std::string out_;
};

// With lambda 0 the step is Gauss-Newton's, which on a straight line lands
// on the least-squares solution; a positive lambda gives a shorter step
// whose length leaves the residual orthogonal to its own change.
TEST_F(upgrade_test, marquardt_step_and_its_length) {
  const line best = least_squares(y_);
  start(1.0, 1.0);
  c_.lambda_initial = 0.0;
  calc_upgrade_vector(jac_, prior_, weights_, c_, u_);
  EXPECT_NEAR(1.0 + u_[1], best.a, 1e-10);
  EXPECT_NEAR(1.0 + u_[2], best.b, 1e-10);
  upgrade_length_factor(jac_, prior_, weights_, c_, u_);
  EXPECT_NEAR(1.0 + u_[1], best.a, 1e-10);

  for (double lambda : {0.1, 5.0, 1000.0}) {
    c_.lambda_initial = lambda;
    calc_upgrade_vector(jac_, prior_, weights_, c_, u_);
    upgrade_length_factor(jac_, prior_, weights_, c_, u_);
    double along = 0.0, phi_before = 0.0, phi_after = 0.0;
    for (int x = 1; x <= points; x++) {
      const double r = y_[x] - (1.0 + x);
      const double d = u_[1] + u_[2] * x;
      along += (r - d) * d;
      phi_before += r * r;
      phi_after += (r - d) * (r - d);
    }
    EXPECT_NEAR(along, 0.0, 1e-9) << lambda;
    EXPECT_LT(phi_after, phi_before) << lambda;
    EXPECT_GT(phi_after, 0.0) << lambda;
  }
}

// A third parameter without any influence (a zero column) moves nothing and
// the others take the step they take without it.
TEST_F(upgrade_test, a_column_of_zeros_moves_nothing) {
  start(1.0, 1.0);
  c_.lambda_initial = 0.0;
  matrix jac(1, points, 1, 3);
  for (int x = 1; x <= points; x++) jac[x][1] = 1.0, jac[x][2] = x, jac[x][3] = 0.0;
  pest_param dead = c_.params[2];
  dead.name = "dead";
  c_.num_params = 3;
  c_.params.push_back(dead);
  count_param_kinds(c_);
  dvector u(3);
  calc_upgrade_vector(jac, prior_, weights_, c_, u);
  const line best = least_squares(y_);
  EXPECT_EQ(u[3], 0.0);
  EXPECT_NEAR(1.0 + u[1], best.a, 1e-10);
  EXPECT_NEAR(1.0 + u[2], best.b, 1e-10);
}

// Bounded steps with lambda 0 on the exact line y = 2 + 3 x.
TEST_F(upgrade_test, bounded_steps_shorten_and_freeze) {
  for (int x = 1; x <= points; x++) c_.obs[x].measured = 2.0 + 3.0 * x;
  const double b_given_a1 = (15.0 + 165.0) / 55.0;  // sum x (y - 1) / sum x^2
  const struct {
    const char *what;
    double a0, b0, a_upper, b_upper, a_lower;
    int a_at_upper, b_at_upper, a_insensitive;
    double a, b;  // values after the step
    int a_frozen, b_frozen, at_upper_a;
    const char *message;  // on the console and in the record file; "" none
  } rows[] = {
      {"free", 1.0, 1.0, 100, 100, -100, 0, 0, 0, 2.0, 3.0, 0, 0, 0, ""},
      {"shortened at the upper bound", 1.0, 1.0, 1.5, 100, -100, 0, 0, 0, 1.5, 3.0, 0, 0, 1, ""},
      {"shortened at the lower bound", 3.0, 2.0, 100, 100, 2.5, 0, 0, 0, 2.5, 3.0, 0, 0, 0, ""},
      {"frozen by the gradient", 1.0, 3.0, 1.0, 100, -100, 1, 0, 0, 1.0, b_given_a1, 1, 0, 1,
       "      parameter \"a\" frozen: gradient and update vectors out of bounds\n"},
      {"frozen by the second pass", 1.0, 3.5, 1.0, 100, -100, 1, 0, 0, 1.0, b_given_a1, 1, 0, 1,
       "      parameter \"a\" frozen: update vectors out of bounds\n"},
      {"everything frozen", 1.0, 2.0, 1.0, 2.0, -100, 1, 1, 0, 1.0, 2.0, 1, 1, 1,
       "      parameter \"a\" frozen: gradient and update vectors out of bounds\n"
       "      parameter \"b\" frozen: gradient and update vectors out of bounds\n"},
      {"insensitive a", 1.0, 2.0, 100, 100, -100, 0, 0, 1, 1.0, 2.0 + 70.0 / 55.0, 0, 0, 0, ""},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    start(r.a0, r.b0);
    c_.lambda_initial = 0.0;
    c_.num_frozen = 0;
    c_.num_insensitive = r.a_insensitive;
    pest_param &a = c_.params[1], &b = c_.params[2];
    a.upper_bound = r.a_upper, b.upper_bound = r.b_upper, a.lower_bound = r.a_lower;
    a.at_upper = r.a_at_upper, b.at_upper = r.b_at_upper;
    a.at_lower = b.at_lower = 0;
    a.frozen = b.frozen = 0;
    a.insensitive = r.a_insensitive, b.insensitive = 0;
    bounded_try();
    EXPECT_NEAR(a.value, r.a, 1e-10);
    EXPECT_NEAR(b.value, r.b, 1e-10);
    EXPECT_EQ(a.frozen, r.a_frozen);
    EXPECT_EQ(b.frozen, r.b_frozen);
    EXPECT_EQ(c_.num_frozen, r.a_frozen + r.b_frozen);
    EXPECT_EQ(a.at_upper, r.at_upper_a);
    EXPECT_EQ(out_, r.message);
    EXPECT_EQ(read_file("case.rec"), r.message);
    // The vector is the change applied, unless every parameter ended frozen.
    if (r.a_frozen + r.b_frozen < 2) {
      EXPECT_NEAR(u_[1], a.value - r.a0, 1e-10);
      EXPECT_NEAR(u_[2], b.value - r.b0, 1e-10);
    }
  }
}

// A tied parameter follows its parent after the step.
TEST_F(upgrade_test, tied_values_follow_the_step) {
  pest_param tied;
  tied.name = "t";
  tied.transform = "tied";
  tied.parent_name = c_.params[2].name;
  tied.value = 0.5;
  c_.num_params = 3;
  c_.params.push_back(tied);
  start(1.0, 1.0);
  count_param_kinds(c_);
  set_tied_ratios(c_);
  c_.lambda_initial = 0.0;
  bounded_try();
  EXPECT_NEAR(c_.params[3].value, 0.5 * c_.params[2].value, 1e-12);
}

// After the secant update the Jacobian reproduces the trial's change of the
// outputs; directions across the step keep their derivatives; no step, no change.
TEST_F(upgrade_test, broyden_update_meets_the_secant_condition) {
  start(1.0, 1.0);
  c_.params[1].value = 1.2;
  c_.params[2].value = 0.9;
  const double da = 0.2, db = -0.1;
  for (int x = 1; x <= points; x++) c_.obs[x].computed_trial = 1.0 + x + 1.3 * x * da + x * x * db;
  matrix before(1, points, 1, 2);
  for (int x = 1; x <= points; x++) before[x][1] = jac_[x][1], before[x][2] = jac_[x][2];
  broyden_update(c_, jac_, prior_);
  for (int x = 1; x <= points; x++) {
    SCOPED_TRACE(x);
    const double change = c_.obs[x].computed_trial - c_.obs[x].computed_base;
    EXPECT_NEAR(jac_[x][1] * da + jac_[x][2] * db, change, 1e-12);
    // (0.1, 0.2) is orthogonal to the step.
    EXPECT_NEAR(jac_[x][1] * 0.1 + jac_[x][2] * 0.2, before[x][1] * 0.1 + before[x][2] * 0.2,
                1e-12);
  }
  c_.params[1].value = c_.params[1].prev_value;
  c_.params[2].value = c_.params[2].prev_value;
  const double j12 = jac_[3][2];
  broyden_update(c_, jac_, prior_);
  EXPECT_EQ(jac_[3][2], j12);
}

}  // namespace
