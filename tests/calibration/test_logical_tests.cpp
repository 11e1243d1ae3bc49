// Logical tests of the analyzers on small link/node arrays: the modifiers,
// the five comparisons over every node of every link, and the report texts.
#include <string>

#include "calib_fixture.h"
#include "calibration/analyzer.h"

namespace {

using tolva_test::read_file;

// Two links of 2 and 3 nodes in [node][link] tables of node dimension 4.
class logical_test : public calib_test::calib_test_base {
 protected:
  void SetUp() override {
    calib_test_base::SetUp();
    alloc_matrix_named(node_dim, links, &wse, "wse");
    alloc_matrix_named(node_dim, links, &bed, "bed");
    fill_matrix(wse, node_dim, links, 0.0);
    fill_matrix(bed, node_dim, links, 10.0);
    // Depths 0.2, 0.7 on link 1 and 0.5, 1.0, 0.1 on link 2.
    const double depth[3][4] = {{}, {0, 0.2, 0.7, 0}, {0, 0.5, 1.0, 0.1}};
    for (int l = 1; l <= 2; ++l)
      for (int n = 1; n <= nodes[l]; ++n) wse[n][l] = 10.0 + depth[l][n];
    time = julian_date(2000, 3, 1, 13, 5, 0);
  }
  void TearDown() override {
    free_matrix(&wse);
    free_matrix(&bed);
    calib_test_base::TearDown();
  }
  st2d_logical_OP depth_test() {
    st2d_logical_OP t;
    t.set_modifier(modifier_subtract, bed);
    t.bind_array(wse, links, nodes, node_dim, &time, "depth");
    return t;
  }
  // The report written to a file with `bits` (the file bit added).
  static std::string report_text(logical_OP &t, int bits, int event) {
    guarded_file f;
    f.open("report.txt", "w");
    t.report(bits | out_file, event, &f);
    f.close();
    return read_file("report.txt");
  }

