// Link/node dataset format: the header of the run's channel datasets and the
// per-step blocks in their plain, difference and ratio forms, on a network of
// a routed link, a lake link and a structure link.
#include <cstdio>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;

// Builds a three-link network and checks the link/node text that the output functions make of it.
// SetUp gives each link type values that can be recognised in the output, and the block helper
// writes a single block straight from chosen arrays. Other tests go through the run: they open
// some of the state's dataset files, call the header or step routine, then close and read them.
// The superlink test adds its own pipe network to the same state.
class linknode_test : public output_test_base {
 protected:
  // Link 1: trapezoid of 2 nodes (of 3 slots); link 2: lake 1 at 101.5 m;
  // link 3: a structure.
  void SetUp() override {
    output_test_base::SetUp();
    // Arrays are indexed [node][link] from 1; there are 3 links and 3 node slots, of which 2 are
    // in use.
    output_test::make_network(*s, 3, 3, 2);
    channel_network &net = s->chan;
    net.ltype[2] = link_lake;
    net.ltype[3] = link_structure;
    // Link 2 leads to lake 1, and the writer finds the 101.5 through this index.
    net.lake2link[2] = 1;
    net.num_lakes = 1;
    net.lake_elev = output_test::vec(1, "lake_elev");
    net.lake_elev[1] = 101.5;
    for (int j = 1; j <= 2; ++j) {
      // The beds are 99 and 98 and yp is 99.5 and 98.5, so the difference form yields 0.5 at both
      // nodes.
      net.bel[j][1] = 100.0 - j;
      net.yp[j][1] = 100.5 - j;
      net.qp[j][1] = 2.0 * j;
      net.area[j][1] = 4.0;
    }
    // Overrides the 4.0 set in the loop; dividing the flow of 4 by this area would give 4e8.
    net.area[2][1] = 1e-8;
    net.qp[1][3] = 7.25;
    s->dt_seconds = 30.0;
    // 120 steps of 30 s make 60 minutes between blocks, and 1440 / 60 gives the 24 blocks of the
    // header.
    s->hyd_interval_steps = 120;
    s->total_minutes = 1440;
    grid_time_params &gt = s->grid_time_params;
    gt.start_day = 5;
    gt.start_month = 3;
    gt.start_year = 2011;
    gt.start_hour = 14;
    gt.start_minute = 30;
  }
  // Writes one block numbered 4. The second array is the one subtracted or divided by, and is null
  // for the plain form.
  std::string block(double **first, double **second, int form) {
    const channel_network &net = s->chan;
    std::FILE *f = std::fopen("block.txt", "w");
    write_linknode_timestep(f, net.links, net.nx, net.og_nx1, net.ltype, 4, first, second, form,
                            net.lake2link, net.lake_elev);
    std::fclose(f);
    return read_file("block.txt");
  }
};

TEST_F(linknode_test, RunHeaderFollowsTheRunClock) {
  ASSERT_TRUE(s->chan_depth_file.open("depth.lnd", "w"));
  write_run_linknode_headers(*s);
  s->chan_depth_file.close();
  // START_TIME runs day, month, year, hour, minute, second.
  EXPECT_EQ(read_file("depth.lnd"),
            "TOLVA_LINKNODE_STREAM_DEPTH\nNUM_LINKS     3\nTIME_STEP     60\n"
            "NUM_TS        24\nSTART_TIME     5  3 2011 14 30  0\n");
}

TEST_F(linknode_test, IntervalUnderAMinuteHeadsWithOneMinute) {
  // One step of 30 s is half a minute, which as a whole number would be 0 and leave no divisor for
  // NUM_TS; with 1 the count is 1440 / 1.
  s->hyd_interval_steps = 1;
  ASSERT_TRUE(s->chan_discharge_file.open("q.lnd", "w"));
  write_run_linknode_headers(*s);
  s->chan_discharge_file.close();
  const std::string text = read_file("q.lnd");
  EXPECT_NE(text.find("TIME_STEP     1\nNUM_TS        1440\n"), std::string::npos);
}

