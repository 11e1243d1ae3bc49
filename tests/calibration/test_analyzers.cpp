// Analyzers: the definition file, the array selections and their errors,
// the triggers of the run events, and a run of the watershed example whose
// analyzers report to their files at set-up, on their timer and at the end.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "calib_fixture.h"
#include "calibration/analyzer.h"
#include "exe_support.h"
#include "model/model_state.h"

namespace {

using calib_test::contains;
using tolva_test::read_file;
using tolva_test::write_file;

int list_length(const model_state &s) {
  int n = 0;
  for (const analyzer *a = s.analyzer_list; a != nullptr; a = a->next) ++n;
  return n;
}

// A model state with a network of two links of 2 and 3 nodes and two
// constituents in the flat channel rows.
class analyzer_test : public calib_test::calib_test_base {
 protected:
  void SetUp() override {
    calib_test_base::SetUp();
    s = std::make_unique<model_state>();
    channel_network &net = s->chan;
    net.links = 2;
    net.maxnodes = 3;
    net.node_stride = 4;
    net.network_size = 3 * 4;
    alloc_ivector_named(&net.nx, 2, "nx");
    net.nx[1] = 2;
    net.nx[2] = 3;
    for (double ***m : {&net.yp, &net.bel, &net.qp, &net.area}) {
      alloc_matrix_named(net.maxnodes + 1, net.links + 1, m, "node table");
      fill_matrix(*m, net.maxnodes + 1, net.links + 1, 0.0);
    }
    fill_matrix(net.bel, net.maxnodes + 1, net.links + 1, 100.0);
    fill_matrix(net.yp, net.maxnodes + 1, net.links + 1, 100.2);
    net.yp[2][2] = 101.0;  // the one deep node: link 2, node 2
    net.qp[3][2] = 4.0;
    s->num_constituents = 2;
    alloc_matrix_named(2, net.network_size, &s->chan_node_conc, "chan_node_conc");
    fill_matrix(s->chan_node_conc, 2, net.network_size, 0.0);
    s->chan_node_conc[2][1 * 4 + 2] = 3.0;
    s->sim_time = julian_date(2000, 3, 1, 12, 0, 0);
  }
  void TearDown() override {
    s.reset();
    calib_test_base::TearDown();
  }
  // Builds the analyzers of `lines`; gives the console text.
  std::string setup(const std::string &lines) {
    write_file("an.txt", lines);
    ::testing::internal::CaptureStdout();
    setup_analyzers(*s, "an.txt");
    return ::testing::internal::GetCapturedStdout();
  }
  std::string fire(int event) {
    ::testing::internal::CaptureStdout();
    run_analyzers(*s, event);
    return ::testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model_state> s;
};

// The timed console analyzer: every simulated hour from the first step on,
// and at each event start, the nodes deeper than 0.5 with the pass count.
TEST_F(analyzer_test, HourlyDepthListOnTheConsole) {
  EXPECT_EQ(setup("2DS, depth, tE, >, 0.5, tsc, 3600\n"), "Set up 1 analyzers...\n");
  ASSERT_EQ(list_length(*s), 1);
  const std::string hourly =
      "\n\nResults for logic test of the 2D stream array depth at 03-01-2000, 12:0: 0.  Nodes "
      "with values > 0.500000:\nLink   2, Node   2\n====> 1 out of 5 nodes passed the logic "
      "test.\n";
  EXPECT_EQ(fire(8), "");  // no set-up trigger
  EXPECT_EQ(fire(1), hourly);
  const double step = 30.0 / 86400.0;
  std::string later;
  for (int k = 1; k <= 120; ++k) {  // one hour of 30 s steps
    s->sim_time += step;
    later += fire(1);
  }
  EXPECT_EQ(later, std::string(hourly).replace(hourly.find("12:0:"), 5, "13:0:"));
  EXPECT_TRUE(contains(fire(2), "array depth at the beginning of an event at 03-01-2000, 13:0:"));
  EXPECT_EQ(fire(4), "");
  EXPECT_EQ(fire(16), "");
}

TEST_F(analyzer_test, DefinitionLinesAndSelections) {
  struct line_case {
    const char *lines;
    int built;
    const char *message;  // expected on the console, or ""
  } cases[] = {
      {"# a comment\n2DS flow S > 1 sc\n", 1, ""},
      {"2DS flow S > 1 sc", 1, ""},  // the last line without its line end
      {"2DS FLOW S > 1 sc\n2DS area S < 1 sc\n", 2, ""},
      {"2DG flow S > 1 sc\nVQT_OV x\nVQT_ST x\nVQT_SL x\nXYZ x\n\n", 0, ""},
      {"2DS velocity S > 1 sc\n", 0, "Error: unable to find 2DS array [velocity]\n"},
      {"1DS conc_1 S > 1 sc\n1DS mass_2 S > 1 sc\n", 1,
       "Error: unable to find 1DS array [mass_2]\n"},
      {"1DS pointconc_0 S > 1 sc\n", 0,
       "Error: 1DS Analyzer for pointconc with index 0 is out of range. Range for index is 1 to "
       "2.\n"},
      {"1DS pointconc_9 S > 1 sc\n", 0,
       "Error: 1DS Analyzer for pointconc with index 9 is out of range. Range for index is 1 to "
       "2.\n"},
  };
  for (const line_case &c : cases) {
    SCOPED_TRACE(c.lines);
    free_analyzers(&s->analyzer_list);
    const std::string out = setup(c.lines);
    EXPECT_EQ(list_length(*s), c.built);
    EXPECT_EQ(out,
              std::string(c.message) + "Set up " + std::to_string(c.built) + " analyzers...\n");
  }
  s->num_constituents = 0;
  free_analyzers(&s->analyzer_list);
  EXPECT_EQ(setup("1DS conc_1 S > 1 sc\n"),
            "Error: Setting up 1DS analyzer when no constituents are being modeled.\nSet up 0 "
            "analyzers...\n");
}

// A definition whose threshold or interval is not a number is left out with
// a warning that also stands in the run's list of warnings.
TEST_F(analyzer_test, UnreadableNumbersWarnAndAreListed) {
  const struct {
    const char *line;
    const char *warning;
  } cases[] = {
      {"2DS flow S > high sc\n",
       "Warning: the analyzer threshold high is not a number; the analyzer is left out."},
      {"2DS flow t > 1 sc 2.5\n",
       "Warning: the analyzer interval 2.5 is not a whole number of seconds; the analyzer is "
       "left out."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    free_analyzers(&s->analyzer_list);
    clear_run_warnings();
    const std::string out = setup(c.line);
    EXPECT_EQ(list_length(*s), 0);
    EXPECT_NE(out.find(std::string(c.warning) + "\n"), std::string::npos) << out;
    ASSERT_EQ(run_warnings().size(), 1u);
    EXPECT_EQ(run_warnings()[0].text, c.warning);
  }
  clear_run_warnings();
}

TEST_F(analyzer_test, SelectedArraysAreTheOnesReported) {
  setup("2DS flow S >= 4 tsc\n2DS FLOW S >= 4 tsc\n1DS conc_2 S > 1 tscd\n2DS area S > 0 tsc\n");
  ASSERT_EQ(list_length(*s), 4);
  const std::string out = fire(8);
  const std::string flow = "Link   2, Node   3\n====> 1 out of 5 nodes";
  // flow and FLOW read the discharge; the channel concentration row of
  // constituent 2; no area above 0.
  std::size_t first = out.find(flow);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(flow, first + 1), std::string::npos);
  EXPECT_TRUE(contains(out, "Link   1, Node   2:        3.000000\n====> 1 out of 5 nodes"));
  EXPECT_TRUE(contains(out, "====> 0 out of 5 nodes"));
}

TEST_F(analyzer_test, PlusOperatorMakesASilentAnalyzer) {
  setup("2DS depth tSsEec + 0.1 tscd 1\n");
  ASSERT_EQ(list_length(*s), 1);
  for (int event : {8, 1, 2, 4, 16, 32}) EXPECT_EQ(fire(event), "") << event;
}

TEST_F(analyzer_test, FileOutputClosesWithTheRun) {
  setup("2DS depth Sc > 0.5 tcf depth_an.out\n");
  fire(8);
  fire(32);
  s.reset();  // the run's end
  const std::string text = read_file("depth_an.out");
  EXPECT_TRUE(contains(text, "at the beginning of the simulation at 03-01-2000, 12:0: 0."));
  EXPECT_TRUE(contains(text, "at the program crash point at 03-01-2000"));
  const std::string last = "====> 1 out of 5 nodes passed the logic test.\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// The watershed example for one hour with a timed file analyzer on the
// channel discharge and the Part's console analyzer on the depths.
TEST(analyzer_run_test, WatershedRunReportsAtItsEvents) {
  const std::filesystem::path example =
      std::filesystem::path(TOLVA_SOURCE_DIR) / "examples/watershed";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tolva_analyzer_run_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::copy(example, dir, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(dir / "out");
  std::string project = read_file(dir / "watershed.prj");
  project.replace(project.find("tot_time 480"), 12, "tot_time 60");
  project += "analyzers an.txt\n";
  write_file(dir / "watershed.prj", project);
  write_file(dir / "an.txt",
             "# discharge above 0.01 m3/s, every 20 minutes, at set-up and at the end\n"
             "2DS flow tSs > 0.01 cf 1200 flow_an.out\n"
             "2DS depth tE > 0.5 tsc 3600\n");
  const auto result =
      tolva_test::run_shell("cd '" + dir.string() + "' && '" + TOLVA_EXE + "' watershed.prj 2>&1");
  EXPECT_EQ(result.status, 0) << result.out;
  // The example is quiet: no set-up line, but the console analyzer reports.
  EXPECT_FALSE(contains(result.out, "Set up 2 analyzers...\n"));
  EXPECT_TRUE(contains(result.out,
                       "Results for logic test of the 2D stream array depth at the "
                       "beginning of an event at 06-14-2024, 12:0: 0."));
  const std::string text = read_file(dir / "out/flow_an.out");
  std::string stamps;
  for (std::size_t at = text.find(" flow at "); at != std::string::npos;
       at = text.find(" flow at ", at + 1))
    stamps += text.substr(at + 9, text.find(".  Nodes", at) - at - 9) + "|";
  // Set-up, the first step and every 20 minutes after it, the end.
  EXPECT_EQ(stamps,
            "the beginning of the simulation at 06-14-2024, 12:0: 0|06-14-2024, 12:0: 0|"
            "06-14-2024, 12:20: 0|06-14-2024, 12:40: 0|06-14-2024, 13:0: 0|"
            "the end of simulation at 06-14-2024, 13:0: 0|");
  int counts = 0;
  for (std::size_t at = text.find("====> "); at != std::string::npos;
       at = text.find("====> ", at + 1))
    ++counts;
  EXPECT_EQ(counts, 6);
  std::filesystem::remove_all(dir);
}

}  // namespace
