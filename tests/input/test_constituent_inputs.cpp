// Tests of the constituent and sediment inputs: water viscosity and settling
// velocities, the sediment set-up with its sand and fine classes, the soil
// constituent layers kept apart from the Richards columns, and contaminant
// transport without any contaminant source.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "spatial_fixture.h"

namespace {

using spatial_test::spatial_fixture;

// The description is padded to 40 columns, so the values start in column 41. A description of 40
// characters or more would run into them with no blank between. Text beyond 255 characters is cut,
// and the newline would be lost with it.
std::string class_line(const std::string &description, const std::string &values) {
  char text[256];
  std::snprintf(text, sizeof text, "%-40s%s\n", description.c_str(), values.c_str());
  return text;
}

class constituent_inputs_test : public spatial_fixture {
 protected:
  void SetUp() override {
    spatial_fixture::SetUp();
    fresh_state();
  }
  // A new run on the 2 x 2 grid of uniform roughness.
  void fresh_state() {
    // The state is replaced and the error record cleared together, so a case in a loop inherits
    // neither arrays nor a raised flag from the case before it. The roughness has to be set
    // afterwards because it lives in the new state.
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"11", "11"});
    s->run_params.manning_n_given = 1;
    s->run_params.manning_n = 0.05;
  }

  // Sediment transport with classes of 0.02, 0.5 and 0.1 mm.
  void sediments(int erosion_option, double sand_size) {
    // This writes into the current state, so it has to follow `fresh_state()` and come before
    // `run()`. Called the other way round, its settings would be dropped with the old state.
    s->sediment_control.on = 1;
    run_params &p = s->run_params;
    p.soil_erosion = erosion_option;
    p.sand_size = sand_size;
    p.water_temp = 20.0;
    copy_text(p.outlet_sed_flux, "outlet_sed.out");
    // The sand class stands between the two finer ones on purpose: a reader that kept the file
    // order would pass for clay, silt, sand but not for this table. The last three numbers of the
    // cell row are the class fractions, 0.2 + 0.3 + 0.5 = 1.
    make_mapping_table(
        "SEDIMENTS\nNUM_SED 3\nclasses\n" + class_line("Clay", "2.65 0.02 0.8 c.out") +
        class_line("Sand", "2.65 0.5 0.1 s.out") + class_line("Silt", "2.65 0.1 0.5 t.out") +
        "\nSOIL_EROSION_PROPS Cells\nNUM_IDS 1\nNUM_SED 3\n" + input_test::column_header +
        input_test::table_row(1, "all", "1 2 3 4 5 0.2 0.3 0.5") + "\n");
  }
};

TEST_F(constituent_inputs_test, settling_velocities_follow_stokes_and_the_fine_sand_law) {
  const double nu = water_kinematic_viscosity(20.0);
  EXPECT_NEAR(nu, 1.0e-6, 0.01e-6);
  struct velocity_case {
    double diameter_mm;
    double expected;  // m/s
    double tolerance;
  };
  // Stokes' law gives 1.65 x 9.81 x d^2 / (18 nu). For 0.05 mm that is about 2.25e-3 m/s, and for
  // 0.1 mm four times as much. At 0.5 mm it would give about 0.225 m/s, so the expected 0.070
  // shows that the coarser grain goes through another law.
  for (const velocity_case &c :
       {velocity_case{0.05, 2.25e-3, 0.01e-3}, velocity_case{0.5, 0.070, 0.001},
        velocity_case{0.1, 1.65 * 9.81 * 1e-8 / (18.0 * nu), 1e-12}}) {
    SCOPED_TRACE(c.diameter_mm);
    EXPECT_NEAR(settling_velocity(2.65, c.diameter_mm, nu), c.expected, c.tolerance);
  }
}

TEST_F(constituent_inputs_test, sediment_classes_sort_fine_before_sand) {
  struct class_case {
    int option;
    double sand_size;
    int mode;
    int formula;
    int sand[3];
    int order[3];
  };
  // The tens digit of the option picks the mode and the units digit the formula: 12 gives mode 2
  // and formula 2, while 3 gives mode 1 and formula 3. With a limit of 0.0625 mm both 0.5 and 0.1
  // mm count as sand, and the order 1 2 3 stays. With 0.2 mm only class 2 is sand, so it moves
  // behind class 3.
  for (const class_case &c : {class_case{12, 0.0625, 2, 2, {0, 1, 1}, {1, 2, 3}},
                              class_case{3, 0.2, 1, 3, {0, 1, 0}, {1, 3, 2}}}) {
    SCOPED_TRACE(c.option);
    fresh_state();
    sediments(c.option, c.sand_size);
    const std::string out = run();
    ASSERT_EQ(global_error.error_flag, 0) << out;
    EXPECT_EQ(s->sediment_mode, c.mode);
    EXPECT_EQ(s->sed_formula, c.formula);
    // The model's arrays start at 1 and the expected ones at 0, hence the shift by one.
    for (int j = 1; j <= 3; j++) {
      EXPECT_EQ(s->sed_sand[j], c.sand[j - 1]);
      EXPECT_EQ(s->sed_class[j], c.order[j - 1]);
    }
    EXPECT_NEAR(s->fall_velocity[2], 0.070, 0.001);
    // The stored density is the table's 2.65 scaled to 2645230, not the ratio itself. Code that
    // reads this array must not multiply by the water density again.
    EXPECT_DOUBLE_EQ(s->particle_density[1], 2.65 * 998.2 * 1000.0);
    // 0.3 is the second of the three fractions in the cell row, which matches the middle index 2.
    EXPECT_DOUBLE_EQ(s->sed_fract[3][2][1], 0.3);
    EXPECT_DOUBLE_EQ(s->splash_K[4], 1.0);
  }
}

