// Command line of tolva, run as a program: the usage text, the version
// banner, the option words and the run counts they give.
#include <omp.h>

#include <filesystem>
#include <string>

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

std::string banner() {
  return "Parallel version of TOLVA (5.7a) with SCE (OpenMP), " +
         std::to_string(omp_get_num_procs()) + " total threads.\n";
}

class command_line_test : public tolva_test::temp_dir_test {};

TEST_F(command_line_test, UsageForNoArgumentOrUnknownOption) {
  for (const char *args : {"", "-x f", "x y", "-B3 f"}) {
    SCOPED_TRACE(args);
    const auto result = run_tolva(args);
    EXPECT_EQ(result.out, banner() + usage_text);
    EXPECT_EQ(result.status, 0);
  }
}

TEST_F(command_line_test, VersionBannerAndNothingMode) {
  const auto version = run_tolva("-v f");
  EXPECT_EQ(version.status, 0);
  ASSERT_EQ(version.out.rfind(banner() + "\n    -- TOLVA version 5.70a --\n \n", 0), 0u);
  EXPECT_EQ(version.out.substr(version.out.size() - 3), "\n \n");

  const auto nothing = run_tolva("-h anything");
  EXPECT_EQ(nothing.out, banner());
  EXPECT_EQ(nothing.status, 0);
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

// The toolbox without its control file says so and fails, before any model run.
TEST_F(command_line_test, ToolboxWithoutItsControlFileFails) {
  const auto result = run_tolva("-slm ctl");
  EXPECT_EQ(result.out, banner() +
                            "\nUsing the (Secant) Levenberg-Marquardt local search method,\n"
                            "as implemented directly in TOLVA, to calibrate the current TOLVA "
                            "model.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists("out_time.out"));
}

// A single argument is always the project file, whatever it looks like.
TEST_F(command_line_test, SingleArgumentIsTheProjectFile) {
  const auto result = run_tolva("-v");
  EXPECT_NE(result.out.find("reading run parameters from project file: -v\n"), std::string::npos);
  EXPECT_NE(result.out.find("Error: The specified project file was not found.\n"),
            std::string::npos);
  EXPECT_EQ(result.status, 1);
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
