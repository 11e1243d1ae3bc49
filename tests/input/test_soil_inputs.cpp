// Tests of the soil hydraulic inputs: unit conversions of the Green-Ampt maps
// and the area reduction, the initial moisture read before its copies and
// checked against the porosity, and the redistribution model's refusal
// without a pore-index or residual-saturation source.
#include <gtest/gtest.h>

#include <string>

#include "spatial_fixture.h"

namespace {

using spatial_test::spatial_fixture;

// Feeds soil maps or a mapping table to the spatial input reading on a 2 x 2 grid and checks the
// converted parameters, the moisture copies and the refusals. `green_ampt` builds a new state with
// the four basic maps from text values in the units of the input files, so tests can call it
// repeatedly in a loop. Further switches and files must be set after it and before `run`, because
// it discards the previous state together with the error record.
class soil_inputs_test : public spatial_fixture {
 protected:
  // Green-Ampt over a 2 x 2 grid with uniform conductivity, head, porosity
  // and moisture maps.
  void green_ampt(const char *ks, const char *head, const char *porosity, const char *moisture) {
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"11", "11"});
    run_params &p = s->run_params;
    p.manning_n_given = 1;
    p.manning_n = 0.05;
    s->green_ampt_on = 1;
    p.conductivity_given = p.capillary_given = p.porosity_given = p.moisture_given = 1;
    open_map(s->conductivity_file, p.conductivity, "ks.asc", uniform_values(ks));
    open_map(s->capillary_file, p.capillary, "hc.asc", uniform_values(head));
    open_map(s->porosity_file, p.porosity, "phi.asc", uniform_values(porosity));
    open_map(s->moisture_file, p.moisture, "theta.asc", uniform_values(moisture));
  }
};

TEST_F(soil_inputs_test, maps_are_converted_to_model_units) {
  enum area_card { no_card, card_with_map, card_alone };
  struct conversion {
    const char *name;
    area_card area;
    // A pointer to a member array lets one table of cases name different arrays of the state,
    // which itself is created anew for each case.
    double *model_state::*array;
    int cell;
    double expected;
  };
  // 3.6 cm/h is 0.036 m in 3600 s, or 1e-5 m/s, and a head of 10 cm is 0.1 m. The area reduction
  // is stored as the part that remains: 1 - 0.25 gives 0.75, and the card without a map reduces
  // nothing and gives 1.
  const conversion cases[] = {
      {"conductivity cm/h to m/s", no_card, &model_state::sat_hyd_cond, 3, 1e-5},
      {"capillary head cm to m", no_card, &model_state::cap_head, 2, 0.1},
      {"porosity as read", no_card, &model_state::soil_porosity, 1, 0.4},
      {"area reduction 0.25 kept as 0.75", card_with_map, &model_state::area_factor, 4, 0.75},
      {"area reduction without a value gives 1", card_alone, &model_state::area_factor, 1, 1.0},
  };
  for (const conversion &c : cases) {
    SCOPED_TRACE(c.name);
    green_ampt("3.6", "10", "0.4", "0.2");
    if (c.area != no_card) s->run_params.area_reduction_given = 1;
    if (c.area == card_with_map) {
      copy_text(s->run_params.area_reduction, "area.asc");
      // Written but not opened here, unlike the other maps: the reading opens this one itself by
      // the name from the card.
      tolva_test::write_file("area.asc", map_of(uniform_values("0.25")));
    }
    run();
    ASSERT_EQ(global_error.error_flag, 0);
    // The pointer is dereferenced first, as unique_ptr has no `->*` operator.
    EXPECT_NEAR(((*s).*c.array)[c.cell], c.expected, 1e-15);
  }
}

TEST_F(soil_inputs_test, moisture_copies_start_from_the_map) {
  green_ampt("3.6", "10", "0.4", "0.25");
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  // Both arrays must hold the 0.25 of the map. Copies made before the map is read would miss it.
  EXPECT_DOUBLE_EQ(s->theta_init[1], 0.25);
  EXPECT_DOUBLE_EQ(s->surface_moisture[1], 0.25);
}

TEST_F(soil_inputs_test, moisture_outside_zero_and_porosity_is_refused) {
  struct bad_moisture {
    const char *value;
    const char *message;
  };
  // Moisture must lie between 0 and the porosity, here 0.4. The maps are uniform, so the first
  // cell already fails and is the one named.
  for (const bad_moisture &c :
       {bad_moisture{"-0.1",
                     "Error: the initial water content -0.100000 at grid cell 1 is below 0.\n"},
        bad_moisture{"0.5",
                     "Error: the initial water content 0.500000 at grid cell 1 is above "
                     "the porosity 0.400000.\n"}}) {
    SCOPED_TRACE(c.value);
    green_ampt("3.6", "10", "0.4", c.value);
    const std::string out = run();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(global_error.error_flag, 0);
  }
}

TEST_F(soil_inputs_test, redistribution_without_its_inputs_stops) {
  struct missing_input {
    bool pore_index;
    const char *message;
  };
  // The pore index is tested before the residual saturation, so the second message can appear only
  // when a pore index map is supplied.
  for (const missing_input &c :
       {missing_input{false,
                      "For infiltration redistribution, pore index map must be specified\n"
                      "Program stopped.\n"},
        missing_input{true,
                      "For infiltration redistribution, residual saturation map must be "
                      "specified\nProgram stopped.\n"}}) {
    SCOPED_TRACE(c.pore_index);
    green_ampt("3.6", "10", "0.4", "0.2");
    // Redistribution takes the place of plain Green-Ampt here but uses the same maps, so the
    // helper's set-up still serves.
    s->green_ampt_on = 0;
    s->inf_redist_on = 1;
    if (c.pore_index) {
      s->run_params.pore_index_given = 1;
      open_map(s->pore_index_file, s->run_params.pore_index, "lambda.asc", uniform_values("0.3"));
    }
    // These messages go to the error stream, which `run` does not return, so it is captured
    // separately.
    testing::internal::CaptureStderr();
    run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_NE(global_error.error_flag, 0);
    EXPECT_TRUE(s->moisture_file.is_open());  // nothing after the test was read
  }
}

TEST_F(soil_inputs_test, green_ampt_table_fills_every_parameter) {
  s = std::make_unique<model_state>();
  make_grid({"11", "11"});
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  s->inf_redist_on = 1;
  // The row runs conductivity in cm/h, head in cm, and then, after the 0.45, pore index, residual
  // water content, field capacity and wilting point. Conductivity and head are converted just as
  // from maps: 3.6 gives 1e-5 m/s and 10 gives 0.1 m.
  make_mapping_table(table("GREEN_AMPT_INFILTRATION", "3.6 10 0.45 0.3 0.02 0.2 0.1") +
                     table("GREEN_AMPT_INITIAL_SOIL_MOISTURE", "0.3"));
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_NEAR(s->sat_hyd_cond[4], 1e-5, 1e-18);
  EXPECT_DOUBLE_EQ(s->cap_head[4], 0.1);
  EXPECT_DOUBLE_EQ(s->pore_index[4], 0.3);
  EXPECT_DOUBLE_EQ(s->theta_resid[4], 0.02);
  EXPECT_DOUBLE_EQ(s->soil_field_capacity[4], 0.2);
  EXPECT_DOUBLE_EQ(s->soil_wilting_point[4], 0.1);
  // The initial moisture comes from the second table and starts both the wetting front value and
  // the redistribution output.
  EXPECT_DOUBLE_EQ(s->theta_front[4], 0.3);
  EXPECT_DOUBLE_EQ(s->redist_theta_out[4], 0.3);
}

}  // namespace