TEST_F(linknode_test, BlocksInTheirThreeForms) {
  const channel_network &net = s->chan;
  // A channel line starts with its node count, followed by a 1 and a value per node. The lake
  // gives its elevation after -1, and the structure has no stage, hence 0 and -999.999.
  EXPECT_EQ(block(net.yp, net.bel, linknode_difference),
            "TS    4\n2   1  0.50000   1  0.50000   \n-1 101.50000   \n0  -999.999   \n\n");
  // In the plain form the roles swap: the lake has no value and the structure gives its 7.25 after
  // -2.
  EXPECT_EQ(block(net.qp, nullptr, linknode_plain),
            "TS    4\n2   1  2.00000   1  4.00000   \n0  -999.999   \n-2  7.25000   \n\n");
  // The second node's flow area is 1e-8: its velocity is written as 0.
  EXPECT_EQ(block(net.qp, net.area, linknode_ratio),
            "TS    4\n2   1  0.50000   1  0.00000   \n-1 101.50000   \n0  -999.999   \n\n");
}

TEST_F(linknode_test, StepOutputNumbersEachFileItsOwnBlocks) {
  ASSERT_TRUE(s->chan_depth_file.open("depth.lnd", "w"));
  ASSERT_TRUE(s->chan_stage_file.open("stage.lnd", "w"));
  // With an interval of one step each call writes a block.
  s->hyd_interval_steps = 1;
  for (int step = 0; step < 3; ++step) {
    s->step_count = step;
    write_step_output(*s);
  }
  // Three blocks have moved this counter to 3, so the next stage block is numbered 8 while the
  // depth file goes on with 3.
  s->chan_stage_ts += 5;  // the counters are independent
  s->step_count = 3;
  write_step_output(*s);
  s->chan_depth_file.close();
  s->chan_stage_file.close();
  const std::string depth = read_file("depth.lnd");
  const std::string stage = read_file("stage.lnd");
  for (const char *ts : {"TS    0\n", "TS    1\n", "TS    2\n", "TS    3\n"})
    EXPECT_NE(depth.find(ts), std::string::npos) << ts;
  EXPECT_NE(stage.find("TS    8\n"), std::string::npos);
  EXPECT_NE(stage.find("2   1  99.50000   1  98.50000   \n"), std::string::npos);
}

TEST_F(linknode_test, EveryKindHasItsCard) {
  const struct {
    int kind;
    const char *card;
  } cards[] = {{0, "STREAM_DEPTH"},
               {4, "FLOOD_STREAM_DEPTH"},
               {7, "SUPERLINK_TILE_FLOW"},
               {16, "DO_MASS"},
               {25, "DO_CONC"},
               {26, "MASS"},
               {27, "CONCENTRATION"},
               {29, "TOTAL_KJELDAHL_NITROGEN"},
               {31, "STREAM_SED_FLUX"}};
  for (const auto &c : cards) EXPECT_STREQ(linknode_card(c.kind), c.card);
  // A kind without a card yields null, and the header written for it below starts straight at
  // NUM_LINKS, with no title line.
  EXPECT_EQ(linknode_card(32), nullptr);
  std::FILE *f = std::fopen("h.txt", "w");
  write_linknode_header(f, 32, 1, 2, 3, 0, 0, 0, 0, 0);
  std::fclose(f);
  EXPECT_EQ(read_file("h.txt").substr(0, 10), "NUM_LINKS ");
}

TEST_F(linknode_test, SuperlinkBlocksCountPipesAndNodes) {
  s->superlink_on = 1;
  superlink_network &net = s->superlink;
  net.n_slink = 1;
  alloc_ivector_named(&net.nnodes, 1, "nnodes");
  // Three pipes join four nodes, so the flow block has 3 entries and the head block 4; the fourth
  // Q set below must not show up.
  net.nnodes[1] = 3;
  alloc_matrix_named(4, 1, &net.Q, "Q");
  alloc_matrix_named(4, 1, &net.slink_node_Zinv, "slink_node_Zinv");
  alloc_matrix_named(4, 1, &net.slink_node_depth, "slink_node_depth");
  for (int k = 1; k <= 4; ++k) {
    net.Q[k][1] = k;
    net.slink_node_Zinv[k][1] = 10.0;
    net.slink_node_depth[k][1] = k;  // head 10 + k
  }
  ASSERT_TRUE(s->pipe_flow_file.open("flow.lnd", "w"));
  ASSERT_TRUE(s->pipe_head_file.open("head.lnd", "w"));
  s->hyd_interval_steps = 1;
  write_step_output(*s);
  s->pipe_flow_file.close();
  s->pipe_head_file.close();
  EXPECT_EQ(read_file("flow.lnd"), "TS    0\n3   1  1.00000   1  2.00000   1  3.00000   \n\n");
  EXPECT_EQ(read_file("head.lnd"),
            "TS    0\n4   1  11.00000   1  12.00000   1  13.00000   1  14.00000   \n\n");
}

}  // namespace
