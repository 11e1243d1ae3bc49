// Tests of the trajectory-repulsion search: one trajectory on the linear
// case with its counts, the length of the series, the two-minimum case in
// which repulsion sends the second search into the other basin, the same
// files from the same seed, failed runs, and candidates that all lie on the
// trail.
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

const char *set_header = "a\tb\tTotal\theads\t\n";

class trajectory_repulsion_test : public tolva_test::global_search_test {
 protected:
  tolva_test::search_run run() { return run_search(trajectory_repulsion_main, {"-tr", "case"}); }
};

TEST_F(trajectory_repulsion_test, one_trajectory_from_the_best_set) {
  write_file("case.pst", replaced(tolva_test::linear_control(), "1.1 0 0.5", "1.1 0 0.01"));
  write_file("tr.in", "Y 777 3 1 5 0.01\n");
  const tolva_test::search_run r = run();
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string rec = read_file("slm_qtp_ms2.rec");
  EXPECT_TRUE(
      rec.starts_with("                        CT_MS2 CONTROL INFORMATION\n\n"
                      "Input unsigned long random seed                             : 777\n"
                      "Number of pre-inversion runs to carry out                   : 3\n"
                      "Maximum number of CT inversions to carry out                : 1\n"
                      "Number of CT runs with no objective function improvement    : 5\n"
                      "Improvement fraction judged to be negligible                : 0.010000\n"
                      "Name of existing control file : case\n\n"
                      "                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n"))
      << rec;
  double best = 1e300, best_a = 0;
  for (int i = 1; i <= 3; i++) {
    const std::vector<double> set = numbers_of(line_after(rec, set_header, i));
    ASSERT_EQ(set.size(), 4u);
    EXPECT_NEAR(set[2], tolva_test::line_phi(set[0], set[1]), 1e-5 * (1 + set[2]));
    if (set[2] < best) best = set[2], best_a = set[0];
  }
  const std::vector<tolva_test::search_result> results = search_results(rec);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NEAR(results[0].start_a, best_a, 1e-9 * (1 + std::fabs(best_a)));
  const int search_runs = static_cast<int>(tolva_test::model_log().values.size()) - 3;
  EXPECT_NE(rec.find(" Number of model runs for latest CT run   = " + std::to_string(search_runs) +
                     "\n Total number of model calls so far       = " +
                     std::to_string(search_runs + 3) + "\n"),
            std::string::npos)
      << rec;
  EXPECT_NE(rec.find("\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n"),
            std::string::npos);
  EXPECT_TRUE(rec.ends_with("This value was obtained from inversion run number 1\n\n")) << rec;
  const std::vector<double> reported = numbers_of(
      line_after(rec, "The global search process yielded a total objective function value of", 0),
      11);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NEAR(reported[0], results[0].final_total, 1e-6);
  EXPECT_LT(results[0].final_total, 1e-6);

  // The same seed: the same seeds and the same best parameters.
  const std::string seeds = read_file(seed_file_name), par = read_file("case.par");
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(read_file(seed_file_name), seeds);
  EXPECT_EQ(read_file("case.par"), par);
  EXPECT_EQ(std::count(seeds.begin(), seeds.end(), '\n'), 3);
}

// K searches at most, no more than the sets, fewer when the count without
// improvement reaches its limit.
TEST_F(trajectory_repulsion_test, length_of_the_series) {
  const struct {
    const char *input;
    int searches;
  } rows[] = {{"Y 777 2 5 5 0.01", 2}, {"Y 777 3 3 0 0.01", 1}, {"Y 777 3 2 5 0.01", 2}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.input);
    write_file("tr.in", r.input);
    ASSERT_EQ(run().status, 0);
    const std::string rec = read_file("slm_qtp_ms2.rec");
    EXPECT_EQ(search_results(rec).size(), static_cast<std::size_t>(r.searches));
    EXPECT_NE(rec.find("RESULTS OF GLOBAL SEARCH PROCESS"), std::string::npos);
  }
}

