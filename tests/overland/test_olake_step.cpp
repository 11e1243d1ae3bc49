// Overland lakes: rising without and with candidate cells, the initial level
// as a floor, falling lakes giving cells back, the balance of the lake's
// account over a run of filling and draining, dikes, the step's due flag, the
// stop on a flat candidate set, and sort2.
#include "overland/overland.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

class olake_step_test : public overland_test::overland_test_base {};

constexpr double dx = 10.0;
constexpr double area = dx * dx;
constexpr double init_level = 0.5;

// 3 x 3 grid; the centre cell 5 (ground 0) is lake 1 at its initial level.
// The neighbours across its faces stand at the given grounds, the corners at
// 5 m.
std::unique_ptr<model_state> make_lake(double above, double right, double below, double left) {
  plane_case p;
  p.rows = 3;
  p.cols = 3;
  p.dx = dx;
  p.slope = 0.0;
  auto s = make_plane(p);
  for (const int corner : {1, 3, 7, 9}) s->ground_elev[corner] = 5.0;
  s->ground_elev[2] = above;
  s->ground_elev[6] = right;
  s->ground_elev[8] = below;
  s->ground_elev[4] = left;
  s->olake_on = 1;
  s->num_olakes = 1;
  s->oland_lake_mask = overland_test::ivec(9, "oland_lake_mask");
  s->oland_lake_new = overland_test::ivec(9, "oland_lake_new");
  s->oland_lake_mask[5] = s->oland_lake_new[5] = 1;
  s->olake_records.grow(1);
  olake_record &lake = s->olake_records[1];
  lake.wse = lake.init_wse = init_level;
  lake.cell_count = 1;
  lake.volume = init_level * area;
  return s;
}

// Runs the lake step with an exchange volume.
void exchange(model_state &s, double volume) {
  s.olake_records[1].exchange_volume += volume;
  s.olake_update_due = 1;
  olake_step(s);
}

// Water held by the lake's cells up to its level, m3.
double geometric_volume(const model_state &s) {
  double v = 0.0;
  for (int i = 1; i <= s.num_cells; ++i)
    if (s.oland_lake_new[i] == 1) v += (s.olake_records[1].wse - s.ground_elev[i]) * area;
  return v;
}

double grid_water(const model_state &s) {
  double v = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) v += s.ov_depth[i] * area;
  return v;
}

TEST_F(olake_step_test, ALakeWithoutCandidatesRisesByInflowOverItsArea) {
  auto s = make_lake(2.0, 2.0, 2.0, 2.0);
  s->oland_lake_mask[4] = s->oland_lake_new[4] = 1;  // two cells
  s->olake_records[1].cell_count = 2;
  exchange(*s, 30.0);
  const olake_record &lake = s->olake_records[1];
  EXPECT_NEAR(lake.wse, init_level + 30.0 / (2 * area), 1e-12);
  EXPECT_NEAR(lake.volume, init_level * area + 30.0, 1e-9);
  EXPECT_NEAR(s->olake_inflow_total, 30.0, 1e-12);
  EXPECT_EQ(lake.cell_count, 2);
  EXPECT_EQ(lake.exchange_volume, 0.0);
  EXPECT_EQ(s->olake_update_due, 0);
}

TEST_F(olake_step_test, AWetNeighbourJoinsAndItsWaterCountsAsInflow) {
  auto s = make_lake(0.55, 2.0, 2.0, 2.0);
  s->ov_depth[2] = 0.02;
  exchange(*s, 10.0);  // tentative level 0.6, above the neighbour's surface 0.57
  const olake_record &lake = s->olake_records[1];
  EXPECT_EQ(s->oland_lake_new[2], 1);
  EXPECT_EQ(lake.cell_count, 2);
  EXPECT_EQ(s->ov_depth[2], 0.0);
  EXPECT_NEAR(lake.wse, (0.6 + 0.57) / 2.0, 1e-12);
  EXPECT_NEAR(s->olake_inflow_total, 10.0 + 0.02 * area, 1e-12);
  EXPECT_NEAR(lake.volume, geometric_volume(*s), 1e-9);
}

