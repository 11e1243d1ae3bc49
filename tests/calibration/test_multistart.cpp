// Tests of the multistart search: no starts and two starts on the linear
// case, the two-minimum case whose second start finds the global minimum
// that the first misses, the same files from the same seed, and a failed
// optimisation followed by one from its own start.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "global_search_support.h"

namespace {

using tolva_test::numbers_of;
using tolva_test::read_file;
using tolva_test::run_search;
using tolva_test::search_results;
using tolva_test::write_file;

std::vector<std::vector<double>> lines_of(const std::string &text) {
  std::vector<std::vector<double>> out;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    out.push_back(numbers_of(text.substr(at, end - at)));
  return out;
}

using multistart_test = tolva_test::global_search_test;

TEST_F(multistart_test, no_starts_and_two_starts) {
  write_file("ms.in", "7 0\n");
  tolva_test::search_run run = run_search(multistart_main, {"-ms", "case"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file("slm_qtp_ms1.rec"),
            "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n");
  EXPECT_EQ(read_file("parameters.prn"), "");
  EXPECT_EQ(read_file(seed_file_name), "");
  EXPECT_TRUE(tolva_test::model_log().values.empty());

  write_file("ms.in", "7 2\n");
  run = run_search(multistart_main, {"-ms", "case"});
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string rec = read_file("slm_qtp_ms1.rec");
  EXPECT_TRUE(
      rec.starts_with("                        CT_MS1 CONTROL INFORMATION\n\n"
                      "Input unsigned long random seed                             : 7\n"
                      "Number of pre-inversion runs to carry out                   : 2\n"
                      "Name of existing control file : case\n\n"
                      "                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n"
                      "a\tb\tTotal\theads\t\n"))
      << rec;
  std::uint32_t state = 7;
  const std::int32_t s1 = chain_seed(&state), s2 = chain_seed(&state);
  EXPECT_EQ(read_file(seed_file_name), std::to_string(s1) + "\n" + std::to_string(s2) + "\n");
  // Every parameter untransformed: b is the linear value between 1 and 100.
  const std::vector<std::vector<double>> starts = lines_of(read_file("parameters.prn"));
  ASSERT_EQ(starts.size(), 2u);
  const std::vector<tolva_test::search_result> results = search_results(rec);
  ASSERT_EQ(results.size(), 2u);
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(r);
    ASSERT_EQ(starts[r].size(), 2u);
    const double a = starts[r][0], b = starts[r][1];
    EXPECT_TRUE(a >= -10 && a <= 10 && b >= 1 && b <= 100);
    // The set line: its values and its own objective.
    const std::vector<double> set =
        numbers_of(tolva_test::line_after(rec, "a\tb\tTotal\theads\t\n", 1 + r));
    ASSERT_EQ(set.size(), 4u);
    EXPECT_NEAR(set[0], a, 1e-6);
    EXPECT_NEAR(set[1], b, 1e-6);
    EXPECT_NEAR(set[2], tolva_test::line_phi(a, b), 1e-5 * (1 + set[2]));
    EXPECT_EQ(set[3], set[2]);
    // The optimisation from it ends at a = 1, b = 2.
    EXPECT_NEAR(results[r].start_a, a, 1e-6);
    EXPECT_NEAR(results[r].final_a, 1.0, 1e-3);
    EXPECT_LT(results[r].final_total, 1e-6);
  }
  EXPECT_NE(rec.find(" Results of CT inversion run number 2 --->\n\n"), std::string::npos);
}

// Start 1 lies in the basin of the local minimum and its optimisation ends
// there; start 2 lies in the other basin and finds the global minimum.
// The same seed gives the same starts, seeds and best parameters again.
TEST_F(multistart_test, two_minima_from_both_basins) {
  tolva_test::write_two_minimum_case();
  toolbox_command_run = shell_command_;
  write_file("ms.in", "59 2\n");
  ASSERT_EQ(run_search(multistart_main, {"-ms", "case"}).status, 0);
  const std::vector<std::vector<double>> starts = lines_of(read_file("parameters.prn"));
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_LT(starts[0][0], tolva_test::ridge_a);
  ASSERT_GT(starts[1][0], tolva_test::ridge_a);
  const std::vector<tolva_test::search_result> results =
      search_results(read_file("slm_qtp_ms1.rec"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NEAR(results[0].final_a, tolva_test::local_minimum_a, 0.01);
  EXPECT_NEAR(results[0].final_total, tolva_test::two_minimum_phi(tolva_test::local_minimum_a, 5),
              0.01);
  EXPECT_NEAR(results[1].final_a, 8.0, 1e-3);
  EXPECT_LT(results[1].final_total, 1e-6);

  const std::string files[] = {read_file("parameters.prn"), read_file(seed_file_name),
                               read_file("case.par")};
  ASSERT_EQ(run_search(multistart_main, {"-ms", "case"}).status, 0);
  EXPECT_EQ(read_file("parameters.prn"), files[0]);
  EXPECT_EQ(read_file(seed_file_name), files[1]);
  EXPECT_EQ(read_file("case.par"), files[2]);
}

// The first optimisation fails at its first lambda try (run 6: two
// evaluations, its first run and two Jacobian runs before it); the second
// still starts from its own start.
TEST_F(multistart_test, failed_optimisation_leaves_the_next_its_own_start) {
  write_file("ms.in", "7 2\n");
  tolva_test::model_log().fail_at = {6};
  const tolva_test::search_run run = run_search(multistart_main, {"-ms", "case"});
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<std::vector<double>> starts = lines_of(read_file("parameters.prn"));
  ASSERT_GE(tolva_test::model_log().values.size(), 7u);
  const std::vector<double> failed = numbers_of(tolva_test::model_log().values[5]);
  const std::vector<double> next = numbers_of(tolva_test::model_log().values[6]);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_NE(failed, next);
  EXPECT_NEAR(next[0], starts[1][0], 1e-6 * std::fabs(starts[1][0]));
  EXPECT_NEAR(next[1], starts[1][1], 1e-6 * starts[1][1]);
  const std::vector<tolva_test::search_result> results =
      search_results(read_file("slm_qtp_ms1.rec"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(std::isinf(results[0].final_total));
  EXPECT_LT(results[1].final_total, 1e-6);
}

// A search stopped in its first optimisation and started again with "/r":
// the record files are appended to, the first optimisation resumes from the
// restart file and the second runs from its own start without one.
TEST_F(multistart_test, restart_resumes_the_first_optimisation_only) {
  write_file("ms.in", "7 2\n");
  tolva_test::model_log().stop_at =
      9;  // two evaluations, then two iterations of the first optimisation
  EXPECT_EQ(run_search(multistart_main, {"-ms", "case"}).status, 101);
  ASSERT_TRUE(std::filesystem::exists("case.rst"));
  const std::string before = read_file("case.rec");
  tolva_test::model_log().stop_at = 0;
  const tolva_test::search_run run = run_search(multistart_main, {"-ms", "case", "/r"});
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string rec = read_file("case.rec");
  EXPECT_TRUE(rec.starts_with(before));
  const std::size_t restart = rec.find(".....RESTART.....");
  EXPECT_NE(restart, std::string::npos);
  EXPECT_EQ(rec.find(".....RESTART.....", restart + 1), std::string::npos);
  EXPECT_EQ(run.out.find("Error opening the restart file."), std::string::npos);
  const std::vector<tolva_test::search_result> results =
      search_results(read_file("slm_qtp_ms1.rec"));
  ASSERT_EQ(results.size(), 2u);
  for (const auto &r : results) EXPECT_NEAR(r.final_a, 1.0, 1e-3);
  EXPECT_FALSE(std::filesystem::exists("case.rst"));
}

}  // namespace
