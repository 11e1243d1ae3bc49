// Tests of the generic mapping-table reader, the series index table and the
// table check, on a stored mapping-table file with two index maps and on
// small files built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"

namespace {

using input_test::cells;
using input_test::column_header;
using input_test::map_text;
using input_test::table_row;
using input_test::test_grid;

// copy_data("two_maps") puts this file and its index maps in place, so a test that uses the name
// has to call it first.
constexpr char table_file[] = "two_maps.cmt";

class mapping_table_read_test : public input_test::input_fixture {
 protected:
  // The 3 x 4 grid of the stored fixture, 8 active cells.
  test_grid grid{{"0110", "1111", "0110"}};
};

TEST_F(mapping_table_read_test, tables_over_two_index_maps_reach_every_cell) {
  copy_data("two_maps");
  // Arrays are indexed by active cell from 1 to 8. Entry 0 belongs to no cell and must keep its
  // -1, which the whole-vector comparisons below also check.
  std::vector<double> rough = cells(8), ks = cells(8), head = cells(8), porosity = cells(8);
  std::vector<double> wilting = cells(8), moisture = cells(8);
  testing::internal::CaptureStdout();
  // The first argument is the quiet switch: 0 prints the category counts of the index map, 1 in
  // the later tests leaves them out.
  EXPECT_EQ(read_mapping_table(0, table_file, table_type::roughness, {rough.data()}, grid.ctx()),
            1);
  // The destinations stand in the order of the table columns. A null one skips its column, so
  // columns 4 to 6 are passed over and wilting receives column 7.
  EXPECT_EQ(read_mapping_table(0, table_file, table_type::green_ampt_infiltration,
                               {ks.data(), head.data(), porosity.data(), nullptr, nullptr, nullptr,
                                wilting.data()},
                               grid.ctx()),
            1);
  EXPECT_EQ(read_mapping_table(0, table_file, table_type::green_ampt_initial_soil_moisture,
                               {moisture.data()}, grid.ctx()),
            1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Each read reports the map it uses, so the soils map appears twice. The counts of a map add up
  // to the 8 active cells, 3 + 5 and 3 + 2 + 3.
  EXPECT_EQ(out,
            "In map landuse.idx category 1 has 3 values\n"
            "In map landuse.idx category 2 has 5 values\n"
            "In map soils.idx category 1 has 3 values\n"
            "In map soils.idx category 2 has 2 values\n"
            "In map soils.idx category 3 has 3 values\n"
            "In map soils.idx category 1 has 3 values\n"
            "In map soils.idx category 2 has 2 values\n"
            "In map soils.idx category 3 has 3 values\n");
  EXPECT_EQ(global_error.error_flag, 0);
  // Land use by cell: 1 2 / 1 1 2 2 / 2 2; soils: 3 1 / 2 2 1 1 / 3 3.
  EXPECT_EQ(rough, (std::vector<double>{-1, 0.1, 0.035, 0.1, 0.1, 0.035, 0.035, 0.035, 0.035}));
  // Active cells are numbered along the rows from the top. Cell 1 has soil 3 and gets 0.03, cell 2
  // has soil 1 and gets 11.78, cells 3 and 4 have soil 2 and get 0.34.
  EXPECT_EQ(ks, (std::vector<double>{-1, 0.03, 11.78, 0.34, 0.34, 11.78, 11.78, 0.03, 0.03}));
  EXPECT_EQ(head, (std::vector<double>{-1, 31.63, 4.95, 8.89, 8.89, 4.95, 4.95, 31.63, 31.63}));
  EXPECT_DOUBLE_EQ(porosity[3], 0.463);
  EXPECT_DOUBLE_EQ(wilting[1], 0.272);
  EXPECT_EQ(moisture, (std::vector<double>{-1, 0.3, 0.1, 0.25, 0.25, 0.1, 0.1, 0.3, 0.3}));
  EXPECT_DOUBLE_EQ(grid.north, 300.0);
  EXPECT_EQ(grid.map_cols, 4);
}

TEST_F(mapping_table_read_test, check_lists_every_table_in_order) {
  copy_data("two_maps");
  int present[num_table_checks];
  // A value that is neither 0 nor 1 shows that the check writes the flag of absent tables too.
  for (int &flag : present) flag = 7;
  testing::internal::CaptureStdout();
  check_mapping_tables(table_file, present, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nChecking 2D grid mapping tables...\n"
            "  Roughness..........................Y\n"
            "  Rough_exp..........................N\n"
            "  Interception.......................N\n"
            "  Retention..........................N\n"
            "  G&A Infiltration...................Y\n"
            "  G&A Soil Moisture..................Y\n"
            "  Multi layer G&A Infiltration.......N\n"
            "  Richards Havercamp.................N\n"
            "  Richards Brooks....................N\n"
            "  Evapotranspiration.................N\n"
            "  Sediments..........................N\n"
            "  Sediment Erosion Properties........N\n"
            "  Contaminants.......................N\n"
            "  Wetlands...........................N\n"
            "  Overland Boundary..................N\n"
            "  Groundwater Wells..................N\n"
            "  Groundwater........................N\n"
            "  Groundwater Boundary...............N\n"
            "  Area Reduction.....................N\n"
            "  VQT Nitrogen.......................N\n"
            "  VQT Phosphorus.....................N\n"
            "  VQT Other..........................N\n"
            "  VQT Carbon.........................N\n"
            "  VQT Dispersion.....................N\n"
            "  VQT Soil Carbon....................N\n"
            "  VQT Soil Nitrogen..................N\n"
            "  VQT Soil Phosphorus................N\n"
            "  VQT Groundwater Nitrogen...........N\n"
            "  VQT Groundwater Phosphorus.........N\n"
            "  VQT Groundwater Other..............N\n"
            "  VQT Soil Km........................N\n"
            "  VQT Soil Koc.......................N\n");
  const std::vector<int> flags(present, present + num_table_checks);
  std::vector<int> expected(num_table_checks, 0);
  // Flags follow the order of the printed list, counted from 0: Roughness is 0, G&A Infiltration 4
  // and G&A Soil Moisture 5. A line inserted in the list shifts the flags after it, including the
  // indexes 3, 10 and 12 used in the next test.
  expected[0] = expected[4] = expected[5] = 1;
  EXPECT_EQ(flags, expected);
}

TEST_F(mapping_table_read_test, check_of_count_tables_and_missing_maps) {
  const std::string head = "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP gone.idx G\n";
  struct check_case {
    const char *what;
    std::string file;
    int flag_index;
    int flag;
  };
  // Sediments and contaminants are judged by their class count, so a card with a count of 0 is
  // reported as absent, while the missing gone.idx does not matter to them. RETENTION names that
  // map and is reported as absent because the map cannot be read.
  const std::vector<check_case> cases = {
      {"sediments with classes", head + "SEDIMENTS\nNUM_SED 3\n", 10, 1},
      {"sediments without classes", head + "SEDIMENTS\nNUM_SED 0\n", 10, 0},
      {"contaminants without any", head + "CONTAMINANT_TRANSPORT\nNUM_CONTAM 0\n", 12, 0},
      {"contaminants", head + "CONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n", 12, 1},
      {"index map missing", head + "RETENTION G\nNUM_IDS 1\n", 3, 0},
  };
  for (const check_case &c : cases) {
    SCOPED_TRACE(c.what);
    tolva_test::write_file("t.cmt", c.file);
    int present[num_table_checks] = {};
    testing::internal::CaptureStdout();
    check_mapping_tables("t.cmt", present, 1);  // optimiser mode: nothing printed
    // The notes about opened files are taken out first, as they may appear even in this mode.
    EXPECT_EQ(input_test::without_open_notes(testing::internal::GetCapturedStdout()), "");
    EXPECT_EQ(present[c.flag_index], c.flag);
  }
}

TEST_F(mapping_table_read_test, rows_ids_and_map_names_as_written) {
  // Without the inactive corners the cells read 1 2 / 2 2 1 1 / 5 5, which is the order of the
  // expected values below.
  tolva_test::write_file("a.idx", map_text(3, 4, "0 1 2 0\n2 2 1 1\n0 5 5 0\n"));
  // A repeated id takes its later row; a number inside the description is not
  // read; an id without a row gives 0.
  tolva_test::write_file("t.cmt",
                         "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP a.idx Area\n"
                         "RETENTION Area\nNUM_IDS 4\n" +
                             column_header + table_row(1, "one 9.5", "1.5") +
                             table_row(2, "two", "2.5") + table_row(5, "five", "5.5") +
                             table_row(2, "two again", "22.5"));
  std::vector<double> retention = cells(8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_mapping_table(1, "t.cmt", table_type::retention, {retention.data()}, grid.ctx()),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Cells of ID 2 get 22.5 from the later row and not 2.5; cells of ID 1 get 1.5 and not the 9.5
  // of the description.
  EXPECT_EQ(retention, (std::vector<double>{-1, 1.5, 22.5, 22.5, 22.5, 1.5, 1.5, 5.5, 5.5}));
}

TEST_F(mapping_table_read_test, failures_are_reported_and_leave_the_cells) {
  // The 9 in row 3, column 3 has no place in a table whose largest ID is 1. It is the last active
  // cell, so the seven before it have valid IDs.
  tolva_test::write_file("a.idx", map_text(3, 4, "0 1 1 0\n1 1 1 1\n0 1 9 0\n"));
  const std::string head = "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP a.idx Area\n";
  const std::string row = column_header + table_row(1, "one", "0.5");
  struct bad_case {
    const char *what;
    std::string file;  // empty: no table file
    int code;
    std::string message;
  };
  // Several causes end in the same message. Without a NUM_IDS line the column header stands in its
  // place and counts as 0, and a map name that differs in case, area for Area, is reported as
  // NUM_IDS 0 although the file says 1. The Brooks table is refused for its code alone, since that
  // file contains no such table.
  const std::vector<bad_case> cases = {
      {"no table file", "", table_type::retention, "\nUnable to open Mapping Table file: t.cmt\n"},
      {"count line missing", head + "VQT_SOIL_KM Area\n" + row, table_type::vqt_soil_km,
       "\nProblem reading mapping table file -- no entries found in table VQT_SOIL_KM (NUM_IDS "
       "is 0)\n"},
      {"NUM_IDS 0", head + "RETENTION Area\nNUM_IDS 0\n" + row, table_type::retention,
       "\nProblem reading mapping table file -- no entries found in table RETENTION (NUM_IDS is "
       "0)\n"},
      {"map name differs", head + "RETENTION area\nNUM_IDS 1\n" + row, table_type::retention,
       "\nProblem reading mapping table file -- no entries found in table RETENTION (NUM_IDS is "
       "0)\n"},
      {"index map missing",
       "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP b.idx B\nRETENTION B\nNUM_IDS 1\n" + row,
       table_type::retention, "\nUnable to open index file b.idx\n"},
      {"id above the table", head + "RETENTION Area\nNUM_IDS 1\n" + row, table_type::retention,
       "\nIndex ID exceeds table limit, file: a.idx [row 3:col 3]\n"},
      {"table of more than seven columns", head, table_type::richards_brooks,
       "Error: the mapping table RICHARDS_EQN_INFILTRATION_BROOKS (code 7) has no reader for "
       "plain tables.\n\n"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    // Ends the run for the time series as well, because their index table is read once per run and
    // its state would otherwise carry over between cases.
    ts_free_all();
    // Removes the file of the previous case, so that a case with an empty text really runs without
    // one wherever it stands in the list.
    std::filesystem::remove("t.cmt");
    if (!c.file.empty()) tolva_test::write_file("t.cmt", c.file);
    std::vector<double> values = cells(8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_mapping_table(1, "t.cmt", c.code, {values.data()}, grid.ctx()), 0);
    const std::string out = input_test::without_open_notes(testing::internal::GetCapturedStdout());
    // A missing table file is also reported by the series index read.
    const std::string twice = c.file.empty() ? c.message : "";
    EXPECT_EQ(out, twice + c.message);
    EXPECT_EQ(global_error.error_flag, 1);
    // Nothing is written on failure, not even the seven cells with a valid ID when the eighth has
    // ID 9.
    EXPECT_EQ(values, cells(8));
  }
}

TEST_F(mapping_table_read_test, precip_conc_line_when_asked_for) {
  tolva_test::write_file("a.idx", map_text(3, 4, "0 1 1 0\n1 1 1 1\n0 1 1 0\n"));
  // The PRECIP_CONC line stands between NUM_IDS and the column header. It is read here because the
  // call passes a count of 4 and an array to receive the values.
  tolva_test::write_file("t.cmt",
                         "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP a.idx A\nVQT_N A\nNUM_IDS 1\n"
                         "PRECIP_CONC 0.1 0.2 0.3 0.4\n" +
                             column_header + table_row(1, "x", "1 2 3 4"));
  std::vector<double> first = cells(8), fourth = cells(8);
  // Concentrations are stored from index 1, so four of them need five entries.
  double conc[5] = {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      read_mapping_table(1, "t.cmt", table_type::vqt_n,
                         {first.data(), nullptr, nullptr, fourth.data()}, grid.ctx(), 4, conc),
      1);
  // The text is not of interest, but the capture has to be ended before another one can start.
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(conc[4], 0.4);
  EXPECT_EQ(first, (std::vector<double>{-1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_DOUBLE_EQ(fourth[8], 4.0);
}

TEST_F(mapping_table_read_test, richards_map_name_by_option) {
  // The declarations and the table cards come in opposite orders, so a right answer must come from
  // the map name on the card and not from its position. Neither index file exists; the look-up
  // gives the name without opening the map.
  tolva_test::write_file("t.cmt",
                         "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP b.idx B\nINDEX_MAP h.idx H\n"
                         "RICHARDS_EQN_INFILTRAIION_HAVERCAMP H\n"
                         "RICHARDS_EQN_INFILTRATION_BROOKS B\n");
  // Option 1 picks the Brooks table and 2 the Havercamp table. Any name for option 3 would be
  // wrong, so the buffer must come back empty instead of holding its old text.
  const std::vector<std::pair<int, const char *>> cases = {{1, "b.idx"}, {2, "h.idx"}, {3, ""}};
  for (const auto &[option, name] : cases) {
    char out[file_name_size] = "junk";
    richards_index_map_name("t.cmt", option, out);
    EXPECT_STREQ(out, name) << option;
  }
}

TEST_F(mapping_table_read_test, a_count_beyond_any_table_is_refused) {
  // The count still fits a 32-bit int, whose largest value is 2147483647, so it is the row limit
  // that refuses it and not a failed conversion. The file has no rows and a.idx is not written,
  // yet the limit is the one message: the check comes before either is needed.
  tolva_test::write_file("t.cmt",
                         "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP a.idx A\nRETENTION A\n"
                         "NUM_IDS 2000000000\n" +
                             column_header);
  std::vector<double> values = cells(8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_mapping_table(1, "t.cmt", table_type::retention, {values.data()}, grid.ctx()), 0);
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "Error: a table of 2000000000 rows is more than the 1000000 rows a table may hold.\n\n");
}

TEST_F(mapping_table_read_test, series_index_table_binds_names_once_per_run) {
  tolva_test::write_file("flows.ts",
                         "TOLVA_TS\ninflow_a\nRELATIVE\n0 0 0 0 0 1.0\nEND_TS\n"
                         "TOLVA_TS\ninflow_b\nRELATIVE\n0 0 0 0 0 2.0\nEND_TS\n");
  // The IDs 4, 7 and 9 are neither consecutive nor in the order of the series, so the values below
  // can be right only when looked up by ID. Quotes allow a series name with blanks.
  tolva_test::write_file("t.cmt", "TOLVA_INDEX_MAP_TABLES\nTIME_SERIES_INDEX\nNUM_IDS 3\n" +
                                      column_header +
                                      "4     inflow_b\n7     inflow\n"
                                      "9     \"no such series\"\n");
  // The second pass repeats the first to show that ts_free_all clears the series and the mark that
  // the index was read.
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE(run);
    testing::internal::CaptureStdout();
    // The series must be loaded before the index table, which looks its names up among them.
    ASSERT_EQ(read_time_series_file("flows.ts"), 2);
    EXPECT_FALSE(ts_index_was_read());
    // A name without a series is reported as a failure in the text, but the table as a whole still
    // counts as read.
    EXPECT_EQ(read_time_series_index("t.cmt"), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Adding table to list: inflow_b... Success!\n"
                       "Adding table to list: inflow... Success!\n"
                       "Adding table to list: no such series... Failure, table not found.\n"),
              std::string::npos);
    EXPECT_TRUE(ts_index_was_read());
    // ID 4 is bound to inflow_b, the second series of the file, whose value is 2.0.
    EXPECT_DOUBLE_EQ(ts_value_by_index(4, 0.0), 2.0);
    EXPECT_DOUBLE_EQ(ts_value_by_index(7, 0.0), 1.0);  // first series whose name begins so
    ts_free_all();                                     // the run end
  }
}

}  // namespace
