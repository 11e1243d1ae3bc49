// Weir flow over dike low spots: a low spot between two flat cells as a table
// of cases (no flow at or near the crest, the giver's limit, head-boundary
// sides), a low spot between two lakes, and an overland lake that gives
// no water below the crest or its starting level.
#include "overland/overland_schemes.h"

#include <cmath>
#include <memory>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

class dike_weir_flow_test : public overland_test::overland_test_base {};

constexpr double dx = 10.0;
constexpr double area = dx * dx;
constexpr double crest = 0.1;
constexpr double fraction = 0.5;

// Two flat cells at ground 0 with a low spot on the right side of cell 1.
std::unique_ptr<model_state> make_dike() {
  plane_case p;
  p.rows = 1;
  p.cols = 2;
  p.dx = dx;
  p.slope = 0.0;
  auto s = make_plane(p);
  s->low_spot_on = 1;
  s->num_low_spots = 1;
  s->low_spots.grow(1);
  low_spot_record &spot = s->low_spots[1];
  spot.row = 1;
  spot.col = 1;
  spot.direction = 2;
  spot.fraction = fraction;
  spot.elevation = crest;
  return s;
}

double weir_depth(double head, double t) {
  return 1.48 * fraction * dx * std::pow(head, 1.5) * t / area;
}

TEST_F(dike_weir_flow_test, HigherSideGivesOverTheCrest) {
  struct weir_case {
    const char *name;
    double h1, h2;     // m
    int type1, type2;  // boundary types
    double t;          // s
    double after1, after2;
    double loss, gain;  // head-boundary volumes, m3
    bool flows;
  };
  const double dd = weir_depth(0.2, 10.0);
  const weir_case cases[] = {
      {"both at or below the crest", 0.1, 0.05, 0, 0, 10.0, 0.1, 0.05, 0.0, 0.0, false},
      {"surfaces within a millimetre", 0.3, 0.2995, 0, 0, 10.0, 0.3, 0.2995, 0.0, 0.0, false},
      {"weir flow", 0.3, 0.0, 0, 0, 10.0, 0.3 - dd, dd, 0.0, 0.0, true},
      {"weir flow the other way", 0.0, 0.3, 0, 0, 10.0, dd, 0.3 - dd, 0.0, 0.0, true},
      {"only the water above the crest", 0.1001, 0.0, 0, 0, 1e6, crest, 0.1001 - crest, 0.0, 0.0,
       true},
      {"into a head boundary", 0.3, 0.0, 0, 3, 10.0, 0.3 - dd, 0.0, dd * area, 0.0, true},
      {"out of a head boundary", 0.3, 0.0, 2, 0, 10.0, 0.3, dd, 0.0, dd * area, true},
  };
  for (const weir_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_dike();
    s->ov_depth[1] = c.h1;
    s->ov_depth[2] = c.h2;
    if (c.type1 || c.type2) {
      s->ov_boundary_on = 1;
      s->boundary_type = overland_test::ivec(2, "boundary_type");
      s->boundary_type[1] = c.type1;
      s->boundary_type[2] = c.type2;
    }
    double loss = 0.0;
    double gain = 0.0;
    dike_weir_flow(*s, c.t, loss, gain);
    EXPECT_NEAR(s->ov_depth[1], c.after1, 1e-12);
    EXPECT_NEAR(s->ov_depth[2], c.after2, 1e-12);
    EXPECT_NEAR(loss, c.loss, 1e-9);
    EXPECT_NEAR(gain, c.gain, 1e-9);
    EXPECT_EQ(s->low_spot_flow_cell[1], c.flows ? 1 : 0);
    EXPECT_EQ(s->low_spot_flow_cell[2], c.flows ? 1 : 0);
    if (c.flows) {
      EXPECT_GT(s->low_spots[1].flow, 0.0);
    }
  }
}

// A lake on links on one side and an overland lake on the other: only their
// accounts change.
TEST_F(dike_weir_flow_test, BetweenTwoLakesOnlyTheirAccountsChange) {
  auto s = make_dike();
  s->lakes_on = 1;
  s->chan.num_lakes = 1;
  s->chan.lake_mask = overland_test::ivec(2, "lake_mask");
  s->chan.lake_mask[1] = 1;
  s->chan.lake_elev = overland_test::vec(1, "lake_elev");
  s->chan.lake_volume = overland_test::vec(1, "lake_volume");
  s->chan.lake_in_dv = overland_test::vec(1, "lake_in_dv");
  s->chan.lake_out_dv = overland_test::vec(1, "lake_out_dv");
  s->chan.lake_elev[1] = 0.3;
  s->chan.lake_volume[1] = 500.0;
  s->olake_on = 1;
  s->num_olakes = 1;
  s->oland_lake_new = overland_test::ivec(2, "oland_lake_new");
  s->oland_lake_new[2] = 1;
  s->olake_records.grow(1);
  s->olake_records[1].wse = 0.05;
  double loss = 0.0;
  double gain = 0.0;
  dike_weir_flow(*s, 10.0, loss, gain);
  const double v = weir_depth(0.2, 10.0) * area;
  EXPECT_NEAR(s->chan.lake_volume[1], 500.0 - v, 1e-9);
  EXPECT_NEAR(s->chan.lake_out_dv[1], v, 1e-9);
  EXPECT_NEAR(s->olake_records[1].exchange_volume, v, 1e-9);
  EXPECT_EQ(s->ov_depth[1], 0.0);
  EXPECT_EQ(s->ov_depth[2], 0.0);
  EXPECT_EQ(loss + gain, 0.0);
}

// An overland lake of one cell at 0.3 m gives over the crest (0.1 m) what
// the weir passes, but never its water below the crest or below its starting
// level, nor what it gives already in the step.
TEST_F(dike_weir_flow_test, AnOverlandLakeGivesOnlyItsWaterAboveCrestAndStartingLevel) {
  struct lake_case {
    const char *name;
    double init_wse;  // m
    double pending;   // exchange already booked in the step, m3
    double t;         // s
    double given;     // m3 onto cell 2
  };
  const double v = weir_depth(0.2, 10.0) * area;
  const lake_case cases[] = {
      {"a short step passes the weir flow", 0.05, 0.0, 10.0, v},
      {"a long one no more than down to the crest", 0.05, 0.0, 1e6, 0.2 * area},
      {"nor below the starting level", 0.25, 0.0, 1e6, 0.05 * area},
      {"less what the lake gives already", 0.25, -2.0, 1e6, 0.05 * area - 2.0},
      {"a lake at its starting level gives nothing", 0.3, 0.0, 1e6, 0.0},
  };
  for (const lake_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_dike();
    s->olake_on = 1;
    s->num_olakes = 1;
    s->oland_lake_new = overland_test::ivec(2, "oland_lake_new");
    s->oland_lake_new[1] = 1;
    s->olake_records.grow(1);
    olake_record &lake = s->olake_records[1];
    lake.wse = 0.3;
    lake.init_wse = c.init_wse;
    lake.cell_count = 1;
    lake.exchange_volume = c.pending;
    double loss = 0.0;
    double gain = 0.0;
    dike_weir_flow(*s, c.t, loss, gain);
    EXPECT_NEAR(s->ov_depth[2] * area, c.given, 1e-9);
    EXPECT_NEAR(lake.exchange_volume, c.pending - c.given, 1e-9);
  }
}

}  // namespace
