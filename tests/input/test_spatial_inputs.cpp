// Tests of the spatial-input order and the watershed mask: the "maskmap"
// file and cell numbering, the grid-size and outlet checks, the clean stop
// after a failed mask, and the option combinations that are refused.
#include <gtest/gtest.h>

#include <string>

#include "spatial_fixture.h"

namespace {

using spatial_test::spatial_fixture;
using tolva_test::read_file;

// Builds a small model_state, changes an input or a switch, runs the spatial-input sequence and
// checks how far it got. The mask comes first: its header is compared with the cell size and its
// active cells are numbered; elevation, outlet check and roughness follow. A stop shows in the
// message, in global_error and in arrays that are still null, such as ground_elev or dist_rough.
// Loops over cases build a new model_state and clear global_error, since both would carry results
// into the next case.
class spatial_inputs_test : public spatial_fixture {};

TEST_F(spatial_inputs_test, full_mask_writes_maskmap_and_counts_cells) {
  make_grid({"11111", "11111", "11111", "11111", "11111"});
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  const std::string out = run();
  EXPECT_EQ(global_error.error_flag, 0);
  // The edges follow from the grid: 5 rows and columns of 10 m put north and east at 50, south and
  // west at 0.
  std::string expected =
      "north:     50.00\nsouth:      0.00\neast:     50.00\nwest:      0.00\nrows:     5\ncols:    "
      " 5\n";
  for (int r = 0; r < 5; r++) {
    // Cells count along a row and then down, with r from 0 and c from 1: r = 2 and c = 3 give cell
    // 13. A blank follows each number, the last of a row too.
    for (int c = 1; c <= 5; c++) expected += std::to_string(r * 5 + c) + " ";
    expected += "\n";
  }
  EXPECT_EQ(read_file("maskmap"), expected);
  EXPECT_NE(out.find("reading watershed mask from file: mask.asc\n"), std::string::npos);
  EXPECT_NE(out.find("number of grid cells in watershed: 25\n"), std::string::npos);
  EXPECT_NE(out.find("outlet is in grid cell: 25\n"), std::string::npos);
  EXPECT_EQ(s->num_cells, 25);
  // 25 cells of 10 m by 10 m.
  EXPECT_DOUBLE_EQ(s->watershed_area, 2500.0);
}

TEST_F(spatial_inputs_test, mask_with_holes_numbers_active_cells_row_by_row) {
  // Any non-zero value is active, negative ones too.
  make_grid({"0100", "1000", "0001"});
  // The values 7 and -2 stand where the grid above has its 1s, so a numbering that tested for 1,
  // or for values above 0, would miss cells.
  tolva_test::write_file("mask.asc", map_of("0 7 0 0\n-2 0 0 0\n0 0 0 1\n"));
  // The mask is already open at this point, so it is closed and opened again to read the new text
  // from its start.
  s->mask_file.close();
  ASSERT_TRUE(s->mask_file.open("mask.asc", "r"));
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  run();
  EXPECT_EQ(global_error.error_flag, 0);
  ASSERT_EQ(s->num_cells, 3);
  // Cell numbers replace the values read from the file: 7 becomes 1, -2 becomes 2, and inactive
  // cells hold 0.
  EXPECT_EQ(s->mask[1][2], 1);
  EXPECT_EQ(s->mask[2][1], 2);
  EXPECT_EQ(s->mask[3][4], 3);
  EXPECT_EQ(s->mask[1][1], 0);
  // Cell centres in metres: column 2 lies (2 - 0.5) * 10 = 15 from the west edge, and row 1 of 3
  // lies 30 - 5 = 25 from the south edge.
  EXPECT_DOUBLE_EQ(s->cell_x[1], 15.0);
  EXPECT_DOUBLE_EQ(s->cell_y[1], 25.0);
  EXPECT_EQ(s->cell_row[3], 3);
  EXPECT_EQ(s->cell_col[3], 4);
  const std::string maskmap = read_file("maskmap");
  EXPECT_NE(maskmap.find("0 1 0 0 \n2 0 0 0 \n0 0 0 3 \n"), std::string::npos);
}

TEST_F(spatial_inputs_test, grid_size_disagreeing_with_header_stops_before_elevation) {
  struct size_case {
    double project_size;
    double header_size;
    bool passes;
    const char *line;
  };
  // The check is not symmetric: a header size 0.05 m above the project's 30 m passes, while one
  // 0.01 m below it stops the run.
  const size_case cases[] = {
      {30.0, 30.05, true, nullptr},
      {30.0, 29.99, false, "the north-south dimension of the raster grid cells"},
  };
  for (const size_case &c : cases) {
    SCOPED_TRACE(c.header_size);
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"11", "11"}, 30.0);
    s->cell_size = c.project_size;
    tolva_test::write_file("mask.asc", map_of("1 1\n1 1\n", c.header_size));
    s->mask_file.close();
    ASSERT_TRUE(s->mask_file.open("mask.asc", "r"));
    s->run_params.manning_n_given = 1;
    s->run_params.manning_n = 0.05;
    const std::string out = run();
    EXPECT_EQ(global_error.error_flag != 0, !c.passes);
    if (c.passes) continue;
    EXPECT_NE(out.find("\nThe grid size specified in the project file: 30.0000 m differs from\n"
                       "the north-south dimension of the raster grid cells 29.9900 m as "
                       "calculated\nfrom the WATERSHED_MASK header.  Check your data to make sure "
                       "they agree.\nTOLVA terminating.\n\n"),
              std::string::npos);
    EXPECT_EQ(out.find("reading elevation map"), std::string::npos);
    // The stop comes before cells are counted, and the elevation file has not been used up and
    // closed.
    EXPECT_EQ(s->num_cells, 0);
    EXPECT_TRUE(s->elevation_file.is_open());
  }
}

