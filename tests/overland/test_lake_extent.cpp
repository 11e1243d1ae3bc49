// Lake rating interpolation, the lake extent update and the lake depth map.
#include <gtest/gtest.h>

#include "core/core.h"
#include "lake_fixture.h"
#include "overland/overland.h"

namespace {

using lake_test::one_lake;

// Turns a lake's volume into a level, a set of cells and a depth map, and checks each against
// numbers worked by hand on cells of 100 m2. The extent tests set the volumes of a fresh one_lake,
// call update_lake_extent and read back level, cell count and masks. A listed lake spreads its
// change since prevlake_volume over its cells, while a lake given use_rating_curve reads its level
// from the volume itself. Where a test calls the update again, the later numbers depend on the
// state the earlier call left. Printed messages are part of the contract, so stdout is captured.
TEST(lake_extent, rating_value_interpolates_and_clamps) {
  one_lake f;
  double **v = f.t_vol.data(), **e = f.t_elev.data();
  EXPECT_DOUBLE_EQ(lake_rating_value(1, 100.0, 2, v, e), 11.0);  // on a row: first pair
  EXPECT_DOUBLE_EQ(lake_rating_value(1, 500.0, 2, v, e), 12.0);
  // The flag carries over between the next two calls, so two clamped reads, one above and one
  // below the table, print a single message in all.
  int warned = 0;
  testing::internal::CaptureStdout();
  EXPECT_DOUBLE_EQ(lake_rating_value(1, 2000.0, 2, v, e, &warned), 13.0);
  EXPECT_DOUBLE_EQ(lake_rating_value(1, -5.0, 2, v, e, &warned), 10.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: something is really messed up with your lake rating curve for lake [1].\n");
}

TEST(lake_extent, listed_lake_grows_and_shrinks_with_its_volume) {
  one_lake f;
  channel_network &n = f.state->chan;
  // 1 cell at level 10.5: add 250 m3 -> fills to 11 (50 m3), takes cell 2, then
  // 200 m3 over 200 m2 -> level 12 reached exactly at cell 3's ground.
  n.prevlake_volume[1] = 50.0;
  n.lake_volume[1] = 300.0;
  // A dry cell 2 brings no water of its own, so the level follows from the 250 m3 alone.
  f.depth[2] = 0.0;
  testing::internal::CaptureStdout();
  update_lake_extent(*f.state);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Lake 1 is taking cell 2 with depth 0.000000\n"), std::string::npos);
  EXPECT_EQ(n.lake_cells[1], 2);
  EXPECT_NEAR(n.lake_elev[1], 12.0, 1e-9);
  EXPECT_EQ(f.lake_mask[2], 1);
  EXPECT_EQ(f.flooded[2], 1);
  // A small fall lowers the level only.
  n.lake_volume[1] = 280.0;
  // This relies on the first call having stored 300 m3 as the previous volume: the change is then
  // -20 m3, which over 200 m2 lowers 12.0 to 11.9.
  update_lake_extent(*f.state);
  EXPECT_EQ(n.lake_cells[1], 2);
  EXPECT_NEAR(n.lake_elev[1], 11.9, 1e-9);
  // A large fall gives cell 2 back.
  n.lake_volume[1] = 20.0;
  testing::internal::CaptureStdout();
  update_lake_extent(*f.state);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Removing cell 2 from lake\n"),
            std::string::npos);
  EXPECT_EQ(n.lake_cells[1], 1);
  EXPECT_EQ(f.lake_mask[2], 0);
  // A released cell is marked -1 here, while lake_mask goes back to 0, so the two arrays cannot be
  // tested alike.
  EXPECT_EQ(f.flooded[2], -1);
  // The fall is 260 m3: 180 m3 over two cells brings 11.9 down to 11, cell 2's ground, and the
  // other 80 m3 over cell 1 alone gives 10.2.
  EXPECT_NEAR(n.lake_elev[1], 10.2, 1e-9);
}

TEST(lake_extent, lake_past_its_search_list_warns_once) {
  one_lake f;
  channel_network &n = f.state->chan;
  n.prevlake_volume[1] = 0.0;
  n.lake_volume[1] = 1e6;
  testing::internal::CaptureStdout();
  update_lake_extent(*f.state);
  // More volume on a lake that already holds its last cell gives the warning a second chance to
  // appear.
  n.lake_volume[1] += 1e5;
  update_lake_extent(*f.state);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string w = "Warning: Lake #1 has reached your specified maximum areal extent\n";
  // Equal first and last positions mean at most one occurrence, but they also match when the text
  // is absent, so the assertion below is needed too.
  EXPECT_EQ(out.find(w), out.rfind(w));
  ASSERT_NE(out.find(w), std::string::npos);
  EXPECT_NE(out.find("are: [1][4] \n"), std::string::npos);
  EXPECT_EQ(n.lake_cells[1], 4);
  EXPECT_NEAR(n.lake_area[1], 400.0, 1e-9);
  EXPECT_EQ(f.state->lake_extent_warned, 1);
}

TEST(lake_extent, rating_lake_follows_its_curve_and_clamps) {
  one_lake f;
  f.use_rating_curve();
  channel_network &n = f.state->chan;
  n.lake_volume[1] = 500.0;  // level 12: cells 1 and 2 lie under it
  f.depth[2] = 0.1;
  testing::internal::CaptureStdout();
  update_lake_extent(*f.state);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(n.lake_elev[1], 12.0);
  // The area comes from the curve, not from the cell count: the two cells cover only 200 m2.
  EXPECT_DOUBLE_EQ(n.lake_area[1], 300.0);
  // Cell 3's ground equals the level of 12 and stays out, so a cell joins only when its ground
  // lies below the level.
  EXPECT_EQ(n.lake_cells[1], 2);
  // 0.1 m on 100 m2 is 10 m3. The level was read at 500 m3, before this water was added, and is
  // therefore still exactly 12.
  EXPECT_NEAR(n.lake_volume[1], 510.0, 1e-9);  // the taken cell's water joined the lake
  // Far beyond the table: the top row holds, warned once, cells kept.
  n.lake_volume[1] = 5000.0;
  testing::internal::CaptureStdout();
  update_lake_extent(*f.state);
  n.lake_volume[1] = 6000.0;
  update_lake_extent(*f.state);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("messed up"), out.rfind("messed up"));
  EXPECT_DOUBLE_EQ(n.lake_elev[1], 13.0);
  EXPECT_EQ(n.lake_cells[1], 3);
  // Falling releases every cell above the new level.
  n.lake_volume[1] = 50.0;
  testing::internal::CaptureStdout();
  update_lake_extent(*f.state);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(n.lake_cells[1], 1);
  EXPECT_EQ(f.lake_mask[2] + f.lake_mask[3], 0);
}

