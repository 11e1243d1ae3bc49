// Tests of the Richards and groundwater inputs: static flux and aquifer
// conductivity units, the porosity column of the GROUNDWATER table, checked
// flux-table and well locations, the aquifer bottom under the ground, and the
// Richards columns from a soil table file.
#include <gtest/gtest.h>

#include <string>

#include "spatial_fixture.h"

namespace {

using spatial_test::spatial_fixture;

// Runs the spatial input reading on a small model state and checks the groundwater and Richards
// arrays it leaves behind. `groundwater` prepares a complete valid set-up of maps, uniform values
// and a flux table; a test then changes the one input it is about, calls `run`, and looks at the
// state, the returned console text and the global error record. Changes have to come after
// `groundwater`, which would otherwise overwrite them.
class richards_gw_test : public spatial_fixture {
 protected:
  // Groundwater over a 3 x 4 grid of 10 m cells, boundary code 1 everywhere
  // but the cell at row 3, column 4 (static flux, code 6).
  void groundwater() {
    make_grid({"1111", "1111", "1111"});
    run_params &p = s->run_params;
    p.manning_n_given = 1;
    p.manning_n = 0.05;
    s->water_table_on = s->gw_simulation_on = 1;
    p.gw_boundfile_given = 1;
    open_map(s->gw_boundary_file, p.gw_boundfile, "bound.asc", "1 1 1 1\n1 1 1 1\n1 1 1 6\n");
    open_map(s->water_table_file, p.water_table, "wt.asc", uniform_values("99"));
    open_map(s->aquifer_bottom_file, p.aquifer_bottom, "bottom.asc", uniform_values("90"));
    copy_text(p.gw_fluxboundtable, "flux.dat");
    // The first line is the number of entries, then each entry gives row, column and flux in
    // m3/day. Row 3, column 4 is the cell with boundary code 6.
    tolva_test::write_file("flux.dat", "1\n3 4 8.64\n");
    p.gw_unif_hycond_given = 1;
    p.gw_unif_hycond = 36.0;
    p.gw_unif_porosity_given = 1;
    p.gw_unif_porosity = 0.3;
    s->gw_relax_coeff = 1.2;
    s->gw_lsor_con = 1e-5;
  }
};

TEST_F(richards_gw_test, fluxes_and_conductivity_are_converted) {
  groundwater();
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  // The arrays are indexed by cell id, so the row and column of the flux table go through the mask
  // first.
  const int cell = s->mask[3][4];
  struct conversion {
    const char *name;
    double value;
    double expected;
  };
  // 8.64 m3/day over 86400 s is 1e-4 m3/s, and over the 10 m x 10 m cell 1e-6 m/s. 36 cm/h is 0.36
  // m in 3600 s, which is 1e-4 m/s. The working copies must hold the converted values, not the
  // ones read.
  for (const conversion &c :
       {conversion{"static flux m3/day to m/s", s->gw_static_flux[cell], 1e-6},
        conversion{"no flux elsewhere", s->gw_static_flux[1], 0.0},
        conversion{"conductivity cm/h to m/s", s->gw_ksat[5], 1e-4},
        conversion{"conductivity copy", s->gw_ksat_copy[5], 1e-4},
        conversion{"porosity", s->gw_porosity_copy[2], 0.3},
        conversion{"cell width", s->gw_dx[7], 10.0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.value, c.expected, 1e-15);
  }
  EXPECT_EQ(s->gwbound[cell], 6);
}

TEST_F(richards_gw_test, porosity_from_the_table_is_its_porosity_column) {
  groundwater();
  run_params &p = s->run_params;
  // Boundary codes from the table; conductivity from a map, porosity from the table.
  p.gw_boundfile_given = 0;
  p.gw_unif_hycond_given = 0;
  p.gw_unif_porosity_given = 0;
  p.gw_hycond_map_given = 1;
  open_map(s->gw_hycond_file, p.gw_hycond_map, "k.asc", uniform_values("72"));
  // The GROUNDWATER row holds 5 and 0.35. The 5 stands in front of the porosity and must not be
  // taken for it, nor for the conductivity, which has a map here.
  make_mapping_table(table("GROUNDWATER_BOUNDARY", "1") + table("GROUNDWATER", "5 0.35"));
  // No entries: with code 1 in all cells there is no static-flux cell left for the table to serve.
  tolva_test::write_file("flux.dat", "0\n");
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_DOUBLE_EQ(s->gw_porosity[4], 0.35);
  // 72 cm/h from the map is 0.72 m in 3600 s, or 2e-4 m/s.
  EXPECT_NEAR(s->gw_ksat[4], 2e-4, 1e-18);
  EXPECT_EQ(s->gwbound[4], 1);
}

TEST_F(richards_gw_test, flux_and_well_locations_are_checked) {
  struct location_case {
    const char *flux;
    const char *wells;
    const char *message;
  };
  // Rows and columns count from 1, so on the 3 x 4 grid row 4 and column 0 are just outside. The
  // well cases keep a valid flux table so that the run gets as far as the wells; the last one
  // announces two wells and lists one.
  const location_case cases[] = {
      {"1\n4 1 8.64\n", nullptr, "row 4, column 1 in file flux.dat lies outside the 3 x 4 grid"},
      {"1\n3 0 8.64\n", nullptr, "row 3, column 0 in file flux.dat lies outside the 3 x 4 grid"},
      {"1\n3 4 8.64\n", "1\n2 5\n", "row 2, column 5 in file wells.dat lies outside"},
      {"1\n3 4 8.64\n", "2\n1 1\n", "End of file reached in file wells.dat, exiting\n"},
  };
  for (const location_case &c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh state and error record for each case: inputs and the error flag of the case before
    // would otherwise carry over, and the flag test below would pass on the old error.
    s = std::make_unique<model_state>();
    global_error = error_record{};
    groundwater();
    tolva_test::write_file("flux.dat", c.flux);
    if (c.wells != nullptr) {
      s->run_params.gw_well_level_given = 1;
      open_text(s->well_location_file, "wells.dat", c.wells);
    }
    const std::string out = run();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(global_error.error_flag, 0);
  }
}

TEST_F(richards_gw_test, aquifer_bottom_above_ground_is_lowered) {
  groundwater();
  // Replaces the uniform 90 from the set-up; cell 1 now has its bottom at 200, above its ground at
  // 103.
  open_map(s->aquifer_bottom_file, s->run_params.aquifer_bottom, "bottom.asc",
           "200 90 90 90\n90 90 90 90\n90 90 90 90\n");
  const std::string out = run();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_NE(out.find("Aquifer bottom elevation 200.000000 for cell 1 is at or above ground "
                     "surface elevation 103.000000 \nAquifer bottom elevation set to ground "
                     "elevation \n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(s->bottom_elev[1], 103.0);
  // A cell whose bottom already lies below the ground keeps its value.
  EXPECT_DOUBLE_EQ(s->bottom_elev[2], 90.0);
}

TEST_F(richards_gw_test, richards_columns_from_a_soil_table_file) {
  make_grid({"11", "11"});
  run_params &p = s->run_params;
  p.manning_n_given = 1;
  p.manning_n = 0.05;
  s->richards_on = 1;
  s->richards.richards_c_option = 1;
  // The Richards step is kept per cell in hours: 30 s becomes 30/3600, about 0.00833.
  s->dt_seconds = 30.0;
  open_map(s->soil_type_file, p.soil_type_map, "soils.asc", uniform_values("3"));
  const std::string layer = "1.0 0.45 0.05 0.3 0.1 0.25 10 0.4 20\n";
  open_text(s->soil_layer_input_file, "soils.dat", "1 0\n3\n" + layer + layer + layer);
  const std::string out = run();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  EXPECT_NE(out.find("Reading Soil Table   Done\n"), std::string::npos);
  // Stops the test here if the columns were not allocated, since the loop below reads through this
  // pointer.
  ASSERT_NE(s->richards.THETA, nullptr);
  EXPECT_EQ(s->soiltype[2], 3);
  EXPECT_EQ(s->wetdep, nullptr);
  for (int i = 1; i <= 4; i++) {
    EXPECT_NEAR(s->richards.dtr[i], 30.0 / 3600.0, 1e-15);
    // The surface moisture comes from the first node of each cell's column, not from a moisture
    // map; none is given.
    EXPECT_DOUBLE_EQ(s->surface_moisture[i], s->richards.THETA[i][1]);
    // 0.4 is the eighth number of the layer lines.
    EXPECT_DOUBLE_EQ(s->root_depth[i], 0.4);
  }
  ASSERT_NE(s->PHEADOLD, nullptr);
}

}  // namespace
