// Shuffled complex evolution with injected objectives: the minima it finds,
// its output, log and best files, their repetition from one seed, the SCE
// input checks with their exact warnings, and the input errors.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "calib_fixture.h"
#include "calibration/sce.h"

namespace {

using calib_test::calib_test_base;
using calib_test::contains;
using tolva_test::read_file;
using tolva_test::write_file;

// Evaluations since the last reset. SetUp clears it and the error cases clear it again, but run()
// does not, so a test that runs the mode twice sees the sum.
int objective_calls = 0;

// Parameters are 1-based, so x[0] is not read. The minimum is 1 at (3, -1); at the default start
// (0, 0) the value is 9 + 1 + 1 = 11.
double quadratic(const char *, const char *, double *x, objective_eval *, int, const char *) {
  ++objective_calls;
  return (x[1] - 3) * (x[1] - 3) + (x[2] + 1) * (x[2] + 1) + 1;
}

// The minimum is 0 at (1, 1), at the bottom of a curved valley along x[2] = x[1]^2. At (0, 0) the
// value is 1, while a step off the valley is weighted by 100.
double rosenbrock(const char *, const char *, double *x, objective_eval *, int, const char *) {
  ++objective_calls;
  return (1 - x[1]) * (1 - x[1]) + 100 * (x[2] - x[1] * x[1]) * (x[2] - x[1] * x[1]);
}

// Takes the number of parameters from n, so it works for any dimension. The minimum is 0 with all
// parameters at 0.5; nine parameters at 0.25 give 9 x 0.0625 = 0.5625.
double sphere(const char *, const char *, double *x, objective_eval *, int n, const char *) {
  ++objective_calls;
  double f = 0.0;
  for (int i = 1; i <= n; ++i) f += (x[i] - 0.5) * (x[i] - 0.5);
  return f;
}

// Values for one SCE input file. The defaults describe a two-parameter search with 3 complexes,
// which at 5 points each start from a population of 15.
struct sce_options {
  int max_trials = 5000;
  int kstop = 5;
  double min_change = 1e-4;
  int ngs = 3;
  int seed = 1969;
  int options_given = 0;
  std::string option_line = "0 0 0 0 0 0";
  // One line per parameter: initial value, lower bound, upper bound. The length of this list
  // becomes the parameter count in the file.
  std::vector<std::string> params = {"0 -5 5", "0 -5 5"};
};

// Writes the three file names, the seven numbers, the option line and then the parameter lines.
// The seventh number comes from the list itself, so the count and the lines cannot disagree;
// inputs with a wrong count have to be written by hand, as the error cases do.
void write_sce_input(const sce_options &o) {
  std::ostringstream in;
  in << "p.prj\nparams.in\nobs.txt\n"
     << o.max_trials << " " << o.kstop << " " << o.min_change << " " << o.ngs << " " << o.seed
     << " " << o.options_given << " " << o.params.size() << "\n"
     << o.option_line << "\n";
  for (const std::string &p : o.params) in << p << "\n";
  write_file("sce.in", in.str());
}

// The best point of "sce_best.out" and the evaluation count on its first line.
std::vector<double> best_point(int *count) {
  std::istringstream in(read_file("sce_best.out"));
  std::string line;
  std::getline(in, line);
  // A first line of another form leaves the count as the caller set it. Callers start from 0,
  // which then fails their comparison with the expected count.
  std::sscanf(line.c_str(), "The best results of the SCE calibration %d runs:", count);
  // The result is 0-based while the objectives are 1-based: element 0 here is x[1] there.
  std::vector<double> x;
  double v;
  while (in >> v) x.push_back(v);
  return x;
}

// The criterion value of the final block of "sce_output.out".
double final_cost() {
  const std::string out = read_file("sce_output.out");
  const std::string mark = "CRITERION VALUE ***\n";
  const std::size_t at = out.find(mark);
  // A missing block gives NAN, and since no comparison with NAN holds, EXPECT_NEAR fails instead
  // of passing on a made-up cost. When the mark is there, stod skips leading blanks and stops
  // after the first number.
  return at == std::string::npos ? NAN : std::stod(out.substr(at + mark.size()));
}

// Gives the tests a project, an empty parameter list and one observed event, so a test has to add
// just the SCE input. Tests of a missing file remove it after this setup.
class sce_mode_test : public calib_test_base {
 protected:
  void SetUp() override {
    calib_test_base::SetUp();
    write_file("p.prj", "TOLVAPROJECT\n");
    write_file("params.in", "0\n");
    write_file("obs.txt", "1\n1 1 1 1\n");
    objective_calls = 0;
  }
  // The whole mode with `objective`; gives its console text.
  std::string run(objective_callback objective, int *ran = nullptr) {
    ::testing::internal::CaptureStdout();
    // A new record for each run, so nothing passes from one search to the next through the record.
    // The objective must be set before the mode starts.
    sce_record rec;
    rec.objective = objective;
    const int r = run_sce_mode_with(rec, "sce.in");
    if (ran != nullptr) *ran = r;
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(sce_mode_test, FindsTheMinimumOfAShiftedQuadratic) {
  write_sce_input(sce_options{});
  int ran = 0;
  run(quadratic, &ran);
  ASSERT_EQ(ran, 1);
  int count = 0;
  const std::vector<double> x = best_point(&count);
  ASSERT_EQ(x.size(), 2u);
  EXPECT_NEAR(x[0], 3.0, 1e-2);
  EXPECT_NEAR(x[1], -1.0, 1e-2);
  EXPECT_NEAR(final_cost(), 1.0, 1e-3);
  // Each evaluation has its log line; the count is the next line's number.
  EXPECT_EQ(count, objective_calls + 1);
  const std::string log = read_file("sce_log_file.txt");
  // rfind with position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(log.rfind("Sim No.   Cost     Minimum Cost:  Parameter Values\n", 0), 0u);
  int lines = 0;
  for (char c : log) lines += c == '\n';
  // The header plus one line per evaluation. A search of 10 evaluations would give 11 lines.
  EXPECT_EQ(lines, objective_calls + 1);
}

TEST_F(sce_mode_test, FindsTheRosenbrockValley) {
  sce_options o;
  // The search gets more room than the default: four times the trials, a longer wait for change, a
  // smaller change threshold and 5 complexes, so 25 starting points.
  o.max_trials = 20000;
  o.kstop = 10;
  o.min_change = 1e-6;
  o.ngs = 5;
  o.params = {"0 -2 2", "0 -2 2"};
  write_sce_input(o);
  run(rosenbrock);
  int count = 0;
  const std::vector<double> x = best_point(&count);
  ASSERT_EQ(x.size(), 2u);
  EXPECT_NEAR(x[0], 1.0, 1e-2);
  EXPECT_NEAR(x[1], 1.0, 1e-2);
}

TEST_F(sce_mode_test, OneSeedWritesTheSameFilesEveryTime) {
  // Runs a whole search for one seed and joins its three files into one string, so a difference in
  // any of them shows. Equal results from repeated runs also need the files to be started anew, as
  // appended text would make the later string longer.
  auto files = [this](int seed) {
    sce_options o;
    o.seed = seed;
    write_sce_input(o);
    run(quadratic);
    return read_file("sce_output.out") + read_file("sce_log_file.txt") + read_file("sce_best.out");
  };
  const std::string first = files(1969);
  // Empty strings would compare equal below, so the first result must hold text.
  ASSERT_FALSE(first.empty());
  // A Gaussian deviate left over from earlier work does not carry into the search.
  sce_record other;
  // This deviate is drawn on a separate record, so it could reach the next search only through
  // state kept outside the records.
  other.seed_word = -5;
  sce_gauss_random(other);
  EXPECT_EQ(files(1969), first);
  // Seed 0 stands for 3737; a negative seed for its absolute value.
  EXPECT_EQ(files(0), files(3737));
  EXPECT_EQ(files(-1969), first);
  EXPECT_NE(files(7), first);
}

// With two parameters the defaults are 5 points per complex (2 x 2 + 1), 3 per sub-complex (2 + 1)
// and 5 evolution steps. A minimum number of complexes that is 0 or above NGS becomes NGS: 3 with
// 2 complexes gives 2.
TEST_F(sce_mode_test, OptionChecksWarnAndReplace) {
  struct option_case {
    int kstop, ngs, options_given;
    const char *option_line;  // NPG NPS NSPL min_complexes start print
    const char *warning;      // exact text expected on the console
    int want_ngs, want_npg, want_nps, want_nspl, want_kstop, want_min;
  } cases[] = {
      {20, 2, 0, "0 0 0 0 0 0",
       " **WARNING** THE NUMBER OF SHUFFLING LOOPS IN WHICH THE CRITERION VALUE\n"
       " MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = 20 WAS\n"
       " WAS SPECIFIED.  BUT kstop = 5 WILL BE USED INSTEAD.\n"
       " *** TOTAL NUMBER OF WARNING MESSAGES IS 1\n",
       2, 5, 3, 5, 5, 2},
      {0, 2, 1, "5 3 5 3 0 0",
       " **WARNING** THE MINIMUM NUMBER OF COMPLEXES 3 IS NOT A VALID CHOICE.\n SET IT TO DEFAULT\n"
       " *** TOTAL NUMBER OF WARNING MESSAGES IS 1\n",
       2, 5, 3, 5, 0, 2},
      {3, 2, 1, "1 1 0 1 0 0",
       " **WARNING** THE NUMBER OF POINTS IN A COMPLEX 1 IS NOT\n A VALID CHOICE, SET IT TO "
       "DEFAULT\n"
       " **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX 1 IS NOT\n"
       " A VALID CHOICE, SET IT TO DEFAULT\n"
       " **WARNING** THE NUMBER OF EVOLUTION STEPS TAKEN IN EACH COMPLEX\n"
       " BEFORE SHUFFLING 0 IS NOT A VALID CHOICE, SET IT TO DEFAULT\n"
       " *** TOTAL NUMBER OF WARNING MESSAGES IS 3\n",
       2, 5, 3, 5, 3, 1},
      // 2 points are too many for 700 complexes; the default 5 then exceeds the limit.
      {3, 700, 1, "2 2 2 700 0 0",
       " **WARNING** THE NUMBER OF POINTS IN A COMPLEX 2 IS NOT\n A VALID CHOICE, SET IT TO "
       "DEFAULT\n"
       " **WARNING** THE NUMBER OF POINTS IN INITIAL POPULATION 3500 EXCEED\n"
       " THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS\n"
       " *** TOTAL NUMBER OF WARNING MESSAGES IS 2\n",
       2, 5, 3, 5, 3, 700},
      // An options word other than 0 or 1 is read as 0: the defaults, no warning.
      {3, 4, 7, "1 1 0 1 0 0", "", 4, 5, 3, 5, 3, 4},
  };
  for (const option_case &c : cases) {
    SCOPED_TRACE(c.option_line);
    sce_options o;
    o.kstop = c.kstop;
    o.ngs = c.ngs;
    o.options_given = c.options_given;
    o.option_line = c.option_line;
    write_sce_input(o);
    sce_record rec;
    ::testing::internal::CaptureStdout();
    // Setup alone is run here, with no search. It succeeds in all these cases, because a bad
    // option is replaced and not treated as an error.
    const bool ok = sce_setup(rec, "sce.in", "sce_output.out");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    // The heading is 33 characters long with its newline, so what remains is the text after it.
    // Comparing all of that text also catches an unexpected extra warning, and an empty
    // expectation means no warning at all.
    const std::string after = out.substr(out.find(" ENTER THE SCEIN SUBROUTINE --- \n") + 33);
    EXPECT_EQ(after, c.warning);
    EXPECT_EQ(rec.NGS, c.want_ngs);
    EXPECT_EQ(rec.NPG, c.want_npg);
    EXPECT_EQ(rec.NPS, c.want_nps);
    EXPECT_EQ(rec.NSPL, c.want_nspl);
    EXPECT_EQ(rec.kstop, c.want_kstop);
    EXPECT_EQ(rec.min_complexes, c.want_min);
  }
}

TEST_F(sce_mode_test, InputErrorsStopBeforeAnyRun) {
  // A failure during setup prints both lines. The case with too few trials passes setup and fails
  // later, so its message ends with the second line alone.
  const std::string setup_failed =
      "Error: unable to successufully setup SCE-UA. Unable to run.\n"
      "Error: unable to successfully run the SCE method\n";
  // Two of the cases turn on numbers. Bounds "0 1 1" have lower and upper both 1, so equal bounds
  // are refused too. With one parameter a complex has 3 points, so 2 complexes need 6 evaluations
  // and a limit of 4 is too small.
  struct error_case {
    const char *name;
    std::string input;  // empty: no input file
    std::string message;
  } cases[] = {
      {"no input file", "", "Can't open SCE input file sce.in\n" + setup_failed},
      {"six numbers", "p.prj\nparams.in\nobs.txt\n100 3 0.01 2 5 0\n",
       "Error in your input file. The first line must have 7 parameters.\n" + setup_failed},
      {"bounds", "p.prj\nparams.in\nobs.txt\n100 3 0.01 2 5 0 2\n0 0 0 0 0 0\n0 0 1\n0 1 1\n",
       "ERROR:  Lower bound is greater than upper bound for varialbe 2\n" + setup_failed},
      {"too many parameters", "p.prj\nparams.in\nobs.txt\n100 3 0.01 2 5 0 101\n",
       "Error: the SCE input file gives 101 parameters; the search handles 1 to 100.\n" +
           setup_failed},
      {"invalid NGS", "p.prj\nparams.in\nobs.txt\n100 3 0.01 0 5 0 1\n0 0 0 0 0 0\n0 0 1\n",
       " **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION 0 IS NOT A VALID CHOICE\n" +
           setup_failed},
      {"too few trials", "p.prj\nparams.in\nobs.txt\n4 3 0.01 2 5 0 1\n0 0 0 0 0 0\n0 0 1\n",
       "Error: maximum number of function calls is less than the number of points in the initial "
       "population\nIncrease the number of function calls to at least 6\n"
       "Error: unable to successfully run the SCE method\n"},
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's input, so the case with an empty string really runs without a
    // file. Removing a file that is not there is no error.
    std::filesystem::remove("sce.in");
    if (!c.input.empty()) write_file("sce.in", c.input);
    objective_calls = 0;
    // Starts at 1 so that the 0 expected below has to come from the mode.
    int ran = 1;
    const std::string out = run(quadratic, &ran);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(contains(out, c.message)) << out;
    EXPECT_EQ(objective_calls, 0);
    EXPECT_FALSE(std::filesystem::exists("sce_best.out"));
  }
}

TEST_F(sce_mode_test, MissingObservationsEndTheModeWithoutASearch) {
  write_sce_input(sce_options{});
  std::filesystem::remove("obs.txt");
  int ran = 1;
  const std::string out = run(quadratic, &ran);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(contains(out,
                       "Error: unable to open the observation file for reading or problem while "
                       "reading it.\nAttempted to read file: obs.txt\n"));
  EXPECT_EQ(objective_calls, 0);
}

// The limit equals the population, 2 x 5 = 10. That is enough to run, as a limit is refused only
// when it is below the population, but it leaves no evaluation for a shuffling loop.
TEST_F(sce_mode_test, TrialLimitOfOnePopulationEvaluatesItOnly) {
  sce_options o;
  o.max_trials = 10;  // 2 complexes of 5 points
  o.ngs = 2;
  write_sce_input(o);
  run(quadratic);
  EXPECT_EQ(objective_calls, 10);
  int count = 0;
  best_point(&count);
  EXPECT_EQ(count, 11);
  // No loop report; the final block straight after the heading.
  const std::string out = read_file("sce_output.out");
  EXPECT_EQ(out.rfind("ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n"
                      " *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***\n",
                      0),
            0u);
}

TEST_F(sce_mode_test, NineParametersSplitTheRowsAfterTheEighth) {
  sce_options o;
  o.kstop = 0;  // the criterion equals itself: one loop
  // One complex of 19 points, the default size for nine parameters (2 x 9 + 1), so the first
  // population is 19 evaluations.
  o.ngs = 1;
  o.options_given = 1;
  o.option_line = "19 10 19 1 1 1";  // start from the initial values, print the population
  o.params.assign(9, "0.25 0 1");
  write_sce_input(o);
  run(sphere);
  const std::string out = read_file("sce_output.out");
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // heading
  std::getline(in, line);  // loop, counter, complexes, best, worst, range
  int loop = 0, counter = 0, ngs = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &loop, &counter, &ngs), 3);
  EXPECT_EQ(loop, 1);
  EXPECT_EQ(ngs, 1);
  std::getline(in, line);
  // Each value takes 10 characters and a blank, so eight fill 88. The width holds because the
  // bounds keep the values between 0 and 1, well within the field.
  EXPECT_EQ(line.size(), 8u * 11u);  // eight "%10.3lf " values
  std::getline(in, line);
  EXPECT_EQ(line.size(), 11u);  // the ninth
  std::getline(in, line);
  EXPECT_EQ(line, " POPULATION AT LOOP 1");
  EXPECT_TRUE(contains(out,
                       " *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT\n"
                       " CHANGED  0.01 PERCENT IN     0 SHUFFLING LOOPS ***\n"));
  // The first point is the initial values, exactly.
  const std::string log = read_file("sce_log_file.txt");
  // Drops the header first, since it has a colon of its own and the next check looks for the first
  // colon.
  const std::string first = log.substr(log.find('\n') + 1);
  // Cuts the line at its end and then from its colon, leaving the parameters without the run
  // number and costs. The colon's position found in the longer text still fits, because the cut
  // keeps the beginning.
  EXPECT_EQ(first.substr(0, first.find('\n')).substr(first.find(':')),
            ":  2.500000e-01 2.500000e-01 2.500000e-01 2.500000e-01 2.500000e-01 2.500000e-01 "
            "2.500000e-01 2.500000e-01 2.500000e-01");
}

}  // namespace