TEST(lake_extent, taken_cells_bring_their_constituents_and_sediment) {
  one_lake f;
  f.use_rating_curve();
  model_state &s = *f.state;
  channel_network &n = s.chan;
  s.chan_con_trans = 1;
  s.chan_sediment_on = 1;
  s.num_constituents = 2;
  s.num_sed_classes = 2;  // class 1 fine, class 2 sand
  alloc_matrix_named(2, 4, &s.ov_con_mass, "ov_con_mass");
  alloc_matrix_named(2, 4, &s.ov_con_conc, "ov_con_conc");
  for (double ***p :
       {&s.chan_con.lake_ov_inflow_mass, &s.chan_con.lake_mass, &s.chan_con.lake_conc})
    alloc_matrix_named(2, 1, p, "lake constituents");
  alloc_matrix_named(1, 2, &s.chan_sed.sed_vol_overland_to_lake, "sed_vol_overland_to_lake");
  alloc_cube_named(4, 2, 4, &s.vol_sed, "vol_sed");
  alloc_ivector_named(&s.sed_sand, 2, "sed_sand");
  s.sed_sand[2] = 1;
  // Cell 2 holds water, cell 3 none; both lie under level 12.5.
  f.depth[2] = 0.2;
  for (int c = 1; c <= 2; c++)
    for (int cell : {2, 3}) {
      s.ov_con_mass[c][cell] = 5.0 * c;
      s.ov_con_conc[c][cell] = 1.0;
    }
  s.chan_con.lake_mass[1][1] = 600.0;
  s.chan_con.lake_mass[2][1] = 0.0;
  // The last index is the layer: 2 holds the suspended sediment and 3 the bed.
  for (int cell : {2, 3}) {
    s.vol_sed[cell][1][2] = 0.4;
    s.vol_sed[cell][2][2] = 0.6;
    s.vol_sed[cell][2][3] = 0.1;
  }
  n.lake_volume[1] = 700.0;  // level 12.5
  n.prevlake_volume[1] = 0.0;
  testing::internal::CaptureStdout();
  update_lake_extent(s);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(n.lake_cells[1], 3);
  EXPECT_NEAR(n.lake_volume[1], 720.0, 1e-9);
  for (int c = 1; c <= 2; c++) {
    SCOPED_TRACE(c);
    EXPECT_DOUBLE_EQ(s.chan_con.lake_ov_inflow_mass[c][1], 5.0 * c) << "cell 2 only";
    EXPECT_EQ(s.ov_con_mass[c][2], 0.0);
    EXPECT_EQ(s.ov_con_conc[c][2], 0.0);
    EXPECT_EQ(s.ov_con_mass[c][3], 5.0 * c) << "a dry cell brings nothing";
  }
  // The divisor is the volume after cell 2's 20 m3 joined. The mass that came with the cell stands
  // in lake_ov_inflow_mass and does not enter this concentration.
  EXPECT_DOUBLE_EQ(s.chan_con.lake_conc[1][1], 600.0 / 720.0);
  EXPECT_EQ(s.chan_con.lake_conc[2][1], 0.0);
  EXPECT_DOUBLE_EQ(s.chan_sed.sed_vol_overland_to_lake[1][1], 0.4);
  EXPECT_EQ(s.chan_sed.sed_vol_overland_to_lake[1][2], 0.0) << "sand is counted once";
  EXPECT_EQ(s.vol_sed[2][1][2], 0.0);
  EXPECT_EQ(s.vol_sed[2][2][2], 0.0);
  EXPECT_DOUBLE_EQ(s.vol_sed[2][2][3], 0.7) << "suspended sand settles on the lake bed";
  // An emptied lake holds no concentration.
  n.lake_volume[1] = 0.0;
  testing::internal::CaptureStdout();
  update_lake_extent(s);
  testing::internal::GetCapturedStdout();
  // With no volume left the concentration is set to 0 instead of dividing by zero.
  EXPECT_EQ(s.chan_con.lake_conc[1][1], 0.0);
}

