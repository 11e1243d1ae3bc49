/*
 * Checks the readers that start a channel run from saved stages and those that take lists of
 * output locations. Every test begins with the same one-link network of three computational nodes,
 * read in SetUp and given its state matrices. A test writes a short text file, opens it in a
 * guarded_file, passes it to a reader, and then checks the network's arrays or the message on the
 * console together with the global error record.
 */
#include <gtest/gtest.h>

#include <string>

#include "channel/channel.h"
#include "channel_fixture.h"

namespace {

using chan_test::channel_test;
using chan_test::one_trapezoid_link;

class hot_start_test : public channel_test {
 protected:
  void SetUp() override {
    channel_test::SetUp();
    in.console = 0;
    // Each bed is the mean of two neighbouring ELEV points: (100 + 99) / 2, (99 + 98) / 2 and (98
    // + 96) / 2.
    read(one_trapezoid_link());  // beds 99.5, 98.5, 97
    ASSERT_FALSE(failed());
    // The matrices are sized from maxnodes and links, so this has to come after the read; the
    // tests index them directly.
    alloc_state_arrays();
  }
  // Opens `text` written to `name` in `file`.
  void open(guarded_file &file, const char *name, const std::string &text) {
    // Closing first lets a test use one guarded_file for several texts.
    file.close();
    tolva_test::write_file(name, text);
    ASSERT_TRUE(file.open(name, "r"));
  }
  // Takes any reader that needs just the network and one file; read_cell_locations has more
  // parameters, so its test captures the console itself.
  std::string console_of(void (*reader)(channel_network &, guarded_file &), guarded_file &file) {
    testing::internal::CaptureStdout();
    reader(net, file);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(hot_start_test, lines_with_three_and_four_values) {
  // A value no line of the file gives, so that an area left alone can be told from one that was
  // written.
  for (int k = 1; k <= 3; k++) net.area[k][1] = 7.0;
  guarded_file file;
  open(file, "hot.txt", "1 1 101.5\n2 1 99.0 2.0\n3 1 90.0\n");
  read_channel_hotstart(net, file);
  ASSERT_FALSE(failed());
  EXPECT_DOUBLE_EQ(net.yp[1][1], 101.5);
  // Stage less bed: 101.5 - 99.5.
  EXPECT_DOUBLE_EQ(net.chan_depth[1][1], 2.0);
  EXPECT_DOUBLE_EQ(net.area[1][1], 7.0) << "three values leave the area";
  EXPECT_DOUBLE_EQ(net.yp[2][1], 99.0);
  EXPECT_DOUBLE_EQ(net.area[2][1], 2.0);
  EXPECT_DOUBLE_EQ(net.yp[3][1], 97.0) << "a stage below the bed gives a dry node";
  EXPECT_DOUBLE_EQ(net.chan_depth[3][1], 0.0);
  EXPECT_EQ(net.chan_routing_active, 1);
}

TEST_F(hot_start_test, a_short_file_leaves_the_last_nodes_dry) {
  guarded_file file;
  // The one stage given lies below node 1's bed of 99.5, so no node holds water and routing stays
  // inactive.
  open(file, "hot.txt", "1 1 98.0\n");
  read_channel_hotstart(net, file);
  EXPECT_FALSE(failed());
  EXPECT_DOUBLE_EQ(net.yp[1][1], 99.5);
  EXPECT_DOUBLE_EQ(net.yp[2][1], 98.5);
  EXPECT_EQ(net.chan_routing_active, 0);
}

// Lines must come in node order without gaps, starting at node 1 of link 1.
TEST_F(hot_start_test, node_and_link_numbers_must_match_the_network) {
  struct row {
    const char *text;
    const char *message;
  };
  const row rows[] = {
      {"1 1 100\n3 1 99\n", "line 2 is for node 3 of link 1 where node 2 of link 1 was expected"},
      {"1 2 100\n", "line 1 is for node 1 of link 2 where node 1 of link 1 was expected"},
      {"1 1\n", "line 1 holds fewer than three values"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    global_error = error_record{};
    guarded_file file;
    open(file, "hot.txt", r.text);
    const std::string out = console_of(read_channel_hotstart, file);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(hot_start_test, link_and_node_lists) {
  guarded_file file;
  open(file, "hyd.txt", "2\n1 2\n1 3\n");
  read_hydrograph_links(net, file);
  ASSERT_FALSE(failed());
  // The reader closes the list itself.
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(net.num_hyd_locations, 2);
  EXPECT_EQ(net.hlink[2], 1);
  EXPECT_EQ(net.hnode[2], 3);
  guarded_file sed, out;
  open(sed, "sed.txt", "1\n1 1\n");
  ASSERT_TRUE(out.open("sed_out.txt", "w"));
  read_sediment_links(net, sed, out);
  // Closed before the text is read back, so that buffered output has reached the file.
  out.close();
  EXPECT_EQ(tolva_test::read_file("sed_out.txt"), "1\n   1    1\n");
  open(file, "sj.txt", "3\n4 \n9 \n2 \n");
  read_superjunction_list(net, file);
  EXPECT_EQ(net.num_sjunc_locations, 3);
  EXPECT_EQ(net.sjunc[2], 9);
  EXPECT_FALSE(failed());
}

TEST_F(hot_start_test, bad_lists_stop_with_their_message) {
  struct row {
    const char *text;
    const char *message;
  };
  // The link has four ELEV points but three computational nodes, so node 4 is refused, as is link
  // 2 in a network of one link.
  const row rows[] = {
      {"3\n1 1\n1 2\n", "End of file reached in file gw.txt, exiting\n"},
      // A typo'd count is checked against the file before it sizes anything.
      {"1333333331\n1 1\n", "End of file reached in file gw.txt, exiting\n"},
      {"1\n1 4\n", "entry 1 of the location list gw.txt is not a valid location"},
      {"1\n2 1\n", "entry 1 of the location list gw.txt is not a valid location"},
      {"one\n", "does not begin with its number of entries"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    global_error = error_record{};
    guarded_file file;
    open(file, "gw.txt", r.text);
    const std::string out = console_of(read_gw_flux_links, file);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(hot_start_test, cell_locations_take_the_number_of_their_active_cell) {
  make_grid(2, 3);
  // Numbers come from counting active cells, not from the mask's values: cell (2, 3) still holds 6
  // in the mask but is the fifth active cell.
  mask[1][2] = 0;  // active cells in row order: (1,1) (1,3) (2,1) (2,2) (2,3)
  guarded_file file;
  open(file, "cells.txt", "3\n1 1\n1 2\n2 3\n");
  testing::internal::CaptureStdout();
  read_cell_locations(net, file, mask, 2, 3);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed());
  // Row, column and cell number of each active location; the inactive one prints nothing.
  EXPECT_EQ(out, "1  1   1 \n2  3   5 \n");
  EXPECT_EQ(net.gnumlocater[1], 1);
  EXPECT_EQ(net.gnumlocater[2], 0) << "an inactive cell keeps 0";
  EXPECT_EQ(net.gnumlocater[3], 5);
  open(file, "cells.txt", "1\n3 1\n");
  testing::internal::CaptureStdout();
  read_cell_locations(net, file, mask, 2, 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.error_flag, 1) << "a cell outside the grid";
}

}  // namespace