TEST_F(olake_step_test, ARisingLakeFloodsTheCandidatesItsVolumeReaches) {
  // Candidates at 0.6, 0.7 and 0.9; 60 m3 lifts the lake past 0.6 and 0.7.
  auto s = make_lake(0.6, 0.7, 0.9, 5.0);
  exchange(*s, 60.0);
  const olake_record &lake = s->olake_records[1];
  // 0.1 m over one cell, 0.1 m over two, the rest over three cells.
  const double expected = 0.7 + (60.0 - 0.1 * area - 0.1 * 2 * area) / (3 * area);
  EXPECT_NEAR(lake.wse, expected, 1e-12);
  EXPECT_EQ(s->oland_lake_new[2], 1);
  EXPECT_EQ(s->oland_lake_new[6], 1);
  EXPECT_EQ(s->oland_lake_new[8], 0);
  EXPECT_EQ(lake.cell_count, 3);
  EXPECT_NEAR(lake.volume, geometric_volume(*s), 1e-9);
}

TEST_F(olake_step_test, TheLevelNeverDropsBelowItsInitialLevel) {
  auto s = make_lake(0.6, 2.0, 2.0, 2.0);
  exchange(*s, 30.0);  // up to 0.7 with cell 2
  ASSERT_EQ(s->oland_lake_new[2], 1);
  testing::internal::CaptureStdout();
  exchange(*s, -500.0);
  const std::string out = testing::internal::GetCapturedStdout();
  const olake_record &lake = s->olake_records[1];
  EXPECT_EQ(global_error.error_flag, 0) << out;
  EXPECT_DOUBLE_EQ(lake.wse, init_level);
  EXPECT_EQ(s->oland_lake_new[2], 0);  // uncovered and given back
  EXPECT_EQ(lake.cell_count, 1);
  EXPECT_NEAR(lake.volume, init_level * area, 1e-9);
  EXPECT_NEAR(s->olake_outflow_total, 30.0, 1e-9);  // what it held above its initial level
}

TEST_F(olake_step_test, AFallingLakeAboveItsInitialLevelLowersAndGivesCellsBack) {
  // 200 m3 take cells 2 and 6 up to 0.5 + 2 - 0.1 - 0.2 over three cells.
  auto s = make_lake(0.6, 0.7, 3.0, 3.0);
  exchange(*s, 200.0);
  ASSERT_EQ(s->olake_records[1].cell_count, 3);
  ASSERT_NEAR(s->olake_records[1].wse, 0.7 + 170.0 / (3 * area), 1e-12);
  // Down to 0.7 releases 170 m3; 10 m3 more over the two cells left.
  exchange(*s, -180.0);
  const olake_record &lake = s->olake_records[1];
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_NEAR(lake.wse, 0.7 - 10.0 / (2 * area), 1e-12);
  EXPECT_EQ(s->oland_lake_new[6], 0);
  EXPECT_EQ(s->oland_lake_new[2], 1);
  EXPECT_EQ(s->oland_lake_new[5], 1);  // cells of the lake map stay
  EXPECT_EQ(lake.cell_count, 2);
  EXPECT_NEAR(lake.volume, geometric_volume(*s), 1e-9);
  EXPECT_NEAR(s->olake_outflow_total, 180.0, 1e-9);
  // A falling lake whose cells all lie below the tentative level keeps them.
  auto t = make_lake(0.6, 2.0, 2.0, 2.0);
  exchange(*t, 30.0);
  exchange(*t, -10.0);
  EXPECT_EQ(t->olake_records[1].cell_count, 2);
  EXPECT_NEAR(t->olake_records[1].wse, 0.7 - 10.0 / (2 * area), 1e-12);
}

TEST_F(olake_step_test, ExchangeVolumesBalanceOverFillingAndDraining) {
  auto s = make_lake(0.6, 0.7, 0.8, 0.9);
  s->ov_depth[2] = 0.01;
  s->ov_depth[8] = 0.03;
  const double start = s->olake_records[1].volume + grid_water(*s);
  const double exchanges[] = {40.0, 35.0, -20.0, 60.0, -80.0, 25.0, -45.0, 90.0, -30.0};
  double net = 0.0;
  for (const double v : exchanges) {
    exchange(*s, v);
    net += v;
    ASSERT_EQ(global_error.error_flag, 0);
    const olake_record &lake = s->olake_records[1];
    ASSERT_GE(lake.wse, lake.init_wse);
    EXPECT_NEAR(lake.volume, geometric_volume(*s), 1e-9);
  }
  const olake_record &lake = s->olake_records[1];
  EXPECT_NEAR(lake.volume - init_level * area, s->olake_inflow_total - s->olake_outflow_total,
              1e-9);
  EXPECT_NEAR(lake.volume + grid_water(*s), start + net, 1e-9);
  EXPECT_GT(s->olake_outflow_total, 0.0);
}