TEST(lake_extent, reaching_another_lakes_cell_stops_the_run) {
  one_lake f;
  channel_network &n = f.state->chan;
  f.lake_mask[2] = 2;
  n.prevlake_volume[1] = 50.0;
  n.lake_volume[1] = 300.0;
  // The error state is global and outlives a test, so it is cleared here and again at the end to
  // keep the expected error out of other tests.
  global_error = {};
  testing::internal::CaptureStdout();
  update_lake_extent(*f.state);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Your lake has potentially merged with another lake.....\n"),
            std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(f.lake_mask[2], 2);
  global_error = {};
}

TEST(lake_extent, depth_map_shows_lake_depth) {
  one_lake f;
  f.depth = {0, 0.0, 0.2, 0.3, 0.4};
  // The assignment above may give the vector a new buffer, so the state's pointer is set again.
  f.state->ov_depth = f.depth.data();
  double out[5] = {};
  lake_depth_map(*f.state, out);
  // Cell 1 is in the lake and shows level minus ground, 10.5 - 10. The cells outside it show their
  // overland depth.
  EXPECT_DOUBLE_EQ(out[1], 0.5);
  EXPECT_DOUBLE_EQ(out[2], 0.2);
  EXPECT_DOUBLE_EQ(out[4], 0.4);
}

}  // namespace
