// The model-run driver: the run end after a failed or a normal run, the
// console and summary lines, the state a second run of the same process
// starts from, and five batch runs of the program under valgrind.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "driver/driver.h"
#include "exe_support.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::write_file;

// Counts newline characters, so text after the last newline is not a line: "a\nb" gives 1. The
// tests use it to count the entries in the time file.
int line_count(const std::string &text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class run_model_test : public tolva_test::temp_dir_test {
 protected:
  // The base class goes first because it moves the test into its own folder, where the project
  // files are then written. File name settings, error record and thread count are globals of the
  // process, so an earlier test's values would otherwise carry over.
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    saved_threads_ = global_run_control.thread_count;
    tolva_test::write_plane_project(tolva_test::short_plane_cards());
  }
  // Puts the thread count back because one test sets it to 1 and then 3, and later tests in the
  // process would inherit that.
  void TearDown() override {
    global_run_control.thread_count = saved_threads_;
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // One run with its console output.
  std::string run(const char *project, const char *mode_text, int *result = nullptr) {
    // Capture has to be open before the run and closed by GetCapturedStdout before the next call,
    // since googletest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    const int code = run_model(project, nullptr, mode_text);
    if (result != nullptr) *result = code;
    return testing::internal::GetCapturedStdout();
  }

 private:
  int saved_threads_ = 0;
};

TEST_F(run_model_test, MissingProjectEndsThroughTheRunEnd) {
  // Starts at -1 so that the 0 expected below can only have come from the run.
  int code = -1;
  const std::string out = run("missing.prj", "missing.prj", &code);
  // The return value is 0 for a failed run too; the failure shows in last_run_failed and in the
  // error flag.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(last_run_failed, 1);
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(error_log, nullptr);
  EXPECT_TRUE(contains(out, "Error: The specified project file was not found.\n"));
  EXPECT_FALSE(contains(out, "Running...."));
  EXPECT_TRUE(contains(out, "Run time: "));
  // A failed run still adds its line to the time file.
  EXPECT_EQ(line_count(read_file("out_time.out")), 1);
}

TEST_F(run_model_test, ProjectRunsThroughSetUpAndLoop) {
  int code = -1;
  const std::string out = run("p.prj", "p.prj", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(last_run_failed, 0);
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(error_log, nullptr);
  EXPECT_TRUE(contains(out, "total time to init(s): "));
  EXPECT_TRUE(contains(out, "Running....\n"));
  EXPECT_TRUE(tolva_test::ran_to_loop(read_file("run.sum")));
  // Both series lists are globals, so a run has to leave them empty for the next run in the
  // process.
  EXPECT_EQ(time_series_list, nullptr);
  EXPECT_EQ(elev_series_list, nullptr);
}

// Whatever the first run left in the error record, the second starts clean:
// an unreported code from before would otherwise be reported by its first test.
TEST_F(run_model_test, SecondRunStartsWithTheErrorCleared) {
  run("missing.prj", "missing.prj");
  // An assertion, because the test proves nothing unless the first run really left an error
  // behind.
  ASSERT_EQ(global_error.error_flag, 1);
  // 7 is the code the option checks set for two evapotranspiration methods. The project has no
  // such conflict, so the Penman text could only come from this leftover.
  global_error.code = 7;
  const std::string out = run("p.prj", "p.prj");
  EXPECT_EQ(last_run_failed, 0);
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_FALSE(contains(out, "Penman"));
  // One line from the failed run and one from the good run: the file is appended to, not
  // rewritten.
  EXPECT_EQ(line_count(read_file("out_time.out")), 2);
}

TEST_F(run_model_test, OverlongProjectNameEndsTheRun) {
  // 1100 characters, beyond the 1023 that the message gives as the limit. The mode text stays an
  // ordinary one, so only the project name is at fault.
  const std::string name(1100, 'p');
  const std::string out = run(name.c_str(), "p.prj");
  EXPECT_TRUE(contains(out, "Error: the project file name is longer than 1023 characters.\n"));
  EXPECT_FALSE(contains(out, "reading run parameters"));
  EXPECT_EQ(last_run_failed, 1);
  EXPECT_EQ(line_count(read_file("out_time.out")), 1);
}

TEST_F(run_model_test, OptimiserModeTextsSilenceTheConsole) {
  struct mode_case {
    const char *text;
    bool silent;
  };
  // The mode text must match in full and in case: "-slm" silences the console, while "-slmx" and
  // "-SLM" leave it on.
  for (const mode_case c : {mode_case{"-slm", true}, mode_case{"-ms", true}, mode_case{"-tr", true},
                            mode_case{"-mlsl", true}, mode_case{"-slmx", false},
                            mode_case{"-SLM", false}, mode_case{"p.prj", false}}) {
    SCOPED_TRACE(c.text);
    // Without this, the summary check at the end of the loop could pass on the file of the
    // previous row.
    std::filesystem::remove("run.sum");
    const std::string out = run("p.prj", c.text);
    EXPECT_EQ(contains(out, "total time to init(s): "), !c.silent);
    EXPECT_EQ(contains(out, "Running....\n"), !c.silent);
    EXPECT_EQ(contains(out, "Run time: "), !c.silent);
    // Silence covers the console only; the summary file is written in every row.
    EXPECT_TRUE(tolva_test::ran_to_loop(read_file("run.sum")));
  }
}

TEST_F(run_model_test, RunTimeLineNamesTheProcessWithSeveralThreads) {
  global_run_control.thread_count = 1;
  std::string out = run("p.prj", "p.prj");
  // The newline in the search text ties the match to the start of a line. Without it, "Run time: "
  // would also be found inside "0: Run time: ".
  EXPECT_TRUE(contains(out, "\nRun time: "));
  global_run_control.thread_count = 3;
  out = run("p.prj", "p.prj");
  EXPECT_TRUE(contains(out, "\n0: Run time: "));
}

TEST_F(run_model_test, NumberedRunAppendsToItsOwnTimeFile) {
  // Run number 3 becomes the prefix "0003_" on both the time file and the summary file.
  numbered_output = 1;
  output_run_number = 3;
  run("p.prj", "p.prj");
  EXPECT_EQ(line_count(read_file("0003_out_time.out")), 1);
  EXPECT_TRUE(tolva_test::ran_to_loop(read_file("0003_run.sum")));
  EXPECT_FALSE(std::filesystem::exists("out_time.out"));
  reset_file_name_settings();
}

// Five runs in one process must release all they allocate.
TEST_F(run_model_test, BatchRunsLeakNothing) {
  if (const char *why = tolva_test::valgrind_unfit()) GTEST_SKIP() << why;
  // The program runs as a separate process, so it sees the project files in the test folder but
  // none of the globals set by the fixture.
  const auto result = tolva_test::run_tolva_under_valgrind("-b5 p.prj", "valgrind.log");
  const std::string log = read_file("valgrind.log");
  // The helper passes --error-exitcode=1, so a definite or indirect leak turns the status into 1
  // even when all five runs succeed.
  EXPECT_EQ(result.status, 0) << log;
  EXPECT_TRUE(contains(log, "ERROR SUMMARY: 0 errors")) << log;
  // Batch runs are numbered from 0, so these are the first and the last of the five.
  for (const char *name : {"0000_run.sum", "0004_run.sum"})
    EXPECT_TRUE(tolva_test::ran_to_loop(read_file(name))) << name;
}

}  // namespace
