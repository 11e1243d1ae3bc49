// Monte Carlo calibration with a seeded generator and injected objectives:
// draws within their bounds, fixed parameters, the best draw, the log and
// best files in their formats, and the input and observation errors.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "calib_fixture.h"

namespace {

using calib_test::calib_test_base;
using calib_test::contains;
using tolva_test::read_file;
using tolva_test::write_file;

// Costs the scripted objective hands out, one per call; afterwards a cost
// from the draw itself.
std::vector<double> scripted_costs;
int calls = 0;

double scripted(const char *, const char *, double *x, objective_eval *, int, const char *) {
  // A model run empties the replacement list, as this one does.
  free_replace_list();
  const double cost = calls < static_cast<int>(scripted_costs.size()) ? scripted_costs[calls]
                                                                      : std::fabs(x[1] - 2.0);
  ++calls;
  return cost;
}

class montecarlo_test : public calib_test_base {
 protected:
  void SetUp() override {
    calib_test_base::SetUp();
    write_file("params.in", "4\n[ROUGH] \"%6.3lf\"\n[K] \"%8.5lf\"\n[A] \"%lf\"\n[B] \"%lf\"\n");
    write_file("obs.txt", "1\n1 1 1 1\n");
    scripted_costs.clear();
    calls = 0;
  }
  // Rows of the draw log, each the cost and the draw.
  static std::vector<std::vector<double>> log_rows() {
    std::istringstream in(read_file("log_file_p0.log"));
    std::string line;
    std::getline(in, line);  // header
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
      std::istringstream l(line);
      std::vector<double> row;
      double v;
      while (l >> v) row.push_back(v);
      rows.push_back(row);
    }
    return rows;
  }
};

const char *const mc_input =
    "p.prj\nparams.in\nobs.txt\n4\n"
    "0.5 4.5\n"     // drawn
    "0.5\n"         // fixed
    "0.5 # held\n"  // fixed, with a comment
    "0.5 0\n";      // an upper bound below the lower one

TEST_F(montecarlo_test, DrawsStayInBoundsAndTheBestIsTheSmallestCost) {
  write_file("mc.in", mc_input);
  montecarlo mc(300, "mc.in", global_run_control);
  mc.seed_generator(4711);
  mc.objective = scripted;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(mc.run(), 1);
  mc.report_best();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 300);

  const auto rows = log_rows();
  ASSERT_EQ(rows.size(), 300u);
  double best = 1e300;
  std::vector<double> best_row;
  for (const auto &r : rows) {
    ASSERT_EQ(r.size(), 5u);
    EXPECT_GE(r[1], 0.5);
    EXPECT_LT(r[1], 4.5);
    EXPECT_EQ(r[2], 0.5);
    EXPECT_EQ(r[3], 0.5);
    EXPECT_GE(r[4], 0.0);
    EXPECT_LE(r[4], 0.5);
    if (std::fabs(r[0]) < best) {
      best = std::fabs(r[0]);
      best_row = r;
    }
  }
  EXPECT_NEAR(mc.best_cost, best, 1e-6);
  EXPECT_NEAR(mc.best[1], best_row[1], 1e-6 * std::fabs(best_row[1]));
  // Header keys with their brackets, from the list as it stood before the runs.
  const std::string log = read_file("log_file_p0.log");
  EXPECT_EQ(log.substr(0, log.find('\n') + 1), "Cost  \t[ROUGH]\t[K]\t[A]\t[B]\t\n");

  char want[200];
  std::snprintf(want, sizeof want, "%lf:  %le %le %le %le \n", mc.best_cost, mc.best[1], mc.best[2],
                mc.best[3], mc.best[4]);
  EXPECT_EQ(read_file("best.out"), want);
  std::snprintf(want, sizeof want,
                "\n\nBest objective function value: %lf\nParameters:\n %lf %lf %lf %lf \n",
                mc.best_cost, mc.best[1], mc.best[2], mc.best[3], mc.best[4]);
  EXPECT_TRUE(contains(console, want)) << console;
}

