/*
 * Feeds small channel and grid-stream texts to setup_channels and compares the resulting network,
 * console text and report files with expected values. The fixture builds a model_state over a 2 x
 * 3 grid; set_up writes and opens both inputs, runs the setup and returns what it printed.
 * Settings on the state, such as quiet or a hot-start file, must therefore be made before set_up
 * is called. Errors are read from the shared global_error, which make_state and TearDown clear so
 * that one case cannot colour the next. The last test goes on to call cconnect on the finished
 * network.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel_fixture.h"
#include "model/model_state.h"

namespace {

using chan_test::one_trapezoid_link;

// CELLIJ gives row and column, counted from 1. Cell (1, 2) serves nodes 2 and 3, and node 3 is
// split over two cells whose shares add up to one: 0.25 + 0.75.
const std::string gst =
    "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
    "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
    "CELLIJ 1 2\nNUMNODES 2\nLINKNODE 1 2 1.0\nLINKNODE 1 3 0.25\n"
    "CELLIJ 2 3\nNUMNODES 1\nLINKNODE 1 3 0.75\n";

// The link block of one_trapezoid_link, as link 1 and as link 2.
std::string first_link_blocks() {
  const std::string t = one_trapezoid_link();
  return t.substr(t.find("LINK 1\n"));
}
std::string second_link_blocks() {
  // "LINK 1\n" is 7 characters long, so substr(7) drops the old heading and keeps the rest of the
  // block.
  return "LINK 2\n" + first_link_blocks().substr(7);
}

// A model state with a 2 x 3 grid of ground at 99 m and explicit routing on.
class channel_setup_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    make_state();
  }
  void make_state() {
    global_error = error_record{};
    error_log = nullptr;
    state = std::make_unique<model_state>();
    state->quiet = 1;
    state->chan_routing_on = 1;
    // One row and one column more than the grid, because indices start at 1. Cells are numbered
    // row by row, so mask[2][1] is 4 and mask[2][3] is 6.
    alloc_int_matrix_named(&state->mask, 3, 4, "mask");
    for (int i = 1, c = 0; i <= 2; i++)
      for (int j = 1; j <= 3; j++) state->mask[i][j] = ++c;
    state->mask_rows = 2;
    state->mask_cols = 3;
    state->num_cells = 6;
    state->cell_size = 10.0;
    alloc_vector_named(&state->ground_elev, 6, "ground_elev");
    for (int c = 1; c <= 6; c++) state->ground_elev[c] = 99.0;
  }
  void TearDown() override {
    // The state holds the files opened in the temporary directory, so it is released before the
    // base class tears down.
    state.reset();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  void open(guarded_file &file, const char *name, const std::string &text) {
    tolva_test::write_file(name, text);
    ASSERT_TRUE(file.open(name, "r"));
  }
  std::string set_up(const std::string &chan_text, const std::string &gst_text = gst) {
    open(state->chan_input_file, "chan.txt", chan_text);
    open(state->grid_stream_file, "chan.gst", gst_text);
    testing::internal::CaptureStdout();
    setup_channels(*state);
    return testing::internal::GetCapturedStdout();
  }
  bool failed() const { return global_error.error_flag != 0 || global_error.code != 0; }

  std::unique_ptr<model_state> state;
};

TEST_F(channel_setup_test, without_explicit_routing_no_channel_is_set_up) {
  state->chan_routing_on = 0;
  const std::string out = set_up(one_trapezoid_link());
  EXPECT_EQ(out, "");
  EXPECT_EQ(state->chan.links, 0);
  EXPECT_FALSE(std::filesystem::exists("short_links.out"));
}

// A hot-start row is node, link and water elevation. Node 1 has its bed at 99.5, so 100.0 gives a
// depth of 0.5; at node 2 the difference 98.0 - 98.5 is negative and the depth is held at 0. The
// same node 1 bed lies above its cell's ground of 99 and gives the one row of bad_thalweg.out.
TEST_F(channel_setup_test, sets_up_the_network_with_its_hot_start_and_check_files) {
  open(state->chan_hotstart_file, "hot.txt", "1 1 100.0\n2 1 98.0\n3 1 97.5\n");
  open(state->hyd_location_file, "hyd.txt", "1\n1 3\n");
  state->quiet = 0;
  const std::string out = set_up(one_trapezoid_link());
  ASSERT_FALSE(failed()) << out;
  EXPECT_EQ(out.rfind("reading channel input data from file chan.txt\n", 0), 0u) << out;
  EXPECT_NE(out.find("Setting up the grid-stream data... done.\n"), std::string::npos);
  const channel_network &net = state->chan;
  EXPECT_EQ(net.nx[1], 3);
  EXPECT_EQ(net.stream_cells, 3);
  EXPECT_NE(net.gst_qlat, nullptr);
  EXPECT_NE(net.qlat, nullptr);
  EXPECT_NE(net.con_vect, nullptr);
  EXPECT_DOUBLE_EQ(net.chan_depth[1][1], 0.5);
  EXPECT_DOUBLE_EQ(net.chan_depth[2][1], 0.0) << "98 lies below the bed of 98.5";
  EXPECT_EQ(net.chan_routing_active, 1);
  EXPECT_EQ(net.num_hyd_locations, 1);
  EXPECT_EQ(net.hnode[1], 3);
  EXPECT_EQ(tolva_test::read_file("short_links.out"), "Links with 1 node:\n");
  EXPECT_EQ(tolva_test::read_file("bad_thalweg.out"),
            "Problem    link    node    thalweg     cell    elev\n"
            "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, "
            "3=difference>3.5\n"
            "0        1       1   99.500000   1   99.000000\n");
}

// A link has one computational node fewer than its NODES count, so link 1 with NODES 2 is listed,
// while link 2 with NODES 4 has three and is not.
TEST_F(channel_setup_test, short_links_lists_links_of_one_node) {
  const std::string text =
      "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 4\n"
      "CONNECT 1 2 0\nCONNECT 2 0 1 1\n"
      "LINK 1\nDX 30\nNODES 2\nMANNINGS_N 0.03\nTRAPEZOID\n"
      "NODE 1\nELEV 101\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 100.5\n" +
      second_link_blocks();
  const std::string out =
      set_up(text, "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 2 1 1.0\n");
  ASSERT_FALSE(failed()) << out;
  EXPECT_EQ(tolva_test::read_file("short_links.out"), "Links with 1 node:\n1\n");
}

// The highest-numbered link must be the outlet and must drain to 0, and no other link may drain to
// 0. The rows break this in turn: link 2 draining into link 1, both links draining out, and an
// outlet that is too short.
TEST_F(channel_setup_test, the_outlet_is_the_one_link_that_drains_out) {
  const std::string two = "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 4\n";
  const std::string blocks = first_link_blocks() + second_link_blocks();
  struct row {
    const char *name;
    std::string text;
    const char *message;
  };
  const row rows[] = {
      {"outlet_drains_on", two + "CONNECT 1 0 1 2\nCONNECT 2 1 0\n" + blocks,
       "the outlet link 2 (the highest-numbered link) drains into link 1"},
      {"two_outlets", two + "CONNECT 1 0 0\nCONNECT 2 0 0\n" + blocks,
       "link 1 drains out of the channel network"},
      {"outlet_of_one_node",
       [] {
         const std::string t = one_trapezoid_link();
         // The searched text "\nNODES 4" is 8 characters long, hence nodes + 8. The result
         // declares NODES 2 and ends just before the NODE 3 block, so count and blocks agree and
         // only the length of the outlet is at fault.
         const std::size_t nodes = t.find("\nNODES 4");
         return t.substr(0, nodes) + "\nNODES 2" +
                t.substr(nodes + 8, t.find("NODE 3\n") - nodes - 8);
       }(),
       "the outlet link 1 has 1 computational node(s); it needs at least 2"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh state and error record for the row; an error flag left by the row before would
    // satisfy the check below by itself.
    make_state();
    const std::string out =
        set_up(r.text, "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1\n");
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(channel_setup_test, cconnect_ties_mapped_cells_to_their_nodes) {
  set_up(one_trapezoid_link());
  ASSERT_FALSE(failed());
  channel_network &net = state->chan;
  // Seven entries, because the six cells are indexed from 1.
  std::vector<int> link(7, 0), node(7, 0);
  link[2] = 1;
  node[2] = 3;
  link[5] = 9;            // no such link
  state->mask[2][3] = 7;  // above the cell count
  testing::internal::CaptureStdout();
  // Cell 2 is valid and lands in con_vect, indexed by node and then link. Cell 5 names link 9 of a
  // one-link network, and the mask value 7 exceeds the cell count of 6; both bring a warning.
  cconnect(6, 2, 3, state->mask, link.data(), node.data(), net);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(net.con_vect[3][1], 2);
  EXPECT_NE(out.find("Warning in cconnect, vect>GNUM\n"), std::string::npos);
  EXPECT_NE(out.find("Warning in cconnect, link 9 node 0 of cell 5 is not in the network\n"),
            std::string::npos);
}

}  // namespace
