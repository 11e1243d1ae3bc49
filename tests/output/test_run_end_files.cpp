// Tests of the run-end files: the groundwater hot start and the last line of
// the calibration output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exe_support.h"
#include "output_fixture.h"
#include "plane_project.h"

namespace {

using output_test::output_test_base;

// Each test fills a few fields of the model state, calls write_run_end_files or
// write_final_summary, and reads the files back from the working folder. Outputs are switched on
// through flags and names in the state, so a test sets just what its file needs. The tests also
// pin how failures behave: a file that cannot be opened makes write_run_end_files return false,
// yet the remaining outputs are still written.
class run_end_files_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    // Row 1, column 1 is left out of the 2 x 3 grid of 10 m cells, so five cells are active and
    // numbering starts at row 1, column 2. Index 2 is therefore row 1, column 3, and index 5 is
    // the last cell.
    output_test::make_grid(*s, 2, 3, {{1, 1}}, 0.0, 0.0, 10.0);
    s->super_quiet = 1;
  }
};

TEST_F(run_end_files_test, groundwater_run_leaves_the_hot_start_grid) {
  s->gw_simulation_on = 1;
  s->elevgw = output_test::vec(s->num_cells, "elevgw");
  for (int i = 1; i <= s->num_cells; ++i) s->elevgw[i] = 100.0 + i;
  EXPECT_TRUE(write_run_end_files(*s));
  const std::string grid = tolva_test::read_file("hotstart_file");
  // Searching backwards from position 0 can match at the very start alone, so this is a
  // starts-with test.
  EXPECT_EQ(grid.rfind("north:", 0), 0u);
  // The elevations run from 101 to 105, so finding 105 shows that the loop over the cells reached
  // the last one.
  EXPECT_NE(grid.find("105"), std::string::npos);
}

// The groundwater grid fails first, and the test then expects three things of the same call: a
// false result, a console message, and a calibration file that is still completed and closed.
TEST_F(run_end_files_test, failed_hot_start_is_reported_and_the_calibration_line_written) {
  s->gw_simulation_on = 1;
  std::filesystem::create_directory("hotstart_file");  // cannot be opened as a file
  s->optim_output_file.open("opt.out", "w");
  s->event_number = 2;
  s->outlet_volume_run = 1500.0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_run_end_files(*s));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Can't open gw hot start map for writing out hotstart info: "),
            std::string::npos);
  // The stored event number counts from zero in this line: event_number 2 is printed as 3,
  // followed by the outlet volume of the run with six decimals.
  EXPECT_EQ(tolva_test::read_file("opt.out"), "3   1500.000000\n");
  EXPECT_FALSE(s->optim_output_file.is_open());
}

// The two hot starts are independent: losing the groundwater grid must not cost the user the
// overland one. The depth is put in cell 5, the last active cell, so a grid cut short would not
// contain 0.25.
TEST_F(run_end_files_test, overland_hot_start_after_a_failed_groundwater_hot_start) {
  s->gw_simulation_on = 1;
  std::filesystem::create_directory("hotstart_file");
  s->run_params.write_ov_hotstart_given = 1;
  copy_text(s->run_params.write_ov_hotstart, "ov_end.asc");
  s->ov_depth[5] = 0.25;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_run_end_files(*s));
  // The text is dropped, but the call is still needed because it ends the capture; Google Test
  // does not allow a second capture to start while one is active.
  testing::internal::GetCapturedStdout();
  const std::string grid = tolva_test::read_file("ov_end.asc");
  EXPECT_EQ(grid.rfind("north:", 0), 0u);
  EXPECT_NE(grid.find("0.25"), std::string::npos);
}

// Depths encode their place: node m of link l holds 10 l + m, so 21 is link 2, node 1. Both
// layouts print the node before the link. The hot-start lines cover link 1 alone, while the table
// that follows in the depth file has two nodes for each of the three links, with depth and then
// flow.
TEST_F(run_end_files_test, hot_start_skips_structures_and_lakes_depth_table_lists_every_node) {
  output_test::make_network(*s, 3, 2, 2);
  s->chan.ltype[2] = link_structure;
  s->chan.ltype[3] = link_lake;
  s->lakes_on = 1;
  for (int l = 1; l <= 3; ++l)
    for (int m = 1; m <= 2; ++m) {
      s->chan.yp[m][l] = 10.0 * l + m;
      s->chan.qp[m][l] = 0.5 * m;
    }
  s->chan_hotstart_depth_out_file.open("c.dht", "w");
  s->chan_hotstart_flow_out_file.open("c.qht", "w");
  write_run_end_files(*s);
  // Closing flushes the buffered text, without which the comparison below could see an incomplete
  // file.
  s->chan_hotstart_depth_out_file.close();
  s->chan_hotstart_flow_out_file.close();
  // The depth table of every node follows the hot-start lines.
  EXPECT_EQ(tolva_test::read_file("c.dht"),
            "1 1 11.000000 \n2 1 12.000000 \n"
            "   1    1   11.000    0.500\n   2    1   12.000    1.000\n"
            "   1    2   21.000    0.500\n   2    2   22.000    1.000\n"
            "   1    3   31.000    0.500\n   2    3   32.000    1.000\n");
  EXPECT_EQ(tolva_test::read_file("c.qht"), "1 1 0.500000\n2 1 1.000000\n");
}

