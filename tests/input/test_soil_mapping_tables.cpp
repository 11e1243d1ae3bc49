// Tests of the mapping tables handed on to the soil readers (a stored
// Richards table and a layered-soil table) and of the rating curves of
// overland boundary cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"
#include "overland/overland.h"
#include "soil/soil.h"

namespace {

using input_test::column_header;
using input_test::map_text;
using input_test::table_row;
using input_test::test_grid;

// Writes or copies small input files, runs a reader on them with stdout captured and compares its
// return value, printed text, filled arrays and global_error. The soil tests go from a map of ids
// to one soil id per active cell and to records stored under the soil id. The curve tests go from
// a cell's parameter through a table row to a named series. Arrays count from 1, so entry 0 keeps
// its start value. A soil map that cannot be opened gives -1 and a code, while refused table
// contents give 0.
class soil_mapping_table_test : public input_test::input_fixture {
 protected:
  test_grid grid{{"0110", "1111"}};  // 6 active cells
  std::vector<soil_layer_record> table = std::vector<soil_layer_record>(soil_id_limit);
  // One entry per active cell plus the unused entry 0; the start value -1 shows which entries a
  // reader has left alone.
  std::vector<int> soil_ids = std::vector<int>(7, -1);
  std::string out;

  // gtest allows one stdout capture at a time, so capture() needs its finish() before the next
  // capture. After that, out holds the text of the latest run.
  void capture() { testing::internal::CaptureStdout(); }
  void finish() { out = input_test::without_open_notes(testing::internal::GetCapturedStdout()); }
};

TEST_F(soil_mapping_table_test, richards_table_gives_soils_and_node_counts) {
  copy_data("richards");
  std::vector<int> num1(soil_id_limit), num2(soil_id_limit), num3(soil_id_limit);
  std::vector<int> numcells(7, -1);
  richards_table_args args;
  args.num1 = num1.data();
  args.num2 = num2.data();
  args.num3 = num3.data();
  args.num_cells = grid.num_cells;
  args.numcells = numcells.data();
  capture();
  // The return value is 2 more than the largest node count of a cell: 22 for the cells of soil 1
  // against 20 for soil 2 gives 24.
  EXPECT_EQ(read_richards_mapping_table("richards.cmt", 1, soil_ids.data(), grid.ctx(), args,
                                        table.data()),
            22 + 2);
  finish();
  EXPECT_EQ(out,
            "In map soils.idx category 1 has 3 values\nIn map soils.idx category 2 has 3 values\n");
  EXPECT_EQ(global_error.error_flag, 0);
  // The holes of the grid take no number: cells 1 and 2 are columns 2 and 3 of row 1, and cells 3
  // to 6 fill row 2.
  EXPECT_EQ(soil_ids, (std::vector<int>{-1, 1, 2, 2, 2, 1, 1}));
  EXPECT_EQ(numcells, (std::vector<int>{-1, 22, 20, 20, 20, 22, 22}));
  // These arrays are indexed by soil id, unlike numcells, and hold running counts: soil 1 has 5
  // nodes down to the end of layer 1 and 15 to the end of layer 2.
  EXPECT_EQ(num1[1], 5);
  EXPECT_EQ(num2[1], 15);
  EXPECT_EQ(num3[2], 20);
  EXPECT_DOUBLE_EQ(table[1].sat_cond[1], 1.5);
  EXPECT_DOUBLE_EQ(table[1].porosity[2], 0.44);
  EXPECT_DOUBLE_EQ(table[2].thickness[3], 40.0);
  EXPECT_DOUBLE_EQ(table[1].pore_index[3], 0.30);
  EXPECT_DOUBLE_EQ(table[1].air_entry_head[1], -20.0);
  EXPECT_DOUBLE_EQ(table[1].air_entry_head[2], -25.0);
  EXPECT_DOUBLE_EQ(table[2].node_spacing[3], 10.0);
  EXPECT_EQ(grid.map_rows, 2);
}

TEST_F(soil_mapping_table_test, richards_failures) {
  copy_data("richards");
  richards_table_args args;
  args.num_cells = grid.num_cells;
  // The Haverkamp table is not in the file.
  capture();
  EXPECT_EQ(read_richards_mapping_table("richards.cmt", 2, soil_ids.data(), grid.ctx(), args,
                                        table.data()),
            0);
  finish();
  EXPECT_EQ(out,
            "\nProblem reading mapping table file -- no entries found in table "
            "RICHARDS_EQN_INFILTRAIION_HAVERCAMP (NUM_IDS is 0)\n");
  // The soil map does not open: code 132, left for the driver.
  std::filesystem::remove("soils.idx");
  // Cleared so that the code and name checked below can come from this read alone.
  global_error = error_record{};
  capture();
  EXPECT_EQ(read_richards_mapping_table("richards.cmt", 1, soil_ids.data(), grid.ctx(), args,
                                        table.data()),
            -1);
  finish();
  EXPECT_EQ(global_error.code, 132);
  EXPECT_STREQ(global_error.name, "soils.idx");
  // A soil id outside the soil table.
  tolva_test::write_file("soils.idx", map_text(2, 4, "0 1 10000 0\n1 1 1 1\n"));
  global_error = error_record{};
  capture();
  // The id 10000 is one past the last index and sits on an active cell. The read ends with 0, not
  // -1, since the map itself could be opened.
  EXPECT_EQ(read_richards_mapping_table("richards.cmt", 1, soil_ids.data(), grid.ctx(), args,
                                        table.data()),
            0);
  finish();
  EXPECT_NE(out.find("Error: soil ID 10000 outside 0 to 9999, file: soils.idx [row 1:col 3]\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(soil_mapping_table_test, layered_soil_table_skips_zero_columns_before_conductivity) {
  // The ids 4 and 9 leave gaps on purpose: a record is found by its soil id, not by its row
  // number, hence table[4] and table[9] below.
  tolva_test::write_file("soils.idx", map_text(2, 4, "0 4 4 0\n4 9 9 4\n"));
  const std::string first = "4     Silt loam 0 0    ";
  // Layers 1 and 2 have nine values, the last being the thickness; layer 3 has eight and no
  // thickness. Soil 9 has no zeros after its description, so both line forms are read.
  tolva_test::write_file(
      "t.cmt",
      "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx S\nMULTI_LAYER_SOIL S\nNUM_IDS 2\n"
      "NUM_SOIL_LAYERS 3\n" +
          column_header + first + "1.2 0.3 11 0.45 0.3 0.1 0.05 0.2 15\n" +
          "2.2 0.3 12 0.46 0.3 0.1 0.05 0.2 25\n3.2 0.3 13 0.47 0.3 0.1 0.05 0.2\n" +
          "9 Clay 0.5 0.2 30 0.5 0.4 0.2 0.1 0.3 5\n0.4 0.2 30 0.5 0.4 0.2 0.1 0.3 5\n"
          "0.3 0.2 30 0.5 0.4 0.2 0.1 0.3\n");
  capture();
  EXPECT_EQ(read_multi_layer_soil_table("t.cmt", soil_ids.data(), table.data(), grid.ctx(1)), 2);
  finish();
  EXPECT_EQ(out, "");
  EXPECT_EQ(soil_ids, (std::vector<int>{-1, 4, 4, 4, 9, 9, 4}));
  EXPECT_DOUBLE_EQ(table[4].sat_cond[1], 1.2);
  EXPECT_DOUBLE_EQ(table[4].cap_head[2], 12.0);
  EXPECT_DOUBLE_EQ(table[4].thickness[1], 15.0);
  EXPECT_DOUBLE_EQ(table[4].init_moisture[3], 0.2);
  EXPECT_DOUBLE_EQ(table[9].sat_cond[1], 0.5);
  EXPECT_DOUBLE_EQ(table[9].sat_cond[3], 0.3);
  // Without its soil map: code 136 for the driver.
  std::filesystem::remove("soils.idx");
  capture();
  // The same failure is code 132 in the Richards reader, so the driver can tell which table lacked
  // its map.
  EXPECT_EQ(read_multi_layer_soil_table("t.cmt", soil_ids.data(), table.data(), grid.ctx(1)), -1);
  finish();
  EXPECT_EQ(global_error.code, 136);
}

// Gives four boundary cells to read_rating_curves. A test may call read() several times, as it
// rewrites t.cmt for each call.
class rating_curve_test : public input_test::input_fixture {
 protected:
  void SetUp() override {
    input_fixture::SetUp();
    tolva_test::write_file("curves.es",
                           "TOLVA_ES\nweir_crest\n0 0\n1 5\nEND_ES\nTOLVA_ES\nspill\n0 0\n2 "
                           "1\nEND_ES\n");
    // The series must be loaded before a table is read, because the table rows refer to them by
    // name. The output of this load is dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_elev_series_file("curves.es"), 2);
    testing::internal::GetCapturedStdout();
  }
  int read(const std::string &rows, int n) {
    tolva_test::write_file("t.cmt", "TOLVA_INDEX_MAP_TABLES\nRATINGCURVES\nNUM_IDS " +
                                        std::to_string(n) + "\n" + column_header + rows);
    testing::internal::CaptureStdout();
    const int got = read_rating_curves("t.cmt", records, type, param, 4);
    out = testing::internal::GetCapturedStdout();
    return got;
  }
  guarded_array<ov_boundary_record> records;
  // Types 6 and 7 take a curve, and param then holds the curve id as a double: cells 1 and 4 ask
  // for id 2, cell 3 for id 3. Cell 2 also holds 2.0, but its type 1 gets no curve.
  int type[5] = {0, 6, 1, 7, 6};
  double param[5] = {0, 2.0, 2.0, 3.0, 2.0};
  std::string out;
};

TEST_F(rating_curve_test, cells_of_one_id_share_its_series) {
  // The id field is the first six characters of a row, so the padding after 2 and 3 is part of the
  // format.
  EXPECT_EQ(read("2     \"weir\" crest\n3     spill\n", 2), 1);
  EXPECT_EQ(global_error.error_flag, 0);
  ASSERT_NE(records[1].rating_curve, nullptr);
  EXPECT_STREQ(records[1].rating_curve->name, "weir_crest");  // found by its beginning
  // The pointers are equal, not just the names: a change made through one record is seen through
  // the other.
  EXPECT_EQ(records[4].rating_curve, records[1].rating_curve);
  EXPECT_STREQ(records[3].rating_curve->name, "spill");
  EXPECT_EQ(records[2].rating_curve, nullptr);  // type 1 has no curve
}

TEST_F(rating_curve_test, a_cell_left_without_a_curve_is_code_86) {
  struct bad_case {
    const char *what;
    std::string rows;
    int n;
  };
  // Cell 3 ends without a series in three ways: its name matches none, its id has no row, or the
  // table has no rows.
  const std::vector<bad_case> cases = {
      {"series not found", "2     weir\n3     lake outlet\n", 2},
      {"no row for id 3", "2     weir\n", 1},
      {"count 0", "", 0},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    EXPECT_EQ(read(c.rows, c.n), 0);
    // Searched for instead of compared whole, because with count 0 the cells 1 and 4 lack a curve
    // as well.
    EXPECT_NE(out.find("Boundary cell 3: rating curve ID 3 has no elevation series in t.cmt.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(global_error.code, 86);
    EXPECT_EQ(global_error.error_flag, 1);
  }
  global_error = error_record{};
  // A row without a readable id is reported by its row number. The whole output is compared, so no
  // message about a cell may follow.
  EXPECT_EQ(read("2     weir\nx     spill\n", 2), 0);
  EXPECT_EQ(out,
            "Error: row 2 of the RATINGCURVES table in the mapping table file t.cmt has no ID in "
            "characters 1 to 6.\n\n");
}

}  // namespace
