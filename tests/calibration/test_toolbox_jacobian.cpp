// Tests of the toolbox's Jacobian: the perturbed values of a column, the
// columns and runs of full, cyclic and no-column updates, the derivatives of
// the two- and three-point methods against calculus, and the columns that
// cannot be perturbed or whose runs fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "toolbox_support.h"

namespace {

using tolva_test::write_file;

int model_runs = 0;   // runs of the model below
int failing_run = 0;  // the run whose outputs are not written, 0: none

// y_i = a^2 x_i + b x_i^2 for x = 1, 2, 3, with a and b the first two values
// of "values.in" (linear); the third value, a tied or fixed one, adds to y_3.
int quadratic_model(const char *, calib_results *, const char *) {
  ++model_runs;
  double v[3] = {0, 0, 0};
  std::FILE *in = std::fopen("values.in", "r");
  if (in == nullptr) return 1;
  for (double &x : v)
    if (std::fscanf(in, "%lf", &x) != 1) x = 0.0;
  std::fclose(in);
  if (model_runs == failing_run) return 1;
  std::FILE *out = std::fopen("model.out", "w");
  for (int x = 1; x <= 3; x++)
    std::fprintf(out, "%.15e\n", v[0] * v[0] * x + v[1] * x * x + (x == 3 ? v[2] : 0.0));
  std::fclose(out);
  return 0;
}

class jacobian_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    calib_model_runner = quadratic_model;
    build();
  }
  // a = 2 and b = 3 of one group, always two points; t fixed at 0.
  void build() {
    model_runs = 0;
    failing_run = 0;
    calls_ = cycle_ = 0;
    c_ = pest_control{};
    c_.num_params = 3;
    c_.params.assign(4, pest_param{});
    const char *names[] = {"", "a", "b", "t"};
    for (int i = 1; i <= 3; i++) {
      c_.params[i].name = names[i];
      c_.params[i].transform = "none";
      c_.params[i].group = "pg";
      c_.params[i].lower_bound = -100.0;
      c_.params[i].upper_bound = 100.0;
    }
    c_.params[1].value = 2.0;
    c_.params[2].value = 3.0;
    c_.params[3].transform = "fixed";
    c_.num_param_groups = 1;
    c_.param_groups.assign(2, pest_param_group{});
    c_.param_groups[1].name = "pg";
    c_.param_groups[1].derivative_points = "always_2";
    c_.param_groups[1].derivative_method = "parabolic";
    c_.num_obs = 3;
    c_.obs.assign(4, pest_obs{});
    for (int i = 1; i <= 3; i++) c_.obs[i].name = "y" + std::to_string(i);
    c_.num_instructions = 1;
    c_.instructions.assign(2, instruction_file_rec{"model.ins", "model.out"});
    write_file("model.ins", "pif #\nl1 !y1!\nl1 !y2!\nl1 !y3!\n");
  }
  void prepare() {
    count_param_kinds(c_);
    set_tied_ratios(c_);
    ASSERT_EQ(open_instruction_files(c_, slots_), 0);
    list_.assign(c_.num_adjustable + 1, 0);
    list_adjustable_params(c_, list_.data());
    jac_ = matrix(1, c_.num_obs, 1, c_.num_adjustable);
    // The base run.
    ASSERT_EQ(evaluate_toolbox_model(c_, "-slm", &pest_param::value, 0, slots_, false), 0);
    model_runs = 0;
  }
  // calc_jacobian at iteration `iteration`; its status, console in out_.
  int jacobian(int iteration, int three_point = 0) {
    testing::internal::CaptureStdout();
    const int status = calc_jacobian(c_, list_.data(), jac_, &calls_, three_point, slots_,
                                     iteration, &cycle_, "-slm");
    out_ = testing::internal::GetCapturedStdout();
    return status;
  }
  pest_control c_;
  toolbox_slots slots_;
  std::vector<int> list_;
  matrix jac_;
  int calls_ = 0;
  int cycle_ = 0;
  std::string out_;
};

