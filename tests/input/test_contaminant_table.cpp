// Tests of the contaminant table reader on a stored table of two
// contaminants and on broken copies of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"

namespace {

using input_test::test_grid;

// The reader's results are kept as members, so a test that reads more than once has to clear them
// in between.
class contaminant_table_test : public input_test::input_fixture {
 protected:
  void SetUp() override {
    input_fixture::SetUp();
    copy_data("contaminants");
    // The stored text is kept in memory because `read()` overwrites the file. Each broken copy is
    // therefore made from the intact table and not from the copy before it.
    original = tolva_test::read_file("contam.cmt");
  }
  void TearDown() override {
    // The reader fills both text lists through the addresses of these pointers, and the fixture
    // owns them afterwards.
    free_matrix(&descriptions);
    free_matrix(&names);
    input_fixture::TearDown();
  }
  // Reads the table file `text` (the stored table when empty).
  int read(const std::string &text = "") {
    // An empty argument stands for the stored table, so an empty file can't be tested through this
    // helper.
    tolva_test::write_file("contam.cmt", text.empty() ? original : text);
    contaminant_arrays arrays = {};
    for (std::size_t i = 0; i < arrays.size(); i++) arrays[i] = &columns[i];
    // A null entry tells the reader to skip that column. `columns[2]` then stays without rows,
    // which the first test checks.
    arrays[2] = nullptr;  // a column nobody asked for
    testing::internal::CaptureStdout();
    const int got = read_contaminant_table("contam.cmt", arrays, precip, partition, grid.ctx(1),
                                           grid.num_cells, count, &descriptions, &names);
    out = input_test::without_open_notes(testing::internal::GetCapturedStdout());
    return got;
  }
  // The stored table with `from` replaced by `to`.
  std::string edited(const std::string &from, const std::string &to) const {
    std::string text = original;
    // Only the first match is replaced, so removing "NUM_IDS 1" touches one contaminant and leaves
    // a later one intact. `from` has to occur in the stored table: otherwise `find` returns npos
    // and `replace` throws.
    text.replace(text.find(from), from.size(), to);
    return text;
  }

  // Six cells are active, numbered row by row: cells 1 and 2 in the first row and 3 to 6 in the
  // second.
  test_grid grid{{"0110", "1111"}};
  std::string original, out;
  guarded_array2d<double> columns[contaminant_columns];
  guarded_array<double> precip, partition;
  // The start value of -1 differs from any count the tests expect, so a count that was not written
  // shows up.
  int count = -1;
  char **descriptions = nullptr;
  char **names = nullptr;
};

TEST_F(contaminant_table_test, each_contaminant_gets_its_texts_lines_and_map) {
  ASSERT_EQ(read(), 1);
  EXPECT_EQ(out,
            "\nReading contaminant table...  2 contaminants found\n"
            "  Checking Lead...............................found and read index map\n"
            "  Checking Zinc dissolved.....................found and read index map\n");
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(descriptions[1], "Lead");
  EXPECT_STREQ(names[2], "zinc.out");
  EXPECT_DOUBLE_EQ(precip[1], 0.5);
  EXPECT_DOUBLE_EQ(precip[2], 0.25);
  EXPECT_DOUBLE_EQ(partition[1], 12.0);
  EXPECT_DOUBLE_EQ(partition[2], 3.0);
  // Lead by cell: ids 1 2 / 2 2 1 1; zinc everywhere id 1.
  const double *load = columns[3].row(1);
  // ID 1 carries a load of 5 and ID 2 a load of 1, so the IDs 1 2 2 2 1 1 become 5 1 1 1 5 5. The
  // range starts at 1 because slot 0 belongs to no cell.
  EXPECT_EQ(std::vector<double>(load + 1, load + 7), (std::vector<double>{5, 1, 1, 1, 5, 5}));
  EXPECT_DOUBLE_EQ(columns[7].row(1)[2], 50.0);
  // The column index counts from 0, but the row is the contaminant and the position the cell, both
  // from 1. This is zinc in cell 6.
  EXPECT_DOUBLE_EQ(columns[0].row(2)[6], 0.3);
  EXPECT_EQ(columns[2].row_count, 0);
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(contaminant_table_test, broken_tables_fail_with_code_69) {
  struct bad_case {
    const char *what;
    std::string text;
    const char *line;  // a line the reader prints about it
  };
  // A bad map name does not end the reading: the first case expects zinc to be checked after lead
  // has failed. The oversized count is refused against what the rest of the file can hold, before
  // it can size any array.
  const std::vector<bad_case> cases = {
      {"map name without quotes", edited("\"Lead\" \"Lead map\"", "\"Lead\" Lead map"),
       "  Checking Lead...............................unable to match index map\n"
       "  Checking Zinc dissolved.....................found and read index map\n"},
      {"PRECIP_CONC line missing", edited("PRECIP_CONC 0.5\n", ""),
       "Error in reading the precip concentration of constituent #1\n"},
      {"NUM_IDS line missing", edited("NUM_IDS 1\n", ""), "no NUM_IDS line\n"},
      {"NUM_CONTAM line missing", edited("NUM_CONTAM 2\n", ""), "no NUM_CONTAM line\n"},
      // A typo'd count would size a map per contaminant by it.
      {"NUM_CONTAM beyond the file", edited("NUM_CONTAM 2", "NUM_CONTAM 51800"),
       "NUM_CONTAM 51800: the rest of the file holds no more than"},
      {"no table", edited("CONTAMINANT_TRANSPORT", "CONTAMINANTS"),
       "no CONTAMINANT_TRANSPORT table\n"},
      {"wrong header", edited("TOLVA_INDEX_MAP_TABLES", "INDEX_MAP_TABLES"), ""},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    // The error record, the arrays and the texts outlive one case. Without this reset a flag
    // raised earlier would satisfy the check at the end of the loop.
    global_error = error_record{};
    precip = guarded_array<double>();
    partition = guarded_array<double>();
    for (auto &a : columns) a = guarded_array2d<double>();
    free_matrix(&descriptions);
    free_matrix(&names);
    EXPECT_EQ(read(c.text), 0);
    // The wrong-header case gives an empty line, which is found in any output, so that case rests
    // on the general message below.
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find("\nError reading the contaminant transport tables in the mapping table "
                       "file.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(contaminant_table_test, missing_index_map_stops_at_once) {
  // The table still names the map, so it is the opening that fails. Unlike a bad map name, this
  // ends with its own message and without the general one.
  std::filesystem::remove("zn.idx");
  EXPECT_EQ(read(), 0);
  EXPECT_NE(out.find("Zinc dissolved.....................unable to open index map file.\n"
                     "\nUnable to open index file zn.idx\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Error reading the contaminant"), std::string::npos);
}

TEST_F(contaminant_table_test, a_count_of_zero_reads_nothing) {
  // The result is 0 as for a failure, but the error flag stays down. A caller has to look at the
  // flag to tell an empty table from a broken one.
  EXPECT_EQ(read(edited("NUM_CONTAM 2", "NUM_CONTAM 0")), 0);
  EXPECT_EQ(out, "\nReading contaminant table...  0 contaminants found\n");
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(precip.count, 0);
}

}  // namespace
