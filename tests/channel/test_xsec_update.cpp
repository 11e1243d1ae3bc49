// Cross-section update after bed change on an erodible break-point link of
// V sections: an unchanged sand volume leaves the section alone; erosion
// and deposition move the wet points as their depth below the highest water
// says and displace exactly the lost or gained bed volume; the floor of the
// erosion holds; without the "adjust_channel_bed" card only new_bel moves,
// and an event end with the card also gives trapezoid nodes their new bed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "transport/chan_sediment_fixture.h"

namespace {

// One erodible break-point link of three ELEV points 10 m apart (two
// nodes), each node's section a V from x = 10 to 30, 5 m deep, with points
// halfway down its sides.
std::string v_link() {
  return "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 1\nMAXNODES 3\nCONNECT 1 0 0\n"
         "LINK 1\nDX 10\nNODES 3\nMANNINGS_N 0.03\nBREAK_ERODE\n"
         "NODE 1\nELEV 100\nNODE 2\nELEV 99.9\nNODE 3\nELEV 99.8\n"
         "NODE 1\nNPAIRS 5\nNUM_INTERP 10\nX1 10 5\nX1 15 2.5\nX1 20 0\nX1 25 2.5\nX1 30 5\n";
}

class xsec_update_test : public sed_test::chan_sediment_test {
 protected:
  void SetUp() override {
    chan_sediment_test::SetUp();
    prepare();
  }
  // A fresh run of the network, the water once up to the banks.
  void prepare() {
    state = std::make_unique<model_state>();
    state->quiet = 1;
    state->chan_routing_on = 1;
    ASSERT_TRUE(build_network(v_link()));
    channel_network &net = state->chan;
    ASSERT_EQ(net.num_erodible_bp, 1);
    for (int k = 1; k <= net.nx[1]; ++k) {
      net.max_eros[k][1] = 1.0;
      net.max_yp[1][k] = net.bel[k][1] + 5.0;  // the water once reached the top
    }
    bel0 = net.bel[1][1];
    for (int p = 1; p <= 5; ++p) y0[p] = net.ybp_lnn[1][1][p];
  }
  // Node 1 lost `lost` m3 of bed (negative: gained), as bed volume.
  void change_bed(double lost) {
    chan_sed_arrays &a = state->chan_sed;
    a.ch_sand_vol[1][1][0] = state->chan.ch_sand_vol0[1][1] - lost * (1.0 - 0.4);
  }
  double y(int p) const { return state->chan.ybp_lnn[1][1][p]; }
  // Volume between the stored section and the new one, over the node's 10 m.
  double displaced(const double *after) const {
    const double *x = state->chan.xbp_lnn[1][1];
    double v = 0.0;
    for (int p = 2; p <= 5; ++p)
      v += ((y0[p] - after[p]) + (y0[p - 1] - after[p - 1])) / 2.0 * (x[p] - x[p - 1]) * 10.0;
    return v;
  }
  double bel0 = 0.0;
  double y0[6] = {};
};

TEST_F(xsec_update_test, AnUnchangedSandVolumeLeavesTheSectionAlone) {
  state->adjust_channel_bed_on = 1;
  change_bed(0.0);
  const double area = state->chan.xarea[state->chan.table_num[1][1]][3];
  xsec_update(*state);
  ASSERT_FALSE(failed());
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(y(p), y0[p]);
  EXPECT_EQ(state->chan.bel[1][1], bel0);
  EXPECT_EQ(state->chan_sed.new_bel[1][1], bel0);
  EXPECT_EQ(state->chan.xarea[state->chan.table_num[1][1]][3], area);
}

TEST_F(xsec_update_test, ErosionAndDepositionMoveThePointsAndKeepTheVolume) {
  struct row {
    double lost;  // m3 of bed
    bool sqrt_profile;
  } rows[] = {{20.0, false}, {-20.0, true}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.lost);
    prepare();
    state->adjust_channel_bed_on = 1;
    change_bed(r.lost);
    xsec_update(*state);
    ASSERT_FALSE(failed());
    double after[6];
    for (int p = 1; p <= 5; ++p) after[p] = y(p);
    EXPECT_NEAR(displaced(after), r.lost, 1e-5 * std::fabs(r.lost));
    // The banks at the highest water stay; the thalweg moves most, the
    // points halfway up (ratio 1/2) by 1 - 1/2 of it, or 1 - sqrt(1/2)
    // when the bed fills.
    EXPECT_EQ(after[1], y0[1]);
    EXPECT_EQ(after[5], y0[5]);
    const double thalweg = y0[3] - after[3];
    EXPECT_EQ(thalweg > 0.0, r.lost > 0.0);
    const double share = r.sqrt_profile ? 1.0 - std::sqrt(0.5) : 0.5;
    EXPECT_NEAR((y0[2] - after[2]) / thalweg, share, 1e-9);
    EXPECT_NEAR((y0[4] - after[4]) / thalweg, share, 1e-9);
    // The bed follows the lowest point and the depth table the new section.
    EXPECT_NEAR(state->chan.bel[1][1], bel0 - thalweg, 1e-12);
    EXPECT_EQ(state->chan_sed.new_bel[1][1], state->chan.bel[1][1]);
  }
}

