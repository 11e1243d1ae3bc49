// Tests of the mapping-table file at line level: card recognition, the
// INDEX_MAP look-up, the fixed-column rows, the PRECIP_CONC line and the
// quoted-text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"

namespace {

using input_test::column_header;
using input_test::table_row;

// All cases share one file handle. A reference returned by open therefore refers to the newest
// file as soon as open is called again.
class mapping_table_file_test : public input_test::input_fixture {
 protected:
  // Writes `text` and opens it at its start.
  guarded_file &open(const std::string &text) {
    tolva_test::write_file("t.cmt", text);
    file.close();
    // An ASSERT cannot stand here, since it returns without a value and this function returns a
    // reference.
    EXPECT_TRUE(file.open("t.cmt", "r"));
    return file;
  }
  guarded_file file;
};

TEST(mapping_table_codes, card_words_by_their_own_length) {
  // A card matches by its leading characters: VQT_SOIL_KMX still gives the code of VQT_SOIL_KM.
  // GROUNDWATER_BOUNDARY must therefore be told apart from the shorter GROUNDWATER, which it also
  // begins with.
  const std::vector<std::pair<const char *, int>> cases = {
      {"ROUGHNESS Soils", 0},
      {"ROUGH_EXP Soils", 33},
      {"GROUNDWATER_BOUNDARY gw", 18},
      {"GROUNDWATER gw", 17},
      {"NUM_IDS 4", 137},
      {"INDEX_MAP a.idx A", 138},
      {"VQT_SOIL_KMX", 31},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP s", 6},
      {"RATINGCURVES", 202},
      {"PRECIP_CONC 1 2", 50000},
      {"roughness Soils", 0},
      {"ID    DESCRIPTION", 0},
      {"", 0},
  };
  for (const auto &[line, code] : cases) EXPECT_EQ(table_type_code(line), code) << line;
  // table_type_code gives 0 for ROUGHNESS, the same as for a line that is no card.
  // mapping_line_code is the one that tells the two apart, by returning 1.
  EXPECT_EQ(mapping_line_code("ROUGHNESS Soils"), 1);
  EXPECT_EQ(mapping_line_code("ROUGH_EXP Soils"), 33);
}

TEST(mapping_table_codes, names_and_column_counts) {
  char name[kind_text_size];
  const std::vector<std::pair<int, const char *>> cases = {
      {1, "ROUGHNESS"}, {31, "VQT_SOIL_KM"}, {202, "RATINGCURVES"}, {60000, "PARTITION"}, {99, ""}};
  for (const auto &[code, word] : cases) {
    table_type_name(code, name);
    EXPECT_STREQ(name, word);
  }
  EXPECT_EQ(value_columns_per_type[4], 7);
  EXPECT_EQ(value_columns_per_type[16], 3);
  EXPECT_EQ(value_columns_per_type[33], 1);
  EXPECT_EQ(value_columns_per_type[34], 0);
}

TEST_F(mapping_table_file_test, look_up_matches_the_map_name_exactly) {
  struct look_up {
    const char *what;
    std::string file;
    int code;
    int found;
    const char *index_file;
  };
  const std::string head = "TOLVA_INDEX_MAP_TABLES\n";
  // The map name is the whole rest of the line, so it may contain blanks, and a trailing blank
  // makes it a different name. Declarations count up to the first table card; INDEX_MAP b.idx
  // after the RETENTION table is not seen.
  const std::vector<look_up> cases = {
      {"name to the end of the line", head + "INDEX_MAP soils.idx Soils\nROUGHNESS Soils\n", 1, 1,
       "soils.idx"},
      {"trailing blank differs", head + "INDEX_MAP soils.idx Soils \nROUGHNESS Soils\n", 1, 0, ""},
      {"quoted file name with a blank",
       head + "INDEX_MAP \"my maps/soil types.idx\" Soil types\nRETENTION Soil types\n", 3, 1,
       "my maps/soil types.idx"},
      {"later declaration wins",
       head + "INDEX_MAP a.idx Soils\nINDEX_MAP b.idx Soils\nRETENTION Soils\n", 3, 1, "b.idx"},
      {"declaration after a table is none",
       head + "INDEX_MAP a.idx A\nRETENTION A\nINDEX_MAP b.idx B\nROUGHNESS B\n", 1, 0, ""},
      {"no declarations", head + "ROUGHNESS A\nNUM_IDS 1\n", 1, 0, ""},
      {"file ends after declarations", head + "INDEX_MAP a.idx A\n", 1, 0, ""},
      {"card without a map name", head + "INDEX_MAP a.idx A\nROUGHNESS\n", 1, 0, ""},
      {"wrong header", "TOLVA_INDEX_MAP\nINDEX_MAP a.idx A\nROUGHNESS A\n", 1, 0, ""},
      {"ROUGH_EXP is not the roughness table", head + "INDEX_MAP a.idx A\nROUGH_EXP A\n", 1, 0, ""},
      {"series index table names no map", head + "INDEX_MAP a.idx A\nTIME_SERIES_INDEX\n", 15, 1,
       ""},
  };
  for (const look_up &c : cases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand to show that a failed look-up clears the name instead of leaving the old
    // one.
    char index_file[file_name_size] = "junk";
    EXPECT_EQ(find_table_index_map(open(c.file), c.code, index_file), c.found);
    EXPECT_STREQ(index_file, c.index_file);
  }
}

TEST_F(mapping_table_file_test, count_lines_and_column_header) {
  // The calls below share one read position and each consumes lines, so their order has to follow
  // the file.
  guarded_file &f = open(
      "TOLVA_INDEX_MAP_TABLES\nSEDIMENTS\nNUM_SED 3\nRATINGCURVES\nNUM_IDS 2\nPRECIP_CONC 1\n"
      "header\nrow\n");
  EXPECT_EQ(seek_sediment_table(f), 1);
  EXPECT_EQ(read_num_sed(f), 3);
  EXPECT_EQ(read_num_ids(f), 0);  // the RATINGCURVES line is no count line
  EXPECT_EQ(read_num_ids(f), 2);
  skip_table_header(f);  // PRECIP_CONC is a card line; "header" is the column header
  char line[line_buffer_size];
  ASSERT_TRUE(read_line(line, f, line_buffer_size));
  EXPECT_STREQ(line, "row");
  // This open also moves f to the new file, since both are the same handle.
  EXPECT_EQ(seek_rating_curve_table(open("TOLVA_INDEX_MAP_TABLES\nNUM_IDS 2\n")), 0);
}

TEST_F(mapping_table_file_test, rows_take_the_id_and_the_values_from_character_87) {
  struct row_case {
    const char *what;
    std::string line;
    int k;
    int result;
    int id;
    std::vector<double> values;
  };
  // Columns are fixed, so numbers in the description are never taken as values. In the last row
  // six blanks precede the 7, which puts it in character 7: the ID field is blank and the row
  // fails, although the 1 stands properly in character 87.
  const std::vector<row_case> cases = {
      {"two values", table_row(12, "Loam 2 3", "0.25   7.5"), 2, 1, 12, {0.25, 7.5}},
      {"blanks before the first value", table_row(3, "x", "     1e-3\t4"), 2, 1, 3, {1e-3, 4}},
      {"a number in the description is no value", table_row(4, "Forest 0.3", ""), 1, 0, 4, {0}},
      {"line of 80 characters", std::string("5     ") + std::string(74, 'a') + "\n", 1, 0, 5, {0}},
      {"a missing value does not read", table_row(6, "x", "0.035"), 2, 0, 6, {0.035, 0}},
      {"id only in characters 1 to 6", "      7" + std::string(79, ' ') + "1\n", 1, 0, 0, {0}},
  };
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.what);
    guarded_file &f = open(c.line);
    int id = 0;
    // Values are stored from index 1, hence one entry more than k.
    std::vector<double> values(static_cast<std::size_t>(c.k) + 1, 0.0);
    EXPECT_EQ(read_table_row(f, id, c.k, values.data()), c.result);
    // After a failed row the ID is compared if the case names a nonzero one, and the values are
    // not compared at all.
    if (c.result == 1 || c.id != 0) {
      EXPECT_EQ(id, c.id);
    }
    if (c.result == 1) {
      EXPECT_EQ(std::vector<double>(values.begin() + 1, values.end()), c.values);
    }
  }
  int id = 0;
  double v[2];
  // End of file gives -1, which callers can tell from the 0 of a row that does not read.
  EXPECT_EQ(read_table_row(open(""), id, 1, v), -1);
}

