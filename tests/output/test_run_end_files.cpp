// Tests of the run-end files: the groundwater hot start and the last line of
// the calibration output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;

class run_end_files_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 2, 3, {{1, 1}}, 0.0, 0.0, 10.0);
    s->super_quiet = 1;
  }
};

TEST_F(run_end_files_test, groundwater_run_leaves_the_hot_start_grid) {
  s->gw_simulation_on = 1;
  s->elevgw = output_test::vec(s->num_cells, "elevgw");
  for (int i = 1; i <= s->num_cells; ++i) s->elevgw[i] = 100.0 + i;
  EXPECT_TRUE(write_run_end_files(*s));
  const std::string grid = tolva_test::read_file("hotstart_file");
  EXPECT_EQ(grid.rfind("north:", 0), 0u);
  EXPECT_NE(grid.find("105"), std::string::npos);
}

TEST_F(run_end_files_test, failed_hot_start_is_reported_and_the_calibration_line_written) {
  s->gw_simulation_on = 1;
  std::filesystem::create_directory("hotstart_file");  // cannot be opened as a file
  s->optim_output_file.open("opt.out", "w");
  s->event_number = 2;
  s->outlet_volume_run = 1500.0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_run_end_files(*s));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Can't open gw hot start map for writing out hotstart info: "),
            std::string::npos);
  EXPECT_EQ(tolva_test::read_file("opt.out"), "3   1500.000000\n");
  EXPECT_FALSE(s->optim_output_file.is_open());
}

TEST_F(run_end_files_test, overland_hot_start_after_a_failed_groundwater_hot_start) {
  s->gw_simulation_on = 1;
  std::filesystem::create_directory("hotstart_file");
  s->run_params.write_ov_hotstart_given = 1;
  copy_text(s->run_params.write_ov_hotstart, "ov_end.asc");
  s->ov_depth[5] = 0.25;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_run_end_files(*s));
  testing::internal::GetCapturedStdout();
  const std::string grid = tolva_test::read_file("ov_end.asc");
  EXPECT_EQ(grid.rfind("north:", 0), 0u);
  EXPECT_NE(grid.find("0.25"), std::string::npos);
}

TEST_F(run_end_files_test, channel_hot_start_skips_structures_and_lakes) {
  output_test::make_network(*s, 3, 2, 2);
  s->chan.ltype[2] = link_structure;
  s->chan.ltype[3] = link_lake;
  s->lakes_on = 1;
  for (int l = 1; l <= 3; ++l)
    for (int m = 1; m <= 2; ++m) {
      s->chan.yp[m][l] = 10.0 * l + m;
      s->chan.qp[m][l] = 0.5 * m;
    }
  s->chan_hotstart_depth_out_file.open("c.dht", "w");
  s->chan_hotstart_flow_out_file.open("c.qht", "w");
  write_run_end_files(*s);
  s->chan_hotstart_depth_out_file.close();
  s->chan_hotstart_flow_out_file.close();
  EXPECT_EQ(tolva_test::read_file("c.dht"), "1 1 11.000000 \n2 1 12.000000 \n");
  EXPECT_EQ(tolva_test::read_file("c.qht"), "1 1 0.500000\n2 1 1.000000\n");
}

TEST_F(run_end_files_test, datasets_are_ended_after_a_failed_run_end_file) {
  for (int k = 1; k <= s->num_cells; ++k) s->ov_depth[k] = k / 10.0;
  copy_text(s->run_params.depth, "depth.dat");
  s->run_params.depth_given = 1;
  s->grid_time_params.map_type = 1;
  open_map_datasets(*s);
  ASSERT_EQ(global_error.code, 0);
  s->gw_simulation_on = 1;
  std::filesystem::create_directory("hotstart_file");
  testing::internal::CaptureStdout();
  write_final_summary(*s);
  testing::internal::GetCapturedStdout();
  s->map_dataset_files[map_dataset_kind::depth].close();
  const std::string dataset = tolva_test::read_file("depth.dat");
  ASSERT_GE(dataset.size(), 6u);
  EXPECT_EQ(dataset.substr(dataset.size() - 6), "ENDDS\n");
}

}  // namespace
