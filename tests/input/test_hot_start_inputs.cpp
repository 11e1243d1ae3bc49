// Tests of the hot starts, the link map and the soil-moisture output
// locations: initial snow and water surface, the soil-moisture hot start
// into the model's arrays, the "conlink" lines and checked locations.
#include <gtest/gtest.h>

#include <string>

#include "spatial_fixture.h"

namespace {

using spatial_test::spatial_fixture;

class hot_start_test : public spatial_fixture {
 protected:
  void SetUp() override {
    spatial_fixture::SetUp();
    // The preparation is kept apart from `SetUp()` so that a test looping over cases can repeat it
    // on a new state.
    prepare();
  }
  // Two cells at 99.5 and 100.5 m.
  void prepare() {
    make_grid({"11"});
    open_map(s->elevation_file, s->run_params.elevation, "elev.asc", "99.5 100.5\n");
    s->run_params.manning_n_given = 1;
    s->run_params.manning_n = 0.05;
  }
};

TEST_F(hot_start_test, initial_snow_and_water_surface) {
  s->long_term = 1;
  s->run_params.init_swe_depth_mode = 3;
  s->run_params.init_swe_depth_value = 0.05;
  s->run_params.init_elev_head_given = 1;
  // The water surface lies at 100.0 m. Cell 1 at 99.5 m gets a depth of 0.5 m, while cell 2 at
  // 100.5 m would get -0.5 m and is held at 0.
  s->run_params.init_elev_head = 100.0;
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_DOUBLE_EQ(s->swe[2], 0.05);
  EXPECT_DOUBLE_EQ(s->swe_x10[2], 0.5);
  EXPECT_EQ(s->snow_present, 1);
  EXPECT_DOUBLE_EQ(s->ov_depth[1], 0.5);
  EXPECT_DOUBLE_EQ(s->ov_depth[2], 0.0);
  // The old depth starts equal to the new one, so the first step does not see a change that never
  // happened.
  EXPECT_DOUBLE_EQ(s->ov_depth_old[1], 0.5);
  // One wet cell is enough to raise the flag, as cell 2 is dry.
  EXPECT_EQ(s->ov_active, 1);
}

TEST_F(hot_start_test, dry_long_term_start_raises_no_flags) {
  // Long-term mode is on as in the test above, but without any snow or water given, so the mode
  // alone must not raise the flags.
  s->long_term = 1;
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->ov_active, 0);
  EXPECT_EQ(s->snow_present, 0);
}

TEST_F(hot_start_test, soil_moisture_hot_start_replaces_the_initial_moisture) {
  run_params &p = s->run_params;
  s->inf_redist_on = 1;
  // Each of the five soil maps needs its flag here as well as its open file below. None of them is
  // a moisture map, so the moisture checked at the end comes from the hot start.
  p.conductivity_given = p.capillary_given = p.porosity_given = 1;
  p.pore_index_given = p.residual_sat_given = 1;
  open_map(s->conductivity_file, p.conductivity, "ks.asc", "1 1\n");
  open_map(s->capillary_file, p.capillary, "hc.asc", "10 10\n");
  open_map(s->porosity_file, p.porosity, "phi.asc", "0.4 0.4\n");
  open_map(s->pore_index_file, p.pore_index, "lambda.asc", "0.3 0.3\n");
  open_map(s->residual_sat_file, p.residual_sat, "res.asc", "0.02 0.02\n");
  p.read_sm_hotstart_given = 1;
  // Both values lie between the residual saturation of 0.02 and the porosity of 0.4, and they
  // differ so that mixed-up cells would show.
  open_map(s->sm_hotstart_file, p.read_sm_hotstart, "sm.asc", "0.22 0.33\n");
  const std::string out = run();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  EXPECT_NE(out.find("reading soil moisture hotstart map from file: sm.asc\n"), std::string::npos);
  // The hot start has to reach the initial, the front and the redistribution moisture alike. If
  // one were left out, the model would start from arrays that disagree.
  EXPECT_DOUBLE_EQ(s->theta_init[2], 0.33);
  EXPECT_DOUBLE_EQ(s->theta_front[2], 0.33);
  EXPECT_DOUBLE_EQ(s->redist_theta_out[1], 0.22);
}

TEST_F(hot_start_test, link_map_prints_the_linked_cells) {
  make_grid({"1111"});
  s->chan_routing_on = 1;
  s->cgw_on = 1;
  copy_text(s->run_params.conceptual_gw, "cgw.dat");
  // Conceptual groundwater is switched on, so the run needs this parameter file in addition to the
  // link map.
  tolva_test::write_file("cgw.dat",
                         "TOLVA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.01\n"
                         "fast_rate 0.1\nslow_content 0.5\nfast_content 0.5\n"
                         "underflow_percent 0\n");
  copy_text(s->run_params.links, "links.asc");
  tolva_test::write_file("links.asc", map_of("0 3 0 5\n"));
  const std::string out = run();
  // The two lines are searched for as one piece, so cell 3, whose map value is 0, must print
  // nothing between them. Cell 2 is linked to 3 and cell 4 to 5.
  EXPECT_NE(out.find("2  conlink  3 \n4  conlink  5 \n"), std::string::npos) << out;
  ASSERT_NE(s->con_link, nullptr);
  EXPECT_EQ(s->con_link[4], 5);
}

TEST_F(hot_start_test, soil_moisture_locations_are_checked) {
  struct location_case {
    const char *text;
    const char *message;
    int count;
  };
  // The file gives a count and then row and column pairs. In the first case row 1, column 2 is
  // cell 2 and row 1, column 1 is cell 1, so the file's order is kept. The second case promises
  // two pairs but holds one, and the third names a row the grid does not have.
  const location_case cases[] = {
      {"2\n1 2\n1 1\n", nullptr, 2},
      {"2\n1 2\n", "End of file reached in file theta.dat, exiting\n", 0},
      {"1\n2 1\n", "row 2, column 1 in file theta.dat lies outside the 1 x 2 grid", 0},
  };
  for (const location_case &c : cases) {
    SCOPED_TRACE(c.text);
    // A failed case leaves its error flag and half-read locations behind, so each case starts from
    // a new state that is prepared again.
    s = std::make_unique<model_state>();
    global_error = error_record{};
    prepare();
    s->run_params.in_theta_location_given = 1;
    open_text(s->theta_location_file, "theta.dat", c.text);
    const std::string out = run();
    // A null message marks the case that must succeed. The `continue` keeps it away from the
    // failure checks, where the null pointer would be passed to `find`.
    if (c.message == nullptr) {
      ASSERT_EQ(global_error.error_flag, 0);
      EXPECT_EQ(s->num_theta_locations, c.count);
      EXPECT_EQ(s->cell_loc[1], 2);
      EXPECT_EQ(s->cell_loc[2], 1);
      continue;
    }
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(global_error.error_flag, 0);
  }
}

}  // namespace
