// Tests of the trajectory-recording local searches: the trail test, the
// vectors and objectives a search appends to the trail, its run count, and
// a search that ends near an earlier trail. The linear case's model runs in
// the process and counts its runs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "global_search_support.h"

namespace {

using tolva_test::linear_control;
using tolva_test::replaced;

// phi of the linear case at held values a and log10 b.
double held_phi(double a, double log_b) {
  return tolva_test::line_phi(a, std::pow(10.0, log_b));
}

int runs() {
  return static_cast<int>(tolva_test::model_log().values.size());
}

// The linear case with a third, fixed parameter d = 7, opened as a global
// search opens it, and a trail of 40 columns.
class slm_trajectory_test : public tolva_test::global_search_test {
 protected:
  void open(const std::string &termination = "30 0.01 3 3 0.01 3",
            const std::string &end_point_distance = "0.5") {
    std::string text = replaced(linear_control(), "2 3 1 0 1", "3 3 1 0 1");
    text = replaced(text, "30 0.01 3 3 0.01 3", termination);
    text = replaced(text, "1.1 0 0.5 p.prj", "1.1 0 " + end_point_distance + " p.prj");
    text = replaced(text, "b log factor 10 1 100 line 1.0 0.0 1\n",
                    "b log factor 10 1 100 line 1.0 0.0 1\nd fixed factor 7 0 10 line 1.0 0.0 1\n");
    tolva_test::write_file("case.pst", text);
    testing::internal::CaptureStdout();
    ASSERT_EQ(read_control_file(c_, 3, argv_), 0);
    ASSERT_EQ(open_template_files(c_, templates_), 0);
    ASSERT_EQ(read_template_files(c_, templates_), 0);
    ASSERT_EQ(open_instruction_files(c_, instructions_), 0);
    ASSERT_EQ(check_param_values(c_), 0);
    set_tied_ratios(c_);
    ASSERT_EQ(open_case_files(3, argv_, files_), 0);
    testing::internal::GetCapturedStdout();
  }
  // Starts a search at (a, b): its start vector becomes the next column.
  void start_at(double a, double b) {
    c_.params[1].value = a;
    c_.params[2].value = std::log10(b);
    count_++;
    for (int p = 1; p <= 3; p++) trail_[p][count_] = c_.params[p].value;
  }
  int search(bool mlsl, int *run_count) {
    testing::internal::CaptureStdout();
    const int status =
        mlsl ? slm_optimise_mlsl(3, argv_, c_, files_.names, files_.rec.get(), files_.sen.get(),
                                 files_.mtt.get(), files_.par.get(), templates_, instructions_,
                                 trail_, objective_, 40, &count_, run_count)
             : slm_optimise_tr(3, argv_, c_, files_.names, files_.rec.get(), files_.sen.get(),
                               files_.mtt.get(), files_.par.get(), templates_, instructions_,
                               trail_, 40, &count_, run_count);
    testing::internal::GetCapturedStdout();
    std::fflush(files_.rec.get());
    return status;
  }
  char program_[6] = "tolva", mode_[4] = "-tr", case_[5] = "case";
  char *argv_[4] = {program_, mode_, case_, nullptr};
  pest_control c_;
  toolbox_slots templates_, instructions_;
  toolbox_case_files files_;
  matrix trail_{1, 3, 1, 40};
  matrix objective_{1, 1, 1, 40};
  int count_ = 0;
};

// Columns 1..count only; an identical vector and a parameter with equal
// bounds add nothing; a distance of 0 or less never fires.
TEST_F(slm_trajectory_test, trail_test_by_normalised_distance) {
  pest_control c;
  c.num_params = 3;
  c.params.resize(4);
  const double held[4][3] = {{}, {0.0, -10, 10}, {1.0, 0, 2}, {4.0, 4, 4}};  // value, bounds
  for (int p = 1; p <= 3; p++) {
    c.params[p].value = held[p][0];
    c.params[p].lower_bound = held[p][1];
    c.params[p].upper_bound = held[p][2];
  }
  matrix table(1, 3, 1, 3);
  const double columns[4][3] = {{}, {0.0, 1.0, 4.0}, {2.0, 1.1, 4.0}, {0.0, 1.0, 4.0}};
  for (int t = 1; t <= 3; t++)
    for (int p = 1; p <= 3; p++) table[p][t] = columns[t][p - 1];
  // Column 2 lies at sqrt(0.1^2 + 0.05^2) = 0.1118 from the current vector.
  const struct {
    int count;
    double distance;
    int flag;
  } rows[] = {{1, 0.5, 0}, {2, 0.5, 1}, {2, 0.11, 0}, {2, 0.112, 1}, {3, 0.0, 0}, {2, -1.0, 0}};
  for (const auto &r : rows) {
    c.end_point_distance = r.distance;
    int flag = -1;
    EXPECT_EQ(near_previous_endpoint(r.count, table, c, &flag), 0);
    EXPECT_EQ(flag, r.flag) << r.count << " " << r.distance;
  }
}

// A search on an empty trail: its start and every iteration's vector, all
// rows written, each with its own phi; no Jacobian file; the run count is
// the model's.
TEST_F(slm_trajectory_test, search_records_its_path_and_runs) {
  open("30 0.01 3 3 0.01 3", "0.01");
  start_at(-5.0, 50.0);
  int run_count = -1;
  ASSERT_EQ(search(true, &run_count), 0);
  EXPECT_EQ(run_count, runs());
  EXPECT_FALSE(std::filesystem::exists("jac.txt"));
  ASSERT_GE(count_, 3);
  for (int t = 1; t <= count_; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(trail_[3][t], 7.0);  // the fixed parameter's row too
    EXPECT_NEAR(objective_[1][t], held_phi(trail_[1][t], trail_[2][t]),
                1e-6 * (1 + objective_[1][t]));
  }
  EXPECT_NEAR(trail_[1][count_], 1.0, 0.05);
  EXPECT_NEAR(std::pow(10.0, trail_[2][count_]), 2.0, 0.05);
}

// The same start with and without an earlier trail at the minimum: with
// it the search ends once it comes near that trail, in fewer runs, and
// makes its final run with the best values.
TEST_F(slm_trajectory_test, search_ends_near_an_earlier_trail) {
  open("30 1e-6 3 3 1e-6 3", "0.05");
  start_at(-5.0, 50.0);
  int alone = 0;
  ASSERT_EQ(search(false, &alone), 0);
  const int first_columns = count_;

  start_at(-5.0, 50.0);
  int repelled = 0;
  ASSERT_EQ(search(false, &repelled), 0);
  EXPECT_LT(repelled, alone);
  EXPECT_GT(count_, first_columns + 1);  // it moved before it stopped
  const std::string rec = tolva_test::read_file("case.rec");
  const std::string last = "The model has been run one final time using best parameters.\n";
  EXPECT_NE(rec.rfind(last), rec.find(last));  // both searches made their final run
}

// One iteration appends nothing; none is one run with its phi recorded; a
// failed run ends the search with its runs counted.
TEST_F(slm_trajectory_test, short_and_failed_searches) {
  const struct {
    const char *termination;
    int fail_at;  // the run that writes no output, 0: none
    bool ok;
    int columns;
    int runs;       // the model's runs
    int uncounted;  // runs the count leaves out: the final run after the limit
  } rows[] = {{"1 0.01 3 3 0.01 3", 0, true, 1, 5, 1},
              {"0 0.01 3 3 0.01 3", 0, true, 1, 1, 0},
              {"30 0.01 3 3 0.01 3", 3, false, 1, 3, 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.termination);
    c_ = pest_control{};
    count_ = 0;
    tolva_test::model_log() = tolva_test::line_model_log{};
    if (r.fail_at != 0) tolva_test::model_log().fail_at = {r.fail_at};
    open(r.termination);
    start_at(-5.0, 50.0);
    objective_[1][1] = -1;
    int run_count = -1;
    const int status = search(true, &run_count);
    EXPECT_EQ(status == 0, r.ok);
    EXPECT_EQ(count_, r.columns);
    EXPECT_EQ(runs(), r.runs);
    EXPECT_EQ(run_count, r.runs - r.uncounted);
    if (r.ok) {
      EXPECT_NEAR(objective_[1][1], held_phi(-5.0, std::log10(50.0)), 1e-6);
    }
  }
}

}  // namespace
