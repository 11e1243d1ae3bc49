// Tests of the multilevel single-linkage search: the critical distance and
// the Bayesian rule by hand, the reduced sample as the sets grow, each of
// the five stop reasons on the linear case (whose one minimum every local
// search finds again), the same files from the same seed, and the
// two-minimum case in which the search finds both minima.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global_search_support.h"

namespace {

using tolva_test::line_after;
using tolva_test::numbers_of;
using tolva_test::read_file;
using tolva_test::replaced;
using tolva_test::run_search;
using tolva_test::search_results;
using tolva_test::write_file;

// One adjustable parameter of each width (held form); "log" for a negative
// width's absolute value, "fixed" for widths above 100.
pest_control box(const std::vector<double> &widths) {
  pest_control c;
  c.num_params = static_cast<int>(widths.size());
  c.params.resize(widths.size() + 1);
  for (std::size_t i = 0; i < widths.size(); i++) {
    pest_param &p = c.params[i + 1];
    p.transform = widths[i] < 0 ? "log" : widths[i] > 100 ? "fixed" : "none";
    p.lower_bound = 1.0;
    p.upper_bound = 1.0 + std::fabs(widths[i]);
  }
  return c;
}

// r = (Gamma(1 + n/2) V sigma ln(D) / D)^(1/n) / sqrt(pi), worked by hand:
// Gamma(2) = 1 and Gamma(2.5) = 3 sqrt(pi) / 4.
TEST(mlsl_rules, critical_distance_by_hand) {
  const struct {
    std::vector<double> widths;
    double sigma;
    int drawn;
    double r;
  } rows[] = {
      {{20, -2}, 2.0, 10, 2.4214633574},   // sqrt(40 x 2 ln 10 / 10) / sqrt(pi)
      {{20, -2}, 2.0, 20, 1.9530194050},   // ln(D) / D smaller: sqrt(80 ln 20 / 20) / sqrt(pi)
      {{1, 1, 1}, 1.0, 20, 0.3294540098},  // (3 sqrt(pi) / 4 x ln 20 / 20)^(1/3) / sqrt(pi)
      {{1, 1, 0, 1, 500}, 1.0, 20, 0.3294540098},  // equal bounds and a fixed one add nothing
      {{1, 1, 1}, 1.0, 1, 0.0},
  };
  for (const auto &r : rows) {
    pest_control c = box(r.widths);
    c.mlsl_sigma = r.sigma;
    double rk = -1;
    EXPECT_EQ(mlsl_critical_distance(c, r.drawn, &rk), 0);
    EXPECT_NEAR(rk, r.r, 1e-7) << r.drawn << " " << r.widths.size();
  }
}

TEST(mlsl_rules, bayesian_rule) {
  const struct {
    double q;
    int w;
    bool stop;
  } rows[] = {{10, 2, false},  // estimate 2 x 9 / 6 = 3
              {20, 2, true},   // 38 / 16 = 2.375
              {7, 1, true},    // 6 / 4 = 1.5
              {6, 1, false},   // 5 / 3
              {3, 1, false},   // Q not above w + 2
              {0.5, 0, false}};
  for (const auto &r : rows) EXPECT_EQ(mlsl_bayesian_stop(r.q, r.w), r.stop) << r.q << " " << r.w;
}

// The linear case without repulsion, converged closely, so that every local
// search ends on its one minimum (a = 1, b = 2).
class mlsl_test : public tolva_test::global_search_test {
 protected:
  void SetUp() override {
    global_search_test::SetUp();
    std::string text = replaced(tolva_test::linear_control(), "1.1 0 0.5", "1.1 0 0");
    write_file("case.pst", replaced(text, "30 0.01 3 3 0.01 3", "30 1e-6 3 5 1e-6 3"));
  }
  std::string run(const std::string &input) {
    write_file("mlsl.in", input);
    const tolva_test::search_run r = run_search(mlsl_main, {"-mlsl", "case"});
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file("slm_qtp_mlsl.rec");
  }
};

// Items: N, gamma, sigma, minimum distance, seed mode, seed, iterations,
// searches, searches and iterations without improvement, fraction.
TEST_F(mlsl_test, five_stop_reasons) {
  const struct {
    const char *input;
    const char *reason;
    int searches, minima, iterations;
  } rows[] = {
      {"4 0.5 0.01 0 Y 11 5 5 0 5 0.01",
       "Stopped because there have been 0 actual local searches with no objective function "
       "improvement.\n\n",
       1, 1, 1},
      {"4 0.5 0.01 0 Y 11 5 1 5 5 0.01",
       "Stopped because there have been 1 local searches, the maximum set with input.\n\n", 1, 1,
       1},
      // Q = 8 with one minimum: the estimate 7 / 5 lies within one half of it.
      {"8 1.0 0.01 0 Y 11 5 20 20 20 0.01",
       "Stopped because Bayesian stopping criteria were satisfied.\n\n", 7, 1, 1},
      {"4 0.5 0.01 0 Y 11 1 5 5 5 0.01",
       "Stopped because the maximum MLSL iterations, 1, to carry out were carried out\n\n", 2, 1,
       1},
      {"4 0.5 0.01 0 Y 11 5 5 5 0 0.01",
       "Stopped because there have been 0 MLSL iterations with no objective function "
       "improvement.\n\n",
       2, 1, 1},
      // No local search in the first iteration (R = 0): the second, whose
      // search is the first, is an improvement, the third is not.
      {"1 0.5 0.01 0 Y 11 5 5 5 1 0.01",
       "Stopped because there have been 1 MLSL iterations with no objective function "
       "improvement.\n\n",
       -1, 1, 3},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.input);
    const std::string rec = run(r.input);
    EXPECT_TRUE(rec.ends_with(r.reason)) << rec;
    if (r.searches > 0) {
      EXPECT_NE(rec.find("Actual number of local searches performed is: " +
                         std::to_string(r.searches) + "\n"),
                std::string::npos);
    }
    EXPECT_NE(rec.find("The number of local searches that yielded distinct local minima: " +
                       std::to_string(r.minima) + "\n"),
              std::string::npos);
    EXPECT_NE(rec.find("The number of MLSL iterations is: " + std::to_string(r.iterations) + "\n"),
              std::string::npos);
    const std::vector<double> best = numbers_of(
        line_after(rec, "The global search process yielded a total objective function value of", 0),
        11);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_LT(best[0], 1e-6);
    for (const auto &s : search_results(rec)) EXPECT_NEAR(s.final_a, 1.0, 1e-4);
  }
}

