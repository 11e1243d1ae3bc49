// Tests of the ASCII raster map reader: the real, mask and index modes, the
// warnings, and malformed maps, each with its message and a clean stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input/map_reading.h"
#include "input_test_support.h"

namespace {

using input_test::map_text;
using input_test::test_grid;

// Drives the map reader through small maps written to disk and compares the stored values, the
// exact console text and the global error record with what each mode must give. The helper `read`
// writes map.asc, opens it, calls the reader with console output captured and leaves that text in
// `out`, so a test must look at `out` before its next read. Active cells carry the ids 1 to 5,
// counted row by row, and value arrays are indexed by id. They therefore have six slots, and slot
// 0 must keep its initial -1.
class read_ascii_map_test : public input_test::input_fixture {
 protected:
  // 3 x 4 grid with 5 active cells.
  test_grid grid{{"0110", "1100", "0001"}};
  // The reader fills these through references. As members they can still be checked after `read`
  // returns, also when the map was refused.
  double north = 0, south = 0, east = 0, west = 0;
  int rows = 0, cols = 0;

  // Reads `text` in `mode`; the console text is kept in `out`.
  bool read(const std::string &text, int mode, double *a, double *b, int *ids, int **dest_grid,
            int quiet = 0) {
    tolva_test::write_file("map.asc", text);
    guarded_file file;
    EXPECT_TRUE(file.open("map.asc", "r"));
    testing::internal::CaptureStdout();
    // The grid argument has two roles: mask mode writes the map into it, while the other storing
    // modes look up cell ids in it. Null therefore falls back to the fixture's mask, and a mask
    // read needs its own destination or it would overwrite the numbering that later reads rely on.
    // The 3 and 4 are the size of the model grid that the header must match.
    const bool ok =
        read_ascii_map(file, "map.asc", mode, north, south, east, west, rows, cols,
                       dest_grid != nullptr ? dest_grid : grid.mask, a, b, ids, 3, 4, quiet);
    out = testing::internal::GetCapturedStdout();
    return ok;
  }
  std::string out;
};

TEST_F(read_ascii_map_test, real_mode_fills_active_cells_in_row_order) {
  std::vector<double> a(6, -1.0);
  EXPECT_TRUE(read(map_text(3, 4, "5 1.5 2.5 5\n3.5 4.5 5 0\n5 5 5 6.5\n"), map_real, a.data(),
                   nullptr, nullptr, nullptr));
  // Row 1 is active in columns 2 and 3, row 2 in columns 1 and 2, row 3 in column 4. That picks
  // 1.5, 2.5, 3.5, 4.5 and 6.5; the 5s and the 0 at inactive cells must not turn up.
  EXPECT_EQ(a, (std::vector<double>{-1.0, 1.5, 2.5, 3.5, 4.5, 6.5}));
  EXPECT_DOUBLE_EQ(north, 300.0);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 4);
  EXPECT_EQ(out, "");
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(read_ascii_map_test, second_real_mode_fills_values_b) {
  std::vector<double> b(6, -1.0);
  // This mode stores through the second pointer, so the first may be null.
  EXPECT_TRUE(read(map_text(3, 4, "0 1 2 0\n3 4 0 5\n0 0 0 6\n"), map_real_b, nullptr, b.data(),
                   nullptr, nullptr));
  EXPECT_EQ(b, (std::vector<double>{-1.0, 1, 2, 3, 4, 6}));
}

TEST_F(read_ascii_map_test, zero_maps_warn_unless_quiet) {
  std::vector<double> a(6, -1.0);
  const std::string zeros = map_text(3, 4, "0 0 0 0\n0 0 0 0\n0 0 0 0\n");
  read(zeros, map_real, a.data(), nullptr, nullptr, nullptr);
  // Twelve zeros are read, but the second warning counts 5: zeros at inactive cells are left out
  // of it.
  EXPECT_EQ(out,
            "Warning: Map contains only zero values. Map: map.asc\n"
            "Warning: Map contains 5 cells with zero values. Map: map.asc\n");
  read(zeros, map_real, a.data(), nullptr, nullptr, nullptr, 1);
  // The quiet argument drops the count of zero cells, not the warning about a map with nothing but
  // zeros.
  EXPECT_EQ(out, "Warning: Map contains only zero values. Map: map.asc\n");
  // A value at an inactive cell is not stored but counts as non-zero.
  read(map_text(3, 4, "5 0 0 0\n0 0 0 0\n0 0 0 0\n"), map_real, a.data(), nullptr, nullptr, nullptr,
       1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(a[1], 0.0);
}

TEST_F(read_ascii_map_test, mask_mode_reads_any_line_breaks) {
  // The same twelve values, once in three lines and once in one. Mask mode takes them by count,
  // unlike real mode, where a short line is an error.
  for (const std::string values : {"0 1 1 0\n1 1 0 -2\n0 0 0 1\n", "0 1 1 0 1 1 0 -2 0 0 0 1\n"}) {
    int **dest = nullptr;
    // One row and one column more than the 3 x 4 map, because rows and columns are indexed from 1
    // and [3][4] must exist.
    alloc_int_matrix_named(&dest, 4, 5, "dest");
    EXPECT_TRUE(read(map_text(3, 4, values), map_mask, nullptr, nullptr, nullptr, dest));
    EXPECT_EQ(dest[1][2], 1);
    // The eighth value lands at row 2, column 4. Mask mode stores numbers as they are, negative
    // ones included, and has no active cells to select by.
    EXPECT_EQ(dest[2][4], -2);
    EXPECT_EQ(dest[3][4], 1);
    EXPECT_EQ(dest[3][3], 0);
    free_matrix(&dest);
  }
}

TEST_F(read_ascii_map_test, index_mode_counts_categories_in_id_order) {
  std::vector<int> ids(6, -1);
  // Inactive positions may hold anything.
  EXPECT_TRUE(read(map_text(3, 4, "* 7 2 x\n1 7 9 2\n0 0 0 7\n"), map_index, nullptr, nullptr,
                   ids.data(), nullptr));
  // Ids 1 to 5 take 7, 2, 1, 7, 7. The `*`, the `x`, the 9 and the second 2 stand at inactive
  // cells, so they are neither converted nor counted: category 2 has one value although the map
  // shows two.
  EXPECT_EQ(ids, (std::vector<int>{-1, 7, 2, 1, 7, 7}));
  EXPECT_EQ(out,
            "In map map.asc category 1 has 1 values\n"
            "In map map.asc category 2 has 1 values\n"
            "In map map.asc category 7 has 3 values\n");
  read(map_text(3, 4, "0 7 2 0\n1 7 0 2\n0 0 0 7\n"), map_index, nullptr, nullptr, ids.data(),
       nullptr, 1);
  EXPECT_EQ(out, "");
}

// What a map header that does not read is told to look like.
const std::string expected_header =
    "  Expected the six lines \"north: N\", \"south: S\", \"east: E\", \"west: W\", \"rows: R\" "
    "and "
    "\"cols: C\" (edges in map units),\n  then R rows of C values.\n";

TEST_F(read_ascii_map_test, bad_maps_stop_with_their_message) {
  struct bad_case {
    const char *what;
    int mode;
    std::string text;
    std::string message;
  };
  // The maps of the wrong size may come without values, since the size is checked before the first
  // value is read. Real mode reads line by line: three values in row 2 are reported for that row
  // instead of borrowing one from row 3. The integer map ends after 7 of its 12 values. 2147483648
  // is one more than the largest 32-bit int, and 1e308 is a finite double yet beyond the accepted
  // range.
  const std::vector<bad_case> cases = {
      {"rows", map_real, map_text(2, 4, "1 1 1 1\n1 1 1 1\n"),
       "Incorrect number of rows in map: map.asc\n"
       "  The header of map.asc gives 2 rows and 4 columns; the model grid has 3 rows and 4 "
       "columns (the \"rows\" and \"cols\" cards).\n"},
      {"columns", map_index, map_text(3, 5, ""),
       "Incorrect number of columns in map: map.asc\n"
       "  The header of map.asc gives 3 rows and 5 columns; the model grid has 3 rows and 4 "
       "columns (the \"rows\" and \"cols\" cards).\n"},
      {"both", map_mask, map_text(4, 5, ""),
       "Incorrect number of rows and columns in map: map.asc\n"
       "  The header of map.asc gives 4 rows and 5 columns; the model grid has 3 rows and 4 "
       "columns (the \"rows\" and \"cols\" cards).\n"},
      {"real map one row short", map_real, map_text(3, 4, "1 1 1 1\n1 1 1 1\n"),
       "Unexpected end of file in file: map.asc\n"},
      {"integer map ends early", map_index, map_text(3, 4, "0 1 1 0 1 1 0\n"),
       "Unexpected end of file in file: map.asc\n"},
      {"row with too few values", map_real, map_text(3, 4, "1 1 1 1\n1 1 1\n1 1 1 1\n"),
       "Error: row 2 of map map.asc holds fewer than 4 values.\n"},
      {"real value not a number", map_real, map_text(3, 4, "0 1 x 0\n1 1 1 1\n1 1 1 1\n"),
       "Error: a map value is not a number, map: map.asc [row 1:col 3]\n"},
      {"mask value not an integer", map_mask, map_text(3, 4, "0 1 1.5 0\n"),
       "Error: a map value is not an integer, map: map.asc [row 1:col 3]\n"},
      {"active id not an integer", map_index, map_text(3, 4, "0 1 1 0\n1 abc 0 1\n"),
       "Error: a map value is not an integer, map: map.asc [row 2:col 2]\n"},
      {"header keyword too long", map_real, "northing: 300\nsouth: 0\n",
       "Error: unable to read the six header lines of map: map.asc\n" + expected_header},
      // Only a whole, finite number in range is a value: no prefix, no
      // hexadecimal, no nan or inf, nothing beyond what a quantity can be.
      {"real value with a stray letter", map_real,
       map_text(3, 4, "0 2y57.260 1 0\n1 1 1 1\n1 1 1 1\n"),
       "Error: a map value is not a number, map: map.asc [row 1:col 2]\n"},
      {"hexadecimal real value", map_real, map_text(3, 4, "0 1 1 0\n0x10 1 1 1\n1 1 1 1\n"),
       "Error: a map value is not a number, map: map.asc [row 2:col 1]\n"},
      {"nan real value", map_real, map_text(3, 4, "0 1 1 0\n1 1 1 1\n1 1 1 nan\n"),
       "Error: a map value is not a number, map: map.asc [row 3:col 4]\n"},
      {"real value out of range", map_real, map_text(3, 4, "0 1e308 1 0\n1 1 1 1\n1 1 1 1\n"),
       "Error: a map value is not a number, map: map.asc [row 1:col 2]\n"},
      {"id beyond the int range", map_index, map_text(3, 4, "0 2147483648 1 0\n"),
       "Error: a map value is not an integer, map: map.asc [row 1:col 2]\n"},
      {"header edge not a number", map_real,
       "north: nan\nsouth: 0\neast: 400\nwest: 0\nrows: 3\ncols: 4\n",
       "Error: unable to read the six header lines of map: map.asc\n" + expected_header},
      {"header rows with a stray letter", map_real,
       "north: 300\nsouth: 0\neast: 400\nwest: 0\nrows: 3x\ncols: 4\n",
       "Error: unable to read the six header lines of map: map.asc\n" + expected_header},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    // The record is global and would keep the flag of the previous case, which would let a later
    // case pass without raising an error itself.
    global_error = error_record{};
    std::vector<double> a(6, -1.0);
    std::vector<int> ids(6, -1);
    int **dest = nullptr;
    alloc_int_matrix_named(&dest, 4, 5, "dest");
    // Index mode must get null here so that it finds the cell ids in the fixture's mask; the
    // freshly allocated `dest` holds none.
    EXPECT_FALSE(
        read(c.text, c.mode, a.data(), nullptr, ids.data(), c.mode == map_mask ? dest : nullptr));
    // Compared as a whole, so a second message or a stray warning fails too. The stop adds one
    // newline to each message.
    EXPECT_EQ(out, c.message + "\n");
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(global_error.code, 0);  // reported at once
    free_matrix(&dest);
  }
}

TEST_F(read_ascii_map_test, size_mismatch_leaves_destinations_untouched) {
  std::vector<double> a(6, -1.0);
  EXPECT_FALSE(read(map_text(4, 4, "1 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 1 1\n"), map_real, a.data(),
                    nullptr, nullptr, nullptr));
  EXPECT_EQ(a, std::vector<double>(6, -1.0));
  // The header values are handed over before the size is compared, so the caller sees the 4 rows
  // that caused the refusal.
  EXPECT_EQ(rows, 4);  // the header is still given
}

// The grid is allocated from the map's size only when the file can hold it:
// a typo'd header or card never asks for gigabytes.
TEST_F(read_ascii_map_test, size_check_comes_before_the_grid_is_allocated) {
  struct size_case {
    const char *what;
    std::string text;
    int rows, cols;
    const char *message;  // null: fits
  };
  // The fitting map is as tight as it can be: 12 one-digit values and 11 separators, 23 characters
  // with no final newline. The last case agrees with its header, so only the file length can
  // refuse it: 50000 x 60000 is 3,000,000,000 cells, a count that does not fit a 32-bit int.
  const size_case cases[] = {
      {"fits", map_text(3, 4, "0 1 1 0\n1 1 0 0\n0 0 0 1"), 3, 4, nullptr},
      {"card differs", map_text(3, 4, "0 1 1 0\n1 1 0 0\n0 0 0 1\n"), 30000, 4,
       "Incorrect number of rows in map: map.asc\n"
       "  The header of map.asc gives 3 rows and 4 columns; the model grid has 30000 rows and 4 "
       "columns (the \"rows\" and \"cols\" cards).\n"},
      {"file too short for its header", map_text(50000, 60000, "0 1 1 0\n"), 50000, 60000,
       "Unexpected end of file in file: map.asc\n"},
  };
  for (const size_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    tolva_test::write_file("map.asc", c.text);
    guarded_file file;
    ASSERT_TRUE(file.open("map.asc", "r"));
    testing::internal::CaptureStdout();
    const bool fits = map_size_fits(file, "map.asc", c.rows, c.cols);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fits, c.message == nullptr) << out;
    if (c.message != nullptr) {
      EXPECT_EQ(out, std::string(c.message) + "\n");
    }
    // Checked after refusals as well as after the fit: the size check has read the header, and the
    // reader must find it again from the start.
    EXPECT_EQ(std::ftell(file.file), 0) << "rewound for the reading";
  }
}

TEST_F(read_ascii_map_test, other_modes_read_only_the_header) {
  // One row of values would end a real or integer map early; mode 0 succeeds because it stops
  // after the header.
  EXPECT_TRUE(read(map_text(3, 4, "1 1 1 1\n"), 0, nullptr, nullptr, nullptr, nullptr));
  // No value was looked at, so none counted as non-zero, and the warning appears although the file
  // holds ones.
  EXPECT_EQ(out, "Warning: Map contains only zero values. Map: map.asc\n");
  EXPECT_EQ(cols, 4);
}

}  // namespace
