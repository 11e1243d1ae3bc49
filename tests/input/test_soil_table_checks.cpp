// Bad lines of the soil tables: short lines, layer thicknesses and node
// spacings of 0 or below, soil ids outside the table and a block that ends
// early are errors that name the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "input/input.h"
#include "soil/soil.h"
#include "test_support.h"

namespace {

// Feeds hand-written soil blocks to the layered-soil reader or the Richards reader through one
// helper and checks the returned count, table entries, printed words and global_error. A test
// joins a head and its layer lines into one text; read() writes it to soils.cmt, opens that file
// and passes it on. The fixture clears global_error before and after a test, because the record
// outlives the fixture.
const char *const layered_head = "NUM_IDS 1\nMAX_LAYERS 3\nID DESCRIPTION KS LAMBDA PSI ...\n";
const char *const layer_2 = "0.5 0.3 15 0.40 0.3 0.1 0.02 0.2 20\n";
// Eight values: the last layer has no thickness, while the lines of layers 1 and 2 need nine.
const char *const layer_3 = "0.2 0.3 20 0.35 0.3 0.1 0.02 0.2\n";

class soil_table_checks : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    global_error = error_record{};
  }
  void TearDown() override {
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // Reads `text` as a layered-soil block or a separate Richards table.
  int read(const std::string &text, bool richards) {
    tolva_test::write_file("soils.cmt", text);
    guarded_file file;
    EXPECT_TRUE(file.open("soils.cmt", "r"));
    richards_table_args args;
    // Cell 1 uses soil 1, the id given in richards_head; entry 0 is unused.
    int soiltype[2] = {0, 1};
    args.num_cells = 1;
    args.soiltype = soiltype;
    testing::internal::CaptureStdout();
    const int got = richards ? read_richards_soil_table(file, args, table.data())
                             : read_soil_layer_table(file, table.data());
    out = testing::internal::GetCapturedStdout();
    return got;
  }
  std::vector<soil_layer_record> table = std::vector<soil_layer_record>(soil_id_limit);
  std::string out;
};

TEST_F(soil_table_checks, GoodLayeredBlockSkipsTheDescriptionToTheConductivity) {
  // The two zeros after the description are passed over, so 2.0 becomes the conductivity and the
  // final 10 is still the thickness.
  const int got = read(std::string(layered_head) +
                           "1 sandy 0 0 2.0 0.3 10 0.45 0.3 0.1 0.02 0.2 10\n" + layer_2 + layer_3,
                       false);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(global_error.error_flag, 0) << out;
  EXPECT_EQ(table[1].sat_cond[1], 2.0);
  EXPECT_EQ(table[1].thickness[1], 10.0);
  EXPECT_EQ(table[1].thickness[2], 20.0);
  EXPECT_EQ(table[1].init_moisture[3], 0.2);
}

TEST_F(soil_table_checks, BadLinesAreErrorsNamingTheFile) {
  struct bad_case {
    std::string text;
    bool richards;
    const char *words;
  };
  const std::string good_1 = "1 sandy 2.0 0.3 10 0.45 0.3 0.1 0.02 0.2 10\n";
  const std::string richards_head = "1\n0\n1\n";
  const std::string rich_layer = "1.0 0.45 0.05 0.3 0.1 0.25 10 0.4 20\n";
  // A case breaks one line and keeps the others good, so its words have one cause. The std::string
  // around some literals is needed, since two character pointers cannot be added.
  const bad_case cases[] = {
      {layered_head + good_1 + "0.5 0.3 15 0.40 0.3 0.1 0.02 0.2\n" + layer_3, false,
       "8 of the 9 values of layer 2"},
      {layered_head + std::string("1 sandy 2.0 0.3 10 0.45 0.3 0.1 0.02 0.2 0\n") + layer_2 +
           layer_3,
       false, "thickness of 0 cm in layer 1"},
      {layered_head + std::string("10000 x 2.0 0.3 10 0.45 0.3 0.1 0.02 0.2 10\n") + layer_2 +
           layer_3,
       false, "soil id 10000 outside 0 to 9999"},
      {layered_head + good_1 + layer_2, false, "ends before layer 3 of soil 1"},
      {richards_head + rich_layer + rich_layer + "1.0 0.45 0.05 0.3 0.1 0.25 10 0.4\n", true,
       "8 of the 9 values of layer 3"},
      {richards_head + rich_layer + rich_layer + "1.0 0.45 0.05 0.3 0.1 0.25 -5 0.4 20\n", true,
       "thickness of -5 cm in layer 3"},
  };
  for (const bad_case &c : cases) {
    // Without this reset, the flag left by one case would satisfy the check of the next.
    global_error = error_record{};
    // Refused text gives 0, where the good block with one soil gave 1.
    EXPECT_EQ(read(c.text, c.richards), 0) << c.words;
    EXPECT_EQ(global_error.error_flag, 1) << c.words;
    EXPECT_NE(out.find(c.words), std::string::npos) << out;
    EXPECT_NE(out.find("soils.cmt"), std::string::npos) << out;
  }
}

}  // namespace