// Perturbed values of parameter 1 (held form) by its position and kind.
TEST_F(jacobian_test, perturbed_values_by_position_and_kind) {
  const double up = std::log10(1.01), down = std::log10(0.99);
  const struct {
    const char *what;
    const char *transform;
    double value, lower, upper;
    int at_upper, at_lower;
    bool three_point;
    double p1, p2;  // p2 only for three points
  } rows[] = {
      {"interior", "none", 2.0, -10, 10, 0, 0, false, 2.02, 0},
      {"negative interior", "none", -2.0, -10, 10, 0, 0, false, -1.98, 0},
      {"at its upper bound", "none", 10.0, -10, 10, 1, 0, false, 9.9, 0},
      {"a step that would cross", "none", 9.95, -10, 10, 0, 0, false, 9.8505, 0},
      {"down onto the lower bound", "none", 2.0, 1.995, 2.0, 1, 0, false, 1.995, 0},
      {"zero", "none", 0.0, -10, 10, 0, 0, false, 0.01, 0},
      {"zero at its upper bound", "none", 0.0, -10, 0, 1, 0, false, -0.01, 0},
      {"log", "log", 1.0, 0, 2, 0, 0, false, 1.0 + up, 0},
      {"log near 0", "log", -9.0, -12, -6, 0, 0, false, -9.0 + up, 0},
      {"log near 0 at its upper bound", "log", -9.0, -12, -9, 1, 0, false, -9.0 + down, 0},
      {"three interior", "none", 2.0, -10, 10, 0, 0, true, 2.02, 1.98},
      {"three past the upper", "none", 9.95, -10, 10, 0, 0, true, 9.8505, 9.751},
      {"three past the lower", "none", 2.0, 1.99, 10, 0, 0, true, 2.04, 2.02},
      {"three at the upper", "none", 10.0, -10, 10, 1, 0, true, 9.9, 9.8},
      {"three at the lower", "none", -10.0, -10, 10, 0, 1, true, -9.9, -9.8},
      {"three zero", "none", 0.0, -10, 10, 0, 0, true, 0.01, -0.01},
  };
  for (const auto &r : rows) {
    pest_param &p = c_.params[1];
    p.transform = r.transform;
    p.value = r.value;
    p.lower_bound = r.lower;
    p.upper_bound = r.upper;
    p.at_upper = r.at_upper;
    p.at_lower = r.at_lower;
    perturbed_values(c_, 1, r.three_point);
    EXPECT_NEAR(p.perturbed_value_1, r.p1, 1e-12) << r.what;
    if (r.three_point) {
      EXPECT_NEAR(p.perturbed_value_2, r.p2, 1e-12) << r.what;
    }
    EXPECT_DOUBLE_EQ(c_.params[2].perturbed_value_1, 3.0) << r.what;  // the others stay
  }
}

// A tied child follows its parent's linear perturbed value with its ratio.
TEST_F(jacobian_test, tied_children_follow_their_parent) {
  c_.params[1].transform = "log";
  c_.params[1].value = std::log10(4.0);
  c_.params[3].transform = "tied";
  c_.params[3].parent_name = "a";
  c_.params[3].value = 10.0;  // ratio 2.5
  count_param_kinds(c_);
  set_tied_ratios(c_);
  perturbed_values(c_, 1, true);
  EXPECT_NEAR(c_.params[3].perturbed_value_1, 4.04 * 2.5, 1e-12);
  EXPECT_NEAR(c_.params[3].perturbed_value_2, 3.96 * 2.5, 1e-12);
  perturbed_values(c_, 2, false);
  EXPECT_DOUBLE_EQ(c_.params[3].perturbed_value_1, 10.0);
}

// Derivatives against calculus: dy/da = 2 a x, dy/db = x^2, and for a log
// parameter the derivative with respect to log10 of it, ln(10) a dy/da.
TEST_F(jacobian_test, derivatives_by_method) {
  const struct {
    const char *what;
    const char *points, *method, *transform_a;
    int at_upper_b;
    double tolerance;  // relative, of the difference quotient
  } rows[] = {
      {"two-point", "always_2", "parabolic", "none", 0, 0.01},
      {"parabolic", "always_3", "parabolic", "none", 0, 1e-6},
      {"central", "always_3", "outside_pts", "none", 0, 1e-9},
      {"outside at a bound", "always_3", "outside_pts", "none", 1, 1e-9},
      {"log two-point", "always_2", "parabolic", "log", 0, 0.02},
      {"switched", "switch", "parabolic", "none", 0, 1e-6},
  };
  for (const auto &r : rows) {
    build();
    c_.param_groups[1].derivative_points = r.points;
    c_.param_groups[1].derivative_method = r.method;
    c_.params[1].transform = r.transform_a;
    if (std::string(r.transform_a) == "log") c_.params[1].value = std::log10(2.0);
    c_.params[2].at_upper = r.at_upper_b;
    c_.params[2].upper_bound = r.at_upper_b ? 3.0 : 100.0;
    prepare();
    const bool switched = std::string(r.points) == "switch";
    ASSERT_EQ(jacobian(1, switched ? 1 : 0), 0) << r.what << out_;
    const int runs_per_column = std::string(r.points) == "always_2" ? 1 : 2;
    EXPECT_EQ(model_runs, 2 * runs_per_column) << r.what;
    EXPECT_EQ(calls_, 2 * runs_per_column) << r.what;
    const double log_factor = std::string(r.transform_a) == "log" ? std::log(10.0) * 2.0 : 1.0;
    for (int x = 1; x <= 3; x++) {
      EXPECT_NEAR(jac_[x][1], 2.0 * 2.0 * x * log_factor, r.tolerance * 4.0 * x * log_factor)
          << r.what << " x " << x;
      EXPECT_NEAR(jac_[x][2], x * x, r.tolerance * x * x + 1e-9) << r.what << " x " << x;
    }
    // The values and the base outputs are left as they were.
    EXPECT_DOUBLE_EQ(c_.obs[3].computed_base,
                     std::pow(c_.params[1].linear(c_.params[1].value), 2) * 3 + 27.0);
    EXPECT_DOUBLE_EQ(c_.params[2].value, 3.0);
  }
}