  static constexpr int links = 2;
  static constexpr int node_dim = 4;
  const int nodes[3] = {0, 2, 3};
  double **wse = nullptr;
  double **bed = nullptr;
  double time = 0.0;
};

TEST_F(logical_test, ModifiersCombineTheTwoArrays) {
  st2d_logical_OP t = depth_test();
  // A water surface of 10.2 over a bed of 10.0: a depth of 0.2 to within rounding.
  EXPECT_NEAR(t.modified_value(1, 1), 0.2, 1e-12);
  struct modifier_case {
    int code;
    double second;
    double want;
  } cases[] = {{modifier_add, 2.0, 12.5},       {modifier_subtract, 2.0, 8.5},
               {modifier_multiply, 2.0, 21.0},  {modifier_divide, 2.0, 5.25},
               {modifier_divide, 0.0, 9999.99}, {modifier_none, 2.0, 10.5}};
  for (const modifier_case &c : cases) {
    SCOPED_TRACE(c.code);
    fill_matrix(bed, node_dim, links, c.second);
    t.set_modifier(c.code, bed);
    EXPECT_DOUBLE_EQ(t.modified_value(2, 1), c.want);
  }
  t.set_modifier(modifier_subtract, nullptr);  // no second array: the value itself
  EXPECT_DOUBLE_EQ(t.modified_value(2, 1), 10.5);
}

TEST_F(logical_test, ComparisonsCoverEveryNodeOfEveryLink) {
  st2d_logical_OP t = depth_test();
  struct compare_case {
    int kind;  // 0 <, 1 <=, 2 >, 3 >=, 4 ==
    double threshold;
    bool any;
    const char *listed;  // the passing nodes as the report lists them
    const char *label;
  } cases[] = {
      // The last node of the last link takes part in "<".
      {0, 0.15, true, "Link   2, Node   3\n", "< 0.150000"},
      {1, 0.05, false, "", "<= 0.050000"},
      {2, 0.6, true, "Link   1, Node   2\nLink   2, Node   2\n", "> 0.600000"},
      {3, 1.0, true, "Link   2, Node   2\n", ">= 1.000000"},
      // 10.5 - 10 is exactly 0.5; 10.7 - 10 is not exactly 0.7.
      {4, 0.5, true, "Link   2, Node   1\n", "== 0.500000"},
      {4, 0.7, false, "", "== 0.700000"},
  };
  for (const compare_case &c : cases) {
    SCOPED_TRACE(c.label);
    bool any = false;
    switch (c.kind) {
      case 0:
        any = t.test_lt(c.threshold);
        break;
      case 1:
        any = t.test_le(c.threshold);
        break;
      case 2:
        any = t.test_gt(c.threshold);
        break;
      case 3:
        any = t.test_ge(c.threshold);
        break;
      default:
        any = t.test_eq(c.threshold);
    }
    EXPECT_EQ(any, c.any);
    EXPECT_STREQ(t.label, c.label);
    const std::string text = report_text(t, out_list, 1);
    EXPECT_EQ(text.substr(text.find(": \n") + 3), c.listed);
  }
}

TEST_F(logical_test, ReportFormsAndCounts) {
  st2d_logical_OP t = depth_test();
  t.test_gt(0.45);  // 0.7, 0.5, 1.0 pass
  const std::string header =
      "\n\nResults for logic test of the 2D stream array depth at 03-01-2000, 13:5: 0.  Nodes "
      "with values > 0.450000:\n";
  const std::string count = "====> 3 out of 5 nodes passed the logic test.\n";
  // Listed nodes and the count agree.
  EXPECT_EQ(report_text(t, out_results | out_list | out_values, 1),
            header +
                "Link   1, Node   2:        0.700000\nLink   2, Node   1:        0.500000\n"
                "Link   2, Node   2:        1.000000\n" +
                count);
  // Every node in the bracket form, one line per link; the count still counts.
  EXPECT_EQ(
      report_text(t, out_results | out_links, 1),
      header + "   1:[F, 0.2000][T, 0.7000]\n   2:[T, 0.5000][T, 1.0000][F, 0.1000]\n" + count);
  // Plain values of the array: T and F only.
  EXPECT_EQ(report_text(t, 0, 1),
            "\n\nValues in the 2D stream array depth at 03-01-2000, 13:5: 0: \nFTTTF");
  // The phrase of each event.
  struct phrase_case {
    int event;
    const char *phrase;
  } phrases[] = {{2, "the beginning of an event at "},
                 {4, "the end of an event at "},
                 {8, "the beginning of the simulation at "},
                 {16, "the end of simulation at "},
                 {32, "the program crash point at "}};
  for (const phrase_case &p : phrases)
    EXPECT_EQ(
        report_text(t, out_results, p.event)
            .rfind(std::string("\n\nResults for logic test of the 2D stream array depth at ") +
                       p.phrase + "03-01-2000",
                   0),
        0u)
        << p.event;
}

TEST_F(logical_test, ResultsModeKeepsTheTestsTimeStamp) {
  st2d_logical_OP t = depth_test();
  t.test_gt(0.45);
  time += 1.0 / 24.0;  // an hour later
  EXPECT_NE(report_text(t, out_results, 1).find("13:5: 0."), std::string::npos);
  EXPECT_NE(report_text(t, 0, 1).find("14:5: 0"), std::string::npos);
}

TEST_F(logical_test, FlatArraysAreReadAtLinkTimesStridePlusNode) {
  const int stride = node_dim;
  double flat[(links + 1) * node_dim] = {};
  flat[1 * stride + 2] = 5.0;
  flat[2 * stride + 3] = 7.0;
  st1d_logical_OP t;
  t.bind_array(flat, links, nodes, stride, &time, "pointconc_1");
  EXPECT_TRUE(t.test_ge(5.0));
  EXPECT_EQ(report_text(t, out_list | out_values, 1),
            "\n\nValues in the 2D stream array pointconc_1 at 03-01-2000, 13:5: 0: \n"
            "Link   1, Node   2:        5.000000\nLink   2, Node   3:        7.000000\n");
}

TEST_F(logical_test, UnboundTestPassesNothingAndReportsNothing) {
  st1d_logical_OP t;
  EXPECT_FALSE(t.test_gt(-1.0));
  EXPECT_EQ(report_text(t, out_results | out_list, 1), "");
}

}  // namespace
