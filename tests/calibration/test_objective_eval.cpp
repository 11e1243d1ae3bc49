// The objective evaluator: the six statistics over a table of observed and
// simulated peaks and volumes, missing values, the observation file, and
// the three files it writes in their exact formats.
#include <cmath>
#include <string>
#include <vector>

#include "calib_fixture.h"
#include "calibration/objective.h"

namespace {

using calib_test::calib_test_base;
using tolva_test::read_file;
using tolva_test::write_file;

constexpr double fail = 999999.99;
constexpr double max_fail = -99999.999;
constexpr double miss = -999.99;

struct stat_case {
  const char *name;
  const char *observations;     // observation file text
  std::vector<double> peaks;    // simulated peaks 1..
  std::vector<double> volumes;  // simulated volumes 1..
  double cost, rmse, log_error, max_peak, max_volume, hmle;
};

// Expected values worked from the definitions: relative errors summed for the
// cost; volumes put on the peak scale (largest observed peak / largest
// observed volume) for RMSE and log error.
const stat_case stat_cases[] = {
    // Scale 20 / 4000: cost 0.2 + 0.1 + 0.5 x 0.25; RMSE sqrt(4 + 0.5^2 + 25).
    {"mixed weights",
     "2\n10 1 1000 1\n20 0.5 4000 0\n",
     {12, 15},
     {900, 5000},
     0.425,
     5.408326913195984,
     0.5753641449035618,
     15,
     900,
     NAN},
    // Residuals with e1^2 q1^k = e2^2 q2^k at k = 1 make lambda 1.5, so
    // HMLE = (10 x 2 + 20 x 1) / 2 / sqrt(10 x 20) = sqrt(2).
    {"hmle closed form",
     "2\n10 1 100 0\n20 1 100 0\n",
     {10 - std::sqrt(2.0), 19},
     {100, 100},
     std::sqrt(2.0) / 10 + 1.0 / 20,
     std::sqrt(3.0),
     0.20377029121411477,
     19,
     max_fail,
     std::sqrt(2.0)},
    // One weighted point: cost |error x weight|; HMLE of one point is e^2.
    {"one weighted point", "1\n4 2 10 0\n", {5}, {10}, 0.5, 1.0, std::log(1.25), 5, max_fail, 1.0},
    // A missing weighted peak fails every statistic; the maxima stop before it.
    {"missing weighted peak",
     "2\n4 1 10 0\n4 1 10 0\n",
     {5, miss},
     {10, 10},
     fail,
     fail,
     fail,
     5,
     max_fail,
     fail},
    // A missing unweighted peak fails RMSE and log error, not the cost.
    {"missing unweighted peak",
     "2\n4 1 10 0\n4 0 10 0\n",
     {5, miss},
     {10, 10},
     0.25,
     fail,
     fail,
     5,
     max_fail,
     1.0},
    // A record beyond the simulated events counts as missing.
    {"record beyond the run",
     "2\n4 1 10 0\n4 1 10 0\n",
     {5},
     {10},
     fail,
     fail,
     fail,
     5,
     max_fail,
     fail},
    // Observed peak and volume of 0: absolute errors in the cost; logs fail.
    {"observed zeros",
     "1\n0 1 0 1\n",
     {0.5},
     {3},
     0.5 + 3,
     std::sqrt(0.25 + 9),
     fail,
     0.5,
     3,
     fail},
    // Nothing weighted: cost and HMLE -1.
    {"nothing weighted", "1\n4 0 10 0\n", {5}, {10}, -1, 0, 0, max_fail, max_fail, -1},
    // A perfect fit has an HMLE of 0 whatever the exponent.
    {"perfect fit", "2\n10 1 100 0\n20 1 100 0\n", {10, 20}, {100, 100}, 0, 0, 0, 20, max_fail, 0},
    // An observed peak of 1 (log 0) beside an exact peak leaves the HMLE
    // equation without a divisor; a simulated 0 has no log.
    {"zero divisor",
     "2\n1 1 100 0\n10 1 100 0\n",
     {0, 10},
     {100, 100},
     1,
     1,
     fail,
     10,
     max_fail,
     fail},
    // Observed peaks of 1 make the mean log 0.
    {"mean log of zero",
     "2\n1 1 100 0\n1 1 100 0\n",
     {2, 3},
     {100, 100},
     1 + 2,
     std::sqrt(5.0),
     std::log(2.0) + std::log(3.0),
     3,
     max_fail,
     fail},
};

class objective_eval_test : public calib_test_base {};

TEST_F(objective_eval_test, StatisticsFollowTheirDefinitions) {
  for (const stat_case &c : stat_cases) {
    SCOPED_TRACE(c.name);
    write_file("obs.txt", c.observations);
    objective_eval e;
    ASSERT_EQ(e.read_observations("obs.txt"), 1);
    std::vector<double> p{0.0}, v{0.0};
    p.insert(p.end(), c.peaks.begin(), c.peaks.end());
    v.insert(v.end(), c.volumes.begin(), c.volumes.end());
    const sim_tables sim{p.data(), v.data(), static_cast<int>(c.peaks.size())};
    const double params[2] = {0.0, 1.5};
    const double cost = e.evaluate(sim, 0, 1, params);
    EXPECT_NEAR(cost, c.cost, 1e-9);
    EXPECT_NEAR(e.stat_cost, c.cost, 1e-9);
    EXPECT_NEAR(e.stat_rmse, c.rmse, 1e-9);
    EXPECT_NEAR(e.stat_log_error, c.log_error, 1e-9);
    EXPECT_NEAR(e.stat_max_peak, c.max_peak, 1e-9);
    EXPECT_NEAR(e.stat_max_volume, c.max_volume, 1e-9);
    if (!std::isnan(c.hmle)) {
      EXPECT_NEAR(e.stat_hmle, c.hmle, 1e-5);
    }
    EXPECT_TRUE(std::isfinite(e.stat_hmle));
  }
}

TEST_F(objective_eval_test, MissingTablesGiveTheFailureValues) {
  write_file("obs.txt", "1\n4 1 10 1\n");
  objective_eval e;
  ASSERT_EQ(e.read_observations("obs.txt"), 1);
  const sim_tables none{};
  EXPECT_EQ(e.evaluate(none, 0, 0, nullptr), fail);
  EXPECT_EQ(e.stat_rmse, fail);
  EXPECT_EQ(e.stat_log_error, fail);
  EXPECT_EQ(e.stat_hmle, fail);
  EXPECT_EQ(e.stat_max_peak, max_fail);
  EXPECT_EQ(e.stat_max_volume, max_fail);
  // No cost log without tables; the event log shows the values as missing.
  EXPECT_FALSE(std::filesystem::exists("0_cost.out"));
  EXPECT_TRUE(calib_test::contains(read_file("0_obs.log"),
                                   "1    \t1.00  \t4.00        \t-999.99     \t1003.99     \t"));
}

TEST_F(objective_eval_test, ObservationFileErrors) {
  struct file_case {
    const char *text;  // null: no file
    int code;          // error code left in global_error
  } cases[] = {{nullptr, 0},
               {"0\n", 0},
               {"-2\n1 1 1 1\n", 0},
               {"3\n1 1 1 1\n2 1 2 1\n", 0},
               {"2\n1 1 1 1\n2 1 2\n", 135},
               // A token that is not wholly a number never reads as 0 or its digits.
               {"1\n5.5,abc\t7 0.25\n", 135},
               {"1\n5.5 1 7x 0.25\n", 135},
               {"1.5\n5.5 1 7 0.25\n", 0},
               // A count beyond the file's lines never sizes the tables.
               {"1333333331\n5.5 1 7 0.25\n", 0}};
  for (const file_case &c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "no file");
    std::filesystem::remove("obs.txt");
    if (c.text != nullptr) write_file("obs.txt", c.text);
    global_error = error_record{};
    objective_eval e;
    EXPECT_EQ(e.read_observations("obs.txt"), -1);
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_EQ(e.num_events, 0);
  }
  global_error = error_record{};
  // Commas and tabs separate.
  write_file("obs.txt", "1\n5.5,0\t7 0.25\n");
  objective_eval e;
  ASSERT_EQ(e.read_observations("obs.txt"), 1);
  EXPECT_EQ(e.obs_peak[1], 5.5);
  EXPECT_EQ(e.peak_weight[1], 0.0);
  EXPECT_EQ(e.obs_volume[1], 7.0);
  EXPECT_EQ(e.volume_weight[1], 0.25);
}

