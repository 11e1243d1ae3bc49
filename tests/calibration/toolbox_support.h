// Helpers of the toolbox tests: a working folder whose termination hook
// throws instead of ending the program, the control file of a small
// two-parameter linear case, and reading it into a control record.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/toolbox.h"
#include "test_support.h"

namespace tolva_test {

// What the termination hook of the tests throws.
struct toolbox_exit {
  int status;
};

[[noreturn]] inline void throwing_exit(int status) {
  throw toolbox_exit{status};
}

// A temporary working folder; the toolbox ends by throwing toolbox_exit, and
// the hooks and the replacement list are as they were afterwards.
class toolbox_test : public temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    saved_model_ = calib_model_runner;
    saved_command_ = toolbox_command_run;
    saved_exit_ = toolbox_exit_hook;
    toolbox_exit_hook = throwing_exit;
    reset_file_name_settings();  // no run numbers or output folder from earlier tests
  }
  void TearDown() override {
    calib_model_runner = saved_model_;
    toolbox_command_run = saved_command_;
    toolbox_exit_hook = saved_exit_;
    replace_on = 0;
    replace_count = 0;
    replace_line_index = 0;
    free_replace_list();
    reset_file_name_settings();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }

 private:
  model_run_function saved_model_ = nullptr;
  toolbox_command_fn saved_command_ = nullptr;
  toolbox_exit_fn saved_exit_ = nullptr;
};

// The fitted line y = a + b x at x = 1, 2, 3 with b log-transformed: three
// observations, one parameter group, one observation group, a template and an
// instruction file.
inline std::string linear_control_data(const std::string &mode = "estimation") {
  return "restart " + mode +
         "\n"
         "2 3 1 0 1\n"
         "1 1 single point 1 0 0\n"
         "5.0 2.0 0.3 0.03 10\n"
         "3.0 3.0 0.001 0\n"
         "0.1 noaptmax\n"
         "30 0.01 3 3 0.01 3\n"
         "1 1 1\n"
         "0 0 1.1 0 0.5 p.prj\n";
}

inline std::string linear_params() {
  return "* parameter groups\n"
         "line relative 0.01 0.0 switch 2.0 parabolic\n"
         "* parameter data\n"
         "a none relative 1.5 -10 10 line 1.0 0.0 1\n"
         "b log factor 10 1 100 line 1.0 0.0 1\n";
}

inline std::string linear_obs() {
  return "* observation groups\n"
         "heads\n"
         "* observation data\n"
         "o1 3.0 1.0 heads\n"
         "o2 5.0 1.0 heads\n"
         "o3 7.0 0.5 heads\n";
}

inline std::string linear_io() {
  return "* model command line\n"
         "pre.bat post.bat\n"
         "* model input/output\n"
         "model.tpl model.in\n"
         "model.ins model.out\n";
}

inline std::string linear_control(const std::string &mode = "estimation") {
  return "pcf\n* control data\n" + linear_control_data(mode) + linear_params() + linear_obs() +
         linear_io();
}

// The template and instruction files the linear case names.
inline void write_linear_model_files() {
  write_file("model.tpl", "ptf $\na = $a       $\nb = $b       $\n");
  write_file("model.ins", "pif #\nl1 !o1!\nl1 !o2!\nl1 !o3!\n");
}

// Reads `text` as the control file case.pst; the reader's result.
inline int read_control_text(pest_control &control, const std::string &text) {
  write_file("case.pst", text);
  char program[] = "tolva";
  char mode[] = "-slm";
  char case_name[] = "case";
  char *argv[] = {program, mode, case_name, nullptr};
  return read_control_file(control, 3, argv);
}

// The model of the line cases: y = a + b x at x = 1..points into
// "model.out", from the first two values of "values.in"; 1 when they are
// missing.
inline int write_line_outputs(int points) {
  double a = 0, b = 0;
  std::FILE *in = std::fopen("values.in", "r");
  if (in == nullptr) return 1;
  const int read = std::fscanf(in, "%lf %lf", &a, &b);
  std::fclose(in);
  if (read != 2) return 1;
  std::FILE *out = std::fopen("model.out", "w");
  for (int x = 1; x <= points; x++) std::fprintf(out, "%.15e\n", a + b * x);
  std::fclose(out);
  return 0;
}

// Text with the first occurrence of `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The numbers of a text line after its first `skip` fields.
inline std::vector<double> numbers_of(const std::string &line, int skip = 0) {
  std::istringstream in(line);
  std::string field;
  std::vector<double> v;
  for (int i = 0; in >> field; i++)
    if (i >= skip) v.push_back(std::strtod(field.c_str(), nullptr));
  return v;
}

// The line that follows the first `marker` in `text` by `offset` lines.
inline std::string line_after(const std::string &text, const std::string &marker, int offset) {
  std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  for (int i = 0; i < offset; i++) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace tolva_test
