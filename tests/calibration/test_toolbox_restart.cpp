// Tests of the toolbox's optimisation state, its restart file written and
// read back, the restart files that do not fit, and the stop file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "toolbox_support.h"

namespace {

using tolva_test::linear_control;
using tolva_test::read_control_text;
using tolva_test::read_file;
using tolva_test::replaced;
using tolva_test::toolbox_exit;
using tolva_test::write_file;

// The tests share a control record with two adjustable parameters, three observations and one
// prior item. They size an slm_state from it with setup_slm_state before they fill, write or read
// that state.
class restart_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    // The changed digit raises the prior count from 0 to 1 and the appended section supplies that
    // one item, so the two edits belong together. The item gives the state tables a fourth row
    // beside the three observations.
    const std::string prior = replaced(linear_control(), "2 3 1 0 1", "2 3 1 1 1") +
                              "* prior information\npi1 1.0 * a = 1.0 1.0 heads\n";
    ASSERT_EQ(read_control_text(c_, prior), 0);
    count_param_kinds(c_);
    names_.rst = "case.rst";
  }
  // Fills every restart value of `s` and of the control record with its own number.
  void fill(slm_state &s) {
    double v = 0.125;
    // Successive calls give 0.5, 0.875, 1.25 and so on, up to 26.0 at the 69th call. All are
    // multiples of 0.125, which a double holds exactly and three decimals write in full. No two
    // are alike, so a value read back into the wrong place shows up.
    const auto next = [&v] { return v += 0.375; };
    c_.slm_switch = 1, c_.full_update_flag = 1, c_.full_update_threshold = next();
    c_.cyclic_columns = 2, c_.phi_ratio = next();
    for (int i = 1; i <= 4; i++)
      for (int j = 1; j <= 2; j++) s.jacobian[i][j] = next(), s.saved_jacobian[i][j] = next();
    s.iteration_count = 31;  // after the last of 30 iterations
    // These give a ratio of 2 / 8 = 0.25, while phi_ratio was filled with 0.875 above, so the
    // round trip can tell a recomputed ratio from the filled one.
    s.phi = 2.0, s.phi_start = 8.0;
    for (int i = 1; i <= 31; i++) s.phi_history[i] = next();
    for (int i = 1; i <= 2; i++) s.best_values[i] = next(), s.start_values[i] = next();
    for (int i = 1; i <= 3; i++) {
      s.best_obs_values[i] = next();
      c_.obs[i].computed_base = next();
      c_.obs[i].computed_trial = next();
    }
    s.lowest_phi = next(), s.lowest_phi_index = 4, s.three_point_switched = 1;
    c_.params[1].value = next(), c_.params[2].value = next();
    c_.obs_groups[1].phi_contribution = next();
    c_.lambda_initial = next();
    s.max_rel_change = next(), s.small_change_count = 3, s.last_rel_change = next();
    // The refusal test finds the model call count by its text, 77 at a line end, so changing this
    // number means changing the rows there too.
    s.model_calls = 77, s.cycle_position = 2;
  }
  pest_control c_;
  case_file_names names_;
};

TEST_F(restart_test, state_tables_follow_the_counts) {
  slm_state s;
  setup_slm_state(s, c_);
  EXPECT_EQ(s.jacobian.row_high(), 4);  // three observations and a prior item
  EXPECT_EQ(s.jacobian.col_high(), 2);
  EXPECT_EQ(s.weight_matrix.col_high(), 4);
  EXPECT_EQ(s.prior_matrix.row_high(), 1);
  // Index 31 is needed because the iteration count stands one past the 30 allowed iterations once
  // the last has finished.
  EXPECT_EQ(s.phi_history.size(), 31);
  EXPECT_EQ(s.trial_obs_values.col_high(), 10);
  EXPECT_EQ(s.adjustable[1], 1);
  EXPECT_EQ(s.adjustable[2], 2);
}

