// Tests of the overland lake, low-spot and layered-soil file readers: header
// and card handling, count messages, and malformed files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"
#include "overland/overland.h"
#include "soil/soil.h"

namespace {

// Each open must be followed by finish before the next open, because GoogleTest allows one capture
// per stream at a time. The texts in out and err are valid after finish.
class lake_files_test : public input_test::input_fixture {
 protected:
  // Opens `text` as a file for a reader; console texts land in out and err.
  void open(const std::string &text) {
    tolva_test::write_file("in.txt", text);
    // Tests with several cases reuse this one handle, so the file of the case before is closed
    // first.
    file.close();
    ASSERT_TRUE(file.open("in.txt", "r"));
    // Clears the error of the previous case, which would otherwise satisfy or break the flag
    // checks of the next one.
    global_error = error_record{};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  void finish() {
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  guarded_file file;
  std::string out, err;
};

TEST_F(lake_files_test, lake_cards_fill_their_lakes) {
  // Lakes are indexed by their number from 1, so two lakes need three records and record 0 stays
  // unused.
  std::vector<olake_record> lakes(3);
  open("TOLVA_Overland_Lake_File\n# two lakes\nLAKE 2 101.5 30\nlake 1 99.25 12.5\n");
  read_lake_file(file, 1, 2, lakes.data());
  finish();
  // The leading number counts the cards as they are read and is not the lake number: the card of
  // lake 2 comes first and prints as 1.
  EXPECT_EQ(out, "1   Elev: 101.50   Volume: 30.00\n2   Elev: 99.25   Volume: 12.50\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_DOUBLE_EQ(lakes[2].wse, 101.5);
  EXPECT_DOUBLE_EQ(lakes[2].init_wse, 101.5);
  EXPECT_DOUBLE_EQ(lakes[1].volume, 12.5);
}

TEST_F(lake_files_test, bad_lake_files_stop_with_their_message) {
  struct bad_case {
    const char *what;
    std::string text;
    int expected;
    std::string message;
  };
  const std::string header_text =
      "The overland lake input data file doesn't start with\n"
      " TOLVA_OVERLAND_LAKE_FILE card.\n"
      "The file format is invalid.  Program terminated.\n";
  // The header check accepts more than the full word: TOLVA_OVERLAND_LAKE without _FILE gets past
  // it and fails later for want of cards. With three cards for two lakes, the number 3 is refused
  // as out of range before the card count is compared.
  const std::vector<bad_case> cases = {
      {"first word LAKES", "LAKES\nLAKE 1 1 1\n", 1, header_text},
      {"empty first line", "\nLAKE 1 1 1\n", 1, header_text},
      {"three cards for two lakes",
       "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 1 1\nLAKE 2 1 1\nLAKE 3 1 1\n", 2,
       "Lake number 3 of a LAKE card is outside 1 to 2 (the lakes of the lake map), file "
       "in.txt\nProgram terminated.\n"},
      {"one card for two lakes", "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 1 1\n", 2,
       "Incorrect number of LAKE cards in the overland lake input data file.\n"
       "Expected 2 LAKE cards, read 1\nProgram terminated.\n"},
      {"no LAKE card", "TOLVA_OVERLAND_LAKE\n", 1,
       "Premature end-of-file in the overland lake input data file.\n"
       "No LAKE cards encountered before end of file.\nProgram terminated.\n"},
      {"lake given twice", "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 1 1\nLAKE 1 2 2\n", 2,
       "Lake 1 has two LAKE cards in the overland lake input data file in.txt\n"
       "Program terminated.\n"},
      {"card without volume", "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 100\n", 1,
       "LAKE card 1 of the overland lake input data file in.txt needs a lake number, an "
       "elevation and a volume.\nProgram terminated.\n"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<olake_record> lakes(static_cast<std::size_t>(c.expected) + 1);
    open(c.text);
    read_lake_file(file, 1, c.expected, lakes.data());
    finish();
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(global_error.error_flag, 1);
    // The message goes to the error stream and the flag is raised, while the error code keeps its
    // cleared value.
    EXPECT_EQ(global_error.code, 0);
  }
}

TEST_F(lake_files_test, spot_cards_land_in_order_past_comment_lines) {
  guarded_array<low_spot_record> spots;
  int count = 0;
  // The header may carry further words, card words match in either case, and blank or # lines
  // between cards are not counted as spots.
  open("LOWSPOT low spots of the levee\nSPOT 2 3 4 0.5 101.2\n\n# a comment\nspot 3 1 8 1.5 99\n");
  // The last two arguments are the grid size, 3 rows by 4 columns. Row 3 is thus the last one
  // allowed, and row 4 is refused in the next test.
  read_lowspot_file(file, "in.txt", count, spots, 3, 4);
  finish();
  EXPECT_EQ(global_error.error_flag, 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(spots[1].row, 2);
  EXPECT_EQ(spots[1].col, 3);
  EXPECT_EQ(spots[1].direction, 4);
  EXPECT_DOUBLE_EQ(spots[1].fraction, 0.5);
  EXPECT_DOUBLE_EQ(spots[1].elevation, 101.2);
  EXPECT_EQ(spots[2].direction, 8);
  // A fraction above 1 is taken as given.
  EXPECT_DOUBLE_EQ(spots[2].fraction, 1.5);
  // The card has no flow, so the record must start at zero.
  EXPECT_DOUBLE_EQ(spots[2].flow, 0.0);
}

TEST_F(lake_files_test, bad_lowspot_files_stop_with_their_message) {
  struct bad_case {
    const char *what;
    std::string text;
    std::string message;
  };
  // SPOTS is not taken for a SPOT card, so that file ends without any card found.
  const std::vector<bad_case> cases = {
      {"wrong header", "LOW_SPOTS\nSPOT 1 1 1 1 1\n",
       "The lowspot input file: in.txt does not start with the LOWSPOT card.\n"
       "The file format is invalid.  Program terminated.\n"},
      {"no SPOT card", "LOWSPOT\nSPOTS 1 1 1 1 1\n",
       "Premature end-of-file in the lowspot input file.\n"
       "No SPOT cards encountered before end of file.\nProgram terminated.\n"},
      {"spot off the grid", "lowspot\nSPOT 4 1 1 0.5 1\n",
       "SPOT card 1 of the lowspot input file in.txt lies outside the grid (row 4, column 1).\n"
       "Program terminated.\n"},
      {"missing elevation", "LOWSPOT\nSPOT 1 1 1 0.5\n",
       "SPOT card 1 of the lowspot input file in.txt needs a row, a column, a direction, a "
       "fraction and an elevation.\nProgram terminated.\n"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    guarded_array<low_spot_record> spots;
    // Starts at -1 to show that the reader sets the count to 0 itself, also when it fails on a
    // card.
    int count = -1;
    open(c.text);
    read_lowspot_file(file, "in.txt", count, spots, 3, 4);
    finish();
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(count, 0);
  }
}

// First the number of soils and a second integer, then for each soil its id and three layer lines.
// A line holds conductivity first, pore index second, capillary head third, porosity fourth,
// residual moisture seventh, initial moisture eighth and thickness ninth. The third layer has
// eight values, as it gives no thickness.
const std::string soil_file =
    "2\n3\n"
    "5\n"
    "1.1 0.2 3.3 0.44 0.3 0.1 0.05 0.25 10\n"
    "2.1 0.3 4.3 0.45 0.3 0.1 0.05 0.25 20\n"
    "3.1 0.4 5.3 0.46 0.3 0.1 0.05 0.25\n"
    "7\n"
    "0.5 0.2 3.3 0.40 0.3 0.1 0.05 0.20 15\n"
    "0.6 0.2 3.3 0.41 0.3 0.1 0.05 0.21 25\n"
    "0.7 0.2 3.3 0.42 0.3 0.1 0.05 0.22\n";

TEST_F(lake_files_test, soil_file_fills_the_records_of_its_ids) {
  std::vector<soil_layer_record> table(soil_id_limit);
  // A marker in the one field the file does not give, so that an overwrite by the reader would
  // show.
  table[5].thickness[3] = 99.0;
  open(soil_file);
  read_soil_layer_file(file, table.data());
  finish();
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_DOUBLE_EQ(table[5].sat_cond[1], 1.1);
  EXPECT_DOUBLE_EQ(table[5].pore_index[2], 0.3);
  EXPECT_DOUBLE_EQ(table[5].cap_head[3], 5.3);
  EXPECT_DOUBLE_EQ(table[5].porosity[3], 0.46);
  EXPECT_DOUBLE_EQ(table[5].thickness[2], 20.0);
  EXPECT_DOUBLE_EQ(table[5].thickness[3], 99.0);  // not given in this file
  EXPECT_DOUBLE_EQ(table[7].init_moisture[3], 0.22);
  EXPECT_DOUBLE_EQ(table[7].residual_moisture[1], 0.05);
  // Records are placed by soil id and not by position in the file, so id 6, between the two given,
  // stays untouched.
  EXPECT_DOUBLE_EQ(table[6].porosity[1], 0.0);
}

TEST_F(lake_files_test, bad_soil_files_stop_with_their_message) {
  struct bad_case {
    const char *what;
    std::string text;
    std::string message;
  };
  // The early end is made by cutting soil_file at its last "0.7", the start of the third layer
  // line of soil 7. That soil is reported as 2 because the message counts soils in file order.
  const std::vector<bad_case> cases = {
      {"no count", "",
       "Error: the layered soil file in.txt must begin with the number of soils and a second "
       "integer, one per line.\n"},
      {"id above the table", "1\n0\n10000\n",
       "Error: soil 1 of the layered soil file in.txt needs an id from 0 to 9999.\n"},
      {"file ends early", soil_file.substr(0, soil_file.rfind("0.7")),
       "Error: the layered soil file in.txt ends before the layer lines of soil 2.\n"},
      {"short layer line", "1\n0\n4\n1 2 3\n",
       "Error: layer 1 of soil id 4 in the layered soil file in.txt holds fewer than 9 "
       "values.\n"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<soil_layer_record> table(soil_id_limit);
    open(c.text);
    read_soil_layer_file(file, table.data());
    finish();
    // Unlike the lake and low-spot readers, this one reports on standard output, with an extra
    // newline after the message.
    EXPECT_EQ(out, c.message + "\n");
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

}  // namespace
