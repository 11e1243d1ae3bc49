// Tests of the parameter covariance and correlation on the straight line
// y = a + b x at x = 1..5: s^2 (J^T Q J)^-1 with s^2 = phi / (m - n), which
// rows and items count in each mode, and the cases without statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "toolbox_support.h"

namespace {

class covariance_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    c_.pest_mode = "estimation";
    c_.num_params = 2;
    c_.params.assign(3, pest_param{});
    c_.params[1].transform = c_.params[2].transform = "none";
    c_.num_obs = 5;
    c_.obs.assign(6, pest_obs{});
    for (int i = 1; i <= 5; i++) c_.obs[i].weight = 1.0;
    count_param_kinds(c_);
    // Rows 1..5 the observations, row 6 one prior item on b alone.
    jac_ = matrix(1, 6, 1, 2);
    weights_ = matrix(1, 6, 1, 6);
    for (int x = 1; x <= 5; x++) {
      jac_[x][1] = 1.0;
      jac_[x][2] = x;
      weights_[x][x] = 1.0;
    }
    jac_[6][2] = 1.0;
    cov_ = matrix(1, 2, 1, 2);
    cor_ = matrix(1, 2, 1, 2);
  }
  void add_prior(double weight) {
    c_.num_prior = 1;
    c_.prior.assign(2, pest_prior{});
    c_.prior[1].weight = weight;
    weights_[6][6] = weight * weight;
  }
  int covariance(double phi) {
    int singular = 0;
    calc_covariance(jac_, weights_, phi, cov_, c_, &singular);
    return singular;
  }
  // Expects s^2 times the inverse of [[n0, sx], [sx, sxx]].
  void expect_covariance(double s2, double n0, double sx, double sxx) {
    const double det = n0 * sxx - sx * sx;
    EXPECT_NEAR(cov_[1][1], s2 * sxx / det, 1e-12);
    EXPECT_NEAR(cov_[2][2], s2 * n0 / det, 1e-12);
    EXPECT_NEAR(cov_[1][2], -s2 * sx / det, 1e-12);
    EXPECT_NEAR(cov_[2][1], -s2 * sx / det, 1e-12);
  }
  pest_control c_;
  matrix jac_, weights_, cov_, cor_;
};

TEST_F(covariance_test, residual_variance_on_the_degrees_of_freedom) {
  // Unit weights: N = [[5, 15], [15, 55]], m - n = 3.
  ASSERT_EQ(covariance(0.6), 0);
  expect_covariance(0.6 / 3.0, 5.0, 15.0, 55.0);
  calc_correlation(cov_, cor_, c_);
  EXPECT_DOUBLE_EQ(cor_[1][1], 1.0);
  EXPECT_DOUBLE_EQ(cor_[2][2], 1.0);
  EXPECT_NEAR(cor_[1][2], -15.0 / std::sqrt(5.0 * 55.0), 1e-12);
  EXPECT_NEAR(cor_[2][1], cor_[1][2], 1e-15);

  // A zero weight keeps its row (with no weight) but not its count.
  c_.obs[5].weight = 0.0;
  weights_[5][5] = 0.0;
  ASSERT_EQ(covariance(0.6), 0);
  expect_covariance(0.6 / 2.0, 4.0, 10.0, 30.0);
}

TEST_F(covariance_test, prior_items_by_mode) {
  add_prior(2.0);
  const struct {
    const char *mode;
    double sxx;  // the prior row adds w^2 = 4 to N_bb in estimation only
  } rows[] = {{"estimation", 59.0}, {"regularisation", 55.0}, {"regularization", 55.0}};
  for (const auto &r : rows) {
    c_.pest_mode = r.mode;
    ASSERT_EQ(covariance(0.8), 0) << r.mode;
    // The prior item counts in m in every mode: m - n = 4.
    expect_covariance(0.8 / 4.0, 5.0, 15.0, r.sxx);
  }
}

TEST_F(covariance_test, cases_without_statistics) {
  cov_[1][1] = 7.0;
  // A parameter without influence: a zero column cannot be inverted.
  for (int x = 1; x <= 5; x++) jac_[x][2] = 0.0;
  EXPECT_EQ(covariance(0.6), stats_singular);
  EXPECT_EQ(cov_[1][1], 7.0);
  for (int x = 1; x <= 5; x++) jac_[x][2] = x;
  // Two observations for two parameters leave no degree of freedom.
  for (int x = 3; x <= 5; x++) c_.obs[x].weight = 0.0;
  EXPECT_EQ(covariance(0.6), stats_no_freedom);
  c_.obs[3].weight = 1.0;
  EXPECT_EQ(covariance(0.6), 0);
  // An exact fit leaves no residual variance to scale by.
  EXPECT_EQ(covariance(0.0), stats_zero_objective);
}

}  // namespace