TEST_F(restart_test, restart_written_and_read_back_reproduces_the_state) {
  slm_state s;
  setup_slm_state(s, c_);
  fill(s);
  const pest_control written = c_;
  ASSERT_EQ(write_restart_file(s, c_, names_), 0);
  // A successful write must leave nothing behind under the .new name.
  EXPECT_FALSE(std::filesystem::exists("case.rst.new"));

  // The target is built from the control file alone, in the order the reader needs: counts first,
  // then tables sized from them, then the restart values. Matches with the filled numbers
  // therefore come from the restart file.
  pest_control c;
  ASSERT_EQ(read_control_text(c, read_file("case.pst")), 0);
  count_param_kinds(c);
  slm_state r;
  setup_slm_state(r, c);
  ASSERT_EQ(read_restart_file(r, c, names_), 0);
  // For values from 8 upwards, neighbouring doubles lie more than 1e-15 apart, so there the
  // comparison demands exact equality.
  constexpr double eps = 1e-15;  // 18 decimals of values below 100
  EXPECT_EQ(c.slm_switch, 1);
  EXPECT_EQ(c.cyclic_columns, 2);
  EXPECT_NEAR(c.full_update_threshold, written.full_update_threshold, eps);
  for (int i = 1; i <= 4; i++)
    for (int j = 1; j <= 2; j++) {
      EXPECT_NEAR(r.jacobian[i][j], s.jacobian[i][j], eps);
      EXPECT_NEAR(r.saved_jacobian[i][j], s.saved_jacobian[i][j], eps);
    }
  EXPECT_EQ(r.iteration_count, 31);
  for (int i = 1; i <= 31; i++) EXPECT_NEAR(r.phi_history[i], s.phi_history[i], eps);
  for (int i = 1; i <= 3; i++) {
    EXPECT_NEAR(r.best_obs_values[i], s.best_obs_values[i], eps);
    EXPECT_NEAR(c.obs[i].computed_base, written.obs[i].computed_base, eps);
    EXPECT_NEAR(c.obs[i].computed_trial, written.obs[i].computed_trial, eps);
  }
  for (int i = 1; i <= 2; i++) {
    EXPECT_NEAR(r.best_values[i], s.best_values[i], eps);
    EXPECT_NEAR(r.start_values[i], s.start_values[i], eps);
    EXPECT_NEAR(c.params[i].value, written.params[i].value, eps);
  }
  EXPECT_NEAR(r.lowest_phi, s.lowest_phi, eps);
  EXPECT_EQ(r.lowest_phi_index, 4);
  EXPECT_EQ(r.three_point_switched, 1);
  EXPECT_NEAR(c.obs_groups[1].phi_contribution, written.obs_groups[1].phi_contribution, eps);
  EXPECT_NEAR(c.lambda_initial, written.lambda_initial, eps);
  EXPECT_NEAR(r.max_rel_change, s.max_rel_change, eps);
  EXPECT_EQ(r.small_change_count, 3);
  EXPECT_NEAR(r.last_rel_change, s.last_rel_change, eps);
  EXPECT_EQ(r.model_calls, 77);
  EXPECT_EQ(r.cycle_position, 2);
  EXPECT_EQ(c.phi_ratio, 0.25);  // phi / phi_start of the restored iteration
}

// A restart written before the first iteration holds the ratio to a phi of 0
// and may hold the phi of a failed run: its own infinities and values beyond
// those of input numbers read back.
TEST_F(restart_test, infinite_and_huge_values_of_the_writer_read_back) {
  slm_state s;
  setup_slm_state(s, c_);
  fill(s);
  s.phi_history[2] = HUGE_VAL;
  s.lowest_phi = 1e40;
  c_.phi_ratio = HUGE_VAL;
  ASSERT_EQ(write_restart_file(s, c_, names_), 0);
  slm_state r;
  setup_slm_state(r, c_);
  testing::internal::CaptureStdout();
  // The streamed message is evaluated only when the assertion fails. The capture is thus ended
  // here on failure and by the next statement on success, never twice.
  ASSERT_EQ(read_restart_file(r, c_, names_), 0) << testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStdout();
  // Infinity needs an exact comparison, since the difference of two infinities is not a number and
  // would fail a tolerance check.
  EXPECT_EQ(r.phi_history[2], HUGE_VAL);
  EXPECT_EQ(r.lowest_phi, 1e40);
  // The value after the infinity, 8.0, must still land in its own place, which shows that the
  // reader consumed exactly one number for it.
  EXPECT_EQ(r.phi_history[3], s.phi_history[3]);
}