// A search that ends on a minimum already found is reported as such and
// counted in m only; the same seed gives the same seeds and parameters.
TEST_F(mlsl_test, repeated_minimum_and_the_same_seed) {
  const std::string rec = run("4 0.5 0.01 0 Y 11 1 5 5 5 0.01");
  const std::size_t again = rec.find(
      "\n THIS LOCAL SEARCH DID NOT RESULT IN A NEW LOCAL MINIMUM\n"
      "\n Results of MLSL supervised local search which occured in "
      "step 1 --->\n\n");
  ASSERT_NE(again, std::string::npos) << rec;
  EXPECT_EQ(rec.find("Upgrade vectors for Local Search 2"), std::string::npos);
  EXPECT_LT(rec.find("Upgrade vectors for Local Search 1 which occured during step 1 of MLSL\n"),
            again);
  EXPECT_NE(rec.find("This value was obtained from reported inversion run number 1\n"),
            std::string::npos);
  const std::string seeds = read_file(seed_file_name), par = read_file("case.par");
  EXPECT_EQ(std::count(seeds.begin(), seeds.end(), '\n'), 4);
  run("4 0.5 0.01 0 Y 11 1 5 5 5 0.01");
  EXPECT_EQ(read_file(seed_file_name), seeds);
  EXPECT_EQ(read_file("case.par"), par);
}

// N = 10, gamma = 0.3: R = 3 of D = 10, then 6 of 20, and alpha shrinks
// with ln(D) / D.
TEST_F(mlsl_test, reduced_sample_grows_with_the_sets) {
  const std::string rec = run("10 0.3 0.01 0 Y 11 2 20 20 20 0.01");
  pest_control c = box({20, -2});
  c.mlsl_sigma = 0.01;
  for (const int k : {1, 2}) {
    SCOPED_TRACE(k);
    const std::string head =
        "Reduced Sample Set: Iteration " + std::to_string(k) + "\n\na\tb\tTotal\t\n";
    std::size_t at = rec.find(head);
    ASSERT_NE(at, std::string::npos);
    at += head.size();
    const std::size_t end = rec.find("\n\n", at);
    const std::string block = rec.substr(at, end - at + 1);
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 3 * k);
    double rk = 0;
    mlsl_critical_distance(c, 10 * k, &rk);
    char alpha[80];
    std::snprintf(alpha, sizeof alpha, "\n\nFor iteration %d, alpha equals %lf\n\n", k, rk);
    EXPECT_NE(rec.find(alpha), std::string::npos) << alpha;
  }
}

