// Map output: the map clock, grid-file names and numbering, the folder
// separator, the depth of lake cells, the incremental recharge and the
// dataset steps.
#include <filesystem>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;
namespace fs = std::filesystem;

class step_maps_test : public output_test_base {
 protected:
  // A 2 x 2 grid, a 30-second step and a 60-minute map interval.
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 2, 2);
    s->map_interval_steps = 120;
    s->grid_time_params.map_type = 0;
  }
  // The minutes are set by hand beside the step number, so the factor 0.5 has to agree with the
  // 30-second step: step 121 stands at 60.5 minutes.
  void at_step(int n) {
    s->step_count = n;
    s->elapsed_minutes = n * 0.5;
    write_step_maps(*s);
  }
  // Taking the text as a reference to an array of exactly file_name_size keeps the size in the
  // type, so a field of another length does not compile. The flag is set together with the text,
  // as the reader of a project file would leave them.
  void card(char (&text)[file_name_size], int &given, const char *value) {
    copy_text(text, value);
    given = 1;
  }
};

TEST_F(step_maps_test, MapsAtStepOneAndEveryIntervalAfter) {
  fs::create_directories("maps");
  card(s->run_params.depth, s->run_params.depth_given, "maps");
  testing::internal::CaptureStdout();
  // Maps fall at steps 1, 121 and 241. Step 0 writes none and the next would be step 361, one past
  // the loop's end, so the captured text must hold exactly three lines.
  for (int n = 0; n <= 360; ++n) at_step(n);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "opening file maps/depth.0001.asc\nopening file maps/depth.0002.asc\n"
            "opening file maps/depth.0003.asc\n");
  EXPECT_EQ(s->map_counter, 3);
  EXPECT_FALSE(fs::exists("maps/depth.0004.asc"));
}

TEST_F(step_maps_test, FileNamesOfTheQuantities) {
  for (const char *dir : {"maps", "out", "rate"}) fs::create_directories(dir);
  run_params &rp = s->run_params;
  // The members are references into the run parameters, so card() changes the simulation's own
  // fields even though the table is const.
  const struct {
    char (&text)[file_name_size];
    int &given;
    const char *value;
    const char *file;
  } cases[] = {{rp.depth, rp.depth_given, "maps\\", "maps/depth.0001.asc"},
               {rp.surf_moist, rp.surf_moist_given, "out\\", "out/surf.0001.asc"},
               {rp.dis_rain, rp.dis_rain_given, "out", "out/rain.0001.asc"},
               {rp.rate_of_infil, rp.rate_of_infil_given, "rate", "rate/infrate.0001.asc"},
               {rp.inf_depth, rp.inf_depth_given, "", "infdep.0001.asc"}};
  for (const auto &c : cases) card(c.text, c.given, c.value);
  s->grid_time_params.infiltration_model = 1;
  testing::internal::CaptureStdout();
  at_step(1);
  testing::internal::GetCapturedStdout();
  for (const auto &c : cases) EXPECT_TRUE(fs::exists(c.file)) << c.file;
  // SURF_MOIST out (no trailing separator) names its files smoist.
  card(rp.surf_moist, rp.surf_moist_given, "out");
  testing::internal::CaptureStdout();
  // Step 121 is 1 + 120, the second map time. The counter still stands at 1 from the first call,
  // which gives the new name the number 0002.
  at_step(121);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists("out/smoist.0002.asc"));
}

TEST_F(step_maps_test, LakeCellsShowTheLakeLevelAboveTheGround) {
  channel_network &net = s->chan;
  net.lakes_on = 1;
  net.num_lakes = 1;
  net.lake_mask = output_test::ivec(4, "lake_mask");
  net.lake_elev = output_test::vec(1, "lake_elev");
  // The mask holds the lake's number, which is also the index into lake_elev. Cell 2 keeps no
  // overland depth of its own, so its 1.5000 can only come from the lake: 12.0 - 10.5.
  net.lake_mask[2] = 1;
  net.lake_elev[1] = 12.0;
  s->ground_elev[2] = 10.5;
  s->ov_depth[1] = 0.25;
  card(s->run_params.depth, s->run_params.depth_given, "");
  testing::internal::CaptureStdout();
  at_step(1);
  testing::internal::GetCapturedStdout();
  const std::string text = read_file("depth.0001.asc");
  EXPECT_NE(text.find("0.2500 1.5000 \n0.0000 0.0000 \n"), std::string::npos);
}

TEST_F(step_maps_test, IncrementalRechargeSinceTheLastMap) {
  s->gw_recharge_cum = output_test::vec(4, "gw_recharge_cum");
  card(s->run_params.gw_recharge_inc, s->run_params.gw_recharge_inc_given, "");
  testing::internal::CaptureStdout();
  for (double total : {2.0, 5.0}) {
    for (int c = 1; c <= 4; ++c) s->gw_recharge_cum[c] = total;
    // The counter picks the step: 0 gives step 1, then 1 gives step 121. The second pass is a map
    // time only because the first map advanced the counter.
    at_step(1 + 120 * s->map_counter);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_NE(read_file("gwrechargeinc.0001.asc").find("2.0000 2.0000 \n"), std::string::npos);
  // The total went from 2.0 to 5.0, so the second map shows 3.0; a map of the running total would
  // show 5.0.
  EXPECT_NE(read_file("gwrechargeinc.0002.asc").find("3.0000 3.0000 \n"), std::string::npos);
}

TEST_F(step_maps_test, GridFileThatWillNotOpenEndsTheStep) {
  card(s->run_params.depth, s->run_params.depth_given, "no_such_dir");
  card(s->run_params.dis_rain, s->run_params.dis_rain_given, "");
  testing::internal::CaptureStdout();
  at_step(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can't open depth map for writing: no_such_dir/depth.0001.asc\n"),
            std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
  // The rain card is valid and would write into the current folder, so the missing file shows that
  // the failed depth map stopped the maps after it.
  EXPECT_FALSE(fs::exists("rain.0001.asc"));
}

TEST_F(step_maps_test, DatasetStepsCarryTheElapsedMinutes) {
  s->grid_time_params.map_type = 1;
  card(s->run_params.discharge, s->run_params.discharge_given, "q.dat");
  // The datasets are opened once ahead of the steps, and each later map time adds to the open
  // file.
  open_map_datasets(*s);
  s->ov_qx[1] = 0.3;
  s->ov_qy[1] = 0.4;
  at_step(121);
  s->map_dataset_files[map_dataset_kind::discharge].close();
  // The four ones match the four cells. The first value is the size of the flow vector in cell 1,
  // sqrt(0.3^2 + 0.4^2) = 0.5.
  EXPECT_NE(read_file("q.dat").find("TS 1 60.500000\n1\n1\n1\n1\n0.500000\n0.000000\n"),
            std::string::npos);
  // The counter numbers grid files only, so a dataset step leaves it at 0.
  EXPECT_EQ(s->map_counter, 0);
}

}  // namespace
