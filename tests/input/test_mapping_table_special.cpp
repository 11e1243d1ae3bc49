// Tests of the sediment, soil-erosion, well and wetland tables of the
// mapping-table file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"
#include "overland/overland.h"
#include "soil/soil.h"

namespace {

using input_test::cells;
using input_test::column_header;
using input_test::map_text;
using input_test::table_row;
using input_test::test_grid;

// Binds the map name A to a.idx, so a test whose table line ends in A writes a.idx before it calls
// the reader.
const std::string head = "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP a.idx A\n";

// A sediment class line: description in characters 1 to 40, values from 41.
std::string class_line(const std::string &description, const std::string &values) {
  // The format pads the description to 40 characters but does not cut it, so a longer one would
  // push the values past character 41. Text beyond the 256 bytes is dropped.
  char text[256];
  std::snprintf(text, sizeof text, "%-40s%s\n", description.c_str(), values.c_str());
  return text;
}

// Each test writes its files, calls one reader between capture() and finish(), and then checks the
// arrays, the return value, global_error or the text in out.
class special_table_test : public input_test::input_fixture {
 protected:
  // Cells count from 1 along the rows, skipping zeros: row 1 holds cells 1 and 2 in columns 2 and
  // 3, row 2 holds cells 3 to 6. Map values under a 0 reach no cell.
  test_grid grid{{"0110", "1111"}};  // 6 active cells
  std::string out;

