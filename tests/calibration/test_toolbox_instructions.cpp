// Tests of the instruction interpreter: line advances, markers, tabs,
// whitespace, free and fixed observations over small model outputs, the
// run types' slots, name matching, and the faults that stop the reading with
// the instruction file and line instead of leaving a stale or zero value.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "toolbox_support.h"

namespace {

using tolva_test::toolbox_exit;
using tolva_test::write_file;

class instructions_test : public tolva_test::toolbox_test {
 protected:
  // A control record with the observations `names` and one instruction file.
  void use_obs(const std::vector<std::string> &names) {
    control_ = pest_control{};
    control_.num_obs = static_cast<int>(names.size());
    control_.obs.assign(control_.num_obs + 1, pest_obs{});
    for (int i = 1; i <= control_.num_obs; i++) control_.obs[i].name = names[i - 1];
    control_.num_instructions = 1;
    control_.instructions.assign(2, instruction_file_rec{"model.ins", "model.out"});
  }
  // Reads `output` by `instructions` for `run_type`; the status.
  int read(const std::string &instructions, const std::string &output, int run_type = 0) {
    write_file("model.ins", instructions);
    write_file("model.out", output);
    toolbox_slots slots;
    EXPECT_EQ(open_instruction_files(control_, slots), 0);
    testing::internal::CaptureStdout();
    const int status = read_model_outputs(control_, run_type, slots);
    out_ = testing::internal::GetCapturedStdout();
    close_instruction_files(control_, slots);
    return status;
  }
  double base(int i) const { return control_.obs[i].computed_base; }
  pest_control control_;
  std::string out_;
};

TEST_F(instructions_test, each_kind_of_instruction_reads_its_value) {
  const struct {
    const char *kind;
    const char *instructions;
    const char *output;
    double q1;
    double q2;
  } rows[] = {
      // The example of the format: free observations on two lines.
      {"line advances", "pif #\nl1 !q1!\nl1 !q2!\n", "   1.5\n  -2.0E+01\n", 1.5, -20.0},
      {"skipped lines", "pif #\nl2 !q1!\nl2 !q2!\n", "9\n1\n8\n2\n", 1.0, 2.0},
      {"line advance alone", "pif #\nl2\nl1 !q1! !q2!\n", "9\n8\n3 4\n", 3.0, 4.0},
      // A fixed observation at the start of a line takes its first number,
      // whatever its column.
      {"fixed", "pif #\nl1 [q1]1:10\nl1 [q2]3:10\n", "               42.5\nxy 6.25\n", 42.5, 6.25},
      {"fixed with a tail", "pif #\nl1 [q1]1:8\nl1 [q2]1:8\n", "  1.5 m3 total\n  2.5\n", 1.5, 2.5},
      // A marker leaves the reader just after its text.
      {"marker", "pif #\n#Total# !q1!\n#Total# !q2!\n", "x 9\nsum: Total  3.25 m3\nTotal\t-1e-3\n",
       3.25, -1e-3},
      {"marker then lines", "pif @\n@Volumes@\nl2 !q1!\nl1 !q2!\n",
       "head\nVolumes\n a\n 10.5\n 11.5\n", 10.5, 11.5},
      {"tab and whitespace", "pif #\nl1 t4 !q1!\nl1 w w !q2!\n", "abc 7.5\nx  y 8.5\n", 7.5, 8.5},
  };
  for (const auto &r : rows) {
    use_obs({"q1", "q2"});
    EXPECT_EQ(read(r.instructions, r.output), 0) << r.kind << "\n" << out_;
    EXPECT_DOUBLE_EQ(base(1), r.q1) << r.kind;
    EXPECT_DOUBLE_EQ(base(2), r.q2) << r.kind;
  }
}

TEST_F(instructions_test, run_types_fill_their_own_slot) {
  use_obs({"q1"});
  control_.obs[1].computed_base = 11.0;
  ASSERT_EQ(read("pif #\nl1 !q1!\n", "2.5\n", 1), 0);
  EXPECT_EQ(control_.obs[1].computed_trial, 2.5);
  ASSERT_EQ(read("pif #\nl1 !q1!\n", "3.5\n", 2), 0);
  EXPECT_EQ(control_.obs[1].computed_second, 3.5);
  EXPECT_EQ(control_.obs[1].computed_base, 11.0);
}

// An instruction name matches the name as written, or its lower- or
// upper-case form, in control-file order.
TEST_F(instructions_test, names_match_as_written_or_in_one_case) {
  const struct {
    std::vector<std::string> names;
    int taker;  // 0: no observation takes it
  } rows[] = {{{"aB", "Ab"}, 2}, {{"aB", "ab"}, 2}, {{"aB", "AB"}, 2}, {{"aB"}, 0}};
  for (const auto &r : rows) {
    use_obs(r.names);
    const int status = read("pif #\nl1 !Ab!\n", "5\n");
    if (r.taker == 0) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(out_.find("\"Ab\" is not an observation of the control file"), std::string::npos);
    } else {
      EXPECT_EQ(control_.obs[r.taker].computed_base, 5.0) << r.names[r.taker - 1];
      EXPECT_EQ(control_.obs[r.taker].times_read, 1);
    }
  }
}

