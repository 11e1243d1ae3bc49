// Tests of the index-map reader of the mapping tables: the ID grid, the
// per-ID counts on the console and in the summary file, the size checks and
// the IDs an active cell may not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"

namespace {

using input_test::map_text;
using input_test::test_grid;

// The ID array is shared by all reads of a test and is not cleared by `read()`, so IDs from an
// earlier read stay until they are overwritten or reset.
class index_map_test : public input_test::input_fixture {
 protected:
  test_grid grid{{"0110", "1111"}};
  int **ids = nullptr;
  std::string out;

  void SetUp() override {
    input_fixture::SetUp();
    // The array is addressed by row and column from 1, like the grid, and row 0 and column 0 exist
    // as well.
    alloc_int_matrix_named(&ids, 2, 4, "ids");
  }
  void TearDown() override {
    free_matrix(&ids);
    input_fixture::TearDown();
  }
  bool read(const std::string &text, int largest, int console_off = 0) {
    tolva_test::write_file("soil.idx", text);
    guarded_file map;
    // A map that can't be opened is reported but does not end the test here, because `read()`
    // returns a value and so can't use an ASSERT.
    EXPECT_TRUE(map.open("soil.idx", "r"));
    testing::internal::CaptureStdout();
    const bool ok = read_index_map(map, "soil.idx", grid.ctx(console_off), ids, largest);
    out = testing::internal::GetCapturedStdout();
    return ok;
  }
};

TEST_F(index_map_test, ids_of_active_cells_with_counts_in_both_places) {
  // The summary file has to be open before the read, as the counts are written while the map is
  // being read.
  ASSERT_TRUE(grid.log.open("summary.out", "w"));
  // Inactive positions may hold any integer, or anything else.
  EXPECT_TRUE(read(map_text(2, 4, "-4 3 1 *\n1 1 3 2\n"), 3, 1));
  // The map holds -4 here, but the cell is inactive, so 0 is stored. The "*" in the last column
  // passes for the same reason.
  EXPECT_EQ(ids[1][1], 0);
  EXPECT_EQ(ids[1][2], 3);
  EXPECT_EQ(ids[2][4], 2);
  // The map's size and edges are also left in the grid's own fields, where the caller can compare
  // them.
  EXPECT_EQ(grid.map_rows, 2);
  EXPECT_DOUBLE_EQ(grid.east, 400.0);
  EXPECT_EQ(out, "");  // console copy suppressed
  // Closing flushes the counts to disk. Reading the file back before that could miss some of them.
  grid.log.close();
  EXPECT_EQ(tolva_test::read_file("summary.out"),
            "In map soil.idx category 1 has 3 values\n"
            "In map soil.idx category 2 has 1 values\n"
            "In map soil.idx category 3 has 2 values\n");
  // The limit is now 5, but the map holds no ID 4 or 5, and a category without cells prints no
  // line. The console copy is on this time, so the same text is captured there.
  EXPECT_TRUE(read(map_text(2, 4, "0 3 1 0\n1 1 3 2\n"), 5));
  EXPECT_EQ(out,
            "In map soil.idx category 1 has 3 values\n"
            "In map soil.idx category 2 has 1 values\n"
            "In map soil.idx category 3 has 2 values\n");
}

TEST_F(index_map_test, bad_index_maps_stop_with_their_message) {
  struct bad_case {
    const char *what;
    std::string text;
    std::string message;
    // IDs are stored as they are read, so those ahead of the fault remain in the array. The caller
    // must not use the array after a failure.
    int id_at_1_2;  // what the reader stored before stopping
  };
  // A wrong ID stops the reading at its cell, but a wrong size is reported after the counts. In
  // the map with one row more, the row of 5s lies outside the grid and is not counted, although 5
  // is within the limit: ID 1 has 1 + 4 = 5 cells.
  const std::vector<bad_case> cases = {
      {"id above the table", map_text(2, 4, "0 1 1 0\n1 6 1 1\n"),
       "\nIndex ID exceeds table limit, file: soil.idx [row 2:col 2]\n", 1},
      {"id 0 at an active cell", map_text(2, 4, "0 1 0 0\n1 1 1 1\n"),
       "Index ID 0 below 1 at an active cell, file: soil.idx [row 1:col 3]\n\n", 1},
      {"negative id at an active cell", map_text(2, 4, "0 -1 1 0\n1 1 1 1\n"),
       "Index ID -1 below 1 at an active cell, file: soil.idx [row 1:col 2]\n\n", 0},
      {"word at an active cell", map_text(2, 4, "0 2 1.5 0\n1 1 1 1\n"),
       "Index ID is not an integer, file: soil.idx [row 1:col 3]\n\n", 2},
      {"map cut short", map_text(2, 4, "0 2 1 0\n1 1\n"),
       "\nUnexpected end of file in file: soil.idx\n", 2},
      {"one row fewer", map_text(1, 4, "0 2 1 0\n"),
       "In map soil.idx category 1 has 1 values\nIn map soil.idx category 2 has 1 values\n"
       "\nIncorrect number of rows in map: soil.idx\n",
       2},
      {"one row more", map_text(3, 4, "0 2 1 0\n1 1 1 1\n5 5 5 5\n"),
       "In map soil.idx category 1 has 5 values\nIn map soil.idx category 2 has 1 values\n"
       "\nIncorrect number of rows in map: soil.idx\n",
       2},
      {"both sizes", map_text(3, 5, "0 2 1 0 5\n1 1 1 1 5\n5 5 5 5 5\n"),
       "In map soil.idx category 1 has 5 values\nIn map soil.idx category 2 has 1 values\n"
       "\nIncorrect number of rows and columns in map: soil.idx\n",
       2},
      {"columns", map_text(2, 3, "0 2 1\n1 1 1\n"),
       "In map soil.idx category 1 has 4 values\nIn map soil.idx category 2 has 1 values\n"
       "\nIncorrect number of columns in map: soil.idx\n",
       2},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    // Clearing the array makes the check of the stored ID meaningful. In the case of the ID -1 the
    // expected 0 shows that the bad value was refused before it was stored.
    for (int r = 0; r <= 2; r++)
      for (int col = 0; col <= 4; col++) ids[r][col] = 0;
    EXPECT_FALSE(read(c.text, 5));
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(ids[1][2], c.id_at_1_2);
  }
}

TEST(index_map_spreading, values_go_to_the_active_cells_in_order) {
  test_grid grid{{"0110", "1111"}};
  int **ids = nullptr;
  alloc_int_matrix_named(&ids, 2, 4, "ids");
  // The inactive corners hold 0. The active cells read 3 1 in the first row and 1 2 3 2 in the
  // second, which the lookup turns into 0.3 0.1 0.1 0.2 0.3 0.2.
  const int map[3][5] = {{0}, {0, 0, 3, 1, 0}, {0, 1, 2, 3, 2}};
  for (int r = 1; r <= 2; r++)
    for (int c = 1; c <= 4; c++) ids[r][c] = map[r][c];
  const double lookup[4] = {0, 0.1, 0.2, 0.3};
  // The fill value of -1 shows which slots were written: slot 0 keeps it, since cells count from
  // 1.
  std::vector<double> values(7, -1.0);
  ids_to_cell_values(values.data(), lookup, 3, ids, grid.mask, 2, 4);
  EXPECT_EQ(values, (std::vector<double>{-1, 0.3, 0.1, 0.1, 0.2, 0.3, 0.2}));
  free_matrix(&ids);
}

}  // namespace