TEST_F(objective_eval_test, WritesItsThreeFilesInTheirFormats) {
  write_file("obs.txt", "2\n10 1 1000 1\n20 0 4000 0\n");
  objective_eval e;
  ASSERT_EQ(e.read_observations("obs.txt"), 1);
  const double p[] = {0, 12, 18}, v[] = {0, 900, 4100};
  const sim_tables sim{p, v, 2};
  const double params[] = {0, 0.5, 12.25};
  e.evaluate(sim, 0, 2, params);
  e.record_results(0, 1);
  const double p2[] = {0, 10, 18}, v2[] = {0, 1000, 4100};
  e.evaluate(sim_tables{p2, v2, 2}, 0, 2, params);
  e.record_results(0, 1);

  EXPECT_EQ(read_file("0_cost.out"),
            "p:12.000000, 2.000000  v:900.000000, -100.000000  \n"
            "Total Points: 2\ncost: 0.300000\n" +
                std::string(79, '-') +
                "\np:10.000000, 0.000000  v:1000.000000, 0.000000  \n"
                "Total Points: 2\ncost: 0.000000\n" +
                std::string(79, '-') + "\n");
  const std::string header =
      "Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim Vol     "
      "\tDiff\n";
  const std::string block =
      std::string(55, '-') + "\n" + header +
      "1    \t1.00  \t10.00       \t12.00       \t-2.00       \t1.00  \t1000.00     "
      "\t900.00      \t100.00      \n"
      "2    \t0.00  \t20.00       \t18.00       \t2.00        \t0.00  \t4000.00     "
      "\t4100.00     \t-100.00     \n\n\n";
  const std::string log = read_file("0_obs.log");
  EXPECT_EQ(log.substr(0, block.size()), block);
  EXPECT_EQ(log.size(), 2 * block.size());
  // HMLE of one weighted point is its squared residual; RMSE sqrt(2^2 + (100 x 20/4000)^2).
  EXPECT_EQ(read_file("results_all.out"),
            "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max "
            "Vol---\t: params\n"
            "0.30    \t4.0000      \t2.06        \t0.287682    \t12.00       \t900.00      \t: "
            "0.5000  12.2500  \n"
            "0.00    \t0.0000      \t0.00        \t0.000000    \t10.00       \t1000.00     \t: "
            "0.5000  12.2500  \n");
}

