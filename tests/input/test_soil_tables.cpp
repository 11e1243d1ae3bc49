// Tests of the soil tables: the separate-file form of the Richards soil table
// with a water table and a long run, the Haverkamp form, and soil ids that
// the soil table cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "input/input.h"
#include "soil/soil.h"
#include "test_support.h"

namespace {

// Drives read_richards_soil_table with a table in a file of its own and compares node counts,
// stored soil values and errors. read() writes and opens the text, while the caller owns the
// arrays that args points to and must keep them alive during the call. Text and args have to
// agree: with long_run set the soil line carries four values after the id, without it the id
// stands alone.
class soil_tables_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    global_error = error_record{};
  }
  void TearDown() override {
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  int read(const std::string &text, const richards_table_args &args) {
    tolva_test::write_file("soils.txt", text);
    guarded_file file;
    EXPECT_TRUE(file.open("soils.txt", "r"));
    testing::internal::CaptureStdout();
    const int got = read_richards_soil_table(file, args, table.data());
    out = testing::internal::GetCapturedStdout();
    return got;
  }
  std::vector<soil_layer_record> table = std::vector<soil_layer_record>(soil_id_limit);
  std::string out;
};

TEST_F(soil_tables_test, separate_file_form_with_water_table_and_long_run) {
  // One soil; nine values per layer (no spacing: the default 2 cm is used).
  const std::string text =
      "1\n0\n"
      "3 0.2 1.5 0.3 0.9\n"
      "1.0 0.45 0.05 0.3 0.1 0.25 10 0.4 20\n"
      "1.0 0.45 0.05 0.3 0.1 0.25 20 0.4 20\n"
      "1.0 0.45 0.05 0.3 0.1 0.25 30 0.4 20\n";
  // The ground lies 0, 0.8 and 2.4 m above the aquifer bottom, and the soil is 10 + 20 + 30 cm =
  // 0.6 m thick. That leaves no aquifer, less than one aquifer layer, and several layers.
  std::vector<double> ground = {0, 10.0, 10.0, 10.0}, bottom = {0, 10.0, 9.2, 7.6};
  std::vector<int> soiltype = {0, 3, 3, 3}, numcells(4), numtot(4);
  std::vector<double> albedo(4), veg(4), trans(4), resist(4);
  richards_table_args args;
  args.num_cells = 3;
  args.numcells = numcells.data();
  args.numtot = numtot.data();
  args.ground_elev = ground.data();
  args.bottom_elev = bottom.data();
  args.aquifer_dz = 0.5;
  args.water_table = 1;
  args.soiltype = soiltype.data();
  args.long_run = 1;
  args.albedo = albedo.data();
  args.veg_height = veg.data();
  args.trans_coef = trans.data();
  args.canopy_resist = resist.data();
  // Nodes: 5, 5 + 10, 15 + 15 + 1 - 1 = 30 with the water table.
  // Aquifer A = ground - bottom - 0.6 m: -0.6 gives 31; 0.2 (under one layer) 32; 1.8 is 3.6
  // layers: 30 + 3 + 1, and one more for the remainder of 0.6.
  EXPECT_EQ(read(text, args), 35 + 9 + 2);
  EXPECT_EQ(numtot, (std::vector<int>{0, 31, 32, 35}));
  // Each count is 9 above numtot. The largest, 44, plus 2 is the 46 returned by the read.
  EXPECT_EQ(numcells, (std::vector<int>{0, 40, 41, 44}));
  // The three cells share soil 3 and so receive the same values from its line: 0.2 is the first
  // after the id, 0.9 the fourth.
  EXPECT_DOUBLE_EQ(albedo[2], 0.2);
  EXPECT_DOUBLE_EQ(resist[3], 0.9);
  // The file gives 20; the head is stored with its sign turned.
  EXPECT_DOUBLE_EQ(table[3].air_entry_head[1], -20.0);
  EXPECT_DOUBLE_EQ(table[3].node_spacing[2], 2.0);
}

TEST_F(soil_tables_test, haverkamp_values_in_order) {
  const std::string text =
      "1\n0\n"
      "2\n"
      "1.0 0.45 0.05 0.3 0.1 0.25 4 11 12 13 14\n"
      "1.0 0.45 0.05 0.3 0.1 0.25 4 21 22 23 24\n"
      "1.0 0.45 0.05 0.3 0.1 0.25 4 31 32 33 34\n";
  std::vector<int> soiltype = {0, 2}, numcells(2);
  richards_table_args args;
  // Type 2 expects eleven values per layer: the first seven as in the other form, then four
  // Haverkamp parameters in place of the last two.
  args.table_type = 2;
  args.num_cells = 1;
  args.numcells = numcells.data();
  args.soiltype = soiltype.data();
  // Three layers of 4 cm at the default spacing of 2 cm give 2 nodes each; 1 more makes 7, and the
  // return value adds 2 to reach 9.
  EXPECT_EQ(read(text, args), 2 + 2 + 2 + 1 + 2);
  // The first index is the parameter, from 0, and the second the layer, from 1: [3][3] is the
  // fourth parameter of layer 3.
  EXPECT_DOUBLE_EQ(table[2].haverkamp[0][1], 11.0);
  EXPECT_DOUBLE_EQ(table[2].haverkamp[3][3], 34.0);
}

TEST_F(soil_tables_test, soil_ids_outside_the_table_stop_the_read) {
  struct bad_case {
    const char *what;
    std::string text;
    int cell_soil;
  };
  // A bad id can come from two places: the table itself, or a cell. The second case has a table of
  // no soils, so its error must come from the cell.
  const std::vector<bad_case> cases = {
      {"table id", "1\n0\n10000\n", 1},
      {"cell soil", "0\n0\n", -3},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    std::vector<int> soiltype = {0, c.cell_soil};
    richards_table_args args;
    args.num_cells = 1;
    args.soiltype = soiltype.data();
    EXPECT_EQ(read(c.text, args), 0);
    EXPECT_NE(out.find("outside 0 to 9999 in the soil table of soils.txt"), std::string::npos)
        << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

}  // namespace