// A dataset needs its closing ENDDS record even when another run-end file fails, so
// write_final_summary must carry on past the failed groundwater grid to the open map datasets.
TEST_F(run_end_files_test, datasets_are_ended_after_a_failed_run_end_file) {
  for (int k = 1; k <= s->num_cells; ++k) s->ov_depth[k] = k / 10.0;
  copy_text(s->run_params.depth, "depth.dat");
  s->run_params.depth_given = 1;
  s->grid_time_params.map_type = 1;
  open_map_datasets(*s);
  ASSERT_EQ(global_error.code, 0);
  s->gw_simulation_on = 1;
  std::filesystem::create_directory("hotstart_file");
  testing::internal::CaptureStdout();
  write_final_summary(*s);
  testing::internal::GetCapturedStdout();
  s->map_dataset_files[map_dataset_kind::depth].close();
  const std::string dataset = tolva_test::read_file("depth.dat");
  // The size is unsigned: with fewer than 6 characters the subtraction below would wrap to a huge
  // position and substr would throw, so the test stops here first.
  ASSERT_GE(dataset.size(), 6u);
  EXPECT_EQ(dataset.substr(dataset.size() - 6), "ENDDS\n");
}

// Which array supplies the new elevation depends on the adjustment flag: new_bel (99.75) when it
// is 0, the current bed bel (99.5) when it is 1. The old elevation is org_bel in both cases. The
// lake link gets a single line of its own instead of node rows. The two node rows also differ by
// one space before the structure flag, and the exact comparison keeps that.
TEST_F(run_end_files_test, bed_elevations_with_and_without_bed_adjustment) {
  output_test::make_network(*s, 2, 1, 1);
  s->chan.ltype[2] = link_lake;
  s->chan.bel[1][1] = 99.5;
  s->chan_sed.org_bel = output_test::node_matrix(s->chan, "org_bel");
  s->chan_sed.new_bel = output_test::node_matrix(s->chan, "new_bel");
  s->chan_sed.org_bel[1][1] = 100.0;
  s->chan_sed.new_bel[1][1] = 99.75;
  s->chan_sediment_on = 1;
  struct row {
    int adjust;
    const char *node_line;
  };
  for (const row r :
       {row{0, "1 1     99.750    100.000  0 \n"}, row{1, "1 1     99.500    100.000 0 \n"}}) {
    s->adjust_channel_bed_on = r.adjust;
    EXPECT_TRUE(write_run_end_files(*s));
    // The whole file is compared on both passes, so the second call must replace the first call's
    // text and not append to it.
    EXPECT_EQ(tolva_test::read_file("new_bed_elevations.txt"),
              std::string("Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - "
                          "structure, 2 - lake \n") +
                  r.node_line + "Link     2 is a lake     2  \n");
  }
}

TEST_F(run_end_files_test, saturated_source_map_has_a_line_per_row) {
  s->yes_exfil = output_test::ivec(s->num_cells, "yes_exfil");
  s->yes_exfil[2] = 1;  // row 1, column 3
  EXPECT_TRUE(write_run_end_files(*s));
  EXPECT_EQ(tolva_test::read_file("satsource_file"),
            "north:     20.00\nsouth:      0.00\neast:     30.00\nwest:      0.00\n"
            "rows:     2\ncols:     3\n0 0 1 \n0 0 0 \n");
  s->yes_exfil[2] = 0;
  // The first call left this file behind; without removing it the existence check could not tell
  // whether the second call wrote one.
  std::filesystem::remove("satsource_file");
  EXPECT_TRUE(write_run_end_files(*s));
  EXPECT_FALSE(std::filesystem::exists("satsource_file"));  // no water table at the ground
}

TEST_F(run_end_files_test, elevation_and_soil_moisture_grids_and_a_failed_one) {
  s->surface_moisture = output_test::vec(s->num_cells, "surface_moisture");
  s->surface_moisture[1] = 0.375;
  s->ground_elev[1] = 12.5;
  run_params &p = s->run_params;
  p.write_sm_hotstart_given = 1;
  copy_text(p.write_sm_hotstart, "sm_end.asc");
  p.adjust_elev_given = 1;
  // The folder does not exist, so opening the elevation grid fails while the soil moisture grid in
  // the same call succeeds. The later call with a usable name returns true, which shows that the
  // failure is not remembered.
  copy_text(p.adjust_elev, "no_such_folder/elev_end.asc");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_run_end_files(*s));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Can't open adjusted elevation map for writing: "), std::string::npos);
  EXPECT_NE(tolva_test::read_file("sm_end.asc").find("0.375000"), std::string::npos);
  copy_text(p.adjust_elev, "elev_end.asc");
  EXPECT_TRUE(write_run_end_files(*s));
  EXPECT_NE(tolva_test::read_file("elev_end.asc").find("12.500000"), std::string::npos);
}