TEST_F(spatial_inputs_test, east_west_size_is_checked_after_north_south) {
  make_grid({"11", "11"});
  // The header is spelled out so that the two sizes can differ: 20 / 2 = 10 m from north to south
  // agrees with the project, 40 / 2 = 20 m from east to west does not.
  tolva_test::write_file("mask.asc",
                         "north: 20\nsouth: 0\neast: 40\nwest: 0\nrows: 2\ncols: 2\n1 1\n1 1\n");
  s->mask_file.close();
  ASSERT_TRUE(s->mask_file.open("mask.asc", "r"));
  const std::string out = run();
  EXPECT_NE(out.find("the east-west dimension of the raster grid cells 20.0000 m"),
            std::string::npos);
  EXPECT_NE(global_error.error_flag, 0);
}

TEST_F(spatial_inputs_test, outlet_outside_grid_or_inactive_stops) {
  struct outlet_case {
    int row, col;
  };
  // Row 1, column 1 is on the grid but inactive, row 0 lies before the first row, and column 9
  // lies past the last of two. The same message covers the three.
  for (const outlet_case &c : {outlet_case{1, 1}, outlet_case{0, 2}, outlet_case{3, 9}}) {
    // Row and column are packed into one number for the trace: 3 and 9 show as 309.
    SCOPED_TRACE(c.row * 100 + c.col);
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"01", "11", "11"});
    s->outlet_row = c.row;
    s->outlet_col = c.col;
    s->run_params.manning_n_given = 1;
    s->run_params.manning_n = 0.05;
    const std::string out = run();
    EXPECT_NE(out.find("\nThe outlet row and column you specified in the project file are not\n"
                       "inside the watershed mask.  Check the outlet row and column again, and\n"
                       "make sure they are correctly specified in the project file using the\n"
                       "OUTROW and OUTCOL project file cards.  TOLVA terminating.\n\n"),
              std::string::npos);
    EXPECT_NE(global_error.error_flag, 0);
    EXPECT_EQ(s->dist_rough, nullptr);  // nothing after the elevation is read
  }
}

