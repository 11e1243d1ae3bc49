/*
 * Writes small channel inputs with break-point cross-sections, reads them through the channel
 * fixture and checks the hydraulic tables built from them against values worked out by hand.
 * bp_link and v_chain compose the whole input text and v_section supplies its V-shaped sections,
 * whose width and area have simple closed forms. Each test then looks up a node's table number and
 * compares rows of width, area, wetted perimeter or conveyance. Where one test reads several
 * networks into the same fixture members, it frees the network and closes the input file between
 * reads.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <string>

#include "channel/channel.h"
#include "channel_fixture.h"

namespace {

using chan_test::channel_test;

// One break-point link of `nodes` ELEV points; `sections` holds the node,
// NPAIRS, NUM_INTERP and X1 cards.
std::string bp_link(int nodes, const std::string &type, const std::string &sections) {
  // The sections follow all the ELEV cards, so a node with a section has two NODE cards: one with
  // its elevation, a later one with its pairs.
  std::string text = "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES " +
                     std::to_string(nodes) + "\nCONNECT 1 0 0\nLINK 1\nDX 10\nNODES " +
                     std::to_string(nodes) + "\nMANNINGS_N 0.03\n" + type + "\n";
  for (int k = 1; k <= nodes; k++)
    text += "NODE " + std::to_string(k) + "\nELEV " + std::to_string(100 - k) + "\n";
  return text + sections;
}

// A V with its bottom at x = 20 and ends 10 m to each side at height depth. At level y the width
// is 20 y / depth and the area 10 y^2 / depth; depth 5 gives 4 y and 2 y^2, which many expected
// values below rest on.
std::string v_section(int node, double depth, int rows) {
  const std::string d = std::to_string(depth);
  return "NODE " + std::to_string(node) + "\nNPAIRS 3\nNUM_INTERP " + std::to_string(rows) +
         "\nX1 10 " + d + "\nX1 20 0\nX1 30 " + d + "\n";
}

class bp_xsec_test : public channel_test {
 protected:
  void SetUp() override {
    channel_test::SetUp();
    // Must follow the base SetUp, which sets console to 1.
    in.console = 0;
  }
  int table(int node) const { return net.table_num[node][1]; }
};

TEST_F(bp_xsec_test, v_section_rows) {
  read(bp_link(3, "BREAKPOINT", v_section(1, 5.0, 5)));
  ASSERT_FALSE(failed());
  const int t = table(1);
  EXPECT_EQ(t, 1);
  // Node 2 has no section of its own and shares the table of the link's single section.
  EXPECT_EQ(table(2), 1);
  EXPECT_EQ(net.numhts[t], 5);
  EXPECT_EQ(net.numpairs[t], 3);
  EXPECT_DOUBLE_EQ(net.ht_spc[t], 1.0);
  EXPECT_DOUBLE_EQ(net.xtw[t][1], 4.0);
  EXPECT_DOUBLE_EQ(net.xarea[t][1], 2.0);
  EXPECT_DOUBLE_EQ(net.xtw[t][5], 20.0);
  EXPECT_DOUBLE_EQ(net.xarea[t][5], 50.0);
  // At level 1 each bank runs 2 m across and 1 m up, so its wetted length is sqrt(5). The
  // conveyance below is A (A / P)^(2/3) / n with A = 2 and n = 0.03.
  const double p1 = 2.0 * std::sqrt(5.0);
  EXPECT_DOUBLE_EQ(net.xp[t][1], p1);
  EXPECT_NEAR(net.xk[t][1], 2.0 * std::pow(2.0 / p1, 2.0 / 3.0) / 0.03, 1e-12);
  EXPECT_EQ(net.num_bp_tables, 1 * net.node_stride);
}

TEST_F(bp_xsec_test, section_below_its_top_level_closes_at_its_end_points) {
  // The right end lies at 3, below the top level 5: above 3 the water meets the end wall.
  read(bp_link(2, "BREAKPOINT", "NODE 1\nNPAIRS 3\nNUM_INTERP 5\nX1 10 5\nX1 20 0\nX1 30 3\n"));
  ASSERT_FALSE(failed());
  EXPECT_DOUBLE_EQ(net.xtw[1][5], 20.0);
  // At level 2 the left bank is met at x = 20 - 10 * 2/5 = 16 and the right one at x = 20 + 10 *
  // 2/3 = 26.67, still below the right end point.
  EXPECT_NEAR(net.xtw[1][2], (20.0 + 20.0 / 3.0) - 16.0, 1e-12);
}

TEST_F(bp_xsec_test, two_pools_add_their_widths) {
  read(bp_link(2, "BREAKPOINT",
               "NODE 1\nNPAIRS 5\nNUM_INTERP 4\nX1 0 4\nX1 10 0\nX1 20 3\nX1 30 0\nX1 40 4\n"));
  ASSERT_FALSE(failed());
  // Level 1: two pools of width 10 * 1/3 + 10 * 1/4 each.
  const double half = 10.0 / 4.0 + 10.0 / 3.0;
  EXPECT_NEAR(net.xtw[1][1], 2.0 * half, 1e-12);
  // From the bed to level 1 both pools are triangles, so the area is half the top width times the
  // height.
  EXPECT_NEAR(net.xarea[1][1], 2.0 * half * 1.0 / 2.0, 1e-12);
}

TEST_F(bp_xsec_test, node_between_two_sections_takes_the_mean_of_their_tables) {
  read(bp_link(5, "BREAKPOINT", v_section(1, 5.0, 10) + v_section(5, 10.0, 10)));
  ASSERT_FALSE(failed());
  EXPECT_EQ(table(1), 1);
  EXPECT_EQ(table(2), 2);
  EXPECT_EQ(table(3), 3);
  EXPECT_EQ(table(5), 5);
  EXPECT_DOUBLE_EQ(net.ht_spc[1], 0.5);
  EXPECT_DOUBLE_EQ(net.ht_spc[5], 1.0);
  // The row spacing of a node between sections is the mean as well: (0.5 + 1.0) / 2 = 0.75 at node
  // 3, halfway between nodes 1 and 5.
  EXPECT_DOUBLE_EQ(net.ht_spc[3], 0.75);
  // Depth 0.75: the first table (A = 2 d^2, T = 4 d at its rows of 0.5 m) gives
  // 1.25 and 3 between its rows; the second (A = d^2, T = 2 d, rows of 1 m)
  // 0.75 of its first row.
  EXPECT_DOUBLE_EQ(net.xarea[3][1], (1.25 + 0.75 * 1.0) / 2.0);
  EXPECT_DOUBLE_EQ(net.xtw[3][1], (3.0 + 0.75 * 2.0) / 2.0);
}

TEST_F(bp_xsec_test, erodible_link_builds_a_table_per_node) {
  // The only section is given at node 2, yet nodes 1 and 3 must also get their own copy of its
  // points and their own table.
  read(bp_link(3, "BREAK_ERODE", v_section(2, 5.0, 5)));
  ASSERT_FALSE(failed());
  EXPECT_EQ(net.bplink[1], 1);
  for (int k = 1; k <= 3; k++) {
    EXPECT_EQ(table(k), k);
    EXPECT_DOUBLE_EQ(net.xbp_lnn[1][k][2], 20.0);
    EXPECT_DOUBLE_EQ(net.ybp_lnn[1][k][3], 5.0);
    EXPECT_DOUBLE_EQ(net.xarea[k][1], 2.0);
    EXPECT_DOUBLE_EQ(net.xtw[k][5], 20.0);
  }
}

TEST_F(bp_xsec_test, unequal_pair_counts_use_the_shorter_section) {
  // Without its fourth pair (40, 9) this section is the same V as the first one. Node 3 therefore
  // ends with the V's area of 50 at level 5, in 5 rows, the greater of 4 and 5.
  const std::string longer = "NODE 3\nNPAIRS 4\nNUM_INTERP 4\nX1 10 5\nX1 20 0\nX1 30 5\nX1 40 9\n";
  testing::internal::CaptureStdout();
  read(bp_link(3, "BREAKPOINT", v_section(1, 5.0, 5) + longer));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed()) << out;
  EXPECT_NE(out.find("  ---> Disregarding the last 1 pairs of the second cross-section. <---"),
            std::string::npos);
  EXPECT_NE(out.find("Using the greater of the two number of interpolation points"),
            std::string::npos);
  EXPECT_EQ(net.numpairs[table(3)], 3);
  EXPECT_EQ(net.numhts[table(3)], 5);
  EXPECT_DOUBLE_EQ(net.xarea[table(3)][5], 50.0);
}

TEST_F(bp_xsec_test, bad_sections_stop_with_their_message) {
  struct row {
    const char *name;
    std::string sections;
    const char *message;
  };
  // The flat section has no height, so its step is 0 / 5 = 0. In the step row, 5 m over 2 rows
  // gives 2.5. The shelf has neighbouring points both at height 3, and the incomplete section
  // announces three pairs but gives two.
  const row rows[] = {
      {"flat", "NODE 1\nNPAIRS 2\nNUM_INTERP 5\nX1 10 5\nX1 20 5\n",
       "Error: The interpolation distance [0.00000] produced by the number of interpolation "
       "points [5]\nfor table 1 in link 1 is invalid."},
      {"rows", "NODE 1\nNPAIRS 3\nNUM_INTERP 0\nX1 10 5\nX1 20 0\nX1 30 5\n",
       "Error: the number of interpolation points has not been specifiedfor any table."},
      {"step", v_section(1, 5.0, 2), "The interpolation distance [2.50000]"},
      {"shelf",
       "NODE 1\nNPAIRS 6\nNUM_INTERP 5\nX1 0 5\nX1 10 0\nX1 20 3\nX1 30 3\nX1 40 0\nX1 50 5\n",
       "Error in your channel (1). Each Z values must be different from it's neighbor\n"},
      {"incomplete", "NODE 1\nNPAIRS 3\nNUM_INTERP 5\nX1 10 5\nX1 20 0\n",
       "Error: the cross-sections of break-point link 1 are not complete."},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    // All rows share one fixture, so the error record, the network and the input file are reset
    // before each read; a kept error flag would let a later row pass its last check wrongly.
    global_error = error_record{};
    free_channel_network(net);
    chan_file.close();
    testing::internal::CaptureStdout();
    read(bp_link(2, "BREAKPOINT", r.sections));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(bp_xsec_test, a_later_network_with_larger_sections_is_sized_afresh) {
  read(bp_link(2, "BREAKPOINT", v_section(1, 5.0, 5)));
  ASSERT_FALSE(failed());
  free_channel_network(net);
  chan_file.close();
  // Forty points and 400 rows follow a network of three points and 5 rows in the same net object,
  // so sizes kept from the first would be too small. The end points stand at x = 0 and x = 39,
  // hence the top width of 39.
  std::string wide = "NODE 1\nNPAIRS 40\nNUM_INTERP 400\n";
  for (int i = 0; i < 40; i++)
    wide += "X1 " + std::to_string(i) + " " + std::to_string(std::abs(19.5 - i)) + "\n";
  read(bp_link(2, "BREAKPOINT", wide));
  ASSERT_FALSE(failed());
  EXPECT_EQ(net.numhts[1], 400);
  EXPECT_NEAR(net.xtw[1][400], 39.0, 1e-9);
}

// A chain of `links` one-section V links of three ELEV points; link 1's
// section has `deep_rows` depth rows, every other one 10.
std::string v_chain(int links, int deep_rows) {
  // Link l drains into l + 1 and the last link into 0. Elevations drop 1 m per point, across links
  // too: link 1 ends at 494 and link 2 starts at 493.
  std::string text =
      "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS " + std::to_string(links) + "\nMAXNODES 3\n";
  for (int l = 1; l <= links; l++)
    text += "CONNECT " + std::to_string(l) + " " + std::to_string(l == links ? 0 : l + 1) +
            (l == 1 ? " 0\n" : " 1 " + std::to_string(l - 1) + "\n");
  for (int l = 1; l <= links; l++) {
    text += "LINK " + std::to_string(l) + "\nDX 10\nNODES 3\nMANNINGS_N 0.03\nBREAKPOINT\n";
    for (int k = 1; k <= 3; k++)
      text += "NODE " + std::to_string(k) + "\nELEV " + std::to_string(500 - 3 * l - k) + "\n";
    text += v_section(1, 5.0, l == 1 ? deep_rows : 10);
  }
  return text;
}

// The deepest table the reader takes, among many short ones: each table
// holds its own rows, so the tables take about what their rows need.
TEST_F(bp_xsec_test, one_table_of_30000_rows_among_many_of_10) {
  constexpr int links = 400;
  read(v_chain(links, 30000));
  ASSERT_FALSE(failed());
  // V section (10, 5), (20, 0), (30, 5): at depth y the width is 4 y and the
  // area 2 y^2, whatever the depth step.
  const int deep = net.table_num[1][1];
  ASSERT_EQ(net.numhts[deep], 30000);
  // First, middle and last row. Row 15000 lies at y = 2.5, where the width is 10 and the area
  // 12.5. The tolerances scale with the full-depth values 20 and 50.
  for (const int r : {1, 15000, 30000}) {
    const double y = r * 5.0 / 30000;
    EXPECT_NEAR(net.xtw[deep][r], 4.0 * y, 1e-9 * 20.0) << r;
    EXPECT_NEAR(net.xarea[deep][r], 2.0 * y * y, 1e-9 * 50.0) << r;
  }
  const int shallow = net.table_num[1][links];
  ASSERT_EQ(net.numhts[shallow], 10);
  EXPECT_NEAR(net.xtw[shallow][10], 20.0, 1e-12);
  EXPECT_NEAR(net.xarea[shallow][10], 50.0, 1e-12);
  std::size_t held = 0;
  // Capacity rather than size, so that spare room reserved by the vectors counts too. At four
  // columns of doubles, giving all 400 links a table of 30001 rows would take about 384 MB.
  for (const std::vector<double> &rows : net.bp_rows) held += rows.capacity() * sizeof(double);
  // Four columns of 30001 rows and 399 tables of 11: about 1.1 MB.
  EXPECT_LT(held, 1200u * 1024u);
  rusage use{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &use), 0);
  // The peak belongs to the whole process, so tests run earlier in the same process count towards
  // it.
  EXPECT_LT(use.ru_maxrss, 200L * 1024L) << "peak resident set, KiB";
}

}  // namespace
