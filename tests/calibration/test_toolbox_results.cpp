// Tests of the optimisation results of the record file and of the 95 percent
// Student t values, on hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "toolbox_support.h"

namespace {

using tolva_test::read_file;

// Between table entries the value is interpolated linearly: 35 lies midway between 30 (2.042) and
// 40 (2.021), giving 2.0315, and 90 midway between 60 (2.000) and 120 (1.980), giving 1.99. Below
// 2 and from 10000000 upwards nothing is written to the result.
TEST(student_t95, table_interpolation_and_untouched_results) {
  const struct {
    int dof;
    double expected;  // -1: the caller's value stays
  } rows[] = {{2, 4.303},   {3, 3.182}, {10, 2.228}, {30, 2.042},
              {35, 2.0315}, {90, 1.99}, {120, 1.98}, {9999999, 1.960},
              {1, -1},      {0, -1},    {-4, -1},    {10000000, -1}};
  for (const auto &r : rows) {
    // The start value equals the -1 expected in the untouched rows, so a write of any table value
    // there fails the check.
    double t = -1.0;
    student_t95(r.dof, &t);
    EXPECT_NEAR(t, r.expected, 1e-12) << r.dof;
  }
}

// Parameters a (plain, 2), b ("log", held 1) and a fixed f, last in the
// control file; 61 observations and one prior item, so 60 degrees of freedom
// and t = 2.
class results_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    c_.pest_mode = "estimation";
    c_.max_iterations = 5;
    c_.num_params = 3;
    // The tables are indexed from 1, so they get one element more than their count and element 0
    // stays unused.
    c_.params.assign(4, pest_param{});
    const char *names[] = {"", "a", "b", "f"};
    const char *kinds[] = {"", "none", "log", "fixed"};
    const double values[] = {0, 2.0, 1.0, 3.0};
    for (int i = 1; i <= 3; i++) {
      c_.params[i].name = names[i];
      c_.params[i].transform = kinds[i];
      // For b this is the held logarithm: 1.0 stands for a parameter value of 10, which is what
      // the results print.
      c_.params[i].value = values[i];
    }
    c_.num_obs = 61;
    c_.obs.assign(62, pest_obs{});
    for (int i = 1; i <= 61; i++) {
      c_.obs[i].name = std::string("o").append(std::to_string(i));
      c_.obs[i].measured = 1.5;
      c_.obs[i].computed_base = 1.25;
      c_.obs[i].weight = 1.0;
      c_.obs[i].group = "heads";
    }
    c_.num_obs_groups = 1;
    c_.obs_groups.assign(2, pest_obs_group{});
    c_.obs_groups[1].name = "heads";
    c_.obs_groups[1].phi_contribution = 0.5;
    c_.num_prior = 1;
    c_.prior.assign(2, pest_prior{});
    c_.prior[1].label = "pi1";
    c_.prior[1].prior_value = 3.5;
    c_.prior[1].weight = 1.0;
    c_.prior[1].group = "heads";
    // Counting relies on the transforms set above. The fixed f is left out, which is why the
    // matrices below have two columns, for a and b.
    count_param_kinds(c_);
    cov_ = matrix(1, 2, 1, 2);
    cor_ = matrix(1, 2, 1, 2);
    vec_ = matrix(1, 2, 1, 2);
    eig_ = dvector(2);
    prior_ = matrix(1, 1, 1, 2);
    // The standard deviations are the roots of the diagonal, 0.2 for a and 0.1 for b. The
    // off-diagonal 1e-5 is small enough to bring out the exponent form in the printed matrix. The
    // correlations are set independently, not derived from these covariances.
    cov_[1][1] = 0.04, cov_[1][2] = cov_[2][1] = 1e-5, cov_[2][2] = 0.01;
    cor_[1][1] = cor_[2][2] = 1.0, cor_[1][2] = cor_[2][1] = 0.5;
    vec_[1][1] = vec_[2][2] = 1.0, vec_[1][2] = vec_[2][1] = 0.0;
    eig_[1] = 0.05, eig_[2] = 5e-5;
    prior_[1][1] = prior_[1][2] = 1.0;  // a + log10 b, held values: 3
  }
  // Writes the results with an objective of 0.75 and returns the whole text. Opening with "w"
  // drops the text of an earlier call, and the file must be closed before it is read so that
  // buffered output has reached it.
  std::string results(int singular) {
    std::FILE *rec = std::fopen("case.rec", "w");
    write_optimisation_results(rec, 0.75, cov_, cor_, vec_, eig_, c_, singular, prior_);
    std::fclose(rec);
    return read_file("case.rec");
  }
  pest_control c_;
  matrix cov_, cor_, vec_, prior_;
  dvector eig_;
};