// Three sets placed by their seeds: the best near a = 3 and the second near
// a = 1, within alpha of it, in the basin of the local minimum; the third
// near a = 9.6 in the other. The best set's search finds the local minimum,
// the second gets none, and the third's finds the global one.
TEST_F(mlsl_test, both_minima_of_the_two_minimum_case) {
  tolva_test::write_two_minimum_case();
  toolbox_command_run = shell_command_;
  const std::int32_t seeds[] = {tolva_test::seed_for(0.8, 1.2, 4.5, 5.5),
                                tolva_test::seed_for(2.8, 3.2, 4.5, 5.5),
                                tolva_test::seed_for(9.4, 9.8, 4.0, 6.0)};
  std::string seed_text;
  for (const std::int32_t s : seeds) seed_text += std::to_string(s) + "\n";
  write_file(seed_file_name, seed_text);
  // alpha = sqrt(100 x 0.6 x ln 3 / 3) / sqrt(pi) = 2.64 with D = 3.
  const std::string rec = run("3 1.0 0.6 0.5 N 1 1 5 5 5 0.01");
  EXPECT_NE(rec.find("No LS for vector 2 of the reduced sample. It is within an alpha distance of "
                     "the vector 1 with a lower obj. function value\n"),
            std::string::npos)
      << rec;
  const std::vector<tolva_test::search_result> results = search_results(rec);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NEAR(results[0].start_a, 3.0, 0.2);
  EXPECT_NEAR(results[0].final_a, tolva_test::local_minimum_a, 0.01);
  EXPECT_NEAR(results[1].start_a, 9.6, 0.2);
  EXPECT_NEAR(results[1].final_a, 8.0, 1e-3);
  EXPECT_LT(results[1].final_total, 1e-6);
  EXPECT_NE(rec.find("The number of local searches that yielded distinct local minima: 2\n"),
            std::string::npos);
  EXPECT_NE(rec.find("This value was obtained from reported inversion run number 2\n"),
            std::string::npos);
}

// Set 2's run fails, and so does the first local search at its first run
// (run 5, after the four sets): the failed set keeps its own column, so the
// reduced sample pairs every set with its own objective; the failed search
// keeps no minimum and the next starts from its own set.
TEST_F(mlsl_test, failed_runs_keep_sets_and_objectives_aligned) {
  tolva_test::model_log().fail_at = {2, 5};
  const std::string rec = run("4 0.5 0.01 0 Y 11 1 5 5 5 0.01");
  const std::string header = "a\tb\tTotal\theads\t\n";
  std::vector<std::vector<double>> sets;
  for (int i = 1; i <= 4; i++) sets.push_back(numbers_of(line_after(rec, header, i)));
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(sets[i].size(), 4u);
    if (i == 1) {
      EXPECT_TRUE(std::isinf(sets[i][2]) && std::isinf(sets[i][3]));
    } else {
      EXPECT_NEAR(sets[i][2], tolva_test::line_phi(sets[i][0], sets[i][1]),
                  1e-5 * (1 + sets[i][2]));
    }
  }
  const std::string reduced = "Reduced Sample Set: Iteration 1\n\na\tb\tTotal\t\n";
  std::vector<std::vector<double>> ranks;
  for (int j = 1; j <= 2; j++) {
    ranks.push_back(numbers_of(line_after(rec, reduced, j + 2)));
    ASSERT_EQ(ranks.back().size(), 3u);
    EXPECT_NEAR(ranks.back()[2], tolva_test::line_phi(ranks.back()[0], ranks.back()[1]),
                1e-5 * (1 + ranks.back()[2]));
  }
  EXPECT_LE(ranks[0][2], ranks[1][2]);
  EXPECT_NE(rec.find("\n THIS LOCAL SEARCH ENDED ON AN ERROR AND GAVE NO LOCAL MINIMUM\n"),
            std::string::npos)
      << rec;
  const std::vector<tolva_test::search_result> results = search_results(rec);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(std::isinf(results[0].final_total));
  EXPECT_NEAR(results[1].start_a, ranks[1][0], 1e-6 * (1 + std::fabs(ranks[1][0])));
  const std::vector<double> start = numbers_of(tolva_test::model_log().values[5]);
  ASSERT_EQ(start.size(), 2u);
  EXPECT_NEAR(start[0], ranks[1][0], 1e-6 * (1 + std::fabs(start[0])));
  EXPECT_NEAR(start[1], ranks[1][1], 1e-6 * start[1]);
  EXPECT_NEAR(results[1].final_a, 1.0, 1e-4);
  EXPECT_NE(rec.find("The number of local searches that yielded distinct local minima: 1\n"),
            std::string::npos);
  EXPECT_NE(rec.find("This value was obtained from reported inversion run number 2\n"),
            std::string::npos);
}

}  // namespace