// Three sets placed by their seeds: the best near a = 3 and the second near
// a = 1 in the basin of the local minimum, the third near a = 9.6 in the
// other. The first search runs into the local minimum; repulsion starts the
// second from the set farthest from that trail, which finds the global one.
TEST_F(trajectory_repulsion_test, repulsion_finds_the_global_minimum) {
  tolva_test::write_two_minimum_case();
  toolbox_command_run = shell_command_;
  const std::int32_t seeds[] = {tolva_test::seed_for(2.8, 3.2, 4.5, 5.5),
                                tolva_test::seed_for(0.8, 1.2, 4.5, 5.5),
                                tolva_test::seed_for(9.4, 9.8, 4.0, 6.0)};
  write_file(seed_file_name, std::to_string(seeds[1]) + "\n" + std::to_string(seeds[0]) + "\n" +
                                 std::to_string(seeds[2]) + "\n");
  write_file("tr.in", "N 1 3 3 5 0.01\n");
  ASSERT_EQ(run().status, 0);
  const std::string rec = read_file("slm_qtp_ms2.rec");
  const std::vector<tolva_test::search_result> results = search_results(rec);
  ASSERT_GE(results.size(), 2u) << rec;
  EXPECT_NEAR(results[0].start_a, 3.0, 0.2);
  EXPECT_NEAR(results[0].final_a, tolva_test::local_minimum_a, 0.01);
  EXPECT_NEAR(results[0].final_total, tolva_test::two_minimum_phi(tolva_test::local_minimum_a, 5),
              0.01);
  EXPECT_NEAR(results[1].start_a, 9.6, 0.2);
  EXPECT_NEAR(results[1].final_a, 8.0, 1e-3);
  EXPECT_LT(results[1].final_total, 1e-6);
  EXPECT_NE(rec.find("This value was obtained from inversion run number 2\n"), std::string::npos);
  const std::vector<double> best = numbers_of(
      line_after(rec, "The global search process yielded a total objective function value of", 0),
      11);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_LT(best[0], 1e-6);
}

// Set 2's run fails and the first search fails at its first try: the set
// line shows the failure and ranks last, every other set keeps its own
// objective, and the second search starts from its own set.
TEST_F(trajectory_repulsion_test, failed_runs_stay_in_their_own_columns) {
  write_file("tr.in", "Y 777 3 2 5 0.01\n");
  tolva_test::model_log().fail_at = {
      2, 7};  // three sets, then the search's first run and two Jacobian runs
  const tolva_test::search_run r = run();
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string rec = read_file("slm_qtp_ms2.rec");
  std::vector<std::vector<double>> sets;
  for (int i = 1; i <= 3; i++) sets.push_back(numbers_of(line_after(rec, set_header, i)));
  EXPECT_TRUE(std::isinf(sets[1][2]));
  const std::string seeds = read_file(seed_file_name);  // one seed for every set
  EXPECT_EQ(std::count(seeds.begin(), seeds.end(), '\n'), 3);
  for (const int i : {0, 2})
    EXPECT_NEAR(sets[i][2], tolva_test::line_phi(sets[i][0], sets[i][1]), 1e-5 * (1 + sets[i][2]));
  const std::vector<tolva_test::search_result> results = search_results(rec);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(std::isinf(results[0].final_total));
  // The failed set ranks last, behind both others, so K = 2 never offers it.
  ASSERT_LT(sets[2][2], sets[0][2]);
  EXPECT_NEAR(results[0].start_a, sets[2][0], 1e-9 * (1 + std::fabs(sets[2][0])));
  EXPECT_NEAR(results[1].start_a, sets[0][0], 1e-9 * (1 + std::fabs(sets[0][0])));
  const std::vector<double> runs_of_first =
      numbers_of(line_after(rec, " Number of model runs for latest CT run   =", 0), 9);
  ASSERT_EQ(runs_of_first.size(), 1u);
  const int first_of_second = 3 + static_cast<int>(runs_of_first[0]);
  ASSERT_LT(first_of_second, static_cast<int>(tolva_test::model_log().values.size()));
  const std::vector<double> start = numbers_of(tolva_test::model_log().values[first_of_second]);
  ASSERT_EQ(start.size(), 2u);
  EXPECT_NEAR(start[0], sets[0][0], 1e-6 * (1 + std::fabs(start[0])));
  EXPECT_NEAR(start[1], sets[0][1], 1e-6 * start[1]);
  EXPECT_NE(tolva_test::model_log().values[first_of_second], tolva_test::model_log().values[6]);
}

// One iteration per search leaves only the start vectors on the trail, and
// the three sets are one: no candidate lies at a positive distance, and the
// best unused set starts each search.
TEST_F(trajectory_repulsion_test, candidates_on_the_trail_take_the_best_unused_set) {
  write_file("case.pst", replaced(tolva_test::linear_control(), "30 0.01", "1 0.01"));
  write_file(seed_file_name, "-5\n-5\n-5\n");
  write_file("tr.in", "N 777 3 3 5 0.01\n");
  ASSERT_EQ(run().status, 0);
  const std::vector<tolva_test::search_result> results =
      search_results(read_file("slm_qtp_ms2.rec"));
  ASSERT_EQ(results.size(), 3u);
  for (const auto &s : results) EXPECT_EQ(s.start_a, results[0].start_a);
}

}  // namespace