  void capture() { testing::internal::CaptureStdout(); }
  // Ends the capture begun by capture() and must follow it before any check of out. File-opening
  // notes are taken out so that whole messages can be compared.
  void finish() { out = input_test::without_open_notes(testing::internal::GetCapturedStdout()); }
};

// The 2.0 in the first description lies before character 41 and must not be read as a value. The
// lines also mix commas with blanks and use quotes to keep a file name with a space in one piece.
TEST_F(special_table_test, sediment_classes_from_character_41) {
  tolva_test::write_file("t.cmt", head + "SEDIMENTS\nNUM_SED 2\nclasses\n" +
                                      class_line("Clay 2.0", "2.65, 0.002, 0.8  clay.out") +
                                      class_line("Sand", "2.65 0.5 0.1 \"sand out.txt\""));
  // Starts at -1 so that a reader that never sets the count is noticed.
  int count = -1;
  double *spec_grav = nullptr, *part_diam = nullptr, *f_bind = nullptr;
  char **names = nullptr;
  // Success is 0 here, while the erosion, well and wetland readers return 1 for a table they have
  // read.
  EXPECT_EQ(read_sediment_table("t.cmt", count, &spec_grav, &part_diam, &names, &f_bind), 0);
  ASSERT_EQ(count, 2);
  // Classes count from 1, so spec_grav[1] belongs to Clay and f_bind[2] to Sand.
  EXPECT_DOUBLE_EQ(spec_grav[1], 2.65);
  EXPECT_DOUBLE_EQ(part_diam[1], 0.002);
  EXPECT_DOUBLE_EQ(f_bind[2], 0.1);
  EXPECT_STREQ(names[1], "clay.out");
  EXPECT_STREQ(names[2], "sand out.txt");
  // The reader allocated these through the pointers it was given, and the caller has to release
  // them.
  free_vector(&spec_grav);
  free_vector(&part_diam);
  free_vector(&f_bind);
  free_matrix(&names);
}

// A count of zero and an absent table both mean no sediment and raise no error. A class line that
// cannot be read sets the error flag, and the count still ends at 0.
TEST_F(special_table_test, sediment_tables_without_classes_or_with_bad_lines) {
  struct sediment_case {
    const char *what;
    std::string file;
    int flag;
  };
  // The short class line has 21 characters and so ends before the values would begin at 41. The
  // last case has the right layout but two of the three numbers and no file name.
  const std::vector<sediment_case> cases = {
      {"no classes", head + "SEDIMENTS\nNUM_SED 0\n", 0},
      {"no table", head, 0},
      {"class line too short", head + "SEDIMENTS\nNUM_SED 1\nclasses\nClay 2.65 0.002 0.8 c\n", 1},
      {"class value missing",
       head + "SEDIMENTS\nNUM_SED 1\nclasses\n" + class_line("Clay", "2.65 0.002"), 1},
  };
  for (const sediment_case &c : cases) {
    SCOPED_TRACE(c.what);
    // The error record is global, so a flag raised by one case would otherwise still stand in the
    // next.
    global_error = error_record{};
    tolva_test::write_file("t.cmt", c.file);
    int count = -1;
    double *spec_grav = nullptr, *part_diam = nullptr, *f_bind = nullptr;
    char **names = nullptr;
    capture();
    read_sediment_table("t.cmt", count, &spec_grav, &part_diam, &names, &f_bind);
    finish();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(global_error.error_flag, c.flag);
    if (c.flag == 0) {
      // Tested just for the cases without an error; the frees below run for every case, with null
      // pointers as well.
      EXPECT_EQ(spec_grav, nullptr);  // nothing allocated
    }
    free_vector(&spec_grav);
    free_vector(&part_diam);
    free_vector(&f_bind);
    free_matrix(&names);
  }
}

TEST_F(special_table_test, soil_erosion_columns_and_class_fractions) {
  tolva_test::write_file("a.idx", map_text(2, 4, "0 1 2 0\n2 2 1 1\n"));
  // Each row gives five soil values and then one fraction per sediment class, so NUM_SED 2 makes
  // seven numbers.
  tolva_test::write_file("t.cmt", head + "SOIL_EROSION_PROPS A\nNUM_IDS 2\nNUM_SED 2\n" +
                                      column_header + table_row(1, "a", "1 2 3 4 5 0.25 0.75") +
                                      table_row(2, "b", "6 7 8 9 10 0.5 0.5"));
  // The readers index cells from 1. Slot 0 holds -1 and must still hold it afterwards, which the
  // comparison of splash checks.
  std::vector<double> splash = cells(6), coef = cells(6), expo = cells(6), crit = cells(6),
                      sed_k = cells(6);
  double ***fract = nullptr;
  // Indexed by cell, then class, then a third index up to 4, of which the table fills the first.
  alloc_cube_named(6, 2, 4, &fract, "sed_fract");
  capture();
  EXPECT_EQ(read_soil_erosion_table("t.cmt", splash.data(), coef.data(), expo.data(), crit.data(),
                                    sed_k.data(), fract, grid.ctx(), 2),
            1);
  finish();
  // Cells 1 to 6 carry the map IDs 1 2 2 2 1 1. ID 1 has 1 as its first value and ID 2 has 6,
  // which gives 1 6 6 6 1 1 after the untouched slot 0.
  EXPECT_EQ(splash, (std::vector<double>{-1, 1, 6, 6, 6, 1, 1}));
  EXPECT_DOUBLE_EQ(sed_k[2], 10.0);
  EXPECT_DOUBLE_EQ(fract[1][1][1], 0.25);
  EXPECT_DOUBLE_EQ(fract[1][2][1], 0.75);
  EXPECT_DOUBLE_EQ(fract[3][2][1], 0.5);
  // The fractions go to third index 1 alone; index 2 keeps its zero.
  EXPECT_DOUBLE_EQ(fract[3][2][2], 0.0);
  // Two classes where the SEDIMENTS table has three: code 91, left for the driver.
  global_error = error_record{};
  capture();
  // The last argument is the class count the caller expects. It is now 3 against NUM_SED 2 in the
  // file, and the reader returns 0 with the expected count in ival1 and the found one in ival2.
  EXPECT_EQ(read_soil_erosion_table("t.cmt", splash.data(), coef.data(), expo.data(), crit.data(),
                                    sed_k.data(), fract, grid.ctx(), 3),
            0);
  finish();
  EXPECT_EQ(global_error.code, 91);
  EXPECT_EQ(global_error.ival1, 3);
  EXPECT_EQ(global_error.ival2, 2);
  free_cube(&fract);
}

TEST_F(special_table_test, wells_are_placed_at_their_cells) {
  // ID 3 lies on cells 1 and 6 and ID 5 on cell 5, so two table rows make three placed wells.
  tolva_test::write_file("a.idx", map_text(2, 4, "0 3 0 0\n0 0 5 3\n"));
  // The first value chooses the kind: with 0 the second value is a rate, with 1 it is the index of
  // a series.
  tolva_test::write_file("t.cmt", head + "WELL_TABLE A\nNUM_IDS 2\n" + column_header +
                                      table_row(3, "constant", "0 2.5 0") +
                                      table_row(5, "series", "1 4 0"));
  capture();
  EXPECT_EQ(read_well_table("t.cmt", grid.ctx()), 1);
  finish();
  EXPECT_EQ(well_table, nullptr);  // freed after the placement
  std::vector<std::vector<double>> placed;
  // Walks the list from its head, turning each entry into cell, kind, rate and series index so
  // that the whole list is compared at once.
  for (const well_entry *w = placed_wells; w != nullptr; w = w->next)
    placed.push_back({double(w->id), double(w->use_series), w->rate, double(w->series_index)});
  // The list runs from the last cell to the first: 6, 5, 1. A constant well keeps series index 0
  // and a series well keeps rate 0, so each uses one of the two fields.
  EXPECT_EQ(placed,
            (std::vector<std::vector<double>>{{6, 0, 2.5, 0}, {5, 1, 0.0, 4}, {1, 0, 2.5, 0}}));
}

// The kind and a series well's index become integers: a value no int holds
// is refused (its conversion would be undefined); a constant well's rate is
// any number.
TEST_F(special_table_test, well_kinds_and_series_indexes_beyond_an_int_are_refused) {
  struct well_case {
    const char *values;
    int result;
  };
  // 3e9 exceeds the largest 32-bit int, 2147483647. It is refused as a kind or as the index of a
  // series well, yet accepted as the rate of kind 0. Kind 2 fits an int and is accepted too.
  const well_case cases[] = {
      {"1.11111e13 4 0", 0}, {"1 3e9 0", 0}, {"-3e9 4 0", 0}, {"0 3e9 0", 1}, {"2 4 0", 1}};
  tolva_test::write_file("a.idx", map_text(2, 4, "0 3 0 0\n0 0 0 0\n"));
  for (const well_case &c : cases) {
    SCOPED_TRACE(c.values);
    global_error = error_record{};
    tolva_test::write_file("t.cmt", head + "WELL_TABLE A\nNUM_IDS 1\n" + column_header +
                                        table_row(3, "well", c.values));
    capture();
    EXPECT_EQ(read_well_table("t.cmt", grid.ctx()), c.result);
    finish();
    // Result and error flag must agree: a refused row returns 0 and sets the flag, an accepted one
    // returns 1 and leaves it clear.
    EXPECT_EQ(global_error.error_flag, c.result == 0 ? 1 : 0) << out;
    if (c.result == 0) {
      EXPECT_NE(out.find("WELL_TABLE row of ID 3"), std::string::npos) << out;
    }
    // The table is released whether the row was accepted or refused.
    EXPECT_EQ(well_table, nullptr);
    // Accepted cases leave a well in the global list, which would carry over into the next case.
    placed_wells_free();
  }
}

TEST_F(special_table_test, wetlands_are_numbered_by_first_appearance) {
  // The cells read 7 7 3 0 3 7 in order. ID 7 is met first and becomes wetland 1, ID 3 becomes
  // wetland 2, although the table lists 3 before 7.
  tolva_test::write_file("a.idx", map_text(2, 4, "0 7 7 0\n3 0 3 7\n"));
  tolva_test::write_file("t.cmt", head + "WETLAND_PROPERTIES A\nNUM_IDS 2\n" + column_header +
                                      table_row(3, "marsh", "10 20 86400 40 172800 0.05 500") +
                                      table_row(7, "fen", "1 2 3 4 5 6 7"));
  guarded_array<wetland_record> records;
  // Filled with -1 so that the 0 expected at cell 4 proves that the reader wrote it and did not
  // just leave it.
  std::vector<int> mask(7, -1);
  int num = 0;
  capture();
  // Asserted, because the records read below exist only after a successful read.
  ASSERT_EQ(read_wetland_table("t.cmt", num, records, mask.data(), grid.ctx()), 1);
  finish();
  EXPECT_EQ(num, 2);
  EXPECT_EQ(mask, (std::vector<int>{-1, 1, 1, 2, 0, 2, 1}));
  // Records follow the wetland number and not the row order, so marsh, ID 3, is records[2]. Its
  // second value 20 is stored as 0.02, a division by 1000; its third and fifth, 86400 and 172800,
  // are divided by 86400 and become 1.0 and 2.0.
  const wetland_record &marsh = records[2];
  EXPECT_DOUBLE_EQ(marsh.threshold_depth, 0.02);
  EXPECT_DOUBLE_EQ(marsh.base_coef, 1.0);
  EXPECT_DOUBLE_EQ(marsh.laminar_coef, 2.0);
  EXPECT_DOUBLE_EQ(marsh.wetland_n, 0.05);
  EXPECT_DOUBLE_EQ(records[1].threshold_depth, 0.002);
}

TEST_F(special_table_test, bad_wetland_tables) {
  struct bad_case {
    const char *what;
    std::string map;
    std::string rows;
    int n;
    int code;  // 0: an explained error
  };
  // The first map has three IDs against two rows. In the third case the counts agree, so ID 9 has
  // to be found by comparing the IDs themselves. In the last, ID 1 appears twice, which makes
  // three rows for three map IDs while ID 2 has none.
  const std::vector<bad_case> cases = {
      {"map with three wetlands", "0 1 2 0\n3 3 3 3\n",
       table_row(1, "a", "1 1 1 1 1 1 1") + table_row(3, "b", "1 1 1 1 1 1 1"), 2, 67},
      {"largest id 301", "0 301 5 0\n5 5 5 5\n",
       table_row(5, "a", "1 1 1 1 1 1 1") + table_row(301, "b", "1 1 1 1 1 1 1"), 2, 68},
      {"row not in the map", "0 1 1 0\n2 2 2 2\n",
       table_row(1, "a", "1 1 1 1 1 1 1") + table_row(9, "c", "1 1 1 1 1 1 1"), 2, 0},
      {"map id without a row", "0 1 2 0\n3 3 3 3\n",
       table_row(1, "a", "1 1 1 1 1 1 1") + table_row(1, "b", "1 1 1 1 1 1 1") +
           table_row(3, "c", "1 1 1 1 1 1 1"),
       3, 0},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    tolva_test::write_file("a.idx", map_text(2, 4, c.map));
    tolva_test::write_file("t.cmt", head + "WETLAND_PROPERTIES A\nNUM_IDS " + std::to_string(c.n) +
                                        "\n" + column_header + c.rows);
    guarded_array<wetland_record> records;
    std::vector<int> mask(7, -1);
    int num = 0;
    capture();
    EXPECT_EQ(read_wetland_table("t.cmt", num, records, mask.data(), grid.ctx()), 0);
    finish();
    EXPECT_EQ(global_error.error_flag, 1);
    // A refused table must leave the caller's mask as it was, with no cells numbered halfway.
    EXPECT_EQ(mask, std::vector<int>(7, -1));
    // Codes 67 and 68 have messages of their own; the cases with code 0 share the text that names
    // the table.
    const char *expected = c.code == 67   ? "There is a problem with the wetlands index map"
                           : c.code == 68 ? "is over 300!"
                                          : "WETLAND_PROPERTIES table";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
  }
}

TEST_F(special_table_test, missing_tables_and_maps_of_the_special_readers) {
  // The table itself is complete and none.idx is never written, so the map is what stops the well
  // reader.
  tolva_test::write_file("t.cmt",
                         "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP none.idx A\nWELL_TABLE A\n"
                         "NUM_IDS 1\n" +
                             column_header + table_row(1, "w", "0 1 0"));
  capture();
  EXPECT_EQ(read_well_table("t.cmt", grid.ctx()), 0);
  finish();
  EXPECT_EQ(out, "\nUnable to open index file none.idx\n");
  global_error = error_record{};
  guarded_array<wetland_record> records;
  int num = 0;
  capture();
  // The file has no WETLAND_PROPERTIES table. The expected text reports that alone, without a word
  // on none.idx, and the null mask is never needed because the reader stops at the missing table.
  EXPECT_EQ(read_wetland_table("t.cmt", num, records, nullptr, grid.ctx()), 0);
  finish();
  EXPECT_EQ(out,
            "\nProblem reading mapping table file -- no entries found in table WETLAND_PROPERTIES "
            "(NUM_IDS is 0)\n");
}

}  // namespace
