// Tests of the toolbox's record file header, initial conditions, iteration
// headers, the console run record and the parameter file, on hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolbox_support.h"

namespace {

using tolva_test::read_file;

// Compares the text of the toolbox's reports, nearly always character by character, with strings
// written out in the tests. The fixture fills one control record, and each test adds the fields
// its report needs, passes in objective function values, and reads back the file or the captured
// console. Files are closed before they are read, so that buffered text has reached them.
// Parameter values go in as held, log10 for a "log" parameter, and must come out linear. The
// value_text test stands apart and pins down the number format that the parameter file tests rely
// on.
class toolbox_record_test : public tolva_test::toolbox_test {
 protected:
  // Two parameters (a plain and a "log" one), one fixed, one observation group.
  void SetUp() override {
    toolbox_test::SetUp();
    c_.pest_mode = "estimation";
    c_.num_params = 3;
    c_.params.assign(4, pest_param{});
    c_.params[1].name = "a", c_.params[1].transform = "none", c_.params[1].value = 1.5;
    // Held as log10, so b must appear as 10.000000 in the reports.
    c_.params[2].name = "b", c_.params[2].transform = "log", c_.params[2].value = 1.0;
    c_.params[3].name = "f", c_.params[3].transform = "fixed", c_.params[3].value = 0.25;
    c_.num_obs_groups = 1;
    c_.obs_groups.assign(2, pest_obs_group{});
    c_.obs_groups[1].name = "heads";
    c_.obs_groups[1].phi_contribution = 2.5;
    // The two weight factors differ so that a mix-up shows: the initial conditions print 4, the
    // iteration headers print 8.
    c_.wf_init = 4.0;
    c_.weight_factor = 8.0;
    // Fills the counts of adjustable (a and b), fixed (f) and tied parameters that the record
    // header prints.
    count_param_kinds(c_);
  }
  pest_control c_;
};

TEST_F(toolbox_record_test, header_of_the_two_methods) {
  // Only the count is set; the header prints it and no observation records are needed.
  c_.num_obs = 3;
  c_.num_param_groups = 1;
  char program[] = "tolva", mode[] = "-slm", name[] = "case.pst";
  char *argv[] = {program, mode, name, nullptr};
  std::FILE *rec = std::fopen("lm.rec", "w");
  write_record_header(argv, c_, rec);
  std::fclose(rec);
  // Both methods end their header with this same block, so it is built once and appended to each
  // expected text.
  const std::string counts =
      "\n\n\nCONTROL DATA INPUT"
      "\nThe number of parameters specified in the input control file is:\t\t\t\t3"
      "\nThe number of adjustable model parameters specified in the input control file "
      "is:\t\t2"
      "\nThe number of fixed model parameters specified in the input control file is:\t\t\t1"
      "\nThe number of tied model parameters specified in the input control file is:\t\t\t0"
      "\nThe number of observations specified in the input control file is:\t\t\t\t3"
      "\nThe number of pieces of prior information specified in the input control file "
      "is:\t\t0"
      "\nThe number of parameter groups specified in the input control file is:\t\t\t\t1"
      "\nThe number of observation groups specified in the input control file is:\t\t\t1"
      "\n\n\n";
  EXPECT_EQ(read_file("lm.rec"),
            "\n                            RECORD FILE \n\n\nINPUT INFORMATION \n\n\nINPUT "
            "CONTROL FILE \n\nInput control file case name: case.pst\n\n\nALGORITHM \n\n"
            "The LM method is employed for this case." +
                counts);

  // Switches the header from the LM to the SLM text; the next three fields each add a sentence to
  // it.
  c_.slm_switch = 1;
  c_.cyclic_columns = 2;
  c_.full_update_flag = 1;
  c_.full_update_threshold = 0.9;
  rec = std::fopen("slm.rec", "w");
  write_record_header(argv, c_, rec);
  std::fclose(rec);
  const std::string text = read_file("slm.rec");
  // A search is enough here, since the opening lines were compared in full for the LM case.
  EXPECT_NE(text.find("The SLM method is employed for this case.\n\nThe number of columns used "
                      "for cyclic updating with the SLM method for this case is: 2.\n\nFull "
                      "updating of the model sensitivity matrix was activated with the SLM "
                      "method for this case.\n\nThe threshold value (i.e., the ratio of the "
                      "current to the previous objective function value) specified to "
                      "activate a full update with the SLM method for this case is 0.900000." +
                      counts),
            std::string::npos);
}

TEST_F(toolbox_record_test, initial_conditions_and_parameter_file) {
  for (const char *mode : {"estimation", "regularisation"}) {
    c_.pest_mode = mode;
    std::FILE *rec = std::fopen("case.rec", "w");
    std::FILE *par = std::fopen("case.par", "w");
    // The arguments are the measurement part, the regularisation part and the total. The total is
    // printed as given, not summed from the parts: 1.25 + 4 x 0.5 would be 3.25, not 3.
    write_record_initial(rec, par, 1.25, 0.5, 3.0, c_);
    std::fclose(rec);
    std::fclose(par);
    // Only the regularisation mode adds these lines; in estimation mode the first two arguments
    // leave no trace.
    const std::string reg =
        c_.pest_mode == "estimation"
            ? ""
            : "  Current regularization weight factor                      =  4.000000E+00\n"
              "  Current value of measurement objective function           =  1.250000E+00\n"
              "  Current value of regularisation objective function        =  5.000000E-01\n\n";
    EXPECT_EQ(read_file("case.rec"),
              "                            OPTIMIZATION RECORD\n\nINITIAL CONDITIONS:\n" + reg +
                  "   Sum of squared weighted residuals = 3.000000E+00\n"
                  "   Contribution to phi from observation group 'heads' = 2.500000E+00\n\n"
                  "      Current parameter values\n"
                  "      a               1.500000\n"
                  "      b               10.000000\n"
                  "      f               2.500000e-01\n")
        << mode;
    // Values only, one a line in control-file order, fixed parameters included. The 0.25 is in
    // exponent form because 0.250000 would hold just six significant digits.
    EXPECT_EQ(read_file("case.par"), "1.500000\n10.000000\n2.500000e-01\n");
  }
}

// The parameter file is rewritten whole: shorter values leave nothing behind.
TEST_F(toolbox_record_test, parameter_file_rewritten_from_its_start) {
  std::FILE *par = std::fopen("case.par", "w");
  // Index 0 is a placeholder, and the second value is b's log10: 3.0 is written as 1000.000000 and
  // 0.0 as 1.000000. The first set makes 39 characters and the second 27, so without cutting the
  // file 12 old characters would remain after the new values.
  const double long_values[] = {0, 123456.5, 3.0, 99999.25};
  const double short_values[] = {0, 1.0, 0.0, 2.0};
  ASSERT_EQ(write_parameter_file(par, c_, long_values), 0);
  ASSERT_EQ(write_parameter_file(par, c_, short_values), 0);
  std::fclose(par);
  EXPECT_EQ(read_file("case.par"), "1.000000\n1.000000\n2.000000\n");
}

// Every value keeps 7 significant digits: a fixed form that would keep fewer
// (a small value) is written in exponent form in the same width.
TEST(value_text, small_values_keep_their_digits_in_the_same_width) {
  // Width 0 means no padding. With 8 decimals 0.012345678 still shows seven digits as 0.01234568
  // and stays fixed, but 0.0012345678 would shrink to 0.00123457, six digits, and so turns to
  // exponent form. That form has six decimals whatever the precision asked for. Zero has no digits
  // to lose and stays fixed.
  const struct {
    double value;
    int width, precision;
    const char *text;
  } rows[] = {
      {5.5015643e-4, 0, 6, "5.501564e-04"},
      {2.3e-7, 0, 6, "2.300000e-07"},
      {1.5, 0, 6, "1.500000"},
      {123456.5, 0, 6, "123456.500000"},
      {0.0, 0, 6, "0.000000"},
      {-0.25, 0, 6, "-2.500000e-01"},
      {2.0, 10, 6, "  2.000000"},
      {-3.25e-3, 14, 6, " -3.250000e-03"},
      {1e-9, 16, 8, "    1.000000e-09"},
      {0.012345678, 16, 8, "      0.01234568"},
      {0.0012345678, 16, 8, "    1.234568e-03"},
  };
  for (const auto &r : rows) {
    const std::string text = value_text(r.value, r.width, r.precision);
    EXPECT_EQ(text, r.text) << r.value;
    // Rounding to seven significant digits errs by at most 5e-7 of the value; for the zero row the
    // tolerance is 0, so the text must read back as exactly 0.
    EXPECT_NEAR(std::strtod(text.c_str(), nullptr), r.value, 5e-7 * std::fabs(r.value)) << text;
  }
}

// The parameter file hands a fitted conductivity back as it was found.
TEST_F(toolbox_record_test, parameter_file_keeps_small_values) {
  std::FILE *par = std::fopen("case.par", "w");
  // The middle value belongs to the "log" parameter and is passed as its log10. In fixed form with
  // six decimals the last one, 1e-9, would be written as 0.000000 and lost.
  const double values[] = {0, 5.5015643e-4, std::log10(2.3e-7), 1e-9};
  ASSERT_EQ(write_parameter_file(par, c_, values), 0);
  std::fclose(par);
  EXPECT_EQ(read_file("case.par"), "5.501564e-04\n2.300000e-07\n1.000000e-09\n");
  par = std::fopen("case.par", "r");
  double read[3] = {};
  ASSERT_EQ(std::fscanf(par, "%lf %lf %lf", &read[0], &read[1], &read[2]), 3);
  std::fclose(par);
  const double expected[] = {5.5015643e-4, 2.3e-7, 1e-9};
  // The tolerance scales with each value; an absolute 1e-6 would accept 0 for the two smallest.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(read[i], expected[i], 1e-6 * expected[i]) << i;
}

TEST_F(toolbox_record_test, console_run_record) {
  c_.pre_batch_file = "pre.bat";
  c_.post_batch_file = "post.bat";
  case_file_names names;
  names.base = "case";
  testing::internal::CaptureStdout();
  // In estimation mode the first two arguments are not printed. The group's 2.5 comes from the
  // control record and need not agree with the total of 2.
  print_run_record(1.0, 0.0, 2.0, c_, names);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nRun record: case case\n\nModel command line:\npre TOLVA batch file : pre.bat\n"
            "post TOLVA batch file : post.bat\n\nRunning model ...\n\n"
            "Sum of squared weighted residuals = 2.000000E+00\n"
            "Contribution to phi from observation group 'heads' = 2.500000E+00\n\n");
}

