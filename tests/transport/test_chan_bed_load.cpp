// Channel bed load of the sand: Yang's rate of a trapezoid node worked out by
// hand, the branches of the relation, the greedy move of the sand (the
// lateral sand before the bed's own material), the outlet, the pass past a
// structure, the slope of a one-node link above a structure, the sand of a
// dry node, and the bed elevation of erodible trapezoid nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chan_sediment_fixture.h"

namespace {

using route_test::chain_shape;

constexpr double dt = 10.0;

// Yang (1973) for sand of diameter d (m) and fall velocity w at a node of
// hydraulic radius r, slope s, velocity v: the concentration in ppm by weight.
double yang_ppm(double r, double s, double v, double d, double w, double nu) {
  const double ustar = std::sqrt(9.81 * r * s);
  const double x = ustar * d / nu;
  const double vcw = x < 70.0 ? 2.5 / (std::log10(x) - 0.06) + 0.66 : 2.05;
  const double a = std::log10(w * d / nu), b = std::log10(ustar / w);
  return std::pow(10.0, 5.435 - 0.286 * a - 0.457 * b +
                            (1.799 - 0.409 * a - 0.314 * b) * std::log10(v * s / w - vcw * s));
}

class chan_bed_load_test : public sed_test::chan_sediment_test {
 protected:
  int address(int l, int k) const { return node_address(state->chan, l, k); }
  double rate(int l, int k) const { return state->chan_sed.bed_rate[address(l, k)]; }
};

TEST_F(chan_bed_load_test, YangRateOfATrapezoidNodeByHand) {
  chain_shape c;
  c.nodes = 4;
  c.bottom = 2.0;
  c.side = 1.0;
  ASSERT_TRUE(build_erodible_chain(c));
  model_state &s = *state;
  s.run_params.sand_size = 0.25;
  set_flow(1, 0.5, 2.0);
  chan_bed_load(s, dt);
  ASSERT_FALSE(failed());
  // Sand of 0.25 mm at 20 degrees: D* = ((G - 1) g / nu^2)^(1/3) d with G = 2.65.
  const double nu = s.sed_kinematic_viscosity, d = 0.25e-3;
  const double dstar = std::cbrt(1.65 * 9.81 / (nu * nu)) * d;
  const double w = (std::sqrt(0.0139 * std::pow(dstar, 3.0) + 1.0) - 1.0) * 8.0 * nu / d;
  EXPECT_NEAR(w, 0.035, 0.005);  // about the settling velocity of fine sand
  const double area = 0.5 * 0.5 + 2.0 * 0.5, perimeter = 2.0 + 2.0 * 0.5 * std::sqrt(2.0);
  const double ppm = yang_ppm(area / perimeter, 1.0 / 300.0, 2.0 / area, d, w, nu);
  // ppm by weight of the water to m3/s of sand of specific gravity 2.65.
  const double expected = ppm * 1e-6 * 2.0 / 2.65;
  EXPECT_GT(expected, 1e-5);
  EXPECT_NEAR(rate(1, 2), expected, 1e-5 * expected);
  // Reversed flow gives the same rate upstream.
  set_flow(1, 0.5, -2.0);
  chan_bed_load(s, dt);
  EXPECT_NEAR(rate(1, 2), -expected, 1e-5 * expected);
}

TEST_F(chan_bed_load_test, NoTransportBelowTheThresholds) {
  const double nu = 1.0e-6, d = 0.25e-3, w = 0.03;
  struct row {
    const char *what;
    double r, s, q, a;
  } rows[] = {
      {"no slope", 0.4, 0.0, 2.0, 1.25},
      {"shear Reynolds number X below 1.2", 1e-6, 1e-4, 2.0, 1.25},
      {"velocity below the critical", 0.4, 1.0 / 300.0, 1e-3, 1.25},
      {"no flow area", 0.4, 1.0 / 300.0, 2.0, 0.0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(yang_sand_rate(r.r, r.s, r.q, r.a, d, w, nu), 0.0);
  }
  EXPECT_GT(yang_sand_rate(0.4, 1.0 / 300.0, 2.0, 1.25, d, w, nu), 0.0);
}

TEST_F(chan_bed_load_test, SandMovesGreedilyAndLeavesThroughTheOutlet) {
  ASSERT_TRUE(build_short_chain(3));
  model_state &s = *state;
  chan_sed_arrays &a = s.chan_sed;
  set_flow(1, 0.5, 2.0);
  // Node 1 holds a little lateral sand above its bed material.
  a.ch_sand_vol[1][1][1] = 1e-4;
  const double bed = a.ch_sand_vol[1][1][2];
  const double before = sand_held(1) + sand_held(2);
  chan_bed_load(s, dt);
  const double moved = rate(1, 1) * dt;
  ASSERT_GT(moved, 1e-4);
  EXPECT_EQ(a.ch_sand_vol[1][1][1], 0.0);  // the lateral sand goes first
  EXPECT_NEAR(a.ch_sand_vol[1][1][2], bed - (moved - 1e-4), 1e-12);
  const double *flux = a.qsmax[address(1, 1)];
  EXPECT_NEAR(flux[s.num_fine_classes + 1], 1e-4 / dt, 1e-15);
  EXPECT_NEAR(flux[s.num_fine_classes + 2], (moved - 1e-4) / dt, 1e-12);
  EXPECT_NEAR(a.ch_sand_vol[1][1][0], a.ch_sand_vol[1][1][1] + a.ch_sand_vol[1][1][2], 1e-15);
  // What left through the outlet node is the only loss.
  const double out = (a.sand_outlet_rate[1] + a.sand_outlet_rate[2]) * dt;
  EXPECT_GT(out, 0.0);
  EXPECT_NEAR(a.sand_outlet_rate[0] * dt, out, 1e-12);
  EXPECT_NEAR(sand_held(1) + sand_held(2) + out, before, 1e-9 * before);
  // Water running back up at the outlet carries no sand in or out.
  set_flow(1, 0.5, -2.0);
  chan_bed_load(s, dt);
  EXPECT_EQ(a.sand_outlet_rate[0], 0.0);
  EXPECT_EQ(a.sand_outlet_rate[2], 0.0);
}

TEST_F(chan_bed_load_test, ADryNodeKeepsTheSandItIsGiven) {
  ASSERT_TRUE(build_short_chain(3));
  model_state &s = *state;
  chan_sed_arrays &a = s.chan_sed;
  set_flow(1, 0.0, 0.0);
  a.qlat_sed[2][1][3] = 2e-3;  // sand (class 3) from the cell
  const double bed = a.ch_sand_vol[2][1][2];
  chan_bed_load(s, dt);
  EXPECT_EQ(a.ch_sand_vol[2][1][1], 2e-3);
  EXPECT_EQ(a.ch_sand_vol[2][1][2], bed);
  EXPECT_EQ(a.sand_lateral_vol[1], 2e-3);
  EXPECT_EQ(a.sand_lateral_vol[0], 2e-3);
  EXPECT_EQ(rate(1, 2), 0.0);
}

TEST_F(chan_bed_load_test, SandPassesAStructureWithinTheStep) {
  ASSERT_TRUE(build_short_chain(3, 3));
  model_state &s = *state;
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  net.ltype[2] = link_structure;  // link 1 now drains over a structure into link 3
  for (int k = 1; k <= net.nx[2]; ++k)
    for (int p = 0; p <= 2; ++p) a.ch_sand_vol[k][2][p] = 0.0;  // a structure has no bed
  for (int l : {1, 3}) set_flow(l, 0.5, 2.0);
  const double below = a.ch_sand_vol[1][3][2];
  chan_bed_load(s, dt);
  const double moved = rate(1, 3) * dt;  // from the last node of link 1
  ASSERT_GT(moved, 0.0);
  // The last node's slope is its neighbour's, as on the rest of the link.
  EXPECT_NEAR(rate(1, 3), rate(1, 2), 1e-9 * rate(1, 2));
  EXPECT_EQ(a.ch_sand_vol[1][2][1] + a.ch_sand_vol[1][2][2], 0.0);  // nothing kept in it
  const double lost_below = rate(3, 1) * dt;                        // link 3's own move
  EXPECT_NEAR(a.ch_sand_vol[1][3][2], below + moved - lost_below, 1e-9);
}

TEST_F(chan_bed_load_test, AOneNodeLinkAboveAStructureTakesItsOwnBedSlope) {
  // Link 1: two ELEV points 30 m apart, 0.3 m apart in height (1 %), one node.
  std::string text =
      "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 3\nMAXNODES 4\n"
      "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n"
      "LINK 1\nDX 30\nNODES 2\nMANNINGS_N 0.035\nTRAPEZOID\nERODE\n"
      "NODE 1\nELEV 100.3\nXSEC\nMAX_EROSION 0.5\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 5\n"
      "SIDE_SLOPE 1\nNODE 2\nELEV 100\n";
  for (int l : {2, 3}) {
    text += "LINK " + std::to_string(l) +
            "\nDX 30\nNODES 3\nMANNINGS_N 0.035\nTRAPEZOID\nERODE\n"
            "NODE 1\nELEV 99.9\nXSEC\nMAX_EROSION 0.5\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 5\n"
            "SIDE_SLOPE 1\nNODE 2\nELEV 99.8\nNODE 3\nELEV 99.7\n";
  }
  ASSERT_TRUE(build_network(text));
  model_state &s = *state;
  channel_network &net = s.chan;
  ASSERT_EQ(net.nx[1], 1);
  net.ltype[2] = link_structure;
  set_flow(1, 0.5, 2.0);
  set_flow(3, 0.5, 2.0);
  chan_bed_load(s, dt);
  const double area = 1.25, perimeter = 2.0 + std::sqrt(2.0);
  const double w = sand_fall_velocity(s.run_params.sand_size / 1000.0, s.sed_kinematic_viscosity);
  EXPECT_NEAR(rate(1, 1),
              yang_sand_rate(area / perimeter, 0.01, 2.0, area, s.run_params.sand_size / 1000.0, w,
                             s.sed_kinematic_viscosity),
              1e-12);
  EXPECT_GT(rate(1, 1), 0.0);
}

TEST_F(chan_bed_load_test, BedFollowsTheSandContinuouslyAndStopsAtTheFloor) {
  // A node of 2 m bottom, side slope 1, 0.5 m erodible, 30 m long, porosity 0.4:
  // it starts with L = 2 x 0.5 x 30 x 0.6 = 18 m3.
  const double b = 2.0, z = 1.0, m = 0.5, dx = 30.0, p = 0.4, start = 18.0, bel = 100.0;
  auto elev = [&](double sand) { return trapezoid_bed_elevation(sand, bel, b, z, m, dx, p); };
  EXPECT_DOUBLE_EQ(elev(start), bel);
  // Deposition of 1.8 m3 of solids: 0.1 m2 of section, z y^2 + b y = 0.1.
  const double y = (-b + std::sqrt(b * b + 4.0 * z * 0.1)) / (2.0 * z);
  EXPECT_NEAR(elev(start + 1.8), bel + y, 1e-12);
  // Erosion of 1.8 m3 lowers the 2 m bottom by 0.05 m; all of it, by m.
  EXPECT_NEAR(elev(start - 1.8), bel - 0.05, 1e-12);
  EXPECT_NEAR(elev(0.0), bel - m, 1e-12);
  EXPECT_NEAR(elev(-5.0), bel - m, 1e-12);
  // No jump at the starting volume, and the bed rises with the sand.
  EXPECT_NEAR(elev(start + 1e-9), elev(start - 1e-9), 1e-9);
  double last = elev(0.0);
  for (double sand = 1.0; sand <= 40.0; sand += 1.0) {
    EXPECT_GT(elev(sand), last);
    last = elev(sand);
  }
}

TEST_F(chan_bed_load_test, ErodibleTrapezoidNodesGetTheirNewBed) {
  ASSERT_TRUE(build_short_chain(3));
  model_state &s = *state;
  chan_sed_arrays &a = s.chan_sed;
  set_flow(1, 0.0, 0.0);
  a.ch_sand_vol[2][1][2] -= 0.5 * a.ch_sand_vol[2][1][2];  // half its bed gone
  chan_bed_load(s, dt);
  // Half the erodible depth lost; the untouched nodes keep their bed.
  EXPECT_NEAR(a.new_bel[2][1], a.org_bel[2][1] - 0.25, 1e-12);
  EXPECT_DOUBLE_EQ(a.new_bel[1][1], a.org_bel[1][1]);
  EXPECT_DOUBLE_EQ(s.chan.bel[2][1], a.org_bel[2][1]);  // the bed itself waits for the event end
}

}  // namespace

namespace {

class missing_arrays_test : public sed_test::sediment_test {};

TEST_F(missing_arrays_test, ChannelSedimentWithoutItsArraysStopsTheRun) {
  struct row {
    const char *what;
    void (*step)(model_state &, double);
  } rows[] = {{"bed load", chan_bed_load}, {"fine sediment", advect_stream_sediment}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    global_error = error_record{};
    model_state s;
    testing::internal::CaptureStdout();
    r.step(s, 10.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_NE(out.find("Error: the channel sediment arrays are missing; the run stops.\n"),
              std::string::npos)
        << out;
  }
}

}  // namespace