// An elevation that no ground on Earth has would route water at any speed.
TEST_F(spatial_inputs_test, elevation_beyond_the_earth_stops_naming_row_and_column) {
  make_grid({"01", "11"});
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  s->elevation_file.close();
  // One value is out of range, and it sits on an active cell; the other elevations are ordinary.
  open_map(s->elevation_file, s->run_params.elevation, "elev.asc", "0 101\n102 2147483648\n");
  const std::string out = run();
  // The place is given as row and column of the map, not as a cell number, which would be 3 here.
  EXPECT_NE(out.find("Error: the elevation 2.14748e+09 m of map elev.asc [row 2:col 2] is more "
                     "than 100000 m from sea level.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(global_error.error_flag, 0);
}

TEST_F(spatial_inputs_test, outlet_outside_mask_is_accepted_with_channels) {
  make_grid({"01", "11"});
  s->outlet_row = 1;
  s->outlet_col = 1;
  // This switch makes the difference: the inactive corner 1, 1 is an outlet that stops the run
  // when channel routing is off.
  s->chan_routing_on = 1;
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  const std::string out = run();
  // 0 is what the mask holds at an inactive cell, so it is not the number of a cell.
  EXPECT_NE(out.find("outlet is in grid cell: 0\n"), std::string::npos);
}

TEST_F(spatial_inputs_test, failed_mask_read_stops_the_sequence_at_once) {
  make_grid({"11", "11"});
  // Three values for four cells, so the file ends inside row 2.
  tolva_test::write_file("mask.asc", map_of("1 1\n1\n"));
  s->mask_file.close();
  ASSERT_TRUE(s->mask_file.open("mask.asc", "r"));
  const std::string out = run();
  EXPECT_NE(out.find("Unexpected end of file in file: mask.asc"), std::string::npos);
  EXPECT_NE(global_error.error_flag, 0);
  // A null pointer shows that the elevation array was not even allocated after the failure.
  EXPECT_EQ(s->ground_elev, nullptr);
  EXPECT_EQ(out.find("reading elevation map"), std::string::npos);
}

TEST_F(spatial_inputs_test, combinations_needing_missing_arrays_are_refused) {
  struct combo {
    const char *name;
    // A plain function pointer takes these lambdas because they capture nothing; one with a
    // capture would not compile here.
    void (*set)(model_state &);
    const char *message;
  };
  // Options that an earlier check asks for are switched on, so that the intended check is the one
  // to answer. Green-Ampt without porosity, for example, has conductivity and capillary given.
  const combo cases[] = {
      {"water table alone", [](model_state &m) { m.water_table_on = 1; },
       "Error: a water table (\"water_table\" card) needs the groundwater model"},
      {"groundwater without porosity",
       [](model_state &m) {
         m.water_table_on = 1;
         // With the groundwater model on, the water table is allowed and the porosity check is
         // reached.
         m.gw_simulation_on = 1;
       },
       "Error: the groundwater model needs an aquifer porosity"},
      {"snow depth in an event run", [](model_state &m) { m.run_params.init_swe_depth_mode = 3; },
       "needs a long-term run"},
      {"soil hot start without infiltration",
       [](model_state &m) { m.run_params.read_sm_hotstart_given = 1; },
       "Error: a soil moisture hot start (\"read_sm_hotstart\" card) needs an infiltration model"},
      {"Sacramento index without infiltration",
       [](model_state &m) {
         m.sacramento_on = 1;
         m.run_params.topo_index = 1;
       },
       "topographic index (\"topo_index\" card) needs an infiltration model"},
      {"Green-Ampt without conductivity",
       [](model_state &m) {
         m.green_ampt_on = 1;
         m.run_params.capillary_given = 1;
         m.run_params.porosity_given = 1;
       },
       "Green-Ampt infiltration needs a saturated hydraulic conductivity map"},
      {"Green-Ampt without porosity",
       [](model_state &m) {
         m.green_ampt_on = 1;
         m.run_params.conductivity_given = 1;
         m.run_params.capillary_given = 1;
       },
       "Green-Ampt infiltration needs a porosity map"},
  };
  for (const combo &c : cases) {
    SCOPED_TRACE(c.name);
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"11", "11"});
    // The switches go on top of the state that make_grid has prepared, so this call has to come
    // after it.
    c.set(*s);
    const std::string out = run();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(global_error.error_flag, 0);
    // The refusal comes before the elevation is read, so no array has to be undone.
    EXPECT_EQ(s->ground_elev, nullptr);
  }
}

