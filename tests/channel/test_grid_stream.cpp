/*
 * Checks how the grid-stream file ties channel nodes to grid cells, and how bad input is refused.
 * A good file for a 2 x 3 grid is read together with the one-link network and its cell numbers,
 * node counts and shares are compared. Copies of it with one passage altered must then each stop
 * with their own message. The last test goes on to setup_grid_stream, which runs after a
 * successful read and refuses an unrealistic node spacing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel_fixture.h"

namespace {

using chan_test::channel_test;
using chan_test::one_trapezoid_link;

// Three cells of a 2 x 3 grid holding the three nodes of one_trapezoid_link.
const std::string good_gst =
    "GRIDSTREAMFILE\n"
    "STREAMCELLS 3\n"
    "CELLIJ 1 1\n"
    "NUMNODES 1\n"
    "LINKNODE 1 1 1.0\n"
    "CELLIJ 1 2\n"
    "NUMNODES 2\n"
    "LINKNODE 1 2 0.6\n"
    "LINKNODE 1 3 0.25\n"
    "CELLIJ 2 3\n"
    "NUMNODES 1\n"
    "LINKNODE 1 3 0.75\n";

// Changes the first match only. If the passage is missing, the test is marked as failed and the
// text comes back unaltered, so a later edit of good_gst cannot quietly turn a bad-file row into a
// test of the good file.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class grid_stream_test : public channel_test {
 protected:
  // The base set-up runs first, then the grid is made. Its 2 x 3 = 6 cells are the bound that the
  // STREAMCELLS check reports.
  void SetUp() override {
    channel_test::SetUp();
    in.console = 0;
    make_grid(2, 3);
  }
};

TEST_F(grid_stream_test, nodes_are_tied_to_their_cells_with_their_shares) {
  // Switched on again because the closing message of the read is part of what is checked here.
  in.console = 1;
  const std::string out = read_quietly(one_trapezoid_link(), good_gst);
  ASSERT_FALSE(failed()) << out;
  EXPECT_NE(out.find("Finished reading non-orthogonal channel information from gst file.\n"),
            std::string::npos);
  EXPECT_EQ(net.stream_cells, 3);
  EXPECT_EQ(net.max_stream_nodes, 2);
  const int counts[] = {1, 2, 1};
  // Cells are numbered row by row, so CELLIJ 2 3 is (2 - 1) * 3 + 3 = 6.
  const int cells[] = {1, 2, 6};
  for (int s = 1; s <= 3; s++) {
    EXPECT_EQ(net.gst_ncellsingrid[s], counts[s - 1]);
    // The cell number is repeated for each node of the stream cell, so cell 2 appears twice in its
    // row.
    for (int k = 1; k <= counts[s - 1]; k++) EXPECT_EQ(net.gst_gnum[s][k], cells[s - 1]);
  }
  EXPECT_EQ(net.gst_node[2][2], 3);
  EXPECT_EQ(net.gst_link[2][2], 1);
  EXPECT_DOUBLE_EQ(net.gst_pct[2][1], 0.6);
  // Node 3 is split over two cells, 0.25 here and 0.75 in cell 6. Shares belong to a cell and node
  // pair, not to the node alone.
  EXPECT_DOUBLE_EQ(net.gst_pct[2][2], 0.25);
  EXPECT_DOUBLE_EQ(net.gst_pct[3][1], 0.75);
}

TEST_F(grid_stream_test, bad_grid_stream_files_stop_with_their_message) {
  struct row {
    const char *name;
    std::string text;
    const char *message;
  };
  const row rows[] = {
      {"first_word", replaced(good_gst, "GRIDSTREAMFILE", "gridstreamfile"),
       "does not begin with GRIDSTREAMFILE"},
      {"no_streamcells", replaced(good_gst, "STREAMCELLS 3\n", ""),
       "The second card in the grid-stream file must be STREAMCELLS\n"
       "File format error, program terminating.\n"},
      {"zero_streamcells", replaced(good_gst, "STREAMCELLS 3", "STREAMCELLS 0"),
       "The number of STREAMCELLS in the grid-stream (.gst) file\n"
       "must be greater than 0.  File format error, program terminating\n"},
      {"more_cells", replaced(good_gst, "STREAMCELLS 3", "STREAMCELLS 2"),
       "has more CELLIJ cards than STREAMCELLS (2)"},
      {"more_linknodes", replaced(good_gst, "NUMNODES 2", "NUMNODES 1"),
       "cell 2 of the grid-stream file chan.gst has 2 LINKNODE cards; NUMNODES is 1"},
      // Counts are bounded by what they count before they size anything.
      {"streamcells_beyond_the_watershed",
       replaced(good_gst, "STREAMCELLS 3", "STREAMCELLS 2000000000"),
       "STREAMCELLS 2000000000 of the grid-stream file chan.gst is more than the 6 cells of the "
       "watershed"},
      {"fewer_cells", replaced(good_gst, "STREAMCELLS 3", "STREAMCELLS 5"),
       "the grid-stream file chan.gst holds 3 CELLIJ cards; STREAMCELLS is 5"},
      {"numnodes_typo", replaced(good_gst, "NUMNODES 2", "NUMNODES 2000000000"),
       "cell 2 of the grid-stream file chan.gst has 2 LINKNODE cards; NUMNODES is 2000000000"},
      {"share_not_a_number", replaced(good_gst, "LINKNODE 1 2 0.6", "LINKNODE 1 2 0.6x"),
       "the value 0.6x of the LINKNODE card on line 8 of chan.gst is not a number"},
      {"streamcells_not_whole", replaced(good_gst, "STREAMCELLS 3", "STREAMCELLS 3.5"),
       "the value 3.5 of the STREAMCELLS card on line 2 of chan.gst is not a whole number"},
      {"fewer_linknodes", replaced(good_gst, "LINKNODE 1 3 0.25\n", ""),
       "cell 2 of the grid-stream file chan.gst has 1 LINKNODE cards; NUMNODES is 2"},
      {"linknode_first", replaced(good_gst, "CELLIJ 1 1\nNUMNODES 1\n", "LINKNODE 1 1 1\n"),
       "comes before any CELLIJ card"},
      {"link_out_of_range", replaced(good_gst, "LINKNODE 1 1 1.0", "LINKNODE 2 1 1.0"),
       "LINKNODE 2 1 of cell 1"},
      {"node_out_of_range", replaced(good_gst, "LINKNODE 1 1 1.0", "LINKNODE 1 4 1.0"),
       "LINKNODE 1 4 of cell 1"},
      {"cell_outside_grid", replaced(good_gst, "CELLIJ 2 3", "CELLIJ 3 3"), "CELLIJ 3 3 of cell 3"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    global_error = error_record{};
    // All rows share one fixture, so the network of the previous row is released and both files
    // are closed before the next read; the error flag is cleared for the same reason.
    free_channel_network(net);
    chan_file.close();
    gst_file.close();
    const std::string out = read_quietly(one_trapezoid_link(), r.text);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(grid_stream_test, cell_outside_the_mask_is_refused) {
  // The cell lies inside the 2 x 3 grid, so only the mask can refuse it, unlike CELLIJ 3 3 above,
  // which is out of range.
  mask[2][3] = 0;
  const std::string out = read_quietly(one_trapezoid_link(), good_gst);
  EXPECT_NE(out.find("CELLIJ 2 3 of cell 3 in the grid-stream file chan.gst is not a cell"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(grid_stream_test, exchange_arrays_need_a_real_node_spacing) {
  read(one_trapezoid_link(), good_gst);
  ASSERT_FALSE(failed());
  setup_grid_stream(net, 1, in.num_cells);
  ASSERT_NE(net.gst_qlat, nullptr);
  EXPECT_NE(net.gst_qriv, nullptr);
  EXPECT_NE(net.gst_Vp, nullptr);
  free_channel_network(net);
  chan_file.close();
  gst_file.close();
  // No spacing, and one of 2147 km, a typo that crawls through a run.
  const struct {
    const char *dx;
    // The spacing as the message prints it, with six decimals. The second value is 2^31, one more
    // than a 32-bit signed integer holds, and must still appear in full.
    const char *printed;
  } bad[] = {{"DX 0", "0.000000"}, {"DX 2147483648", "2147483648.000000"}};
  for (const auto &b : bad) {
    SCOPED_TRACE(b.dx);
    // On the first pass the network was already freed just above, so free_channel_network has to
    // accept being called twice in a row.
    free_channel_network(net);
    chan_file.close();
    gst_file.close();
    global_error = error_record{};
    read(replaced(one_trapezoid_link(), "DX 100", b.dx), good_gst);
    // The read accepts the bad spacing; it is refused only by setup_grid_stream.
    ASSERT_FALSE(failed());
    testing::internal::CaptureStdout();
    setup_grid_stream(net, 0, in.num_cells);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  std::string("\nYour channel node spacing is ") + b.printed +
                  " in link 1\n"
                  "You must specify a realistic value.  Program terminated.\n"),
              std::string::npos);
    EXPECT_EQ(global_error.error_flag, 1);
    // The refusal must come before the exchange arrays are allocated, so the pointer is still null
    // after the stop.
    EXPECT_EQ(net.gst_qlat, nullptr);
  }
}

}  // namespace