TEST_F(restart_test, restart_files_that_do_not_fit_are_refused) {
  slm_state s;
  setup_slm_state(s, c_);
  fill(s);
  ASSERT_EQ(write_restart_file(s, c_, names_), 0);
  const std::string whole = read_file("case.rst");
  // Each row damages the same valid file in one way. The 40 iterations are refused because they
  // exceed even the 31 that a finished run of 30 may hold, which the round trip accepts.
  const struct {
    const char *fault;
    std::string text;
    const char *message;
  } rows[] = {
      {"ends early", whole.substr(0, whole.size() / 2), "ends early or holds a value"},
      {"a word", replaced(whole, "77\n", "many\n"), "ends early or holds a value"},
      {"not a number", replaced(whole, "77\n", "nan\n"), "ends early or holds a value"},
      {"hexadecimal", replaced(whole, "\n2.000000000000000000\n", "\n0x2\n"),
       "ends early or holds a value"},
      {"more values", whole + "1.5\n", "holds more values than the control file needs"},
      {"too many iterations", replaced(whole, "\n31\n", "\n40\n"),
       "holds 40 iterations; the control file allows 30"},
  };
  for (const auto &r : rows) {
    write_file("case.rst", r.text);
    slm_state t;
    // A fresh state per row keeps values from an earlier, partly read file out of the next one; c_
    // is shared by all rows.
    setup_slm_state(t, c_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_restart_file(t, c_, names_), 1) << r.fault;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(r.message), std::string::npos) << r.fault;
  }
}

// The reader fails with its message; it never ends the program itself.
TEST_F(restart_test, missing_restart_file_is_a_failure_with_its_message) {
  slm_state s;
  setup_slm_state(s, c_);
  // The -1 stays unless toolbox_exit is caught, so it stands for a reader that returned normally.
  int status = -1;
  std::string out;
  testing::internal::CaptureStdout();
  try {
    EXPECT_EQ(read_restart_file(s, c_, names_), 1);
  } catch (const toolbox_exit &e) {
    status = e.status;
  }
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, -1) << "the reader ended the program";
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(out.find("\n\nError opening the restart file.\nPossibly previous run was not halted "
                     "prematurely.\n\n"),
            0u)
      << out;
}

// Codes 1 to 3 end the program and leave the file in place; other contents let the run go on and
// the file is removed.
TEST_F(restart_test, stop_file_codes) {
  const struct {
    const char *text;  // null: no stop file
    int status;        // -1: the run goes on
    bool file_stays;
    const char *message;
  } rows[] = {
      {nullptr, -1, false, ""},
      {"1\n", 0, true, ""},
      {"2\n", 1, true,
       "\n\nThe toolbox does not currently support\nceasing execution with a full parameter "
       "statistics printout.\n\n"},
      {"3\n", 1, true, "\n\nThe toolbox does not currently support pausing execution.\n\n"},
      {"7\n", -1, false, ""},
      {"stop\n", -1, false, ""},
  };
  for (const auto &r : rows) {
    // Rows that end the program leave their file behind, so it is cleared before the next row,
    // above all for the one without a file.
    std::filesystem::remove("pest.stp");
    if (r.text != nullptr) write_file("pest.stp", r.text);
    int status = -1;
    testing::internal::CaptureStdout();
    try {
      EXPECT_EQ(check_stop_file(), 0);
    } catch (const toolbox_exit &e) {
      status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.message);
    EXPECT_EQ(status, r.status) << (r.text ? r.text : "none");
    EXPECT_EQ(std::filesystem::exists("pest.stp"), r.file_stays) << (r.text ? r.text : "none");
  }
}

}  // namespace