TEST_F(olake_step_test, ADikeKeepsANeighbourOut) {
  for (const bool on_lake_side : {true, false}) {
    SCOPED_TRACE(on_lake_side ? "dike on the lake cell" : "dike on the neighbour");
    auto s = make_lake(0.55, 2.0, 2.0, 2.0);
    s->dike_on = 1;
    s->dike_mask = overland_test::ivec(9, "dike_mask");
    if (on_lake_side)
      s->dike_mask[5] = 1;  // top side of the lake cell
    else
      s->dike_mask[2] = 4;  // bottom side of the cell above
    exchange(*s, 10.0);
    EXPECT_EQ(s->oland_lake_new[2], 0);
    EXPECT_NEAR(s->olake_records[1].wse, 0.6, 1e-12);
  }
}

TEST_F(olake_step_test, TheStepActsOnlyWhenDueAndTinyChangesWaitUntilTheyAddUp) {
  auto s = make_lake(2.0, 2.0, 2.0, 2.0);
  s->olake_records[1].exchange_volume = 10.0;
  olake_step(*s);  // not due
  EXPECT_EQ(s->olake_records[1].wse, init_level);
  EXPECT_EQ(s->olake_records[1].exchange_volume, 10.0);

  s->olake_records[1].exchange_volume = 0.0;
  const double tiny = 0.6e-10 * area;  // m3: a rise of 0.6e-10 m
  exchange(*s, tiny);
  EXPECT_EQ(s->olake_records[1].wse, init_level);
  EXPECT_EQ(s->olake_records[1].exchange_volume, tiny);  // kept, not lost
  EXPECT_EQ(s->olake_inflow_total, 0.0);
  exchange(*s, tiny);
  EXPECT_NEAR(s->olake_records[1].wse, init_level + 1.2e-10, 1e-15);
  EXPECT_EQ(s->olake_records[1].exchange_volume, 0.0);
  EXPECT_NEAR(s->olake_inflow_total, 2 * tiny, 1e-18);
}

// Whether the cell above the lake (cell 2) joins when 10 m3 lift the
// one-cell lake from 0.5 to 0.6 m. Cell 2's other neighbours are the corners
// 1 and 3; a corner lowered below cell 2's ground is a way out of the hollow
// unless water stands on it above that ground.
TEST_F(olake_step_test, ANeighbourJoinsOnlyBelowTheLevelAndWithNoWayOutOfTheHollow) {
  struct join_case {
    const char *name;
    double ground;         // cell 2, m
    double depth;          // water on cell 2, m
    double corner_ground;  // cell 1, m
    double corner_depth;   // water on cell 1, m
    bool outlet;           // cell 2 is the outlet
    bool joins;
    bool corner_joins;  // cell 1 follows, next to the lake once cell 2 is in it
  };
  const join_case cases[] = {
      {"ground below the new level, no lower neighbour", 0.55, 0.0, 5.0, 0.0, false, true, false},
      {"ground above the new level", 0.62, 0.0, 5.0, 0.0, false, false, false},
      {"a lower neighbour outside the lake makes it the rim", 0.55, 0.0, 0.3, 0.0, false, false,
       false},
      {"a lower neighbour ponded above its ground is part of the hollow", 0.55, 0.0, 0.3, 0.3,
       false, true, true},
      {"joining a dry hollow would draw the level down", 0.2, 0.0, 5.0, 0.0, false, false, false},
      {"a hollow filled by overland flow joins", 0.2, 0.3, 5.0, 0.0, false, true, false},
      {"the outlet cell never joins", 0.55, 0.0, 5.0, 0.0, true, false, false},
  };
  for (const join_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_lake(c.ground, 2.0, 2.0, 2.0);
    s->ov_depth[2] = c.depth;
    s->ground_elev[1] = c.corner_ground;
    s->ov_depth[1] = c.corner_depth;
    s->outlet_cell = c.outlet ? 2 : 9;
    const double water = grid_water(*s) + s->olake_records[1].volume;
    exchange(*s, 10.0);
    ASSERT_EQ(global_error.error_flag, 0);
    const olake_record &lake = s->olake_records[1];
    EXPECT_EQ(s->oland_lake_new[2] == 1, c.joins);
    EXPECT_EQ(s->oland_lake_new[1] == 1, c.corner_joins);
    // The level holds the lake's water over its cells, never below where it
    // stood, and above the ground of every cell it holds.
    EXPECT_NEAR(lake.volume, geometric_volume(*s), 1e-9);
    EXPECT_NEAR(lake.volume + grid_water(*s), water + 10.0, 1e-9);
    EXPECT_GE(lake.wse, init_level);
    for (int i = 1; i <= 9; ++i) {
      if (s->oland_lake_new[i] == 1) {
        EXPECT_LT(s->ground_elev[i], lake.wse) << i;
      }
    }
    if (c.corner_joins) {
      EXPECT_NEAR(lake.wse, (0.6 + c.ground + c.depth + c.corner_ground + c.corner_depth) / 3.0,
                  1e-12);
    } else if (c.joins) {
      EXPECT_NEAR(lake.wse, (0.6 + c.ground + c.depth) / 2.0, 1e-12);
    } else {
      EXPECT_NEAR(lake.wse, 0.6, 1e-12);
    }
  }
}

