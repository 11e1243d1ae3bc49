// Tests of the toolbox's objective by group with its prior part, and of the
// rules that stop the optimisation, end a lambda search and move lambda.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "toolbox_support.h"

namespace {

using tolva_test::read_file;

// Observations o1 (3 vs 2, weight 2) and o2 (1 vs 4, weight 1) of group g1,
// o3 of a group that does not exist; one prior item 2 a - b = 1 of group g1.
class objective_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    c_.num_params = 3;
    c_.params.assign(4, pest_param{});
    const char *kinds[] = {"", "none", "fixed", "log"};
    for (int i = 1; i <= 3; i++) c_.params[i].transform = kinds[i];
    c_.params[1].value = 1.5;  // adjustable 1
    c_.params[3].value = 0.5;  // adjustable 2, held form
    c_.num_obs = 3;
    c_.obs.assign(4, pest_obs{});
    const double measured[] = {0, 3, 1, 9}, base[] = {0, 2, 4, 0}, trial[] = {0, 3, 0, 0};
    const double weights[] = {0, 2, 1, 1};
    for (int i = 1; i <= 3; i++) {
      c_.obs[i].measured = measured[i];
      c_.obs[i].computed_base = base[i];
      c_.obs[i].computed_trial = trial[i];
      c_.obs[i].weight = weights[i];
      c_.obs[i].group = i < 3 ? "g1" : "none";
    }
    c_.num_obs_groups = 2;
    c_.obs_groups.assign(3, pest_obs_group{});
    c_.obs_groups[1].name = "g1";
    c_.obs_groups[2].name = "g2";
    c_.num_prior = 1;
    c_.prior.assign(2, pest_prior{});
    c_.prior[1].prior_value = 1.0;
    c_.prior[1].weight = 3.0;
    c_.prior[1].group = "g1";
    count_param_kinds(c_);
  }
  pest_control c_;
};

TEST_F(objective_test, groups_run_types_and_the_prior_part) {
  const struct {
    int run_type;
    double phi;  // observations only
  } rows[] = {
      {0, 4.0 + 9.0},  // (2 (3 - 2))^2 + (1 - 4)^2; o3 belongs to no group
      {1, 0.0 + 1.0},
      {2, 0.0},  // no slot for run type 2
  };
  for (const auto &r : rows) {
    double phi = -1.0;
    EXPECT_EQ(calc_group_phi(c_, r.run_type, &phi), 0);
    EXPECT_DOUBLE_EQ(phi, r.phi) << r.run_type;
    EXPECT_DOUBLE_EQ(c_.obs_groups[1].phi_contribution, r.phi);
    EXPECT_DOUBLE_EQ(c_.obs_groups[2].phi_contribution, 0.0);
  }
  matrix prior(1, 1, 1, 2);
  prior[1][1] = 2.0, prior[1][2] = -1.0;  // 2 a - log10(b) in held values: 2.5
  double group_phi = 0.0, prior_phi = -1.0;
  calc_group_phi(c_, 0, &group_phi);
  calc_prior_phi(c_, prior, &prior_phi);
  EXPECT_DOUBLE_EQ(prior_phi, std::pow(3.0 * (1.0 - 2.5), 2));
  EXPECT_DOUBLE_EQ(c_.obs_groups[1].phi_contribution, 13.0 + prior_phi);
  c_.prior[1].group = "elsewhere";  // counts nowhere
  calc_prior_phi(c_, prior, &prior_phi);
  EXPECT_DOUBLE_EQ(prior_phi, 0.0);

  int list[3] = {0, 0, 0};
  list_adjustable_params(c_, list);
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list[2], 3);
}

class termination_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    c_.phi_reduction_stop = 0.01;
    c_.num_phi_stop = 3;
    c_.num_no_reduction = 3;
    c_.rel_param_stop = 0.005;
    c_.num_rel_param_stop = 2;
    c_.num_lambdas = 10;
    c_.lambda_factor = 2.0;
    c_.phi_ratio_sufficient = 0.3;
    c_.phi_reduction_lambda = 0.03;
  }
  pest_control c_;
};