TEST_F(jacobian_test, runs_of_full_cyclic_and_no_column_updates) {
  c_.num_params = 5;
  c_.params.resize(6);
  for (int i = 4; i <= 5; i++) {
    c_.params[i] = c_.params[2];
    c_.params[i].name = "p" + std::to_string(i);
  }
  c_.params[3].transform = "fixed";
  c_.params[5].name = "iw_extra";  // no runs, a zero column
  c_.slm_switch = 1;
  c_.cyclic_columns = 2;
  prepare();  // adjustable: 1, 2, 4, 5
  const struct {
    const char *what;
    int iteration, cyclic_columns, full_update_flag;
    double phi_ratio;
    int printed, made, cycle_after;
  } rows[] = {
      {"first iteration is full", 1, 2, 0, 1.0, 3, 3, 0},
      {"cyclic from the start", 2, 2, 0, 1.0, 2, 2, 2},
      {"cyclic on, with the iw_ one counted", 3, 2, 0, 1.0, 2, 1, 5},
      {"cyclic wraps round", 4, 2, 0, 1.0, 2, 2, 2},
      {"more columns than parameters", 5, 5, 0, 1.0, 5, 3, 4},
      {"no columns", 6, 0, 0, 1.0, 0, 0, 4},
      {"a full update is due", 7, 0, 1, 1.5, 3, 3, 4},
      {"a full update is not due", 8, 0, 1, 1.05, 0, 0, 4},
  };
  c_.full_update_threshold = 1.1;
  for (const auto &r : rows) {
    c_.cyclic_columns = r.cyclic_columns;
    c_.full_update_flag = r.full_update_flag;
    c_.phi_ratio = r.phi_ratio;
    jac_[1][4] = 7.0;  // the iw_ column is zeroed whenever a Jacobian is made
    model_runs = calls_ = 0;
    ASSERT_EQ(jacobian(r.iteration), 0) << r.what;
    const std::string message =
        "Calculating Jacobian matrix: running model " + std::to_string(r.printed) + " times ...\n";
    EXPECT_TRUE(out_.starts_with(message)) << r.what << "\n" << out_;
    EXPECT_EQ(model_runs, r.made) << r.what;
    EXPECT_EQ(calls_, r.made) << r.what;
    EXPECT_EQ(cycle_, r.cycle_after) << r.what;
    if (r.printed > 0) {
      EXPECT_EQ(jac_[1][4], 0.0) << r.what;
    }
  }
  // The progress text overwrites itself: each count is followed by as many
  // backspaces as it has characters.
  jacobian(1);
  EXPECT_NE(out_.find("1 runs completed.\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
                      "2 runs completed."),
            std::string::npos);
  EXPECT_TRUE(out_.ends_with("\n\n"));
}

TEST_F(jacobian_test, columns_that_cannot_be_made) {
  // A parameter whose bounds both hold its value cannot be perturbed: its
  // column is 0, made without a run and without dividing by zero.
  c_.params[1].lower_bound = c_.params[1].upper_bound = 2.0;
  c_.params[1].at_upper = c_.params[1].at_lower = 1;
  prepare();
  jac_[1][1] = 5.0;
  ASSERT_EQ(jacobian(1), 0);
  EXPECT_NE(out_.find("Parameter \"a\" cannot be perturbed within its bounds: its column is 0.\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(model_runs, 1);
  for (int x = 1; x <= 3; x++) EXPECT_EQ(jac_[x][1], 0.0);
  EXPECT_NEAR(jac_[2][2], 4.0, 0.05);

  // Unknown derivative texts leave the columns as they were.
  c_.param_groups[1].derivative_points = "always_4";
  jac_[2][2] = 9.0;
  ASSERT_EQ(jacobian(1), 0);
  EXPECT_EQ(model_runs, 1);
  EXPECT_EQ(jac_[2][2], 9.0);
  EXPECT_TRUE(out_.starts_with("Calculating Jacobian matrix: running model 4 times ...\n"));

  // "best_fit" is refused.
  c_.param_groups[1].derivative_points = "always_3";
  c_.param_groups[1].derivative_method = "best_fit";
  EXPECT_EQ(jacobian(1), 1);
  EXPECT_NE(out_.find("The toolbox does not support the 'best_fit' method\n"), std::string::npos);
  EXPECT_EQ(model_runs, 1);
}

// A run whose outputs are missing ends the Jacobian with the reading's
// status; its column is not made from the values of an earlier run.
TEST_F(jacobian_test, a_failed_run_ends_the_jacobian) {
  prepare();
  failing_run = 2;
  jac_[1][2] = 5.0;
  EXPECT_NE(jacobian(1), 0);
  EXPECT_EQ(model_runs, 2);
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(jac_[1][2], 5.0);
  EXPECT_NE(out_.find("cannot be opened"), std::string::npos) << out_;
}

}  // namespace
