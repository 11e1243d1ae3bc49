// Program entry of tolva, run as a program: a model run and batch runs with
// their exit status and run-numbered files.
#include <omp.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::run_tolva;
using tolva_test::write_file;

class main_test : public tolva_test::temp_dir_test {};

int line_count(const std::string &text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A missing project ends on the numbered message and still leaves its time
// line; the exit status says the run failed.
TEST_F(main_test, MissingProjectFailsAndAppendsRunTime) {
  for (int run = 1; run <= 2; ++run) {
    const auto result = run_tolva("missing.prj");
    EXPECT_NE(result.out.find("\nError: The specified project file was not found.\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("Run time: "), std::string::npos);
    EXPECT_EQ(result.status, 1);
    const std::string times = read_file("out_time.out");
    EXPECT_EQ(line_count(times), run);
    EXPECT_EQ(times.rfind("total time (s): ", 0), 0u);
  }
}

TEST_F(main_test, ProjectRunsToTheEnd) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards());
  const auto result = run_tolva("p.prj");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Running....\n"), std::string::npos);
  EXPECT_TRUE(tolva_test::ran_to_loop(read_file("run.sum")));
  EXPECT_EQ(line_count(read_file("out_time.out")), 1);
}

// Started without a wait policy, the program starts itself again with a
// passive one: the run prints its banner once and gives the same hydrograph
// and exit status as a run under the policy the tests set.
TEST_F(main_test, WithoutAWaitPolicyTheRunStartsAgainAndGivesTheSameResults) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards());
  const auto set = run_tolva("p.prj");
  const std::string hydrograph = read_file("run.otl");
  const auto unset = tolva_test::run_shell(
      std::string("env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u KMP_BLOCKTIME '") + TOLVA_EXE +
      "' p.prj 2>/dev/null");
  EXPECT_EQ(unset.status, 0);
  EXPECT_EQ(set.status, 0);
  const std::string banner = "Parallel version of TOLVA";
  EXPECT_EQ(unset.out.find(banner), unset.out.rfind(banner));
  EXPECT_EQ(read_file("run.otl"), hydrograph);
}

// The environment's thread allowance caps the threads of a run, through the
// program's new start as well, and the banner prints the count the run
// uses; a "num_threads" card above the allowance is capped too.
TEST_F(main_test, OmpNumThreadsCapsTheThreads) {
  const int procs = omp_get_num_procs();
  const int two = procs < 2 ? procs : 2;
  struct thread_case {
    const char *environment;
    const char *card;
    std::string banner_count;
    std::string card_lines;
  } cases[] = {
      {"OMP_NUM_THREADS=2", "", std::to_string(two), ""},
      {"env -u OMP_WAIT_POLICY OMP_NUM_THREADS=2", "", std::to_string(two), ""},
      {"OMP_NUM_THREADS=2,1", "", std::to_string(two), ""},
      {"OMP_NUM_THREADS=100000", "", std::to_string(procs), ""},
      {"OMP_NUM_THREADS=none", "", std::to_string(procs), ""},
      {"OMP_NUM_THREADS=2", "num_threads 8\n", std::to_string(two),
       "Setting the thread level to 8.\nOMP_NUM_THREADS=2 caps the thread level at 2.\n"},
      {"OMP_NUM_THREADS=8", "num_threads 1\n", procs < 8 ? std::to_string(procs) : "8",
       "Setting the thread level to 1.\n"},
  };
  for (const thread_case &c : cases) {
    SCOPED_TRACE(std::string(c.environment) + " " + c.card);
    tolva_test::write_plane_project(tolva_test::short_plane_cards() + c.card);
    const auto run = tolva_test::run_shell(std::string(c.environment) + " '" + TOLVA_EXE +
                                           "' p.prj 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Parallel version of TOLVA (5.7a) with SCE (OpenMP), " +
                                c.banner_count + " total threads.\n",
                            0),
              0u)
        << run.out.substr(0, 80);
    if (!c.card_lines.empty()) {
      EXPECT_NE(run.out.find(c.card_lines), std::string::npos);
    }
    if (c.card_lines.find("caps") == std::string::npos) {
      EXPECT_EQ(run.out.find("caps the thread level"), std::string::npos);
    }
  }
}

// Where bound threads are asked for, the runtime of the first start binds
// its thread to the first place before the program begins: the new start
// must still see every place, not only that one (all its threads on one
// processor).
TEST_F(main_test, ANewStartKeepsThePlacesOfBoundThreads) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards());
  const auto run = tolva_test::run_shell(
      std::string("env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u KMP_BLOCKTIME OMP_PROC_BIND=close "
                  "OMP_PLACES=threads OMP_DISPLAY_ENV=true '") +
      TOLVA_EXE + "' p.prj 2>&1 >/dev/null");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> places;  // as each start's runtime prints them
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("OMP_PLACES") != std::string::npos) places.push_back(line);
  ASSERT_EQ(places.size(), 2u) << run.out;
  EXPECT_EQ(places[0], places[1]);
}

TEST_F(main_test, BatchOfMissingProjectRunsEveryRunAndFails) {
  const auto result = run_tolva("-b3 missing.prj");
  EXPECT_NE(result.out.find("TOLVA is running in batch mode, and is running 3 runs...\n"),
            std::string::npos);
  EXPECT_EQ(result.status, 1);
  for (const char *name : {"0000_out_time.out", "0001_out_time.out", "0002_out_time.out"})
    EXPECT_EQ(line_count(read_file(name)), 1) << name;
  EXPECT_FALSE(std::filesystem::exists("out_time.out"));
  EXPECT_FALSE(std::filesystem::exists("0003_out_time.out"));
}

TEST_F(main_test, BatchRunsWriteNumberedSummaries) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards());
  const auto result = run_tolva("-b2 p.prj");
  EXPECT_EQ(result.status, 0);
  for (const char *name : {"0000_run.sum", "0001_run.sum"})
    EXPECT_TRUE(tolva_test::ran_to_loop(read_file(name))) << name;
  EXPECT_FALSE(std::filesystem::exists("run.sum"));
}

// A summary file that cannot be created ends the run on code 4.
TEST_F(main_test, UnwritableSummaryFails) {
  tolva_test::write_plane_project(tolva_test::without_card(tolva_test::plane_cards(), "summary") +
                                  "summary no_such_folder/run.sum\n");
  const auto result = run_tolva("p.prj");
  EXPECT_NE(result.out.find("Error: Unable to open output summary file.\n"), std::string::npos);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(line_count(read_file("out_time.out")), 1);
}

}  // namespace
