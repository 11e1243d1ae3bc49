// Tests of the toolbox entry: its refusals and their status, the case files
// it opens (appended on a restart), and the program run with "-slm".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "exe_support.h"
#include "toolbox_support.h"

namespace {

// The model y = a + b x at x = 1, 2, 3 from "values.in", in the process.
int line_at_three_points(const char *, calib_results *, const char *) {
  return tolva_test::write_line_outputs(3);
}

using tolva_test::linear_control;
using tolva_test::read_file;
using tolva_test::replaced;
using tolva_test::write_file;

class slm_qtp_test : public tolva_test::toolbox_test {
 protected:
  // slm_qtp_main with `args` after the program name; its status and console.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "tolva");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const int status = slm_qtp_main(static_cast<int>(args.size()), argv.data());
    out_ = testing::internal::GetCapturedStdout();
    return status;
  }
  std::string out_;
};

TEST_F(slm_qtp_test, refusals_fail_before_any_case_file) {
  const struct {
    const char *fault;
    std::string control;
    const char *message;
  } rows[] = {
      {"prediction", linear_control("prediction"),
       "Currently, slm_qtp does not support prediction capabilities similar to that within the "
       "PEST.\n"},
      {"nothing adjustable",
       replaced(replaced(linear_control(), "a none", "a fixed"), "b log", "b fixed"),
       "The number of adjustable model parameters is zero. \n"},
      {"outside its bounds", replaced(linear_control(), "1.5 -10 10", "11.5 -10 10"),
       "\nThe intial value for the following parameter is outside of its specified bounds: a"
       "\nModify the input control file and try again."},
      {"bad template", linear_control(), "model.tpl is not a valid PEST template file.\n"},
  };
  for (const auto &r : rows) {
    write_file("case.pst", r.control);
    tolva_test::write_linear_model_files();
    if (std::string(r.fault) == "bad template") write_file("model.tpl", "pst $\n");
    EXPECT_EQ(run({"-slm", "case"}), 1) << r.fault;
    EXPECT_NE(out_.find(r.message), std::string::npos) << r.fault << "\n" << out_;
    EXPECT_FALSE(std::filesystem::exists("case.rec")) << r.fault;
  }
  EXPECT_EQ(run({"-slm"}), 1);
  EXPECT_EQ(out_,
            "\nNo command line arguments.\nAt the command prompt, please also enter the name\n"
            "of the input control file following the program name, slm_qtp.\n");
}

// No iterations: one model run, in the process, with no post-model command.
TEST_F(slm_qtp_test, case_files_are_opened_and_appended_on_a_restart) {
  write_file("case.pst", replaced(replaced(linear_control(), "30 0.01", "0 0.01"),
                                  "pre.bat post.bat", "pre.bat"));
  tolva_test::write_linear_model_files();
  calib_model_runner = line_at_three_points;
  write_file("pest.stp", "1\n");
  ASSERT_EQ(run({"-slm", "case"}), 0) << out_;
  EXPECT_FALSE(std::filesystem::exists("pest.stp"));  // an old stop request is dropped
  const std::string first = read_file("case.rec");
  EXPECT_TRUE(first.starts_with("\n                            RECORD FILE \n\n"));
  EXPECT_NE(first.find("Input control file case name: case\n"), std::string::npos);
  EXPECT_NE(first.find("adjustable model parameters specified in the input control file "
                       "is:\t\t2"),
            std::string::npos);
  for (const char *name : {"case.sen", "case.mtt", "case.par"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_EQ(read_file("case.mtt"), "");

  write_file("case.sen", "earlier\n");
  ASSERT_EQ(run({"-slm", "case.pst", "/r"}), 0);
  EXPECT_TRUE(read_file("case.rec").starts_with(first));
  EXPECT_NE(read_file("case.rec").find("Input control file case name: case.pst\n"),
            std::string::npos);
  EXPECT_TRUE(read_file("case.sen").starts_with("earlier\n"));
}

TEST_F(slm_qtp_test, a_case_file_that_cannot_be_created_is_a_failure) {
  write_file("case.pst", linear_control());
  tolva_test::write_linear_model_files();
  std::filesystem::create_directory("case.sen");
  EXPECT_EQ(run({"-slm", "case"}), 1);
  EXPECT_NE(out_.find("Error: unable to open the case file case.sen.\n"), std::string::npos);
}

// A mode other than the accepted ones writes the record header and stops.
TEST_F(slm_qtp_test, unknown_mode_writes_the_header_only) {
  write_file("case.pst", linear_control("guessing"));
  tolva_test::write_linear_model_files();
  EXPECT_EQ(run({"-slm", "case"}), 0);
  EXPECT_TRUE(read_file("case.rec").ends_with("\n\n\n"));
}

// The program's model run finds no project; the post-model script is the
// model: y = a + b x at x = 1, 2, 3, fitted to 3, 5, 7.
TEST_F(slm_qtp_test, program_status_follows_the_toolbox) {
  write_file("case.pst", replaced(linear_control(), "pre.bat post.bat", "pre.bat ./post.sh"));
  tolva_test::write_linear_model_files();
  write_file("post.sh",
             "#!/bin/sh\nawk '{for (x = 1; x <= 3; x++) printf \"%.12e\\n\", $1 + $2 * x}' "
             "values.in > model.out\n");
  std::filesystem::permissions("post.sh", std::filesystem::perms::owner_all);
  auto result = tolva_test::run_tolva("-slm case");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Using the (Secant) Levenberg-Marquardt local search method,\n"),
            std::string::npos);
  EXPECT_EQ(read_file("tolva.in"), "2\n[a] \"%16.7le\"\n[b] \"%16.7le\"\n");
  double a = 0, b = 0;
  std::FILE *par = std::fopen("case.par", "r");
  ASSERT_NE(par, nullptr);
  EXPECT_EQ(std::fscanf(par, "%lf %lf", &a, &b), 2);
  std::fclose(par);
  EXPECT_NEAR(a, 1.0, 1e-3);
  EXPECT_NEAR(b, 2.0, 1e-3);
  // Without the script no output can be read: a failure.
  std::filesystem::remove("post.sh");
  result = tolva_test::run_tolva("-slm case");
  EXPECT_EQ(result.status, 1);
  result = tolva_test::run_tolva("-slm missing");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
