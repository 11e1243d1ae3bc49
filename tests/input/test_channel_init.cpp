// Tests of the channel initial state: the stream head boundary (fixed, from
// a series found by name prefix, missing series), the initial channel volume
// of routed and lake links, the channel point-source file (read, missing),
// and the conductivity map of the co-run model.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/channel.h"
#include "channel/channel_fixture.h"
#include "driver/driver.h"
#include "input/input.h"
#include "input_test_support.h"
#include "model/model_state.h"

namespace {

// Puts a one-link channel into a fresh state and checks what init_channel_state derives from it:
// the outlet stage, the initial volume and whether routing starts active. make_network has to run
// before that call, as it reads the link, allocates the arrays still missing and fills the nodes
// with water. The tests set their boundary or point-source members in between. The last test needs
// no channel and calls read_quib_exchange_maps on a two-cell mask instead.
class channel_init_test : public input_test::input_fixture {
 protected:
  std::unique_ptr<model_state> s = std::make_unique<model_state>();
  guarded_file chan_file;
  // Three entries for two cells: slot 0 is unused, so that cell numbers index the data directly.
  std::vector<double> ground = std::vector<double>(3, 100.0);

  // One trapezoid link (bottom 3 m, side slope 1.5) read into the state's
  // network, every node 1 m deep.
  void make_network() {
    tolva_test::write_file("chan.txt", chan_test::one_trapezoid_link());
    ASSERT_TRUE(chan_file.open("chan.txt", "r"));
    alloc_int_matrix_named(&s->mask, 2, 3, "mask");
    s->mask[1][1] = 1;
    s->mask[1][2] = 2;
    chan_read_inputs in;
    in.chan_file = &chan_file;
    in.console = 0;
    in.mask = s->mask;
    in.rows = 1;
    in.cols = 2;
    in.num_cells = 2;
    in.ground_elev = ground.data();
    in.cell_size = 10.0;
    read_chan_input(s->chan, in);
    ASSERT_EQ(global_error.error_flag, 0);
    channel_network &net = s->chan;
    // Only pointers still null are allocated, so an array that the reader has already made is not
    // replaced and lost. The sizes are one larger because nodes and links count from 1.
    for (double ***p :
         {&net.chan_depth, &net.area, &net.area_old, &net.conv, &net.dconv, &net.topw})
      if (*p == nullptr) alloc_matrix_named(net.maxnodes + 1, net.links + 1, p, "state");
    // yp holds a water level, not a depth, so the 1 m is added to the bed of the node.
    for (int k = 1; k <= net.nx[1]; k++) net.yp[k][1] = net.bel[k][1] + 1.0;
    s->chan_routing_on = 1;
  }
  // Arrays are indexed [node][link], and nx[1] is the last node of link 1, its outlet.
  double outlet_stage() const { return s->chan.yp[s->chan.nx[1]][1]; }
  double outlet_bed() const { return s->chan.bel[s->chan.nx[1]][1]; }
};

TEST_F(channel_init_test, routed_link_volume_and_lake_link_adds_nothing) {
  make_network();
  init_channel_state(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  const channel_network &net = s->chan;
  // With no nodes, the expected volume below would be zero and prove nothing.
  ASSERT_GT(net.nx[1], 0);
  // 1 m deep: (3 + 1.5 x 1) x 1 m2 per node.
  EXPECT_NEAR(s->initial_channel_volume, net.nx[1] * 4.5 * net.dx[1], 1e-9);
  // Standing water alone does not make routing active; the tests below get there with a head
  // boundary or point inputs.
  EXPECT_EQ(net.chan_routing_active, 0);

  // The lake bit is added to the existing link type. The second call has to give 0 rather than the
  // earlier volume, so the total is also shown to start afresh on each call.
  s->chan.ltype[1] |= link_lake;
  init_channel_state(*s);
  EXPECT_EQ(s->initial_channel_volume, 0.0);
}

TEST_F(channel_init_test, head_boundary_sets_the_outlet_stage) {
  make_network();
  s->head_bound_on = 1;
  s->bound_depth = 1.5;
  init_channel_state(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  // The boundary depth is measured from the bed of the last node and replaces the 1 m set by
  // make_network.
  EXPECT_DOUBLE_EQ(outlet_stage(), outlet_bed() + 1.5);
  EXPECT_DOUBLE_EQ(s->chan.chan_depth[s->chan.nx[1]][1], 1.5);
  EXPECT_EQ(s->chan.chan_routing_active, 1);
}

TEST_F(channel_init_test, boundary_series_is_found_by_its_name_prefix) {
  tolva_test::write_file("b.ts",
                         "TOLVA_TS\nstage at outlet\nABSOLUTE\n2004 6 1 0 0 2.0\n"
                         "2004 6 2 0 0 2.0\nEND_TS\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_time_series_file("b.ts"), 1);
  testing::internal::GetCapturedStdout();
  make_network();
  s->head_bound_on = s->bound_ts_on = 1;
  copy_text(s->bound_ts_path, "stage");
  // Noon on June 1 lies between the two entries of the series, which are both 2.0, so the expected
  // depth is 2.0 at that time too.
  s->sim_time = julian_date(2004, 6, 1, 12, 0, 0.0);
  init_channel_state(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_DOUBLE_EQ(s->bound_depth, 2.0);
  EXPECT_DOUBLE_EQ(outlet_stage(), outlet_bed() + 2.0);

  // No series name begins with this text, so the call must fail and carry the searched name in the
  // error record.
  copy_text(s->bound_ts_path, "flow");
  init_channel_state(*s);
  EXPECT_EQ(global_error.code, 127);
  EXPECT_STREQ(global_error.what, "flow");
}

TEST_F(channel_init_test, point_source_card_sets_up_the_channel_point_inputs) {
  make_network();
  tolva_test::write_file("points.txt",
                         "NUMPT 1\nPOINT 2 1 0.75\nNRPDS 1\nINPUT 2004 6 1 13 30\n1.5\n");
  copy_text(s->chan_point_input_path, "points.txt");
  testing::internal::CaptureStdout();
  init_channel_state(*s);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->chan_point_on, 1);
  EXPECT_EQ(s->chan.chan_routing_active, 1);
  ASSERT_NE(s->chan_point_q, nullptr);
  // The flat array is indexed by node + link x node_stride, here node 2 of link 1. It holds the
  // 0.75 of the POINT line; the 1.5 belongs to the INPUT time, which is so far only noted as
  // next_point_time.
  EXPECT_EQ(s->chan_point_q[2 + s->chan.node_stride], 0.75);
  EXPECT_DOUBLE_EQ(s->next_point_time, julian_date(2004, 6, 1, 13, 30, 0.0));
}

TEST_F(channel_init_test, missing_point_source_file_leaves_the_run_without_point_inputs) {
  make_network();
  copy_text(s->chan_point_input_path, "none.txt");
  testing::internal::CaptureStdout();
  init_channel_state(*s);
  EXPECT_EQ(input_test::without_open_notes(testing::internal::GetCapturedStdout()),
            "Can't open none.txt to read channel point source input file \n"
            "There will be no point inputs to the channel file \n");
  // A missing point-source file is reported but is no error: the volume is still computed and the
  // run can go on.
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->chan_point_on, 0);
  EXPECT_EQ(s->chan.chan_routing_active, 0);
  EXPECT_GT(s->initial_channel_volume, 0.0);
}

TEST_F(channel_init_test, conductivity_map_of_the_co_run_model_is_read_in_m_per_s) {
  alloc_int_matrix_named(&s->mask, 2, 3, "mask");
  s->mask[1][1] = 1;
  s->mask[1][2] = 2;
  s->num_cells = 2;
  s->grid_rows = 1;
  s->grid_cols = 2;
  alloc_vector_named(&s->sat_hyd_cond, 2, "ksat");
  tolva_test::write_file("exchange/ksat.asc",
                         "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n36 3.6\n");
  copy_text(s->quib_ksat_in_path, "exchange/ksat.asc");
  s->ksat_from_quib_on = 1;
  read_quib_exchange_maps(*s);  // without quib_first no map is read
  EXPECT_EQ(s->sat_hyd_cond[1], 0.0);
  s->zvn_on = s->quib_on = s->quib_first_on = 1;
  testing::internal::CaptureStdout();
  read_quib_exchange_maps(*s);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(global_error.error_flag, 0);
  // 36 / 100 / 3600 = 1e-4, the conversion from cm/h to m/s; 3.6 gives 1e-5.
  EXPECT_NEAR(s->sat_hyd_cond[1], 1e-4, 1e-15);
  EXPECT_NEAR(s->sat_hyd_cond[2], 1e-5, 1e-15);

  copy_text(s->quib_ksat_in_path, "exchange/none.asc");
  testing::internal::CaptureStdout();
  read_quib_exchange_maps(*s);
  EXPECT_EQ(input_test::without_open_notes(testing::internal::GetCapturedStdout()),
            "1 Can't open Ksat exchange file exchange/none.asc for reading\n\n");
  // Unlike the point-source file, a missing map sets the error flag, which was still clear after
  // the read above.
  EXPECT_EQ(global_error.error_flag, 1);
}

}  // namespace