TEST_F(results_test, confidence_limits_residuals_and_matrices) {
  const std::string text = results(0);
  const std::string gap(14, ' ');
  // v -+ 2 s: a 2 -+ 0.4; b in log space 1 -+ 0.2, written as 10^0.8 and 10^1.2.
  EXPECT_NE(text.find("Parameter        Estimated         95 percent confidence limits\n"
                      "                 value             lower limit       upper limit\n"
                      "a" +
                      gap +
                      "  2.000000           1.600000          2.400000\n"
                      "b" +
                      gap + " 10.000000           6.309573         15.848932\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Fixed parameters ----->\n\nParameter        Fixed value\nf" + gap +
                      "  3.000000\n\n\n"),
            std::string::npos);
  // No parameter is tied, so the heading for them must be missing altogether.
  EXPECT_EQ(text.find("Tied parameters"), std::string::npos);
  // The last of the 61 observations is checked, with the residual as measured minus computed: 1.5
  // - 1.25 = 0.25.
  EXPECT_NE(text.find("o61\t\t1.50000000000000000000\t1.25000000000000000000\t"
                      "0.25000000000000000000\t1.000000\theads\n"),
            std::string::npos);
  // The computed side is the prior row applied to the held values, 1 x 2 + 1 x 1 = 3, leaving a
  // residual of 3.5 - 3 = 0.5.
  EXPECT_NE(text.find("pi1\t\t3.50000000000000000000\t3.00000000000000000000\t"
                      "0.50000000000000000000\t1.000000\theads\n"),
            std::string::npos);
  // The total is the 0.75 passed in, not a sum over the groups, whose single contribution here is
  // 0.5.
  EXPECT_NE(text.find("Sum of squared weighted residuals (ie phi)\t\t: 7.500000E-01\n"
                      "Contribution to phi from observation group 'heads'\t= 5.000000E-01\n"),
            std::string::npos);
  // The fixed parameter closes the control file, so a bare line end closes each row.
  EXPECT_NE(text.find("Parameter covariance matrix ----->\n\t\ta\tb\t\n"
                      "a\t0.040000\t1.0000E-05\t\nb\t1.0000E-05\t0.010000\t\n\n\n"
                      "Parameter correlation coefficient matrix ----->\n\t\ta\tb\t\n"
                      "a\t1.000000\t0.500000\t\nb\t0.500000\t1.000000\t\n\n\n"
                      "Normalized eigenvectors of covariance matrix ----->\n"),
            std::string::npos)
      << text;
  // Nothing follows the last eigenvalue but its tab, not even a line end.
  EXPECT_TRUE(text.ends_with("Eigenvalues ----->\n\n\t0.050000\t5.0000E-05\t"));
}

// A small estimate keeps its digits: a 5.5015643e-4 with s = 1e-5 and t = 2.
TEST_F(results_test, small_estimates_and_limits_keep_their_digits) {
  c_.params[1].value = 5.5015643e-4;
  // With six fixed decimals this value would print as 0.000000, so the exponent form must also
  // reach the fixed parameters.
  c_.params[3].value = 2.3e-7;
  cov_[1][1] = 1e-10;
  const std::string text = results(0);
  const std::string gap(14, ' ');
  EXPECT_NE(text.find("a" + gap + "5.501564e-04         5.301564e-04        5.701564e-04\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Parameter        Fixed value\nf" + gap + "2.300000e-07\n"),
            std::string::npos)
      << text;
}

// The reason appears twice, after the estimates heading and at the very end. A singular code of 0
// still leaves the statistics undetermined when no iterations are allowed, as the second row
// shows.
TEST_F(results_test, undetermined_statistics_are_declared) {
  const struct {
    int singular;
    int max_iterations;
    std::string first, second;
  } rows[] = {
      {1, 5, "Normal matrix nearly singular; cannot be inverted.\n\n",
       "Normal matrix nearly singular; cannot be inverted.\n"},
      {0, 0, "No optimisation iterations carried out so Jacobian never calculated..\n\n",
       "No optimisation iterations carried out so Jacobian never calculated.\n"},
      {stats_no_freedom, 5,
       "No more observations and prior information with non-zero weight than adjustable "
       "parameters.\n\n",
       "No more observations and prior information with non-zero weight than adjustable "
       "parameters.\n"},
      {stats_zero_objective, 5,
       "The objective function is zero; the residual variance cannot be estimated.\n\n",
       "The objective function is zero; the residual variance cannot be estimated.\n"},
  };
  for (const auto &r : rows) {
    c_.max_iterations = r.max_iterations;
    const std::string text = results(r.singular);
    EXPECT_NE(text.find("Covariance matrix and parameter confidence intervals cannot be "
                        "determined:\n" +
                        r.first +
                        "Adjustable Parameters ----->\n\n"
                        "Parameter        Estimated\n                 value\n"),
              std::string::npos);
    const std::string estimate =
        "b              "
        " 10.000000\n";  // "%s", 14 blanks, "%10lf"
    // The estimate of b is still converted from its held 1 to 10, though no limits accompany it.
    EXPECT_NE(text.find(estimate), std::string::npos);
    EXPECT_TRUE(
        text.ends_with("Covariance and other statistical matricies cannot be "
                       "determined:\n" +
                       r.second));
    // Neither interval headings nor eigenvalues may appear beside the stated reason.
    EXPECT_EQ(text.find("95 percent"), std::string::npos);
    EXPECT_EQ(text.find("Eigenvalues"), std::string::npos);
  }
}

}  // namespace