TEST_F(toolbox_record_test, iteration_headers_by_mode) {
  const std::string start =
      "\nOPTIMIZATION ITERATION NO.\t\t\t\t: 3\nModel Calls so far\t\t\t\t\t: 17\n";
  const std::string tail =
      "Starting objective function value for this iteration\t: 6.000000E+00\n"
      "Contribution to phi from observation group 'heads'\t= 2.500000E+00\n\n";
  // The regularization row puts its three lines between the counters and the objective function
  // value, while "prediction" must give no text at all, not even the iteration number.
  const struct {
    const char *mode;
    std::string expected;
  } rows[] = {
      {"estimation", start + tail},
      {"regularization",
       start +
           "Current regularization weight factor                      =  8.000000E+00\n"
           "Current value of measurement objective function           =  5.000000E+00\n"
           "Current value of regularisation objective function        =  1.000000E+00\n\n" +
           tail},
      {"prediction", ""},
  };
  for (const auto &r : rows) {
    c_.pest_mode = r.mode;
    std::FILE *rec = std::fopen("case.rec", "w");
    write_iteration_header(c_, rec, 3, 17, 5.0, 1.0, 6.0);
    std::fclose(rec);
    EXPECT_EQ(read_file("case.rec"), r.expected) << r.mode;
    testing::internal::CaptureStdout();
    // File and console must carry the same text, so one expected string serves both and a change
    // to either writer alone fails here.
    print_iteration_header(c_, 3, 17, 5.0, 1.0, 6.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.expected) << r.mode;
  }
}

}  // namespace
