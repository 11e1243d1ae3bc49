// The channel step's sediment: a stream cell gives its node its share of
// the suspended and deposited sediment of every class, an overbank link
// spilling onto the cell gives the cell the node's fine sediment back, a
// volume that is not a number stops the run, and the step's sand, outlet
// and lake volumes go into the run and event totals once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "channel/chan_routing.h"
#include "transport/chan_sediment_fixture.h"

namespace {

constexpr double dt = 10.0;

class chan_sediment_step_test : public sed_test::chan_sediment_test {
 protected:
  void SetUp() override {
    chan_sediment_test::SetUp();
    ASSERT_TRUE(build_short_chain(3));
    set_flow(1, 0.0, 0.0);
    state->ov_depth[1] = 0.01;
    for (int cl = 1; cl <= 3; ++cl) {
      state->vol_sed[1][cl][2] = 1e-3 * cl;  // suspended
      state->vol_sed[1][cl][3] = 2e-3 * cl;  // deposited
    }
  }
};

TEST_F(chan_sediment_step_test, TheStreamCellGivesItsNodeItsSediment) {
  model_state &s = *state;
  chan_sed_arrays &a = s.chan_sed;
  channel_sediment_exchange(s, dt);
  ASSERT_FALSE(failed());
  for (int cl = 1; cl <= 3; ++cl) {
    SCOPED_TRACE(cl);
    EXPECT_DOUBLE_EQ(a.qlat_tot_sed[1][1][cl], 3e-3 * cl);
    EXPECT_DOUBLE_EQ(a.run_sed_to_chan[cl], 3e-3 * cl);
    EXPECT_DOUBLE_EQ(a.event_sed_to_chan[cl], 3e-3 * cl);
    EXPECT_EQ(s.vol_sed[1][cl][2] + s.vol_sed[1][cl][3], 0.0);
  }
  EXPECT_DOUBLE_EQ(a.run_sed_to_chan[0], 3e-3 + 6e-3);  // the fine classes
  // The sand reached the node's bed; the step's lateral sand is in the totals.
  EXPECT_DOUBLE_EQ(a.run_sand_lateral[1], 9e-3);
  EXPECT_DOUBLE_EQ(a.event_sand_lateral[0], 9e-3);
  EXPECT_EQ(a.sand_lateral_vol[1], 0.0);
  EXPECT_DOUBLE_EQ(a.ch_sand_vol[1][1][1], 9e-3);
  EXPECT_DOUBLE_EQ(wash_held(1) + wash_held(2), 3e-3 + 6e-3);
  // A dry cell gives nothing.
  state->ov_depth[1] = 0.0;
  state->vol_sed[1][1][2] = 1.0;
  channel_sediment_exchange(s, dt);
  EXPECT_DOUBLE_EQ(a.run_sed_to_chan[1], 3e-3);
}

TEST_F(chan_sediment_step_test, AnOverbankSpillReturnsTheNodesFinesToTheCell) {
  model_state &s = *state;
  chan_sed_arrays &a = s.chan_sed;
  channel_network &net = s.chan;
  s.overbank_flow_on = 1;
  set_flow(1, 0.5, 0.0);
  // Node 1 holds clay at 1e-4 m3/m3 and spills 0.01 m2/s onto the cell.
  a.SS_node_conc_vol[node_address(net, 1, 1)][1] = 1e-4;
  a.ch_wash_vol[1][1][1] = 1.0;
  net.qlat[1][1] = -0.01;
  const double before = s.vol_sed[1][1][2];
  channel_sediment_exchange(s, dt);
  const double back = 1.0 * net.dx[1] * 0.01 * 1e-4 * dt;  // share x dx x qlat x conc x dt
  EXPECT_NEAR(s.vol_sed[1][1][2], before + back, 1e-15);
  EXPECT_NEAR(a.run_sed_to_chan[1], -back, 1e-15);
  EXPECT_NEAR(a.qlat_tot_sed[1][1][1], -back, 1e-15);
  EXPECT_EQ(s.vol_sed[1][3][3], 6e-3);  // the sand stays on the cell
}

TEST_F(chan_sediment_step_test, AVolumeThatIsNotANumberStopsTheRun) {
  model_state &s = *state;
  s.vol_sed[1][2][2] = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStdout();
  channel_sediment_exchange(s, dt);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("qlat_sed is not a number, exiting.\n"), std::string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(chan_sediment_step_test, TheStepVolumesGoIntoTheTotalsOnce) {
  model_state &s = *state;
  chan_sed_arrays &a = s.chan_sed;
  channel_network &net = s.chan;
  state->ov_depth[1] = 0.0;
  set_flow(1, 0.5, 2.0);
  for (int k = 1; k <= 3; ++k) net.qp_vol_sed[k][1] = 20.0;
  a.ch_wash_vol[3][1][1] = 1e-3;
  double wash = 0.0, sand = 0.0;
  for (int n = 0; n < 3; ++n) {
    channel_sediment_exchange(s, dt);
    wash += a.wash_outlet_rate[0] * dt;
    sand += a.sand_outlet_rate[0] * dt;
    EXPECT_EQ(net.qp_vol_sed[2][1], 0.0);  // cleared for the next step
    for (int k = 1; k <= 3; ++k) net.qp_vol_sed[k][1] = 20.0;
  }
  EXPECT_GT(wash, 0.0);
  EXPECT_GT(sand, 0.0);
  EXPECT_NEAR(a.run_wash_outlet[0], wash, 1e-15);
  EXPECT_NEAR(a.event_wash_outlet[0], wash, 1e-15);
  EXPECT_NEAR(a.run_sand_outlet[0], sand, 1e-12);
  EXPECT_NEAR(a.run_sand_outlet[1] + a.run_sand_outlet[2], sand, 1e-12);
  EXPECT_GT(a.event_wash_rate_max, 0.0);
}

}  // namespace
