// Suspended sediment carried into the pipes with the water the inlets
// captured: the captured share of each class moves, never more than the
// cell held; a dry cell moves nothing; water out of the pipes carries none.
#include <gtest/gtest.h>

#include "channel/superlink_fixture.h"
#include "transport/transport.h"

namespace {

using namespace pipe_test;

class superlink_sediment_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    make_grid(3, 3, 10.0, 103.0);
    model_state &s = *state;
    s.sediment_control.on = 1;
    s.sediment_mode = 1;
    s.num_sed_classes = 2;
    alloc_cube_named(s.num_cells, 2, 4, &s.vol_sed, "vol_sed");
    ASSERT_TRUE(set_up_pipes(one_superlink(1, 10, 11, 3, 3))) << setup_text;
  }
};

TEST_F(superlink_sediment_test, captured_water_carries_its_share_of_each_class) {
  model_state &s = *state;
  superlink_network &net = pipes();
  struct row {
    double depth, captured;  // m on the cell before the step, m3 into the pipes
    double share;            // of the suspended sediment that moves
  };
  const row rows[] = {{0.02, 1.0, 0.5}, {0.02, 3.0, 1.0}, {0.0, 1.0, 0.0}, {0.02, -1.0, 0.0}};
  for (const row &r : rows) {
    for (int c = 1; c <= s.num_cells; c++) {
      net.depth_copy[c] = r.depth;
      net.cell_to_superlink_vol[c] = 0.0;
      for (int j = 1; j <= 2; j++) s.vol_sed[c][j][2] = 0.1 * j;
    }
    net.cell_to_superlink_vol[4] = r.captured;  // the cell held 100 m2 x depth
    const double into_pipes = net.sed_into_pipes_run[1] + net.sed_into_pipes_run[2];
    superlink_sediment_transfer(s);
    for (int j = 1; j <= 2; j++)
      EXPECT_NEAR(s.vol_sed[4][j][2], 0.1 * j * (1 - r.share), 1e-15) << r.captured;
    EXPECT_NEAR(net.sed_into_pipes_run[1] + net.sed_into_pipes_run[2] - into_pipes, 0.3 * r.share,
                1e-15);
    EXPECT_EQ(s.vol_sed[5][1][2], 0.1);  // cells without exchange keep theirs
    EXPECT_EQ(net.cell_to_superlink_vol[4], 0.0);
  }
  EXPECT_NEAR(net.ov_superlink_sed[2][4], 0.2 * 1.5, 1e-15);
  EXPECT_NEAR(net.sed_water_in_run, 5.0, 1e-15);
  EXPECT_NEAR(net.sed_water_out_run, 1.0, 1e-15);
  EXPECT_NEAR(net.sed_water_gross_run, 6.0, 1e-15);
}

}  // namespace