// A hollow of two cells, cell 2 (0.52 m) next to the lake and corner 1
// (0.51 m) behind it, holding water up to 0.53 m: in one step the lake takes
// cell 2 and then corner 1, which only then lies next to it.
TEST_F(olake_step_test, ARisingLakeTakesAHollowRingByRing) {
  auto s = make_lake(0.52, 2.0, 2.0, 2.0);
  s->ground_elev[1] = 0.51;
  s->ov_depth[1] = 0.02;
  exchange(*s, 30.0);  // tentative level 0.8 over the one cell
  const olake_record &lake = s->olake_records[1];
  EXPECT_EQ(s->oland_lake_new[2], 1);
  EXPECT_EQ(s->oland_lake_new[1], 1);
  EXPECT_EQ(lake.cell_count, 3);
  EXPECT_EQ(s->ov_depth[1], 0.0);
  // 50 + 30 + 2 m3 over grounds 0, 0.52 and 0.51.
  EXPECT_NEAR(lake.wse, (82.0 / area + 0.52 + 0.51) / 3.0, 1e-12);
  EXPECT_NEAR(lake.volume, geometric_volume(*s), 1e-9);
  EXPECT_NEAR(s->olake_inflow_total, 32.0, 1e-9);
}

// Lake cells on a checkerboard of a flat 20 x 20 grid: every other cell is a
// candidate, far more than the candidate capacity.
TEST_F(olake_step_test, AFlatCandidateSetStopsTheRun) {
  plane_case p;
  p.rows = 20;
  p.cols = 20;
  p.slope = 0.0;
  auto s = make_plane(p);
  s->olake_on = 1;
  s->num_olakes = 1;
  s->oland_lake_mask = overland_test::ivec(400, "oland_lake_mask");
  s->oland_lake_new = overland_test::ivec(400, "oland_lake_new");
  int cells = 0;
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) {
      const int i = overland_test::cell_at(p, r, c);
      if ((r + c) % 2 == 0) {
        s->oland_lake_mask[i] = s->oland_lake_new[i] = 1;
        ++cells;
      } else {
        s->ground_elev[i] = 0.6;
      }
    }
  s->olake_records.grow(1);
  s->olake_records[1].wse = s->olake_records[1].init_wse = 0.5;
  s->olake_records[1].cell_count = cells;
  testing::internal::CaptureStdout();
  exchange(*s, 0.2 * cells * p.dx * p.dx);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The candidate set is HUGE in olake_extent."), std::string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