TEST_F(montecarlo_test, DrawsFollowTheGeneratorOverItsFifteenBitRange) {
  write_file("mc.in", "p.prj\nparams.in\nobs.txt\n1\n-2 6\n");
  montecarlo mc(1, "mc.in", global_run_control), twin(1, "mc.in", global_run_control);
  mc.seed_generator(99);
  twin.seed_generator(99);
  int lowest = 32767, highest = 0;
  for (int k = 0; k < 20000; ++k) {
    mc.draw_parameters();
    const int r = twin.next_random();
    ASSERT_EQ(mc.current[1], -2.0 + r / 32768.0 * 8.0);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_LT(lowest, 10);
  EXPECT_GT(highest, 32757);
}

TEST_F(montecarlo_test, BestNeedsAStrictlySmallerMagnitude) {
  write_file("mc.in", "p.prj\nparams.in\nobs.txt\n1\n0 1\n");
  scripted_costs = {-3.0, 2.0, -2.0, 2.5};
  montecarlo mc(4, "mc.in", global_run_control);
  mc.seed_generator(1);
  mc.objective = scripted;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(mc.run(), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(mc.best_cost, 2.0);
  EXPECT_NEAR(mc.best[1], log_rows()[1][1], 1e-6);
}

TEST_F(montecarlo_test, MissingFilesStopBeforeAnyDraw) {
  struct file_case {
    const char *name;
    const char *input;  // null: no input file
    const char *observations;
    const char *message;
  } cases[] = {
      {"no input", nullptr, "1\n1 1 1 1\n", "Error: unable to read the input monte carlo file.\n"},
      {"no parameters", "p.prj\nparams.in\nobs.txt\n", "1\n1 1 1 1\n",
       "Error: unable to read the input monte carlo file.\n"},
      {"no observations", "p.prj\nparams.in\nobs.txt\n1\n0 1\n", nullptr,
       "Error: unable to open the observation file for reading or problem while reading "
       "it.\nAttempted to read file: obs.txt\n"},
      {"short observation", "p.prj\nparams.in\nobs.txt\n1\n0 1\n", "1\n1 1 1\n",
       "Error: observed data file improperly formatted.\n"},
      // A bound or count that is not wholly a number never reads as 0 or its digits.
      {"bound with a word", "p.prj\nparams.in\nobs.txt\n1\n0.5 abc\n", "1\n1 1 1 1\n",
       "Error: unable to read the input monte carlo file.\n"},
      {"bound with a stray letter", "p.prj\nparams.in\nobs.txt\n1\n0 1x\n", "1\n1 1 1 1\n",
       "Error: unable to read the input monte carlo file.\n"},
      // The message names the file and the line of the bound.
      {"lower bound named", "p.prj\nparams.in\nobs.txt\n2\n0 1\nk 3\n", "1\n1 1 1 1\n",
       "Error: line 6 of the Monte Carlo input file mc.in: the lower bound \"k\" is not a "
       "number.\n"},
      {"upper bound named", "p.prj\nparams.in\nobs.txt\n1\n0.5 abc\n", "1\n1 1 1 1\n",
       "Error: line 5 of the Monte Carlo input file mc.in: the upper bound \"abc\" is not a "
       "number.\n"},
      {"bound missing", "p.prj\nparams.in\nobs.txt\n2\n0 1\n\n", "1\n1 1 1 1\n",
       "Error: line 6 of the Monte Carlo input file mc.in: the lower bound is missing.\n"},
      {"bounds cut short", "p.prj\nparams.in\nobs.txt\n3\n0 1\n0 1\n", "1\n1 1 1 1\n",
       "Error: the Monte Carlo input file mc.in ends before line 7, the bounds of parameter 3 "
       "of 3.\n"},
      {"count not whole", "p.prj\nparams.in\nobs.txt\n1.5\n0 1\n", "1\n1 1 1 1\n",
       "Error: unable to read the input monte carlo file.\n"},
      // A typo'd count would size the bounds by it (3.2 GB).
      {"count beyond the file", "p.prj\nparams.in\nobs.txt\n400000000\n0 1\n", "1\n1 1 1 1\n",
       "Error: unable to read the input monte carlo file.\n"},
  };
  for (const file_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("mc.in");
    std::filesystem::remove("obs.txt");
    if (c.input != nullptr) write_file("mc.in", c.input);
    if (c.observations != nullptr) write_file("obs.txt", c.observations);
    calls = 0;
    global_error = error_record{};
    ::testing::internal::CaptureStdout();
    const int ran = run_montecarlo_mode(global_run_control, 5, "mc.in");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(contains(out, c.message)) << out;
    EXPECT_FALSE(std::filesystem::exists("best.out"));
  }
  global_error = error_record{};
}

}  // namespace
