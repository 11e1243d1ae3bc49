// Tests of one toolbox model evaluation: the value file, the model run, the
// post-model command through its one wrapper, the outputs removed before the
// run, the stop file, and a whole TOLVA run whose rain intensity comes from
// the toolbox's replacement list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "plane_project.h"
#include "toolbox_support.h"

namespace {

using tolva_test::linear_control;
using tolva_test::read_control_text;
using tolva_test::replaced;
using tolva_test::toolbox_exit;
using tolva_test::write_file;

std::vector<std::string> commands;  // what the command wrapper was given
std::string model_project;          // what the model was run with
std::string model_mode;

int record_command(const char *command) {
  commands.emplace_back(command);
  return 0;
}

// The model y = a + b x at x = 1, 2, 3, from the values of "values.in".
int linear_model(const char *project, calib_results *, const char *mode) {
  model_project = project;
  model_mode = mode;
  return tolva_test::write_line_outputs(3);
}

int failing_model(const char *, calib_results *, const char *) {
  return 1;
}

class toolbox_model_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    commands.clear();
    toolbox_command_run = record_command;
    calib_model_runner = linear_model;
  }
  void load(const std::string &text) {
    ASSERT_EQ(read_control_text(control_, text), 0);
    write_file("model.ins", "pif #\nl1 !o1!\nl1 !o2!\nl1 !o3!\n");
    ASSERT_EQ(open_instruction_files(control_, slots_), 0);
  }
  int evaluate(double pest_param::*slot, int run_type, bool check_stop = true) {
    testing::internal::CaptureStdout();
    const int status = evaluate_toolbox_model(control_, "-slm", slot, run_type, slots_, check_stop);
    out_ = testing::internal::GetCapturedStdout();
    return status;
  }
  pest_control control_;
  toolbox_slots slots_;
  std::string out_;
};

TEST_F(toolbox_model_test, values_model_command_and_outputs_in_order) {
  load(linear_control());
  ASSERT_EQ(evaluate(&pest_param::value, 0), 0) << out_;
  EXPECT_EQ(tolva_test::read_file("values.in"), "1.5000000E+00 1.0000000E+01 ");
  EXPECT_EQ(model_project, "p.prj");
  EXPECT_EQ(model_mode, "-slm");
  EXPECT_EQ(commands, std::vector<std::string>{"post.bat"});
  for (int x = 1; x <= 3; x++) EXPECT_DOUBLE_EQ(control_.obs[x].computed_base, 1.5 + 10.0 * x);

  // A perturbed run fills the trial slot and leaves the base.
  control_.params[1].perturbed_value_1 = 2.0;
  control_.params[2].perturbed_value_1 = std::log10(20.0);
  ASSERT_EQ(evaluate(&pest_param::perturbed_value_1, 1), 0);
  EXPECT_NEAR(control_.obs[3].computed_trial, 62.0, 1e-5);
  EXPECT_DOUBLE_EQ(control_.obs[3].computed_base, 31.5);
  EXPECT_EQ(commands.size(), 2u);
}

TEST_F(toolbox_model_test, no_post_model_command_unless_the_control_file_names_one) {
  load(replaced(linear_control(), "pre.bat post.bat", "pre.bat"));
  EXPECT_EQ(control_.pre_batch_file, "pre.bat");
  ASSERT_EQ(evaluate(&pest_param::value, 0), 0);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(run_post_model_command(control_), 0);
  EXPECT_TRUE(commands.empty());
}

// The outputs of the run before are removed, so a run that writes nothing is
// an error, never the old values read as new.
TEST_F(toolbox_model_test, a_failed_run_is_never_read_as_new) {
  load(linear_control());
  write_file("model.out", "1\n2\n3\n");
  calib_model_runner = failing_model;
  EXPECT_EQ(evaluate(&pest_param::value, 0), 1);
  EXPECT_FALSE(std::filesystem::exists("model.out"));
  EXPECT_NE(out_.find("model.out read by the instruction file model.ins cannot be opened"),
            std::string::npos);
  EXPECT_TRUE(std::isnan(control_.obs[1].computed_base));
}

TEST_F(toolbox_model_test, stop_file_is_obeyed_after_a_run_that_read_its_outputs) {
  load(linear_control());
  write_file("pest.stp", "7\n");
  EXPECT_EQ(evaluate(&pest_param::value, 0), 0);
  EXPECT_FALSE(std::filesystem::exists("pest.stp"));
  write_file("pest.stp", "1\n");
  EXPECT_EQ(evaluate(&pest_param::value, 0, false), 0);  // the final runs do not look
  int status = -1;
  try {
    evaluate(&pest_param::value, 0);
  } catch (const toolbox_exit &e) {
    status = e.status;
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(status, 0);
}

// A whole TOLVA run: the rain intensity comes from "tolva.in" and
// "values.in", and the instruction file reads the summary's rain volume,
// which is intensity x duration x area (10 minutes on 2500 m2).
TEST_F(toolbox_model_test, tolva_run_reads_its_rain_from_the_toolbox_values) {
  std::string cards = tolva_test::without_card(tolva_test::short_plane_cards(), "rain_intensity");
  tolva_test::write_plane_project("replace_params tolva.in\nreplace_vals values.in\n" + cards +
                                  "rain_intensity [RAIN]\n");
  const std::string control =
      "pcf\n* control data\n"
      "restart estimation\n1 1 1 0 1\n0 1 single point 1 0 0\n5.0 2.0 0.3 0.03 10\n"
      "3.0 3.0 0.001 0\n0.1 noaptmax\n30 0.01 3 3 0.01 3\n1 1 1\n0 0 1.1 0 0.5 p.prj\n"
      "* parameter groups\nrain relative 0.01 0.0 switch 2.0 parabolic\n"
      "* parameter data\nRAIN none relative 20 1 100 rain 1.0 0.0 1\n"
      "* observation groups\nvolumes\n* observation data\nvol 10.0 1.0 volumes\n"
      "* model command line\n* model input/output\nsum.ins run.sum\n";
  ASSERT_EQ(read_control_text(control_, control), 0);
  write_file("sum.ins", "pif #\n#Total amount of precip=# !vol!\n");
  ASSERT_EQ(open_instruction_files(control_, slots_), 0);
  calib_model_runner = run_model;
  const double area = 25 * 10.0 * 10.0;  // m2
  const double hours = 10.0 / 60.0;
  ASSERT_EQ(evaluate(&pest_param::value, 0), 0) << out_;
  EXPECT_NEAR(control_.obs[1].computed_base, 0.020 * hours * area, 0.005);
  control_.params[1].perturbed_value_1 = 40.0;
  ASSERT_EQ(evaluate(&pest_param::perturbed_value_1, 1), 0) << out_;
  EXPECT_NEAR(control_.obs[1].computed_trial, 0.040 * hours * area, 0.005);
  EXPECT_TRUE(commands.empty());
}

}  // namespace
