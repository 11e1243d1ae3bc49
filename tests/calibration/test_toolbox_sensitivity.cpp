// Tests of the composite sensitivities and the sensitivity file on a
// Jacobian worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "toolbox_support.h"

namespace {

using tolva_test::read_file;

// Two adjustable parameters and a fixed one; observations o1 and o2 of group
// g1 with weights 1 and 0.5, o3 of g2 with weight 0; one prior item of g1
// with weight 2. Column 1: 1, 2, 5, prior row 0.5; column 2: all zero.
class sensitivity_test : public tolva_test::toolbox_test {
 protected:
  // Every list is filled from index 1, so each is sized one larger than its count and element 0
  // stays blank. The parameters come out as k1 untransformed, k2 log and kf fixed, all with value
  // 1.0.
  void SetUp() override {
    toolbox_test::SetUp();
    c_.pest_mode = "estimation";
    c_.num_params = 3;
    c_.params.assign(4, pest_param{});
    const char *names[] = {"", "k1", "k2", "kf"};
    const char *kinds[] = {"", "none", "log", "fixed"};
    for (int i = 1; i <= 3; i++) {
      c_.params[i].name = names[i];
      c_.params[i].transform = kinds[i];
      c_.params[i].group = "pg";
      c_.params[i].value = 1.0;
    }
    c_.num_obs = 3;
    c_.obs.assign(4, pest_obs{});
    const double weights[] = {0, 1.0, 0.5, 0.0};
    for (int i = 1; i <= 3; i++) {
      c_.obs[i].name = std::string("o").append(std::to_string(i));
      c_.obs[i].weight = weights[i];
      // o3 is the only member of g2 and has weight 0, which leaves g2 without a weighted row; the
      // completion test relies on that.
      c_.obs[i].group = i < 3 ? "g1" : "g2";
    }
    c_.num_obs_groups = 2;
    c_.obs_groups.assign(3, pest_obs_group{});
    c_.obs_groups[1].name = "g1";
    c_.obs_groups[2].name = "g2";
    c_.num_prior = 1;
    c_.prior.assign(2, pest_prior{});
    c_.prior[1].weight = 2.0;
    c_.prior[1].group = "g1";
    // Only the regularisation row of the mode test multiplies the prior weight by this factor;
    // under estimation the prior term stays 2 x 0.5 = 1.
    c_.weight_factor = 3.0;
    // Runs after the transforms are set, since it works from the kinds of the parameters.
    count_param_kinds(c_);
    // Rows 1 to 3 are the observations and row 4 is the prior item. There are two columns for
    // three parameters because the fixed kf has none.
    jac_ = matrix(1, 4, 1, 2);
    prior_ = matrix(1, 1, 1, 2);
    const double column[] = {0, 1.0, 2.0, 5.0, 0.5};
    for (int i = 1; i <= 4; i++) jac_[i][1] = column[i], jac_[i][2] = 0.0;
    // Repeats row 4 of jac_, so the two matrices must be changed together.
    prior_[1][1] = 0.5, prior_[1][2] = 0.0;
    names_.base = "case";
  }
  pest_control c_;
  matrix jac_, prior_;
  case_file_names names_;
};

// Terms w J per weighted row: 1, 0.5 x 2, then the prior row by mode.
TEST_F(sensitivity_test, composite_by_mode_and_the_insensitive_parameter) {
  // The divisor is the number of weighted rows that count: o1, o2 and the prior item give 3, the
  // observations alone give 2. o3 has weight 0 and enters neither the sum nor the divisor, despite
  // its derivative of 5.
  const struct {
    const char *mode;
    double expected;
  } rows[] = {
      {"estimation", std::sqrt(1.0 + 1.0 + 1.0) / 3.0},      // prior 2 x 0.5
      {"regularisation", std::sqrt(1.0 + 1.0 + 9.0) / 3.0},  // 0.5 x factor 3 x 2
      {"other", std::sqrt(2.0) / 2.0},                       // observations only
  };
  for (const auto &r : rows) {
    c_.pest_mode = r.mode;
    // Cleared for each mode, so that the flag and the count of 1 checked below must come from this
    // call and not from the previous row.
    c_.num_insensitive = 0;
    c_.params[2].insensitive = 0;
    std::FILE *rec = std::fopen("case.rec", "w");
    testing::internal::CaptureStdout();
    calc_composite_sensitivity(c_, jac_, prior_, rec);
    const std::string console = testing::internal::GetCapturedStdout();
    // Closing flushes the record file, which is read back below.
    std::fclose(rec);
    EXPECT_NEAR(c_.params[1].sensitivity, r.expected, 1e-15) << r.mode;
    EXPECT_EQ(c_.params[1].insensitive, 0);
    EXPECT_EQ(c_.params[2].sensitivity, 0.0);
    EXPECT_EQ(c_.params[2].insensitive, 1);
    EXPECT_EQ(c_.num_insensitive, 1);
    const char *message = "   Parameter \"k2\" has no effect on observations.\n";
    EXPECT_EQ(console, message);
    EXPECT_EQ(read_file("case.rec"), message);
  }
}

// The composite values have to be computed first, as the file lists the sensitivities stored in
// the parameters.
TEST_F(sensitivity_test, iteration_blocks_and_completion_by_group) {
  std::FILE *rec = std::fopen("case.rec", "w");
  testing::internal::CaptureStdout();
  calc_composite_sensitivity(c_, jac_, prior_, rec);
  testing::internal::GetCapturedStdout();
  std::fclose(rec);
  std::FILE *sen = std::fopen("case.sen", "w");
  write_sensitivity_file(c_, jac_, prior_, names_, 1, sen, 0);
  write_sensitivity_file(c_, jac_, prior_, names_, 2, sen, 0);
  // The last argument of 1 asks for the completion part: the expected text has no third iteration
  // block, although the iteration number is still 2.
  write_sensitivity_file(c_, jac_, prior_, names_, 2, sen, 1);
  std::fclose(sen);
  const std::string header =
      " Parameter name    Group          Current value    Sensitivity       \n";
  // k2 is stored as the logarithm 1.0 and listed as 10^1 = 10, while k1 is listed as stored. The
  // fixed kf gets no row. k1's sensitivity is sqrt(3) / 3 = 0.5773503.
  const std::string rows_all =
      header + "k1\tpg\t1.000000\t5.773503e-01\nk2\tpg\t10.000000\t0.000000\n";
  const std::string iteration = " ----->\n" + rows_all + "\n\n";
  // The title appears once, before iteration 1. The count of 3 for g1 includes the prior item
  // besides o1 and o2. As g2 adds no weighted row, the block for all observations repeats the
  // count and rows of g1.
  EXPECT_EQ(read_file("case.sen"),
            "                        PARAMETER SENSITIVITIES: CASE case\n\n\n"
            " OPTIMISATION ITERATION NO.\t1" +
                iteration + " OPTIMISATION ITERATION NO.\t2" + iteration +
                "\n                        COMPLETION OF OPTIMISATION PROCESS\n\n"
                " Composite sensitivities for observation group \"g1\" ----->\n\n"
                " Number of observations with non-zero weight =\t3\n" +
                rows_all +
                "\n\n Composite sensitivities for observation group \"g2\" ----->\n\n"
                "\n No observations/prior_info with non-zero weight belong to this group.\n\n"
                "\n\n Composite sensitivities for all observations/prior info ----->\n\n"
                " Number of observations with non-zero weight =\t3\n" +
                rows_all);
}

// A small value and a small sensitivity keep 7 significant digits.
TEST_F(sensitivity_test, rows_keep_small_values) {
  // With six fixed decimals this would print as 0.000025 and lose digits, so the expected row has
  // an exponent.
  c_.params[1].value = 2.5e-5;
  // Scales the prior row too, and prior_ below by the same factor, so the sensitivity is exactly
  // 1e-6 times the 0.5773503 of the unscaled case.
  for (int i = 1; i <= 4; i++) jac_[i][1] *= 1e-6;
  prior_[1][1] *= 1e-6;
  std::FILE *rec = std::fopen("case.rec", "w");
  testing::internal::CaptureStdout();
  calc_composite_sensitivity(c_, jac_, prior_, rec);
  testing::internal::GetCapturedStdout();
  std::fclose(rec);
  std::FILE *sen = std::fopen("case.sen", "w");
  write_sensitivity_file(c_, jac_, prior_, names_, 1, sen, 0);
  std::fclose(sen);
  const std::string text = read_file("case.sen");
  EXPECT_NE(text.find("k1\tpg\t2.500000e-05\t5.773503e-07\n"), std::string::npos) << text;
}

}  // namespace
