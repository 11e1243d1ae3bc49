// Shared fixture of the channel tests: a temporary folder, a small watershed
// grid, channel input and grid-stream files written from text, and a
// network read from them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel.h"
#include "test_support.h"

namespace chan_test {

// One trapezoid link of four ELEV points (three computational nodes).
inline std::string one_trapezoid_link(const std::string &extra_link_cards = "") {
  return "TOLVA_CHAN\n"
         "ALPHA 0.5\n"
         "BETA 0.5\n"
         "THETA 0.5\n"
         "LINKS 1\n"
         "MAXNODES 4\n"
         "CONNECT 1 0 0\n"
         "LINK 1\n"
         "DX 100\n"
         "NODES 4\n"
         "MANNINGS_N 0.035\n"
         "TRAPEZOID\n" +
         extra_link_cards +
         "NODE 1\n"
         "ELEV 100\n"
         "XSEC\n"
         "BOTTOM_WIDTH 3\n"
         "BANKFULL_DEPTH 2\n"
         "SIDE_SLOPE 1.5\n"
         "NODE 2\n"
         "ELEV 99\n"
         "NODE 3\n"
         "ELEV 98\n"
         "NODE 4\n"
         "ELEV 96\n";
}

class channel_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    error_log = nullptr;
    in.console = 1;
  }
  void TearDown() override {
    chan_file.close();
    gst_file.close();
    free_channel_network(net);
    free_matrix(&mask);
    es_free_all();
    ts_free_all();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }

  // A grid of rows x cols active cells numbered row by row; cell c lies at
  // ground elevation base + step * c.
  void make_grid(int rows, int cols, double base = 100.0, double step = 0.0,
                 double cell_size = 10.0) {
    free_matrix(&mask);
    alloc_int_matrix_named(&mask, rows + 1, cols + 1, "mask");
    int c = 0;
    for (int i = 1; i <= rows; i++)
      for (int j = 1; j <= cols; j++) mask[i][j] = ++c;
    ground.assign(c + 1, 0.0);
    for (int k = 1; k <= c; k++) ground[k] = base + step * k;
    in.mask = mask;
    in.rows = rows;
    in.cols = cols;
    in.num_cells = c;
    in.ground_elev = ground.data();
    in.cell_size = cell_size;
  }

  // Writes the files and reads the network; gives mlake_on.
  int read(const std::string &chan_text, const std::string &gst_text = "") {
    tolva_test::write_file("chan.txt", chan_text);
    EXPECT_TRUE(chan_file.open("chan.txt", "r"));
    in.chan_file = &chan_file;
    if (!gst_text.empty()) {
      tolva_test::write_file("chan.gst", gst_text);
      EXPECT_TRUE(gst_file.open("chan.gst", "r"));
      in.gst_file = &gst_file;
      in.grid_stream_on = 1;
    }
    return read_chan_input(net, in);
  }

  // Reads with the console captured; gives the console text.
  std::string read_quietly(const std::string &chan_text, const std::string &gst_text = "") {
    testing::internal::CaptureStdout();
    read(chan_text, gst_text);
    return testing::internal::GetCapturedStdout();
  }

  // The node state matrices that the set-up allocates after reading.
  void alloc_state_arrays() {
    for (double ***p :
         {&net.chan_depth, &net.area, &net.area_old, &net.conv, &net.dconv, &net.topw})
      alloc_line_matrix_named(net.maxnodes + 1, net.links + 1, p, "state");
  }

  bool failed() const { return global_error.error_flag != 0 || global_error.code != 0; }

  channel_network net;
  chan_read_inputs in;
  guarded_file chan_file;
  guarded_file gst_file;
  int **mask = nullptr;
  std::vector<double> ground;
};

}  // namespace chan_test