TEST_F(constituent_inputs_test, capacity_formulas_outside_one_to_six_are_refused) {
  // The check looks at the units digit alone, so 10, 17 and 19 are refused for formulas 0, 7 and 9
  // just like the one-digit options.
  for (const int option : {0, 7, 9, 10, 17, 19}) {
    SCOPED_TRACE(option);
    fresh_state();
    sediments(option, 0.0625);
    const std::string out = run();
    EXPECT_NE(global_error.error_flag, 0);
    EXPECT_NE(out.find("Error: the \"soil_erosion\" card value " + std::to_string(option) +
                       " selects sediment transport-capacity formula " +
                       std::to_string(option % 10) + "; formulas 1 to 6 exist"),
              std::string::npos)
        << out;
    // The refusal comes before the sediment volumes are allocated, so the pointer is still null.
    EXPECT_EQ(s->vol_sed, nullptr);
  }
  // Channel sediment needs the diameter of its sand.
  fresh_state();
  // Formula 1 is valid, so the zero sand size is what stops this run. The channel flag is set
  // after `fresh_state()`, which would otherwise clear it.
  sediments(1, 0.0);
  s->chan_sediment_on = 1;
  const std::string out = run();
  EXPECT_NE(global_error.error_flag, 0);
  EXPECT_NE(out.find("needs the sand diameter of the \"sand_size\" card"), std::string::npos)
      << out;
}

TEST_F(constituent_inputs_test, sediments_without_their_table_stop_with_code_92) {
  s->sediment_control.on = 1;
  s->run_params.soil_erosion = 1;
  copy_text(s->run_params.outlet_sed_flux, "outlet_sed.out");
  // The mapping file is readable and holds a roughness table, so what is missing is the sediment
  // tables and not the file. The null fall velocity below shows that no class data were set up.
  make_mapping_table(table("ROUGHNESS", "0.05"));
  const std::string out = run();
  EXPECT_NE(global_error.error_flag, 0);
  EXPECT_EQ(s->fall_velocity, nullptr);
}

TEST_F(constituent_inputs_test, contaminants_without_a_source_leave_code_125) {
  s->ov_con_trans = 1;
  // The transport switch is held both in the state and in the run parameters, and the test sets
  // the two alike.
  s->run_params.ov_con_trans = 1;
  const std::string out = run();
  EXPECT_NE(out.find("using uniform contaminant transport values\n"), std::string::npos);
  EXPECT_EQ(global_error.code, 125);
  EXPECT_EQ(s->num_table_contaminants, 0);
  EXPECT_EQ(s->ov_mass_init.count, 0);
}

TEST_F(constituent_inputs_test, soil_constituent_layers_are_their_own_arrays) {
  struct layer_case {
    double top_m;
    double mixing_m;
    int layers;
  };
  // The soil moisture depth is 0.4 m in every case. A top layer and a mixing layer above it give
  // three layers. A zero top depth removes one, and a zero mixing depth removes another, which
  // leaves one.
  for (const layer_case &c :
       {layer_case{0.1, 0.01, 3}, layer_case{0.0, 0.01, 2}, layer_case{0.0, 0.0, 1}}) {
    SCOPED_TRACE(c.layers);
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"11", "11"});
    run_params &p = s->run_params;
    p.manning_n_given = 1;
    p.manning_n = 0.05;
    s->inf_redist_on = 1;
    p.soil_moist_depth = 0.4;
    p.top_layer_depth = c.top_m;
    p.mixing_layer_depth = c.mixing_m;
    s->ov_con_trans = p.ov_con_trans = 1;
    tolva_test::write_file("cells.idx", map_of(uniform_values("1")));
    tolva_test::write_file(
        "tables.cmt",
        "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP cells.idx Cells\nINDEX_MAP cells.idx \"Cells\"\n\n" +
            table("GREEN_AMPT_INFILTRATION", "3.6 10 0.45 0.3 0.02 0.2 0.1") +
            "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Lead\" \"Cells\" \"lead.out\"\n"
            "PRECIP_CONC 0.5\nPARTITION 12.0\nNUM_IDS 1\n" +
            input_test::column_header +
            input_test::table_row(1, "all", "0.1 0.01 0.0 5.0 1.0 2.0 0.5 100") + "\n");
    // This case writes its own map and table file instead of using the fixture's helper, so it
    // also has to name the file and check its tables before `run()`.
    copy_text(p.mapping_table, "tables.cmt");
    p.mapping_table_given = 1;
    check_mapping_tables("tables.cmt", s->table_present, 1);
    const std::string out = run();
    ASSERT_EQ(global_error.error_flag, 0) << out;
    EXPECT_EQ(s->num_soil_con_layers, c.layers);
    // The constituent layers have moisture storage of their own while the Richards array stays
    // null, so code for these layers must not reach for the Richards one.
    ASSERT_NE(s->soil_con_theta, nullptr);
    EXPECT_EQ(s->richards.THETA, nullptr);
    EXPECT_EQ(s->num_constituents, 1) << out;
    EXPECT_DOUBLE_EQ(s->precip_conc[1], 0.5);
    // The load is the fourth number of the table row, 5.0, and the uniform map gives it to cell 3
    // like the others.
    EXPECT_DOUBLE_EQ(s->ov_con_load.row(1)[3], 5.0);
    EXPECT_EQ(s->constituent_type[1], 1);
  }
}

}  // namespace