// A fault stops the reading with the instruction file and line; the value is
// never the one of the run before.
TEST_F(instructions_test, faults_name_the_file_and_line_and_leave_no_stale_value) {
  const struct {
    const char *fault;
    const char *instructions;
    const char *output;
    const char *message;
  } rows[] = {
      {"marker not found", "pif #\nl1\n#Total# !q1!\n", "a\nb 1.0\n",
       "instruction file model.ins, line 3, over the model output file model.out: the marker "
       "text \"Total\" is not found.\n"},
      {"no number", "pif #\nl1 !q1!\n", "abc\n",
       "line 2, over the model output file model.out: "
       "no number for the observation \"q1\".\n"},
      {"a dash is no number", "pif #\nl1 !q1!\n", " - 3\n", "no number for the observation \"q1\""},
      {"fixed field beyond the line", "pif #\nl1 [q1]8:12\n", "1.0\n",
       "no number for the observation \"q1\""},
      {"unknown name", "pif #\nl1 !q9!\n", "1\n", "\"q9\" is not an observation"},
      // A fixed observation ends its instruction line; its faults still name that line.
      {"fixed, unknown name", "pif #\nl1\nl1 [q9]1:5\n", "1\n2.0\n",
       "line 3, over the model output file model.out: the observation \"q9\" is not"},
      {"fixed, no number", "pif #\nl1 [q1]1:5\n", "abc\n",
       "line 2, over the model output file model.out: no number for the observation \"q1\""},
      {"output ends", "pif #\nl3 !q1!\n", "1\n", "the output ends before the line advance l3"},
      {"unclosed name", "pif #\nl1 !q1\n", "1\n", "an observation name is not closed"},
      {"no header", "l1 !q1!\n", "1\n", "model.ins is not a valid PEST instruction file"},
      {"never read", "pif #\n", "1\n", "Error: the observation q1 is read by no instruction file."},
  };
  for (const auto &r : rows) {
    use_obs({"q1"});
    control_.obs[1].computed_base = 99.0;  // the run before
    EXPECT_EQ(read(r.instructions, r.output), 1) << r.fault;
    EXPECT_NE(out_.find(r.message), std::string::npos) << r.fault << "\n" << out_;
    EXPECT_TRUE(std::isnan(base(1))) << r.fault;
  }
  use_obs({"q1"});
  std::filesystem::remove("model.out");
  toolbox_slots slots;
  ASSERT_EQ(open_instruction_files(control_, slots), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(apply_instruction_file(control_, 1, 0, slots), 1);  // no model.out
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: the model output file model.out read by the instruction file model.ins "
                "cannot be opened.\n"),
            std::string::npos);
}

// The instruction reader fails with its message and leaves the end of the
// program to the toolbox: no reader ends the process.
TEST_F(instructions_test, semi_fixed_observations_fail_the_reading) {
  use_obs({"q1"});
  int status = -1;
  try {
    EXPECT_EQ(read("pif #\nl1 (q1)1:10\n", "1\n"), 1);
  } catch (const toolbox_exit &e) {
    status = e.status;
    out_ = testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(status, -1) << "the reader ended the program";
  EXPECT_NE(out_.find("Semi-fixed observations are currently not supported with the calibration "
                      "toolbox.\nModify the instruction file(s) accordingly and rerun the "
                      "toolbox.\n"),
            std::string::npos);
}

}  // namespace