// A 2 x 2 grid of two closed lakes: lake 1 on cells 1, 2 and 3 (ground 0,
// level 0.5 m), lake 2 on cell 4 (ground 0.2, level 0.4 m). Neither has a cell
// of no lake around it, so rain is their only inflow.
TEST_F(olake_step_test, UniformRainRaisesClosedLakesByRainTimesDuration) {
  plane_case p;
  p.rows = 2;
  p.cols = 2;
  p.slope = 0.0;
  auto s = make_plane(p);
  s->ground_elev[4] = 0.2;
  s->olake_on = 1;
  s->num_olakes = 2;
  s->oland_lake_mask = overland_test::ivec(4, "oland_lake_mask");
  s->oland_lake_new = overland_test::ivec(4, "oland_lake_new");
  const int lake_of[] = {0, 1, 1, 1, 2};
  for (int i = 1; i <= 4; ++i) s->oland_lake_mask[i] = s->oland_lake_new[i] = lake_of[i];
  s->olake_records.grow(2);
  const double level[] = {0.0, 0.5, 0.4};
  const int cells[] = {0, 3, 1};
  for (int h = 1; h <= 2; ++h) {
    olake_record &lake = s->olake_records[h];
    lake.wse = lake.init_wse = level[h];
    lake.cell_count = cells[h];
  }
  s->olake_records[1].volume = 3 * 0.5 * area;
  s->olake_records[2].volume = 0.2 * area;
  const double start[] = {0.0, s->olake_records[1].volume, s->olake_records[2].volume};

  constexpr double rate = 36.0;  // mm/h
  constexpr int steps = 30;
  s->precip_event_state = 1;
  s->cell_rain_rate = overland_test::vec(4, "cell_rain_rate");
  for (int i = 1; i <= 4; ++i) s->cell_rain_rate[i] = rate;
  for (int k = 0; k < steps; ++k) {
    s->sim_time += s->ov_dt_days;
    apply_rainfall(*s);
    overland_step(*s);
    olake_step(*s);
    ASSERT_EQ(global_error.error_flag, 0);
  }
  const double duration = steps * p.dt;             // s
  const double rise = rate / 3600000.0 * duration;  // m
  const double rain = rise * 4 * area;              // m3 on the grid
  for (int h = 1; h <= 2; ++h) {
    SCOPED_TRACE(h);
    const olake_record &lake = s->olake_records[h];
    // The lake's rain, rain x duration x cells x area, over the lake's area.
    EXPECT_NEAR(lake.wse, level[h] + rise, 1e-9);
    EXPECT_NEAR(lake.volume - start[h], rise * cells[h] * area, 1e-6);
    EXPECT_EQ(lake.cell_count, cells[h]);
  }
  // The rain is counted once: in the lakes, not again on the cells.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s->ov_depth[i], 0.0);
  EXPECT_NEAR(s->event_rain_volume, rain, 1e-6);
  EXPECT_NEAR(s->olake_inflow_total, rain, 1e-6);
  EXPECT_EQ(s->olake_outflow_total, 0.0);
  const double gained =
      s->olake_records[1].volume - start[1] + s->olake_records[2].volume - start[2];
  EXPECT_NEAR(gained, s->olake_inflow_total - s->olake_outflow_total, 1e-9);
}