TEST_F(xsec_update_test, TheChangeStopsAtTheChannelDepthAndTheBedAtItsFloor) {
  channel_network &net = state->chan;
  for (int k = 1; k <= net.nx[1]; ++k) net.max_yp[1][k] = net.bel[k][1] + 0.5;
  state->adjust_channel_bed_on = 1;
  change_bed(500.0);
  testing::internal::CaptureStdout();
  xsec_update(*state);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed());
  EXPECT_NE(out.find("In xsec_update - 3\nIt is impossible that change of stream bed elevation is "
                     "greater than maximum channel depth\nSetting the change in stream bed "
                     "elevation equal to the depth of the channel\n"),
            std::string::npos)
      << out;
  // The change is the water depth D = 0.5 m times the wetted perimeter of
  // the 1 m table row (2 sqrt 5 m), over the node's 10 m.
  double after[6];
  for (int p = 1; p <= 5; ++p) after[p] = y(p);
  const double capped = 0.5 * 2.0 * std::sqrt(5.0) * 10.0;
  EXPECT_NEAR(displaced(after), capped, 1e-5 * capped);
  EXPECT_NEAR(state->chan.bel[1][1], bel0 - (y0[3] - y(3)), 1e-12);
  // A second, deeper event lowers it to the floor, bel - 1 m, and no further.
  net.max_yp[1][1] = net.bel[1][1] + 3.0;
  change_bed(500.0);
  testing::internal::CaptureStdout();
  xsec_update(*state);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(state->chan_sed.new_bel[1][1], bel0 - 1.0, 1e-12);
  const double floor_y = y(3);
  change_bed(500.0);
  xsec_update(*state);
  EXPECT_EQ(y(3), floor_y);
  EXPECT_NEAR(state->chan_sed.new_bel[1][1], bel0 - 1.0, 1e-12);
}

TEST_F(xsec_update_test, WithoutTheCardOnlyTheNewBedMovesAndNeverTwice) {
  change_bed(20.0);
  const int t = state->chan.table_num[1][1];
  const double area = state->chan.xarea[t][3];
  xsec_update(*state);
  ASSERT_FALSE(failed());
  const double new_bel = state->chan_sed.new_bel[1][1];
  EXPECT_LT(new_bel, bel0);
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(y(p), y0[p]);
  EXPECT_EQ(state->chan.bel[1][1], bel0);
  EXPECT_EQ(state->chan.xarea[t][3], area);
  // The next event with no more change recomputes the same bed.
  xsec_update(*state);
  EXPECT_DOUBLE_EQ(state->chan_sed.new_bel[1][1], new_bel);
}

class bed_change_test : public sed_test::chan_sediment_test {};

TEST_F(bed_change_test, AnEventEndGivesTrapezoidNodesTheirNewBedKeepingTheWater) {
  ASSERT_TRUE(build_short_chain(3));
  model_state &s = *state;
  channel_network &net = s.chan;
  set_flow(1, 0.4, 0.0);
  const double water = routed_volume(net);
  s.chan_sed.new_bel[2][1] = net.bel[2][1] - 0.2;
  const double bel2 = net.bel[2][1];
  channel_bed_change(s);  // without the card nothing moves
  EXPECT_EQ(net.bel[2][1], bel2);
  s.adjust_channel_bed_on = 1;
  channel_bed_change(s);
  ASSERT_FALSE(failed());
  EXPECT_DOUBLE_EQ(net.bel[2][1], bel2 - 0.2);
  EXPECT_NEAR(net.yp[2][1], bel2 - 0.2 + 0.4, 1e-12);
  EXPECT_NEAR(routed_volume(net), water, 1e-9 * water);
}

}  // namespace
