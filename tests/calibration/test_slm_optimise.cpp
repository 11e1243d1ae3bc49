// Tests of whole toolbox optimisations. The "model" is a small script, run
// as the post-model command, that writes y_i = a + b x_i or a exp(-b x_i)
// at x = 1..5 from "values.in"; the records, the parameter file and
// "jac.txt" are checked against the least-squares solution and the
// statistics worked by hand. In-process models count and stop runs for the
// restart cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "toolbox_support.h"

namespace {

using tolva_test::line_after;
using tolva_test::numbers_of;
using tolva_test::read_file;
using tolva_test::toolbox_exit;
using tolva_test::write_file;

constexpr int points = 5;

struct fit_case {
  std::string model = "$1 + $2 * i";  // awk expression of y at x = i
  std::string restart = "norestart";
  double lambda = 5.0;
  double sufficient = 0.3;  // phi ratio that ends a lambda search
  int num_lambdas = 10;
  std::string termination = "30 1e-6 3 3 1e-5 2";  // from the maximum iterations on
  std::string method = "0 0 1.1 0";                // switch, full update, threshold, columns
  std::string points_switch = "always_2";
  std::string a = "a none relative 1.0 -100 100 pg 1.0 0.0 1";
  std::string b = "b none relative 1.0 -100 100 pg 1.0 0.0 1";
  std::vector<double> y = {0, 5.1, 7.9, 11.2, 13.8, 17.1};
  std::string post = "./model.sh";  // the post-model command, "" for an in-process model
};

std::string control_of(const fit_case &f) {
  std::ostringstream s;
  s.precision(15);
  s << "pcf\n* control data\n"
    << f.restart << " estimation\n2 5 1 0 1\n0 1 single point 1 0 0\n"
    << f.lambda << " 2.0 " << f.sufficient << " 0.03 " << f.num_lambdas
    << "\n3.0 3.0 0.001 0\n0.1 noaptmax\n"
    << f.termination << "\n1 1 1\n"
    << f.method << " 0.5 p.prj\n"
    << "* parameter groups\npg relative 0.01 0.0 " << f.points_switch << " 2.0 parabolic\n"
    << "* parameter data\n"
    << f.a << "\n"
    << f.b << "\n"
    << "* observation groups\nobsgroup\n* observation data\n";
  for (int i = 1; i <= points; i++) s << "y" << i << " " << f.y[i] << " 1.0 obsgroup\n";
  s << "* model command line\npre.sh " << f.post << "\n* model input/output\nmodel.ins model.out\n";
  return s.str();
}

int no_model(const char *, calib_results *, const char *) {
  return 0;
}

int runs = 0;     // model runs of the in-process models
int stop_at = 0;  // the run that ends the program, 0: none

// y = a + b x from "values.in", in the process; ends the program at run stop_at.
int line_model(const char *, calib_results *, const char *) {
  if (++runs == stop_at) toolbox_terminate(1);
  return tolva_test::write_line_outputs(points);
}

// Runs 4 and 5 (the first two tries of a line case) put 0.5 on the measured
// value of observation 1 or of observation 2: two tries of equal phi with
// different outputs. Run 6 ends the program.
int tie_model(const char *, calib_results *, const char *) {
  static const double measured[] = {0, 5.1, 7.9, 11.2, 13.8, 17.1};
  const int run = ++runs;
  if (run == 6) toolbox_terminate(1);
  if (run != 4 && run != 5) return tolva_test::write_line_outputs(points);
  std::FILE *out = std::fopen("model.out", "w");
  for (int x = 1; x <= points; x++)
    std::fprintf(out, "%.15e\n", measured[x] + ((run == 4 ? 1 : 2) == x ? 0.5 : 0.0));
  std::fclose(out);
  return 0;
}

class slm_optimise_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    calib_model_runner = no_model;
    runs = stop_at = 0;
    write_file("model.ins", "pif #\nl1 !y1!\nl1 !y2!\nl1 !y3!\nl1 !y4!\nl1 !y5!\n");
  }
  // The model script for `f` and the control file case.pst.
  void write_case(const fit_case &f) {
    write_file("model.sh", "#!/bin/sh\nawk '{for (i = 1; i <= 5; i++) printf \"%.12e\\n\", " +
                               f.model + "}' values.in > model.out\n");
    std::filesystem::permissions("model.sh", std::filesystem::perms::owner_all);
    write_file("case.pst", control_of(f));
  }
  // slm_qtp_main on case.pst; the console in out_, the record in rec_.
  int run(bool restart = false) {
    std::vector<std::string> args = {"tolva", "-slm", "case"};
    if (restart) args.emplace_back("/r");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int status = -1;
    try {
      status = slm_qtp_main(static_cast<int>(args.size()), argv.data());
    } catch (const toolbox_exit &e) {
      status = 100 + e.status;
    }
    out_ = testing::internal::GetCapturedStdout();
    rec_ = read_file("case.rec");
    return status;
  }
  std::vector<double> par() {
    std::vector<double> v = numbers_of(read_file("case.par"));
    v.insert(v.begin(), 0.0);
    return v;
  }
  std::string out_, rec_;
};