// A 7 x 7 grid of 10 m cells with a bowl: lake 1 on the 3 x 3 centre (ground
// 0, level 0.2 m) inside a ring of cells at 1.0 m but for one at 0.6 m on
// its east side, from which a path falls through 0.4, 0.3 and 0.2 m to the
// outlet corner at 0.1 m; every other cell stands at 2.0 m. Three hours of
// 100 mm/h: the lake fills to the low rim cell, the spill point, and spills
// there, well below the rest of its rim, and takes no rim cell.
TEST_F(olake_step_test, ABowlFillsToItsLowestRimCellAndSpillsThere) {
  constexpr int size = 7;
  constexpr double spill = 0.6;  // m
  constexpr double rim = 1.0;
  for (const int scheme : {1, 2, 3}) {
    SCOPED_TRACE(scheme);
    clear_error();
    plane_case p;
    p.rows = size;
    p.cols = size;
    p.scheme = scheme;
    p.dt = 5.0;
    auto s = make_plane(p);
    const auto at = [&p](int r, int c) { return overland_test::cell_at(p, r, c); };
    for (int i = 1; i <= s->num_cells; ++i) s->ground_elev[i] = 2.0;
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 5; ++c) s->ground_elev[at(r, c)] = rim;
    for (int r = 2; r <= 4; ++r)
      for (int c = 2; c <= 4; ++c) s->ground_elev[at(r, c)] = 0.0;
    s->ground_elev[at(3, 5)] = spill;
    s->ground_elev[at(3, 6)] = 0.4;
    s->ground_elev[at(4, 6)] = 0.3;
    s->ground_elev[at(5, 6)] = 0.2;
    s->ground_elev[at(6, 6)] = 0.1;
    for (int i = 1; i <= s->num_cells; ++i) {
      if (s->rightcon[i] > 0)
        s->ov_slope_x[i] = (s->ground_elev[i] - s->ground_elev[s->rightcon[i]]) / p.dx;
      if (s->belowcon[i] > 0)
        s->ov_slope_y[i] = (s->ground_elev[i] - s->ground_elev[s->belowcon[i]]) / p.dx;
    }
    s->olake_on = 1;
    s->num_olakes = 1;
    s->oland_lake_mask = overland_test::ivec(s->num_cells, "oland_lake_mask");
    s->oland_lake_new = overland_test::ivec(s->num_cells, "oland_lake_new");
    for (int r = 2; r <= 4; ++r)
      for (int c = 2; c <= 4; ++c) s->oland_lake_mask[at(r, c)] = s->oland_lake_new[at(r, c)] = 1;
    s->olake_records.grow(1);
    olake_record &lake = s->olake_records[1];
    lake.wse = lake.init_wse = 0.2;
    lake.cell_count = 9;
    lake.volume = 0.2 * 9 * p.dx * p.dx;
    const double start = lake.volume;

    s->precip_event_state = 1;
    s->cell_rain_rate = overland_test::vec(s->num_cells, "cell_rain_rate");
    for (int i = 1; i <= s->num_cells; ++i) s->cell_rain_rate[i] = 100.0;  // mm/h
    double top = 0.0;
    const int steps = static_cast<int>(3 * 3600 / p.dt);
    for (int k = 0; k < steps; ++k) {
      const double before = lake.wse;
      s->sim_time += s->ov_dt_days;
      apply_rainfall(*s);
      overland_step(*s);
      olake_step(*s);
      ASSERT_EQ(global_error.error_flag, 0) << "step " << k;
      ASSERT_GE(lake.wse, 0.2);
      if (k < steps / 3) {  // before it reaches its rim, the lake only rises
        ASSERT_GE(lake.wse, before);
      }
      top = std::max(top, lake.wse);
    }
    EXPECT_GT(top, spill);
    EXPECT_LT(top, spill + 0.5 * (rim - spill));
    // The lake holds its nine cells: the spill cell has lower ground beyond
    // it and the rest of the rim stands above the level.
    EXPECT_EQ(lake.cell_count, 9);
    EXPECT_EQ(s->oland_lake_new[at(3, 5)], 0);
    EXPECT_GT(s->outlet_volume_run, 0.0);
    // Rain = the lake's gain + the water on the cells + the outlet's volume.
    const double rain = s->event_rain_volume;
    EXPECT_NEAR(rain, 100.0 / 1000.0 * 3 * size * size * p.dx * p.dx, 1e-6 * rain);
    const double held = geometric_volume(*s) - start + grid_water(*s) + s->outlet_volume_run;
    EXPECT_NEAR(held, rain, 1e-9 * rain);
    EXPECT_NEAR(lake.volume, geometric_volume(*s), 1e-9 * lake.volume);
  }
}

TEST_F(olake_step_test, Sort2SortsKeysAndCarriesTheirCompanions) {
  for (const int n : {1, 2, 7, 8, 100, 5000}) {
    SCOPED_TRACE(n);
    std::vector<double> keys(n + 1);
    std::vector<int> with(n + 1);
    unsigned state = 12345;
    for (int i = 1; i <= n; ++i) {
      state = state * 1103515245u + 12345u;
      keys[i] = static_cast<double>((state >> 16) % 50);  // many equal keys
      with[i] = i;
    }
    const std::vector<double> original = keys;
    sort2(n, keys.data(), with.data());
    EXPECT_TRUE(std::is_sorted(keys.begin() + 1, keys.end()));
    std::vector<int> seen(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(keys[i], original[with[i]]);
      ++seen[with[i]];
    }
    for (int i = 1; i <= n; ++i) EXPECT_EQ(seen[i], 1);
  }
}

}  // namespace
