// Project-file reader: the file that does not open, the reset of the card
// records before reading, and the "summary" card.
#include "input/input.h"

#include <cstring>
#include <memory>

#include "test_support.h"

namespace {

using tolva_test::write_file;

struct card_records {
  run_params params;
  grid_time_params grid_time;
  precip_params precip;
};

class project_file_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
  }
  std::unique_ptr<card_records> records = std::make_unique<card_records>();
};

TEST_F(project_file_test, MissingFileLeavesTheRecords) {
  copy_text(records->params.summary, "old.sum");
  read_project_file("missing.prj", records->params, records->grid_time, records->precip, 0);
  EXPECT_EQ(records->grid_time.project_open_failed, 1);
  EXPECT_STREQ(records->params.summary, "old.sum");
}

// The reset clears the card values field by field and leaves the objects the
// records hold as they were built.
TEST_F(project_file_test, ReadingResetsValuesButNotTheXyObjects) {
  copy_text(records->params.summary, "old.sum");
  records->precip.rain_intensity = 5.0;
  records->grid_time.project_open_failed = 1;
  write_file("p.prj", "TOLVAPROJECT\n# no summary card\n");
  read_project_file("p.prj", records->params, records->grid_time, records->precip, 0);
  EXPECT_EQ(records->grid_time.project_open_failed, 0);
  EXPECT_STREQ(records->params.summary, "");
  EXPECT_DOUBLE_EQ(records->precip.rain_intensity, 0.0);
  EXPECT_EQ(records->params.xy_output.mask_switch, -1);
  const xy_input &xy = records->params.xy_input;
  EXPECT_STREQ(xy.ovpts.array_name, "xy_input::ovpts");
  EXPECT_STREQ(xy.gwpts.array_name, "xy_input::gwpts");
  EXPECT_STREQ(xy.stpts.array_name, "xy_input::stpts");
  EXPECT_STREQ(xy.gwInterpPts.array_name, "xy_input::gwInterpPts");
  EXPECT_EQ(xy.ovpts.zero_based, 1);
  EXPECT_EQ(xy.stpts.zero_based, 1);
  EXPECT_EQ(xy.gwInterpPts.zero_based, 0);
}

TEST_F(project_file_test, SummaryCardNamesTheSummaryFile) {
  write_file("p.prj", "TOLVAPROJECT\nSUMMARY \"my run.sum\" ignored\n");
  read_project_file("p.prj", records->params, records->grid_time, records->precip, 0);
  EXPECT_STREQ(records->params.summary, "my run.sum");
}

}  // namespace