TEST_F(spatial_inputs_test, all_zero_mask_gives_no_cells_and_no_arrays) {
  make_grid({"00", "00"});
  const std::string out = run();
  // A mask without active cells is still read to its end and written to maskmap; it is the
  // allocation of ground_elev that does not happen.
  EXPECT_NE(out.find("number of grid cells in watershed: 0\n"), std::string::npos);
  EXPECT_EQ(s->ground_elev, nullptr);
  const std::string maskmap = read_file("maskmap");
  // Compared from the cols line on, which leaves out the edges. If that word were absent, substr
  // would throw std::out_of_range and the test would fail.
  EXPECT_EQ(maskmap.substr(maskmap.find("cols:")), "cols:     2\n0 0 \n0 0 \n");
}

TEST_F(spatial_inputs_test, inputs_that_are_missing_stop_with_their_message) {
  struct missing {
    const char *name;
    void (*set)(model_state &);
    const char *message;  // null: the code is left for the driver
    // Compared when message is null; the cases with a message keep 0 here and are checked through
    // the text and error_flag.
    int code;
  };
  const missing cases[] = {
      {"dike map",
       [](model_state &m) {
         m.run_params.dike_map_given = 1;
         copy_text(m.run_params.dike_map, "no_dikes.asc");
       },
       "Can't open input dike mask file named: no_dikes.asc\n", 0},
      {"area reduction file",
       [](model_state &m) {
         m.green_ampt_on = 1;
         // Conductivity, capillary and porosity are all given, so the Green-Ampt combination
         // checks pass and the missing file is what stops the run.
         m.run_params.conductivity_given = m.run_params.capillary_given = 1;
         m.run_params.porosity_given = 1;
         m.run_params.area_reduction_given = 1;
         copy_text(m.run_params.area_reduction, "no_area.asc");
       },
       "Can't open area reduction file named: no_area.asc\n", 0},
      {"Sacramento file",
       [](model_state &m) {
         m.sacramento_on = 1;
         copy_text(m.run_params.sacramento, "no_sac.dat");
       },
       "Cannot open Sacramento input parameter file: no_sac.dat\n", 0},
      {"conceptual groundwater file",
       [](model_state &m) {
         m.cgw_on = 1;
         copy_text(m.run_params.conceptual_gw, "no_cgw.dat");
       },
       "Cannot open Conceptual GW input parameter file: no_cgw.dat\n", 0},
      {"groundwater conductivity",
       [](model_state &m) {
         m.water_table_on = m.gw_simulation_on = 1;
         // A porosity is given, which gets past the check for it and leaves the conductivity as
         // the missing input.
         m.run_params.gw_unif_porosity_given = 1;
       },
       nullptr, 126},
  };
  for (const missing &c : cases) {
    SCOPED_TRACE(c.name);
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"11", "11"});
    s->run_params.manning_n_given = 1;
    s->run_params.manning_n = 0.05;
    c.set(*s);
    // This case needs its boundary, water table and aquifer bottom maps in place; without them one
    // of those could stop the run before the conductivity is looked for.
    if (c.code == 126) {
      open_map(s->gw_boundary_file, s->run_params.gw_boundfile, "bound.asc", "1 1\n1 1\n");
      s->run_params.gw_boundfile_given = 1;
      open_map(s->water_table_file, s->run_params.water_table, "wt.asc", "99 99\n99 99\n");
      open_map(s->aquifer_bottom_file, s->run_params.aquifer_bottom, "ab.asc", "9 9\n9 9\n");
    }
    const std::string out = input_test::without_open_notes(run());
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      EXPECT_NE(global_error.error_flag, 0);
    } else {
      EXPECT_EQ(global_error.code, c.code);
    }
  }
}

}  // namespace
