// Command line of tolva, run as a program: the usage text, the version
// banner, the option words and the run counts they give.
#include <omp.h>

#include <filesystem>
#include <string>

#include "core/core.h"
#include "exe_support.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::run_tolva;
using tolva_test::write_file;

const std::string usage_text =
    "\nUsage: tolva [-option] [inputfile]\n\n where -option is one of:\n      -c = SCE calibration "
    "mode (input file is the calibration control file)\n      -m = Monte Carlo calibration mode "
    "(input file is the calibration control file)\n      -b = batch mode (input file is the "
    "batch control file)\n      -s = sensitivity mode (input file is the sensitivity control "
    "file)\n      -v = display version information (no project will be run)\n  The c, m, b, "
    "and v commands are optional and if not present the input file is\n treated as the project "
    "file\n\n  For the -b option, the command line should be:\n      tolva -b[num_batch] "
    "tolva_inputfile\n\n  For the -c option, the command line should be:\n      tolva -c "
    "sce_inputfile\n\n  For the -m option, the command line should be:\n      tolva "
    "-m[num_batch] mc_inputfile\n\n  For the -s option, the command line should be:\n      "
    "tolva -s sen_inputfile\n\n  For the -t option (and -tv), the command line should be:\n      "
    "tolva -t[v]\n\n  where [num_batch] is the number of batch runs to make, sce_inputfile is "
    "the SCE input file, mc_intputfile is\n  the Monte Carlo input file, and sen_inputfile is "
    "the sensitivity input file.\n\n";

// The banner of a start under the tests' environment, whose thread
// allowance (if any) caps the processors.
std::string banner() {
  const int allowance = environment_thread_allowance();
  const int procs = omp_get_num_procs();
  const int threads = allowance > 0 && allowance < procs ? allowance : procs;
  return "Parallel version of TOLVA (5.7a) with SCE (OpenMP), " + std::to_string(threads) +
         " total threads.\n";
}

class command_line_test : public tolva_test::temp_dir_test {};

// Misuse of the command line says what was wrong, prints the usage and
// exits with 2; no model runs.
TEST_F(command_line_test, MisusePrintsTheUsageAndExitsNonZero) {
  struct misuse_case {
    const char *args;
    const char *reason;  // empty: the usage alone
  } cases[] = {
      {"", ""},
      {"-x watershed.prj", "Error: unknown option: -x\n"},
      {"-B3 f", "Error: unknown option: -B3\n"},
      {"--verbose", "Error: unknown option: --verbose\n"},
      {"-", "Error: unknown option: -\n"},
      {"x y", "Error: only one project file can be run, extra argument: y\n"},
      {"-b", "Error: the option needs an input file: -b\n"},
      {"-c", "Error: the option needs an input file: -c\n"},
      {"-b3 p.prj q.prj", "Error: too many arguments, extra argument: q.prj\n"},
      {"-v a b", "Error: too many arguments, extra argument: b\n"},
      {"--help x", "Error: the option takes no argument, extra argument: x\n"},
  };
  for (const misuse_case &c : cases) {
    SCOPED_TRACE(c.args);
    const auto result = run_tolva(c.args);
    EXPECT_EQ(result.out, banner() + c.reason + usage_text);
    EXPECT_EQ(result.status, 2);
  }
  EXPECT_FALSE(std::filesystem::exists("out_time.out"));
}

// "-v" and "--version" print the version banner, also with the input file
// the usage line allows; "-h" and "--help" print the usage. Both exit 0 and
// run no model.
TEST_F(command_line_test, VersionAndHelp) {
  for (const char *args : {"-v", "--version", "-v f", "-version"}) {
    SCOPED_TRACE(args);
    const auto version = run_tolva(args);
    EXPECT_EQ(version.status, 0);
    ASSERT_EQ(version.out.rfind(banner() + "\n    -- TOLVA version 5.70a --\n \n", 0), 0u);
    EXPECT_EQ(version.out.substr(version.out.size() - 3), "\n \n");
  }
  for (const char *args : {"-h", "--help", "-h anything"}) {
    SCOPED_TRACE(args);
    const auto help = run_tolva(args);
    EXPECT_EQ(help.out, banner() + usage_text);
    EXPECT_EQ(help.status, 0);
  }
  EXPECT_FALSE(std::filesystem::exists("out_time.out"));
}

// Every calibration mode is chosen by the beginning of its option word. SCE,
// Monte Carlo, sensitivity and the global searches report the input file
// they cannot read and run no model.
TEST_F(command_line_test, CalibrationModesRunNoModel) {
  struct mode_case {
    const char *args;
    const char *message;
  } cases[] = {{"-c ctl", "Error: unable to successfully run the SCE method\n"},
               {"-sens ctl", "Error: unable to read the input monte carlo file.\n"},
               {"-m ctl", "Error: unable to read the input monte carlo file.\n"},
               {"-m20 ctl", "Error: unable to read the input monte carlo file.\n"},
               {"-msx ctl", "Error: unable to read the input monte carlo file.\n"},
               {"-ms ctl", "Error: unable to open the input file ms.in.\n"},
               {"-t ctl", "Error: unable to open the input file tr.in.\n"},
               {"-mlsl ctl", "Error: unable to open the input file mlsl.in.\n"}};
  for (const mode_case &c : cases) {
    SCOPED_TRACE(c.args);
    const auto result = run_tolva(c.args);
    EXPECT_EQ(result.out.rfind(banner(), 0), 0u);
    EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_FALSE(std::filesystem::exists("out_time.out"));
}

// The toolbox without its control file says so and fails, before any model
// run; it reads its own arguments, a restart word after the case included.
TEST_F(command_line_test, ToolboxWithoutItsControlFileFails) {
  for (const char *args : {"-slm ctl", "-slm ctl /r"}) {
    SCOPED_TRACE(args);
    const auto result = run_tolva(args);
    EXPECT_EQ(result.out, banner() +
                              "\nUsing the (Secant) Levenberg-Marquardt local search method,\n"
                              "as implemented directly in TOLVA, to calibrate the current TOLVA "
                              "model.\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(std::filesystem::exists("out_time.out"));
  }
}

TEST_F(command_line_test, BatchRunCountFollowsTheLetters) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards());
  struct batch_case {
    const char *option;
    int runs;
  };
  for (const batch_case c : {batch_case{"-b", 1}, batch_case{"-b4", 4}}) {
    SCOPED_TRACE(c.option);
    const auto result = run_tolva(std::string(c.option) + " p.prj");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("TOLVA is running in batch mode, and is running " +
                              std::to_string(c.runs) + " runs...\n"),
              std::string::npos);
    for (int i = 0; i < 5; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%04d_out_time.out", i);
      EXPECT_EQ(std::filesystem::exists(name), i < c.runs) << name;
      std::filesystem::remove(name);
    }
  }
}

TEST_F(command_line_test, OverlongFileNameIsRefused) {
  const std::string name(1100, 'p');
  const auto result = run_tolva(name);
  EXPECT_NE(result.out.find("Error: the project file name is longer than 1023 characters.\n"),
            std::string::npos);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists("out_time.out"));
}

}  // namespace
