/*
 * Reads channel files with a lake on link 1 and checks what ends up in the network: volume, area
 * and marked cells of level pool and rating curve lakes, the saved connectivity, the aquifer marks
 * and the messages for bad input. lake_network puts a test's lake cards between fixed lake limits
 * and the search list, and SetUp makes the 5 x 5 grid the list refers to. Tests that loop over
 * several inputs free the network and close chan_file before each read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel_fixture.h"
#include "overland/overland.h"

namespace {

using chan_test::channel_test;

// Search list of the first 23 cells of a 5 x 5 grid, ten pairs to a line.
std::string search_list() {
  std::string text = "NUMPTS 23\n";
  for (int p = 0; p < 23; p++) {
    // Rows and columns count from 1, so p = 22 ends the list with 5 3, the pair that later tests
    // check and replace.
    text += std::to_string(p / 5 + 1) + " " + std::to_string(p % 5 + 1);
    text += (p % 10 == 9 || p == 22) ? "\n" : " ";
  }
  return text;
}

// A lake on link 1 that drains into the trapezoid link 2.
std::string lake_network(const std::string &lake_cards) {
  return "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 3\n"
         "CONNECT 1 2 0\nCONNECT 2 0 1 1\n"
         "LINK 1\nNODES 2\nLAKE\nMINWSE 100\nMAXWSE 103\n" +
         lake_cards + search_list() +
         "LINK 2\nDX 20\nNODES 3\nMANNINGS_N 0.03\nTRAPEZOID\n"
         "NODE 1\nELEV 99\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nNODE 2\nELEV 98\nNODE 3\nELEV 97\n";
}

const std::string rating = "NUMRATE 3\n100 0 0\n101 1000 500\n102 3000 1500\n";

class chan_lakes_test : public channel_test {
 protected:
  void SetUp() override {
    channel_test::SetUp();
    in.console = 0;
    make_grid(5, 5, 100.0, 0.1, 10.0);  // cell c lies at 100 + 0.1 c
  }
};

TEST_F(chan_lakes_test, initial_volume_area_and_cells) {
  struct row {
    const char *name;
    std::string cards;
    int cells;
    double volume, area, last_chan_volume;
  };
  // Both rating rows stand halfway between 101 m and 102 m, so the volume is (1000 + 3000) / 2 =
  // 2000 and the area (500 + 1500) / 2 = 1000, whatever the cells. The surface 101.5 covers cells
  // 1 to 14; with STATIC the rating lake takes the full list of 23.
  const row rows[] = {
      // Cells 1..10 lie below 101.05: volume sum (1.05 - 0.1 c) x 100 m2.
      {"level_pool", "INITWSE 101.05\n", 10, 500.0, 1000.0, 500.0},
      {"level_pool_static", "INITWSE 101.05\nSTATIC\n", 10, 500.0, 1000.0, 500.0},
      {"rating_curve", "INITWSE 101.5\n" + rating, 14, 2000.0, 1000.0, 0.0},
      {"rating_curve_static", "INITWSE 101.5\nSTATIC\n" + rating, 23, 2000.0, 1000.0, 0.0},
      {"below_every_cell", "INITWSE 99\n", 0, 0.0, 0.0, 0.0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    free_channel_network(net);
    chan_file.close();
    const std::string out = read_quietly(lake_network(r.cards));
    ASSERT_FALSE(failed()) << out;
    EXPECT_NE(out.find("Minimum Water Surface Elevation Lake #1: 100.00\n"), std::string::npos);
    EXPECT_NE(out.find("Maximum Water Surface Elevation Lake #1: 103.00\n"), std::string::npos);
    EXPECT_NE(out.find("number of coords for lake #1's search order: 23\n"), std::string::npos);
    EXPECT_EQ(net.num_lakes, 1);
    EXPECT_EQ(net.lake2link[1], 1);
    EXPECT_EQ(net.ldex[1], 1);
    EXPECT_EQ(net.numpts[1], 23);
    EXPECT_EQ(net.lake_search[1][1][23], 5);
    EXPECT_EQ(net.lake_search[1][2][23], 3);
    EXPECT_EQ(net.lake_cells[1], r.cells);
    EXPECT_NEAR(net.lake_volume[1], r.volume, 1e-9);
    EXPECT_NEAR(net.prevlake_volume[1], r.volume, 1e-9);
    EXPECT_NEAR(net.lake_volume_last_chan[1], r.last_chan_volume, 1e-9);
    EXPECT_NEAR(net.lake_area[1], r.area, 1e-9);
    int marked = 0;
    for (int c = 1; c <= in.num_cells; c++) marked += net.lake_mask[c] == 1;
    EXPECT_EQ(marked, r.cells);
    if (r.cells > 0) {
      EXPECT_EQ(net.lake_mask[r.cells], 1);
    }
    // With 23 cells the list is used up and cell 24 lies outside it, so there is no next cell to
    // check.
    if (r.cells < 23) {
      EXPECT_EQ(net.lake_mask[r.cells + 1], 0);
    }
  }
}

TEST_F(chan_lakes_test, an_empty_rating_lake_stands_at_its_lowest_row) {
  const std::string out = read_quietly(lake_network("INITWSE 101.5\n" + rating));
  ASSERT_FALSE(failed()) << out;
  // The first row is 100 m at 0 m3: an empty lake stands there, not at 0 m.
  EXPECT_DOUBLE_EQ(
      lake_rating_value(1, 0.0, net.numrate[1], net.lake_rate_volume, net.lake_rate_elev), 100.0);
  // 500 m3 is half of the 1000 m3 held at 101 m, so the surface lies halfway up from 100 m.
  EXPECT_DOUBLE_EQ(
      lake_rating_value(1, 500.0, net.numrate[1], net.lake_rate_volume, net.lake_rate_elev), 100.5);
}

TEST_F(chan_lakes_test, connectivity_is_saved_for_the_routing) {
  read(lake_network("INITWSE 101\n"));
  ASSERT_FALSE(failed());
  EXPECT_EQ(net.og_links, 2);
  EXPECT_EQ(net.og_lytpe[1], link_lake);
  EXPECT_EQ(net.og_dslink[1], 2);
  EXPECT_EQ(net.og_ndep[2], 1);
  EXPECT_EQ(net.og_uslinks[2][1], 1);
  EXPECT_EQ(net.og_nx1[1], 2) << "a lake link keeps nx = nx1";
  EXPECT_EQ(net.nx[2], 2);
}

TEST_F(chan_lakes_test, lake_losses_mark_the_lake_cells_for_the_aquifer) {
  std::vector<int> gwbound(in.num_cells + 1, 1);
  in.gwbound = gwbound.data();
  in.gw_simulation = 1;
  testing::internal::CaptureStdout();
  // The surface 100.35 lies above cells 1 to 3, at 100.1 to 100.3, and below cell 4 at 100.4. Cell
  // 3 therefore changes from 1 to 7 in gwbound and cell 4 keeps its 1.
  const int mlake_on = read(lake_network("INITWSE 100.35\nMLAKE 0.5\n"));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed()) << out;
  EXPECT_EQ(mlake_on, 1);
  EXPECT_NE(out.find("Simulating Lake Losses for Lake #1, Bed Thickness: 0.5 m\n"),
            std::string::npos);
  EXPECT_EQ(net.calc_loss[1], 1);
  EXPECT_DOUBLE_EQ(net.Mlake[1], 0.5);
  EXPECT_EQ(gwbound[3], 7);
  EXPECT_EQ(gwbound[4], 1);
}

TEST_F(chan_lakes_test, lake_cards_outside_a_lake_and_cells_outside_the_grid_stop) {
  struct row {
    const char *name;
    std::string text;
    const char *message;
  };
  std::string outside = lake_network("INITWSE 101\n");
  // The pair 5 3 closes the search list, and a grid of 5 rows has no row 6. The 4 replaced
  // characters include the line end.
  outside.replace(outside.find("5 3\n"), 4, "6 3\n");
  // The first text adds MAXWSE after link 2, so the card falls in a trapezoid link; the last one
  // leaves the second rating row without its third number.
  const row rows[] = {
      {"card_in_channel_link", lake_network("INITWSE 101\n") + "MAXWSE 104\n",
       "MINWSE/INITWSE/MAXWSE card on line"},
      {"cell_outside", outside, "search cell 23 of lake 1 (row 6, column 3"},
      {"short_rating", lake_network("INITWSE 101\nNUMRATE 2\n100 0 0\n101 1000\n"),
       "row 2 of the rating curve of lake 1"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    global_error = error_record{};
    free_channel_network(net);
    chan_file.close();
    const std::string out = read_quietly(r.text);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

}  // namespace
