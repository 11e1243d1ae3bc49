// Helpers of the global-search tests: running a search's entry, the linear
// case of the toolbox tests with its model in the process, and the case of
// two minima whose model is a script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/global_search.h"
#include "toolbox_support.h"

namespace tolva_test {

using search_entry = int (*)(int, char **);

struct search_run {
  int status;       // the entry's status, or 100 + the status it ended the program with
  std::string out;  // the console
};

// `entry` with `args` after the program name.
inline search_run run_search(search_entry entry, std::vector<std::string> args) {
  args.insert(args.begin(), "tolva");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  search_run run{-1, ""};
  try {
    run.status = entry(static_cast<int>(args.size()), argv.data());
  } catch (const toolbox_exit &e) {
    run.status = 100 + e.status;
  }
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

inline int no_model_run(const char *, calib_results *, const char *) {
  return 0;
}

// The model of the linear case as a log: "values.in" of every run; runs in
// `fail_at` write no output, run `stop_at` ends the program.
struct line_model_log {
  std::vector<std::string> values;
  std::vector<int> fail_at;
  int stop_at = 0;
};
inline line_model_log &model_log() {
  static line_model_log log;
  return log;
}
inline int logged_line(const char *) {
  line_model_log &log = model_log();
  log.values.push_back(read_file("values.in"));
  const int run = static_cast<int>(log.values.size());
  if (run == log.stop_at) toolbox_terminate(1);
  for (const int failing : log.fail_at)
    if (run == failing) return 0;
  return write_line_outputs(3);
}

// phi of the linear case at a and b, both linear.
inline double line_phi(double a, double b) {
  const double measured[] = {0, 3, 5, 7}, weight[] = {0, 1, 1, 0.5};
  double phi = 0;
  for (int x = 1; x <= 3; x++) {
    const double r = weight[x] * (measured[x] - a - b * x);
    phi += r * r;
  }
  return phi;
}

// The linear case (a in -10..10, b "log" in 1..100, fitted to 3, 5, 7, so
// a = 1 and b = 2) with its template and instruction files; the model writes
// its outputs in the process and keeps its log.
class global_search_test : public toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    calib_model_runner = no_model_run;
    shell_command_ = toolbox_command_run;
    toolbox_command_run = logged_line;
    model_log() = line_model_log{};
    write_linear_model_files();
    write_file("case.pst", linear_control());
  }
  toolbox_command_fn shell_command_ = nullptr;  // the command interpreter, for script models
};

// Two minima in a: phi = ((a - 2)(a - 8) / 4)^2 + (0.3 (a - 8))^2 + (0.1 (b - 5))^2
// over 0..10 for a and b, from three observations of 0, 0 and 5. phi is 0 at
// (8, 5); near (2.26, 5) lies a local minimum of about 3.10, and the ridge
// between the two basins is near a = 4.9.
inline double two_minimum_phi(double a, double b) {
  const double r1 = (a - 2) * (a - 8) / 4, r2 = 0.3 * (a - 8), r3 = 0.1 * (b - 5);
  return r1 * r1 + r2 * r2 + r3 * r3;
}
constexpr double local_minimum_a = 2.264;  // d phi / da = 0 in the left basin
constexpr double ridge_a = 4.9;

// The control file of that case (its model the script "model.sh") and the
// script and instruction file; `end_point_distance` repels local searches.
inline void write_two_minimum_case(const std::string &end_point_distance = "0.05") {
  write_file("case.pst",
             "pcf\n* control data\nnorestart estimation\n2 3 1 0 1\n0 1 single point 1 0 0\n"
             "5.0 2.0 0.3 0.03 10\n3.0 3.0 0.001 0\n0.1 noaptmax\n30 0.001 3 3 0.001 3\n1 1 1\n"
             "0 0 1.1 0 " +
                 end_point_distance +
                 " p.prj\n"
                 "* parameter groups\npg relative 0.01 0.0 always_2 2.0 parabolic\n"
                 "* parameter data\n"
                 "a none relative 5 0 10 pg 1.0 0.0 1\nb none relative 5 0 10 pg 1.0 0.0 1\n"
                 "* observation groups\ng\n* observation data\n"
                 "o1 0 1.0 g\no2 0 1.0 g\no3 5 0.1 g\n"
                 "* model command line\npre.sh ./model.sh\n"
                 "* model input/output\nmodel.ins model.out\n");
  write_file("model.ins", "pif #\nl1 !o1!\nl1 !o2!\nl1 !o3!\n");
  write_file("model.sh",
             "#!/bin/sh\nawk '{printf \"%.12e\\n%.12e\\n%.12e\\n\", ($1 - 2) * ($1 - 8) / 4, "
             "0.3 * ($1 - 8), $2}' values.in > model.out\n");
  std::filesystem::permissions("model.sh", std::filesystem::perms::owner_all);
}

// The set (a, b) that a generated seed gives for two parameters between 0
// and 10: each set depends only on its seed.
inline void set_of_seed(std::int32_t seed, double *a, double *b) {
  *a = 10.0 * uniform_random(&seed);
  *b = 10.0 * uniform_random(&seed);
}

// The first seed below 0, counting down, whose set lies in the window.
inline std::int32_t seed_for(double a_low, double a_high, double b_low, double b_high) {
  for (std::int32_t s = -1; s > -1000000; s--) {
    double a, b;
    set_of_seed(s, &a, &b);
    if (a >= a_low && a <= a_high && b >= b_low && b <= b_high) return s;
  }
  ADD_FAILURE() << "no seed for the window";
  return 0;
}

// The final total and the optimised values of a of every local-search block
// of a record file, in order.
struct search_result {
  double start_a, final_a, final_total;
};
inline std::vector<search_result> search_results(const std::string &rec) {
  std::vector<search_result> out;
  const std::string value_head = "         name                value               value\n";
  const std::string total_head =
      "         group name          function value      function value\n";
  for (std::size_t at = rec.find(value_head); at != std::string::npos;
       at = rec.find(value_head, at + 1)) {
    const std::vector<double> a = numbers_of(line_after(rec.substr(at), value_head, 1), 1);
    const std::size_t t = rec.find(total_head, at);
    const std::vector<double> total = numbers_of(line_after(rec.substr(t), total_head, 1), 1);
    if (a.size() != 2 || total.size() != 2) {
      ADD_FAILURE() << "a local-search block without its values";
      break;
    }
    out.push_back({a[0], a[1], total[1]});
  }
  return out;
}

}  // namespace tolva_test