// A two-parameter straight line through five noisy points, unit weights.
TEST_F(slm_optimise_test, straight_line_against_least_squares) {
  const fit_case f;
  write_case(f);
  ASSERT_EQ(run(), 0) << out_;

  // Least squares by hand: b = Sxy / Sxx about the means, a = mean(y) - 3 b.
  double sy = 0, sxy = 0;
  for (int x = 1; x <= points; x++) sy += f.y[x], sxy += x * f.y[x];
  const double b_ls = (sxy - 3.0 * sy) / 10.0, a_ls = sy / points - 3.0 * b_ls;
  double phi_ls = 0, phi0 = 0;
  for (int x = 1; x <= points; x++) {
    phi_ls += std::pow(f.y[x] - a_ls - b_ls * x, 2);
    phi0 += std::pow(f.y[x] - 1.0 - x, 2);
  }

  // The first objective.
  const std::vector<double> first =
      numbers_of(line_after(rec_, "   Sum of squared weighted residuals = ", 0), 6);
  ASSERT_EQ(first.size(), 1u) << rec_;
  EXPECT_NEAR(first[0], phi0, 1e-6 * phi0);

  // The first try by hand: the Marquardt step scaled to a unit diagonal of
  // N = J^T J = [[5, 15], [15, 55]], lambda' = lambda min N_ii, then the
  // length that minimises phi along it.
  double g1 = 0, g2 = 0;
  for (int x = 1; x <= points; x++) g1 += f.y[x] - 1.0 - x, g2 += x * (f.y[x] - 1.0 - x);
  const double s1 = 1 / std::sqrt(5.0), s2 = 1 / std::sqrt(55.0), lam = f.lambda * 5.0;
  const double a11 = 1 + lam * s1 * s1, a22 = 1 + lam * s2 * s2, a12 = 15.0 * s1 * s2;
  const double det = a11 * a22 - a12 * a12;
  const double v1 = (a22 * s1 * g1 - a12 * s2 * g2) / det,
               v2 = (a11 * s2 * g2 - a12 * s1 * g1) / det;
  double rd = 0, dd = 0;
  for (int x = 1; x <= points; x++) {
    const double d = s1 * v1 + s2 * v2 * x;
    rd += (f.y[x] - 1.0 - x) * d;
    dd += d * d;
  }
  const double phi_try = phi0 - rd * rd / dd;
  EXPECT_EQ(line_after(rec_, "\tLambda = ", 0), "\tLambda = 5.000000E+00 ----->") << rec_;
  const std::vector<double> phi1 = numbers_of(line_after(rec_, "\tPhi =\t", 0), 2);
  ASSERT_FALSE(phi1.empty());
  EXPECT_NEAR(phi1[0], phi_try, 1e-5 * phi_try);
  EXPECT_LT(phi_try, phi0);

  // jac.txt: the columns 1 and x, one line per observation.
  EXPECT_EQ(read_file("jac.txt"),
            "1.000000\t1.000000\t\n1.000000\t2.000000\t\n1.000000\t3.000000\t\n"
            "1.000000\t4.000000\t\n1.000000\t5.000000\t\n");

  // The estimates.
  const std::vector<double> p = par();
  EXPECT_NEAR(p[1], a_ls, 1e-3);
  EXPECT_NEAR(p[2], b_ls, 1e-3);

  // Covariance s^2 (J^T J)^-1 with s^2 = phi / (5 - 2).
  const double s2_res = phi_ls / 3.0;
  const double cov[3][3] = {{0, 0, 0},
                            {0, s2_res * 55.0 / 50.0, -s2_res * 15.0 / 50.0},
                            {0, -s2_res * 15.0 / 50.0, s2_res * 5.0 / 50.0}};
  for (int i = 1; i <= 2; i++) {
    const std::vector<double> row =
        numbers_of(line_after(rec_, "Parameter covariance matrix ----->\n", 1 + i), 1);
    ASSERT_EQ(row.size(), 2u) << rec_;
    for (int j = 1; j <= 2; j++)
      EXPECT_NEAR(row[j - 1], cov[i][j], 1e-6 + 1e-3 * std::fabs(cov[i][j])) << i << j;
  }
  const std::vector<double> cor =
      numbers_of(line_after(rec_, "Parameter correlation coefficient matrix ----->\n", 2), 1);
  ASSERT_EQ(cor.size(), 2u);
  EXPECT_NEAR(cor[1], -15.0 / std::sqrt(275.0), 1e-5);

  // 95 percent limits with t = 3.182 on 3 degrees of freedom.
  const double estimate[3] = {0, a_ls, b_ls};
  for (int k = 1; k <= 2; k++) {
    const std::vector<double> row = numbers_of(
        line_after(rec_, "                 value             lower limit       upper limit\n", k),
        1);
    ASSERT_EQ(row.size(), 3u) << rec_;
    const double half = 3.182 * std::sqrt(cov[k][k]);
    EXPECT_NEAR(row[0], estimate[k], 1e-3);
    EXPECT_NEAR(row[1], estimate[k] - half, 1e-3);
    EXPECT_NEAR(row[2], estimate[k] + half, 1e-3);
  }
  EXPECT_NE(rec_.find("The model has been run one final time using best parameters.\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("case.rst"));
}

// y = a exp(-b x) from noise-free values of a = 5, b = 0.4, started three
// times too high, by Levenberg-Marquardt and by the secant method.
TEST_F(slm_optimise_test, exponential_decay_converges_in_both_methods) {
  const struct {
    const char *what;
    const char *method;
  } rows[] = {
      {"Levenberg-Marquardt", "0 0 1.1 0"},
      {"secant, one cyclic column", "1 0 1.1 1"},
      {"secant with full updates", "1 1 0.9 0"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    fit_case f;
    f.model = "$1 * exp(-$2 * i)";
    f.method = r.method;
    f.termination = "60 1e-7 3 4 1e-6 3";
    f.a = "a none relative 15.0 0.1 100 pg 1.0 0.0 1";
    f.b = "b none relative 1.2 0.01 10 pg 1.0 0.0 1";
    for (int x = 1; x <= points; x++) f.y[x] = 5.0 * std::exp(-0.4 * x);
    write_case(f);
    ASSERT_EQ(run(), 0) << out_;
    const std::vector<double> p = par();
    EXPECT_NEAR(p[1], 5.0, 5.0 * 1e-4) << rec_;
    EXPECT_NEAR(p[2], 0.4, 0.4 * 1e-4);
  }
}

// Both parameters start on their upper bounds of the exact line y = 2 + 3 x
// and every step and descent points outward.
TEST_F(slm_optimise_test, everything_frozen_ends_with_its_message) {
  fit_case f;
  f.a = "a none relative 1.0 -10 1.0 pg 1.0 0.0 1";
  f.b = "b none relative 2.0 -10 2.0 pg 1.0 0.0 1";
  for (int x = 1; x <= points; x++) f.y[x] = 2.0 + 3.0 * x;
  write_case(f);
  ASSERT_EQ(run(), 0) << out_;
  const std::string message = "Optimisation complete: all parameters at their limits.\n";
  EXPECT_NE(rec_.find("      parameter \"a\" frozen: gradient and update vectors out of bounds\n"
                      "      parameter \"b\" frozen: gradient and update vectors out of bounds\n"
                      "Optimisation complete: all parameters at their limits.\n"
                      "Total Model Calls:\t3\n"),
            std::string::npos)
      << rec_;
  EXPECT_NE(out_.find(message), std::string::npos);
  EXPECT_EQ(rec_.find("\tLambda ="), std::string::npos);  // no try was run
  EXPECT_EQ(rec_.find("Maximum number of optimization iterations"), std::string::npos);
  const std::vector<double> p = par();
  EXPECT_DOUBLE_EQ(p[1], 1.0);
  EXPECT_DOUBLE_EQ(p[2], 2.0);
}

// No iterations, or one Jacobian without a search.
TEST_F(slm_optimise_test, zero_and_minus_one_iterations) {
  const struct {
    int max_iterations;
    int model_runs;
    bool jacobian, limits, final_run;
  } rows[] = {{0, 1, false, false, false}, {-1, 3, true, true, false}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.max_iterations);
    std::filesystem::remove("jac.txt");
    fit_case f;
    f.termination = std::to_string(r.max_iterations) + " 1e-6 3 3 1e-5 2";
    f.post = "";
    write_case(f);
    calib_model_runner = line_model;
    runs = 0;
    ASSERT_EQ(run(), 0) << out_;
    EXPECT_EQ(runs, r.model_runs);
    EXPECT_EQ(std::filesystem::exists("jac.txt"), r.jacobian);
    EXPECT_EQ(rec_.find("\tLambda ="), std::string::npos);
    EXPECT_EQ(rec_.find("95 percent confidence limits") != std::string::npos, r.limits) << rec_;
    EXPECT_EQ(out_.find("Running model one last time") != std::string::npos, r.final_run);
    const bool undetermined = r.max_iterations == 0;
    EXPECT_EQ(rec_.find("No optimisation iterations carried out so Jacobian never calculated.\n") !=
                  std::string::npos,
              undetermined);
    EXPECT_EQ(
        read_file("case.sen").find(" OPTIMISATION ITERATION NO.\t1 ----->\n") != std::string::npos,
        r.jacobian);
    // The first objective with the start values, whatever the iterations.
    EXPECT_NE(rec_.find("Sum of squared weighted residuals (ie phi)\t\t: 2.861100E+02\n"),
              std::string::npos)
        << rec_;
  }
}

// A model that gives no number for any value of a above 1.5, where every
// try of the line's search lands: each iteration keeps its start, the next
// one begins at twice the lambda, and the run ends by its termination test
// with statistics at the start values.
TEST_F(slm_optimise_test, lambda_search_without_a_usable_try) {
  fit_case f;
  f.model = "($1 > 1.5 ? 1e200 : $1 + $2 * i)";
  f.num_lambdas = 3;
  write_case(f);
  ASSERT_EQ(run(), 0) << out_;
  const std::string kept =
      "No more lambdas: allowed lambdas per iteration =  3\n\n"
      "No lambda gave a usable objective function value: the parameters keep the values they "
      "had at the start of this iteration.\n\n\n"
      "OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n"
      "Model Calls so far\t\t\t\t\t: 6\n"
      "Starting objective function value for this iteration\t: 2.861100E+02\n";
  EXPECT_NE(rec_.find(kept), std::string::npos) << rec_;
  EXPECT_EQ(line_after(rec_, "OPTIMIZATION ITERATION NO.\t\t\t\t: 2", 6),
            "\tLambda = 1.000000E+01 ----->");
  const std::vector<double> p = par();
  EXPECT_DOUBLE_EQ(p[1], 1.0);
  EXPECT_DOUBLE_EQ(p[2], 1.0);
  EXPECT_NE(rec_.find("Sum of squared weighted residuals (ie phi)\t\t: 2.861100E+02\n"),
            std::string::npos);
  EXPECT_NE(rec_.find("Parameter covariance matrix"), std::string::npos);
}

// A run stopped in its third iteration and resumed with "/r" ends where the
// run without a stop ends, with the same count of model runs.
TEST_F(slm_optimise_test, restart_resumes_the_stopped_iteration) {
  fit_case f;
  f.restart = "restart";
  f.termination = "4 1e-9 9 9 1e-9 9";
  f.lambda = 50.0;
  f.post = "";
  write_case(f);
  calib_model_runner = line_model;
  ASSERT_EQ(run(), 0) << out_;
  const std::string whole = read_file("case.par");
  const int whole_runs = runs;
  const std::string total = line_after(rec_, "Maximum number of optimization iterations", 1);
  EXPECT_FALSE(std::filesystem::exists("case.rst"));

  runs = 0;
  stop_at = 9;  // initial run, two iterations of a Jacobian and two tries, then one more
  ASSERT_EQ(run(), 101);
  ASSERT_TRUE(std::filesystem::exists("case.rst"));
  stop_at = 0;
  runs = 0;
  ASSERT_EQ(run(true), 0) << out_;
  EXPECT_NE(rec_.find(".....RESTART....."), std::string::npos);
  EXPECT_EQ(read_file("case.par"), whole);
  EXPECT_EQ(line_after(rec_, "Maximum number of optimization iterations", 1), total);
  EXPECT_LT(runs, whole_runs);
  EXPECT_FALSE(std::filesystem::exists("case.rst"));
}

// Two tries of equal phi: the later is kept, with its own outputs, which
// the restart file written after the iteration holds as the accepted ones.
TEST_F(slm_optimise_test, a_tie_keeps_the_later_try_with_its_outputs) {
  fit_case f;
  f.restart = "restart";
  f.sufficient = 1e-4;
  f.post = "";
  write_case(f);
  calib_model_runner = tie_model;
  ASSERT_EQ(run(), 101);
  EXPECT_NE(rec_.find("No more lambdas: relative phi reduction between lambdas"), std::string::npos)
      << rec_;
  const std::vector<double> restart = numbers_of(read_file("case.rst"));
  ASSERT_GE(restart.size(), 50u);
  // After 5 switches, two Jacobians of 5 x 2, 3 counts and phis, 2 history
  // entries, 2 best values, 5 best outputs, 3 more and the 5 base outputs.
  EXPECT_DOUBLE_EQ(restart[26], 0.25);  // phi
  for (int x = 1; x <= points; x++)
    EXPECT_NEAR(restart[44 + x], f.y[x] + (x == 2 ? 0.5 : 0.0), 1e-12) << x;
}

// A restart file of an iteration beyond the limit (here the limit was
// lowered after the stop): resuming makes the final run and nothing else.
TEST_F(slm_optimise_test, restart_past_the_limit_goes_to_the_final_run) {
  fit_case f;
  f.restart = "restart";
  f.termination = "2 1e-9 9 9 1e-9 9";
  f.post = "";
  write_case(f);
  calib_model_runner = line_model;
  ASSERT_EQ(run(), 0) << out_;
  const std::string two_iterations = read_file("case.par");
  const int two_runs = runs;  // with the final run

  // Three iterations allowed, stopped at the first run of the third.
  f.termination = "3 1e-9 9 9 1e-9 9";
  write_case(f);
  runs = 0;
  stop_at = two_runs;
  ASSERT_EQ(run(), 101);
  ASSERT_TRUE(std::filesystem::exists("case.rst"));

  f.termination = "2 1e-9 9 9 1e-9 9";
  write_case(f);
  stop_at = 0;
  runs = 0;
  ASSERT_EQ(run(true), 0) << out_;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(read_file("case.par"), two_iterations);
  EXPECT_NE(rec_.find(".....RESTART....."), std::string::npos);
  EXPECT_NE(rec_.find("95 percent confidence limits"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("case.rst"));
}

}  // namespace
