// Fine sediment in the channels and lakes: a single link with lateral
// input keeps every class's volume (input = change of storage + outlet),
// water running back up at the outlet carries nothing in, a junction gives
// back no more than its node holds, a structure without water passes
// nothing, and a lake balances its load, settles no more than it holds,
// gives the link below no more than it holds, has no concentration when
// empty and keeps what reaches it when it ends the network.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chan_sediment_fixture.h"
#include "transport/stream_sediment.h"

namespace {

constexpr double dt = 10.0;

class stream_sediment_test : public sed_test::chan_sediment_test {
 protected:
  // Every face of link l passes w m3 of water this step (downstream when positive).
  void set_water(int l, double w) {
    channel_network &net = state->chan;
    for (int k = 1; k <= net.nx[l]; ++k) net.qp_vol_sed[k][l] = w;
  }
  // Makes link `lake_link` of the chain lake 1 (volume, area) over cell 1.
  void make_lake(int lake_link, double volume, double area) {
    model_state &s = *state;
    channel_network &net = s.chan;
    s.lakes_on = net.lakes_on = 1;
    net.num_lakes = 1;
    net.ltype[lake_link] = link_lake;
    alloc_ivector_named(&net.lake2link, net.links, "lake2link");
    alloc_ivector_named(&net.lake_mask, s.num_cells, "lake_mask");
    for (double **v : {&net.lake_volume, &net.lake_area, &net.lake_elev})
      alloc_vector_named(v, 1, "lake");
    net.lake2link[lake_link] = 1;
    net.lake_mask[1] = 1;
    net.lake_volume[1] = volume;
    net.lake_area[1] = area;
    alloc_channel_sediment_arrays(s);  // adds the lake arrays
    ASSERT_FALSE(failed());
  }
  const chan_sed_arrays &a() const { return state->chan_sed; }
  double outlet_total = 0.0;  // fine sediment through the outlet, m3
  void step() {
    advect_stream_sediment(*state, dt);
    outlet_total += state->chan_sed.wash_outlet_rate[0] * dt;
  }
};

TEST_F(stream_sediment_test, ASingleLinkKeepsEveryClassAndTakesNothingInAtTheOutlet) {
  ASSERT_TRUE(build_short_chain(5));
  chan_sed_arrays &s = state->chan_sed;
  set_flow(1, 0.5, 0.3);
  double in[3] = {}, out[3] = {};
  for (int n = 0; n < 60; ++n) {
    set_water(1, 0.3 * dt);
    s.qlat_sed[1][1][1] = 1e-4;  // clay into node 1, silt into node 3
    s.qlat_sed[3][1][2] = 2e-4;
    in[1] += 1e-4;
    in[2] += 2e-4;
    step();
    ASSERT_FALSE(failed());
    for (int j = 1; j <= 2; ++j) out[j] += s.wash_outlet_rate[j] * dt;
  }
  for (int j = 1; j <= 2; ++j) {
    SCOPED_TRACE(j);
    EXPECT_GT(out[j], 0.0);
    EXPECT_NEAR(wash_held(j) + out[j], in[j], 1e-9 * in[j]);
  }
  EXPECT_NEAR(outlet_total, out[1] + out[2], 1e-12);
  // The concentration in mg/L of the last node: volume x density / water.
  const channel_network &net = state->chan;
  const int last = node_address(net, 1, 5);
  const double water = net.area[5][1] * net.dx[1];
  EXPECT_NEAR(s.chan_sed_conc[last][1], s.ch_wash_vol[5][1][1] * 2.65 * 998200.0 / water, 1e-9);
  EXPECT_NEAR(s.chan_sed_conc[last][0], s.chan_sed_conc[last][1] + s.chan_sed_conc[last][2], 1e-12);

  // Water running back in through the outlet brings nothing.
  for (int k = 1; k <= 5; ++k) s.qlat_sed[k][1][1] = s.qlat_sed[k][1][2] = 0.0;
  const double held = wash_held(1) + wash_held(2);
  set_water(1, 0.0);
  state->chan.qp_vol_sed[5][1] = -0.3 * dt;
  step();
  EXPECT_EQ(s.wash_outlet_rate[0], 0.0);
  EXPECT_NEAR(wash_held(1) + wash_held(2), held, 1e-12 * held);
}

TEST_F(stream_sediment_test, ADryNodeKeepsItsFineSediment) {
  ASSERT_TRUE(build_short_chain(3));
  chan_sed_arrays &s = state->chan_sed;
  set_flow(1, 0.0, 0.0);
  s.qlat_sed[2][1][1] = 3e-4;
  step();
  EXPECT_EQ(s.ch_wash_vol[2][1][1], 3e-4);
  EXPECT_EQ(s.SS_node_conc_vol[node_address(state->chan, 1, 2)][1], 0.0);
}

class junction_test : public stream_sediment_test {
 protected:
  // Links 1 and 2 join into link 3; link 2 is a structure when asked.
  void build_junction() {
    std::string text =
        "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 3\nMAXNODES 4\n"
        "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 2\n";
    text += route_test::trapezoid_link(1, {101.0, 100.9, 100.8, 100.7});
    text += route_test::trapezoid_link(2, {101.0, 100.9, 100.8, 100.7});
    text += route_test::trapezoid_link(3, {100.6, 100.5, 100.4, 100.3});
    ASSERT_TRUE(build_network(sed_test::with_erosion_depth(text, 0.2)));
    for (int l = 1; l <= 3; ++l) set_flow(l, 0.5, 0.0);
    ASSERT_TRUE(make_stream_work_arrays(*state));
  }
  double *flux(int l, int k) const {
    return state->chan_sed.temp_flux[node_address(state->chan, l, k)];
  }
};

TEST_F(junction_test, TheFirstLinkAboveTakesAllItWantsTheSecondWhatIsLeft) {
  build_junction();
  model_state &st = *state;
  chan_sed_arrays &s = st.chan_sed;
  channel_network &net = st.chan;
  // Node 1 of link 3 holds 1e-4 m3 of clay at 1e-5; both links above draw
  // 7 m3 of water back, wanting 7e-5 m3 each.
  s.ch_wash_vol[1][3][1] = 1e-4;
  s.SS_node_conc_vol[node_address(net, 3, 1)][1] = 1e-5;
  net.qp_vol_sed[3][1] = net.qp_vol_sed[3][2] = -7.0;
  stadvect_flux_pass(st, s.SS_node_conc_vol, s.ch_wash_vol, s.temp_flux);
  EXPECT_NEAR(flux(1, 3)[1], -7e-5, 1e-18);
  EXPECT_NEAR(flux(2, 3)[1], -3e-5, 1e-18);
}

TEST_F(junction_test, AStructureWithoutWaterPassesNothing) {
  build_junction();
  model_state &st = *state;
  chan_sed_arrays &s = st.chan_sed;
  channel_network &net = st.chan;
  // Link 2 becomes a structure fed by link 1 (as its first upstream link).
  net.ltype[2] = link_structure;
  net.ndep[2] = 1;
  net.uslinks[2][1] = 1;
  s.ch_wash_vol[3][1][1] = 1e-4;
  s.SS_node_conc_vol[node_address(net, 1, 3)][1] = 1e-5;
  net.qp_vol_sed[3][1] = 5.0;
  set_water(2, 1e-17);
  stadvect_flux_pass(st, s.SS_node_conc_vol, s.ch_wash_vol, s.temp_flux);
  EXPECT_EQ(flux(1, 3)[1], 0.0);
  EXPECT_EQ(flux(2, 3)[1], 0.0);
  // With water the structure passes what its source gives within the step.
  set_water(2, 5.0);
  stadvect_flux_pass(st, s.SS_node_conc_vol, s.ch_wash_vol, s.temp_flux);
  EXPECT_NEAR(flux(2, 3)[1], 5e-5, 1e-18);
  EXPECT_EQ(flux(1, 3)[1], flux(2, 3)[1]);
}

class lake_sediment_test : public stream_sediment_test {
 protected:
  // Link 1 into the lake on link 2 into link 3 (or the lake ends the network).
  void build_lake(int links, double volume) {
    ASSERT_TRUE(build_short_chain(3, links));
    make_lake(2, volume, 500.0);
    for (int l = 1; l <= links; ++l)
      if (l != 2) set_flow(l, 0.5, 0.3);
  }
  // Fine volume of position j in the lake, its cells and the links.
  double lake_side(int j) const {
    const model_state &st = *state;
    return st.chan_sed.SS_vol_lake[1][j] + st.vol_sed[1][st.sed_class[j]][3];
  }
  // One step with clay into node 1 and the water flowing through; the
  // lake releases `release` m3 into link 3.
  void lake_step(double release) {
    channel_network &net = state->chan;
    set_water(1, 3.0);
    if (net.links >= 3) {
      set_water(3, 3.0);
      net.qp_vol_sed[net.nx[2]][2] = release;
    }
    state->chan_sed.qlat_sed[1][1][1] = 1e-4;
    step();
  }
};

TEST_F(lake_sediment_test, TheLakeBalancesAndGivesTheLinkBelowItsRelease) {
  build_lake(3, 1000.0);
  const chan_sed_arrays &s = a();
  double in = 0.0;
  for (int n = 0; n < 80; ++n) {
    lake_step(3.0);
    in += 1e-4;
    ASSERT_FALSE(failed());
    ASSERT_GE(s.SS_vol_lake[1][1], 0.0);
  }
  EXPECT_GT(s.SS_vol_lake_to_chan[1][1], 0.0);
  EXPECT_GT(s.SS_vol_lake_settled[1][1], 0.0);
  // The lake's own account: what came in less what left and settled.
  EXPECT_NEAR(s.SS_vol_lake[1][1],
              s.SS_vol_chan_to_lake[1][1] - s.SS_vol_lake_to_chan[1][1] - state->vol_sed[1][1][3],
              1e-12);
  // Nothing lost between the links, the lake, its bed and the outlet.
  EXPECT_NEAR(wash_held(1) + lake_side(1) + outlet_total, in, 1e-9 * in);
  EXPECT_NEAR(s.SS_conc_vol_lake[1][1], s.SS_vol_lake[1][1] / 1000.0, 1e-15);
  EXPECT_NEAR(s.SS_conc_lake[1][1], s.SS_vol_lake[1][1] * 998200.0 * 2.65 / 1000.0, 1e-9);
}

TEST_F(lake_sediment_test, ALakeGivesAndSettlesNoMoreThanItHolds) {
  build_lake(3, 1000.0);
  chan_sed_arrays &s = state->chan_sed;
  // A concentration left from before with almost nothing in the lake: a big
  // release and fast settling would take far more than it holds.
  s.SS_vol_lake[1][1] = s.SS_vol_lake[1][0] = 1e-6;
  s.SS_conc_vol_lake[1][1] = 0.5;
  state->chan_sed.qlat_sed[1][1][1] = 0.0;
  set_water(1, 0.0);
  set_water(3, 3.0);
  state->chan.qp_vol_sed[state->chan.nx[2]][2] = 1000.0;
  step();
  EXPECT_GE(s.SS_vol_lake[1][1], 0.0);
  EXPECT_LE(s.SS_vol_lake_to_chan[1][1] + s.SS_vol_lake_settled[1][1], 1e-6 * (1.0 + 1e-12));
  EXPECT_NEAR(wash_held(1) + lake_side(1), 1e-6, 1e-15);
}

TEST_F(lake_sediment_test, AnEmptyLakeHasNoConcentration) {
  build_lake(3, 0.0);
  for (int n = 0; n < 5; ++n) lake_step(0.0);
  const chan_sed_arrays &s = a();
  EXPECT_GT(s.SS_vol_lake[1][1], 0.0);
  EXPECT_EQ(s.SS_conc_vol_lake[1][1], 0.0);
  EXPECT_EQ(s.SS_conc_lake[1][0], 0.0);
  EXPECT_TRUE(std::isfinite(s.SS_vol_lake[1][0]));
}

TEST_F(lake_sediment_test, ALakeEndingTheNetworkKeepsWhatReachesIt) {
  build_lake(2, 1000.0);
  double in = 0.0;
  for (int n = 0; n < 40; ++n) {
    lake_step(0.0);
    in += 1e-4;
  }
  EXPECT_GT(a().SS_vol_chan_to_lake[1][1], 0.0);
  EXPECT_EQ(outlet_total, 0.0);
  EXPECT_NEAR(wash_held(1) + lake_side(1), in, 1e-9 * in);
}

}  // namespace