TEST_F(objective_eval_test, UnopenableCostLogIsSkipped) {
  write_file("obs.txt", "1\n10 1 1000 1\n");
  std::filesystem::create_directory("0_cost.out");  // a folder cannot be opened as a file
  objective_eval e;
  ASSERT_EQ(e.read_observations("obs.txt"), 1);
  const double p[] = {0, 12}, v[] = {0, 900};
  EXPECT_NEAR(e.cost(sim_tables{p, v, 1}, 0), 0.3, 1e-12);
}

TEST_F(objective_eval_test, RecorderKeepsDescendingListsWithTiesInArrivalOrder) {
  results_recorder r;
  const double a[] = {0, 1}, b[] = {0, 2}, c[] = {0, 3};
  r.add(1.0, 0, 0, 0, 5.0, 0, a, 1);
  r.add(3.0, 0, 0, 0, 5.0, 0, b, 1);
  r.add(2.0, 0, 0, 0, 7.0, 0, c, 1);
  std::vector<double> by_cost, by_volume;
  for (const sorted_result *n = r.by_cost; n != nullptr; n = n->next) by_cost.push_back(n->key);
  for (const sorted_result *n = r.by_max_volume; n != nullptr; n = n->next)
    by_volume.push_back(n->record->params[1]);
  EXPECT_EQ(by_cost, (std::vector<double>{3.0, 2.0, 1.0}));
  // Equal keys: the later run follows the earlier one.
  EXPECT_EQ(by_volume, (std::vector<double>{3, 1, 2}));
  r.reset();
  EXPECT_EQ(r.newest, nullptr);
  EXPECT_EQ(r.by_cost, nullptr);
}

}  // namespace