TEST_F(run_end_files_test, maximum_depths_end_the_flood_dataset) {
  s->max_depth_on = 1;
  s->max_ov_depth = output_test::vec(s->num_cells, "max_ov_depth");
  s->max_ov_depth[3] = 0.5;
  s->run_params.flood_grid_given = 1;
  copy_text(s->run_params.flood_grid, "flood.dat");
  s->grid_time_params.map_type = 1;
  open_map_datasets(*s);
  ASSERT_EQ(global_error.code, 0);
  write_final_summary(*s);
  s->map_dataset_files[map_dataset_kind::flood_grid].close();
  const std::string dataset = tolva_test::read_file("flood.dat");
  // The maxima are added as one more time step record, and ENDDS has to come after it, as the last
  // check requires.
  EXPECT_NE(dataset.find("TS 1 "), std::string::npos);
  EXPECT_NE(dataset.find("0.500000\n"), std::string::npos);
  ASSERT_GE(dataset.size(), 6u);
  EXPECT_EQ(dataset.substr(dataset.size() - 6), "ENDDS\n");
}

// The hydrograph file has a time and a discharge in each row; the discharges 1.25 and 2.5 are
// expected side by side with four decimals. The header ends with the step interval 5 and the value
// count 2, which matches the two rows of run.otl.
TEST_F(run_end_files_test, ktz_file_gathers_the_outlet_hydrograph) {
  tolva_test::write_file("run.otl", "0.5 1.25\n1.0 2.5\n");
  s->ktz_hydro_on = 1;
  copy_text(s->outlet_hydro_path, "run.otl");
  copy_text(s->ktz_hydro_path, "run.ktz");
  s->ktz_value_count = 2;
  s->start_yyyymmdd = 20000301;
  s->start_hhmm = 1200;
  s->hyd_interval_steps = 5;
  EXPECT_TRUE(write_run_end_files(*s));
  const std::string ktz = tolva_test::read_file("run.ktz");
  EXPECT_EQ(ktz.rfind("TOLLEVA_KTZ_HYDROGRAPH_FILE\n0\n20000301\n1200\n5\n2\n", 0), 0u);
  EXPECT_NE(ktz.find("     1.2500      2.5000"), std::string::npos);
}

// The KTZ header gives the run's start: the start card's date in a
// uniform-rain run, the first event's date and time in a gauge-rain run.
class ktz_run_test : public tolva_test::temp_dir_test {};

TEST_F(ktz_run_test, header_gives_the_start_of_the_run) {
  const std::string uniform = tolva_test::short_plane_cards() + "ktz_hydro run.ktz\n";
  // The uniform-rain cards are taken out before the gauge file is named, so that the second
  // project has a single source of rain.
  std::string gauge = tolva_test::without_card(uniform, "precip_unif");
  gauge = tolva_test::without_card(gauge, "rain_intensity");
  gauge = tolva_test::without_card(gauge, "rain_duration");
  gauge += "precip_file rain.gag\n";
  struct run_case {
    const char *name;
    std::string cards;
    const char *header;
  } cases[] = {
      {"uniform rain", uniform, "TOLLEVA_KTZ_HYDROGRAPH_FILE\n0\n20000301\n1200\n"},
      {"gauge rain", gauge, "TOLLEVA_KTZ_HYDROGRAPH_FILE\n0\n20000307\n1645\n"},
  };
  // The first gauge row, 2000 3 7 16 45, is what the header must turn into 20000307 and 1645.
  tolva_test::write_file("rain.gag",
                         "EVENT \"one\"\nNRGAG 1\nNRPDS 2\nCOORD 25 25 g\n"
                         "GAGES 2000 3 7 16 45 0.0\nGAGES 2000 3 7 16 55 5.0\n");
  for (const run_case &c : cases) {
    tolva_test::write_plane_project(c.cards);
    const tolva_test::exe_result r = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
    const std::string ktz = tolva_test::read_file("run.ktz");
    // Both cases write run.ktz in the same folder, but their headers differ, so a file left over
    // from the uniform run cannot pass for the gauge run.
    EXPECT_EQ(ktz.rfind(c.header, 0), 0u) << c.name << "\n" << ktz.substr(0, 80);
  }
}

}  // namespace