TEST_F(mapping_table_file_test, bad_rows_stop_the_table_with_their_message) {
  struct bad_case {
    const char *what;
    std::string rows;
    std::string message;
  };
  // In the second case the 5 stands in character 9, within the description, so the row counts as
  // having no value.
  const std::vector<bad_case> cases = {
      {"too few rows", table_row(1, "a", "1"),
       "Error: the mapping table file t.cmt ends after 1 of the 2 rows of table RETENTION.\n"},
      {"value before character 87", table_row(1, "a", "1") + "2     b 5\n",
       "Error: row 2 of table RETENTION in the mapping table file t.cmt does not read: it needs "
       "an ID in characters 1 to 6 and 1 values from character 87 on.\n"},
      {"id 0", table_row(1, "a", "1") + table_row(0, "b", "2"),
       "Error: row 2 of table RETENTION in the mapping table file t.cmt has ID 0; IDs run from 1 "
       "to 1000000.\n"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    guarded_file &f = open(c.rows);
    int ids[3];
    double row_values[3][2] = {};
    // Row pointers imitate an allocated matrix; row 0 and column 0 stay unused.
    double *table[3] = {row_values[0], row_values[1], row_values[2]};
    int largest = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(read_table_rows(f, "RETENTION", 2, 1, ids, table, largest));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message + "\n");
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(mapping_table_file_test, precip_conc_line_before_the_column_header) {
  // The -1 entries show which values the reader writes: two from the line and a 0 for the third.
  double conc[4] = {-1, -1, -1, -1};
  guarded_file &f = open("PRECIP_CONC 0.5 1.5\n" + column_header + table_row(1, "a", "1"));
  read_precip_conc(f, 3, conc);
  EXPECT_EQ(conc[1], 0.5);
  EXPECT_EQ(conc[2], 1.5);
  EXPECT_EQ(conc[3], 0.0);  // a missing value gives 0
  int id = 0;
  double v[2];
  EXPECT_EQ(read_table_row(f, id, 1, v), 1);
  // Without the line, the line read was the column header.
  double none[2] = {-1, -1};
  // read_precip_conc has to read a line to learn whether it is a PRECIP_CONC card. Here that uses
  // up the column header, so skipping a header afterwards would lose the first row; ID 2 proves
  // that it is still there.
  guarded_file &g = open(column_header + table_row(2, "a", "1"));
  read_precip_conc(g, 1, none);
  EXPECT_EQ(none[1], -1);
  EXPECT_EQ(read_table_row(g, id, 1, v), 1);
  EXPECT_EQ(id, 2);
}

TEST(mapping_table_text, lookup_keeps_the_last_row_of_an_id) {
  double rows[4][3] = {{0, 0, 0}, {0, 1.0, 10.0}, {0, 2.0, 20.0}, {0, 3.0, 30.0}};
  double *table[4] = {rows[0], rows[1], rows[2], rows[3]};
  const int ids[4] = {0, 2, 5, 2};
  double lookup[6] = {9, 9, 9, 9, 9, 9};
  // Takes column 2 of the three rows for IDs up to 5. ID 2 is first given 10 and then 30 by row 3,
  // ID 5 gets 20, and the 9s of IDs 1, 3 and 4 become 0.
  build_id_value_lookup(table, 3, 2, ids, 5, lookup);
  EXPECT_EQ(std::vector<double>(lookup + 1, lookup + 6), (std::vector<double>{0, 30, 0, 0, 20}));
}

TEST(mapping_table_text, quoted_texts) {
  // A writable array and not a literal, because the extraction removes the quoted text from the
  // front of the line.
  char line[] = "\"Lead in soil\"  \"pb map\" \"pb.out\"";
  char text[64];
  EXPECT_TRUE(extract_quoted_text(line, text, sizeof text));
  EXPECT_STREQ(text, "\"Lead in soil\"");
  EXPECT_STREQ(line, "  \"pb map\" \"pb.out\"");
  strip_quotes(text);
  EXPECT_STREQ(text, "Lead in soil");
  char small[4];
  char again[] = "\"long text\" rest";
  // The text does not fit into 4 characters, yet it is still removed from the line, so the caller
  // can go on with what follows.
  EXPECT_FALSE(extract_quoted_text(again, small, sizeof small));
  EXPECT_STREQ(again, " rest");
}

}  // namespace