TEST_F(termination_test, rules_in_order_with_their_messages) {
  const struct {
    const char *what;
    std::vector<double> history;  // phi_history[1..c]
    double lowest;
    int lowest_index, small_changes;
    double phi;
    int num_phi_stop, num_no_reduction, num_rel_param_stop;
    const char *message;  // empty: no stop
  } rows[] = {
      {"zero phi",
       {4.0},
       4.0,
       0,
       0,
       0.0,
       3,
       3,
       2,
       "Optimization complete: the objective function equals zero\n"},
      {"three close phis",
       {10.0, 5.0, 5.02, 5.04},
       5.0,
       1,
       0,
       5.04,
       3,
       3,
       2,
       "Optimization complete: the  3 lowest phi's are within a relative distance\n"
       "                       of each other of 0.010000\n"},
      {"two close phis are not enough", {10.0, 5.0, 5.02}, 5.0, 1, 0, 5.02, 3, 3, 2, ""},
      {"no reduction",
       {10.0, 5.0, 6.0, 7.0, 8.0},
       5.0,
       1,
       0,
       8.0,
       9,
       3,
       2,
       "Optimization complete:   3 optimization iterations have elapsed since lowest\n"
       "                       phi was achieved.\n"},
      {"small changes",
       {10.0, 5.0},
       5.0,
       1,
       2,
       5.0,
       9,
       3,
       2,
       "Optimization complete: relative parameter change less than 0.005000\n"
       "                       over 2 successive iterations.\n"},
      {"going on", {10.0, 5.0, 2.0}, 2.0, 2, 1, 2.0, 9, 3, 2, ""},
      // Limits that stop at the first test.
      {"one phi to stop", {10.0}, 10.0, 0, 0, 10.0, 1, 3, 2, "lowest phi's"},
      {"no iteration without reduction", {10.0}, 10.0, 0, 0, 10.0, 9, 0, 2, "have elapsed"},
      {"no small change needed", {10.0}, 10.0, 0, 0, 10.0, 9, 3, 0, "relative parameter change"},
  };
  for (const auto &r : rows) {
    c_.num_phi_stop = r.num_phi_stop;
    c_.num_no_reduction = r.num_no_reduction;
    c_.num_rel_param_stop = r.num_rel_param_stop;
    std::vector<double> history = r.history;
    history.insert(history.begin(), 0.0);
    std::FILE *rec = std::fopen("case.rec", "w");
    int stop = -1;
    testing::internal::CaptureStdout();
    test_termination(rec, static_cast<int>(r.history.size()), r.lowest_index, r.small_changes,
                     history.data(), r.lowest, r.phi, c_, &stop, 17);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(rec);
    const std::string message = r.message;
    EXPECT_EQ(stop, message.empty() ? 0 : 1) << r.what;
    if (message.empty()) {
      EXPECT_EQ(out, "") << r.what;
      continue;
    }
    EXPECT_NE(out.find(message), std::string::npos) << r.what << "\n" << out;
    EXPECT_TRUE(out.ends_with("Total Model Calls:\t17\n")) << r.what;
    EXPECT_EQ(read_file("case.rec"), out) << r.what;
  }
}

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

TEST_F(termination_test, end_of_the_lambda_search) {
  const struct {
    const char *what;
    int num_lambdas;
    std::vector<double> phis;  // tries 1..t
    int chosen;                // 0: the search goes on
    const char *message;
  } rows[] = {
      {"one lambda allowed",
       1,
       {120.0},
       1,
       "No more lambdas: allowed lambdas per iteration =  1\n\n"},
      {"last allowed keeps the lowest", 3, {80.0, 60.0, 70.0}, 2, "allowed lambdas"},
      {"ties keep the later try", 3, {80.0, 60.0, 60.0}, 3, "allowed lambdas"},
      {"sufficient before the last",
       5,
       {50.0, 29.0},
       2,
       "No more lambdas: phi is less than 0.300000 of starting phi\n\n"},
      {"sufficient at exactly the ratio", 5, {30.0}, 1, "phi is less than"},
      {"a rise at the second try turns", 5, {80.0, 90.0}, 0, ""},
      {"a rise later ends", 5, {80.0, 70.0, 75.0}, 2, "No more lambdas: phi rising\n\n"},
      {"a rise later keeps the later tie", 5, {80.0, 70.0, 70.0, 75.0}, 3, "phi rising"},
      {"small reduction",
       5,
       {80.0, 79.0},
       2,
       "No more lambdas: relative phi reduction between lambdas less than 0.030000\n\n"},
      {"good reduction goes on", 5, {80.0, 60.0}, 0, ""},
      {"no usable try", 2, {2e30, not_a_number}, -1, "allowed lambdas"},
      {"unusable tries are passed over", 3, {not_a_number, 90.0, 3e30}, 2, "allowed lambdas"},
  };
  for (const auto &r : rows) {
    c_.num_lambdas = r.num_lambdas;
    std::vector<double> phis = r.phis;
    phis.insert(phis.begin(), 0.0);
    std::FILE *rec = std::fopen("case.rec", "w");
    int chosen = 0;
    testing::internal::CaptureStdout();
    test_lambda_end(rec, 100.0, static_cast<int>(r.phis.size()), phis.data(), c_, &chosen);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(rec);
    EXPECT_EQ(chosen, r.chosen) << r.what;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.what << "\n" << out;
    if (std::string(r.message).empty()) {
      EXPECT_EQ(out, "") << r.what;
    }
    EXPECT_EQ(read_file("case.rec"), out) << r.what;
  }
}

// A search from L0 = 10 with factor 2, try after try, as the search itself
// drives it: lambda moves down while phi falls, turns to L0 x R after a
// rise below L0 and climbs on.
TEST_F(termination_test, lambda_moves_down_turns_and_climbs) {
  const double l0 = 10.0;
  c_.lambda_initial = l0;
  double previous = l0;
  int reversed = 0;
  const struct {
    double phi;     // of the try just made at the current lambda
    double lambda;  // the lambda of the next try
    int reversed;
  } steps[] = {
      {50.0, 5.0, 0},   // first try at L0: next L0 / R
      {40.0, 2.5, 0},   // fell: on down
      {45.0, 20.0, 1},  // rose below L0: turn to L0 x R
      {30.0, 40.0, 1},  // fell: on up
  };
  std::vector<double> phis(1, 0.0);
  int t = 0;
  for (const auto &s : steps) {
    phis.push_back(s.phi);
    adjust_lambda(l0, &previous, &reversed, s.phi, phis.data(), ++t, c_);
    EXPECT_DOUBLE_EQ(c_.lambda_initial, s.lambda) << t;
    EXPECT_EQ(reversed, s.reversed) << t;
  }
  // Above L0 a rise keeps the direction (up): only a rise below L0 turns.
  phis.push_back(35.0);
  adjust_lambda(l0, &previous, &reversed, 35.0, phis.data(), ++t, c_);
  EXPECT_DOUBLE_EQ(c_.lambda_initial, 80.0);
}

}  // namespace
