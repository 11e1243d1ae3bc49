// Tests of the constituent initial masses with one constituent: the soil
// layer depths, per-day rates made per second, surface masses of wet, dry and
// channel-lake cells, and the top-soil masses of the redistribution and
// layered soil models.
#include <gtest/gtest.h>

#include <memory>

#include "input/input.h"
#include "input_test_support.h"
#include "model/model_state.h"

namespace {

constexpr double area = 100.0;  // m2 of a 10 m cell

class constituent_init_test : public input_test::input_fixture {
 protected:
  std::unique_ptr<model_state> s = std::make_unique<model_state>();

  // Three cells of 10 m: cell 1 wet (0.2 m, 5 g/m3), cell 2 dry, cell 3 wet
  // in a lake on a link; one contaminant with a top-soil concentration 2.
  void SetUp() override {
    input_fixture::SetUp();
    const int n = 3;
    s->num_cells = n;
    s->cell_size = 10.0;
    s->ov_con_trans = 1;
    s->num_constituents = 1;
    s->constituent_type.grow_fill(1, 1);
    for (guarded_array<double> *a : {&s->ov_mass_init, &s->ov_land_mass_init, &s->global_mass_init})
      a->grow_fill(1, 0.0);
    alloc_matrix_named(1, n, &s->ov_con_conc, "ov_con_conc");
    alloc_vector_named(&s->ov_depth, n, "ov_depth");
    alloc_vector_named(&s->soil_porosity, n, "soil_porosity");
    s->ov_con_load.grow_fill(1, 2.0, n);
    s->con_ov_decay.grow_fill(1, 0.864, n);
    s->con_ov_uptake.grow_fill(1, 8.64, n);
    const double depth[] = {0.0, 0.2, 0.0, 0.3};
    for (int j = 1; j <= n; j++) {
      s->ov_depth[j] = depth[j];
      s->ov_con_conc[1][j] = 5.0;
      s->soil_porosity[j] = 0.4;
    }
    s->lakes_on = 1;
    alloc_ivector_named(&s->chan.lake_mask, n, "lake_mask");
    s->chan.lake_mask[3] = 1;
  }
};

TEST_F(constituent_init_test, redistribution_layers_and_top_soil_masses) {
  s->inf_redist_on = 1;
  s->soil_constituents_on = 1;
  s->num_soil_con_layers = 3;
  s->mixing_layer_depth_cm = 1.0;
  s->top_layer_depth_cm = 10.0;
  s->soil_moist_depth_cm = 40.0;
  init_constituent_masses(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  const double thickness[] = {0.0, 0.01, 0.09, 0.30};
  const double bottom[] = {0.0, 0.01, 0.10, 0.40};
  for (int k = 1; k <= 3; k++) {
    EXPECT_NEAR(s->soil_con_layer_thickness[k], thickness[k], 1e-12);
    EXPECT_NEAR(s->soil_con_layer_bottom[k], bottom[k], 1e-12);
  }
  // Per day to per second, with the soil copy of the first table.
  EXPECT_NEAR(s->con_ov_decay.row(1)[2], 1e-5, 1e-18);
  EXPECT_NEAR(s->con_ov_uptake.row(1)[2], 1e-4, 1e-17);
  EXPECT_NEAR(s->soil_con_rate_table.row(1)[2], 1e-5, 1e-18);

  // Surface: only the wet cell outside the lake holds mass.
  EXPECT_NEAR(s->ov_con_mass[1][1], 0.2 * 5.0 * area, 1e-9);
  EXPECT_EQ(s->ov_con_mass[1][2], 0.0);
  EXPECT_EQ(s->ov_con_conc[1][2], 0.0);
  EXPECT_EQ(s->ov_con_mass[1][3], 0.0);
  EXPECT_EQ(s->ov_con_conc[1][3], 0.0);
  EXPECT_NEAR(s->ov_mass_init[1], 0.1, 1e-12);

  // Top soil: concentration x 0.01 m x area x 2.65 x (1 - 0.4) in every cell.
  const double m = 2.0 * 0.01 * area * soil_solid_density * 0.6;
  for (int j = 1; j <= 3; j++) {
    EXPECT_NEAR(s->soil_conc.planes[1][j][1], 2.0, 1e-12);
    EXPECT_NEAR(s->soil_mass.planes[1][j][1], m, 1e-9);
    EXPECT_NEAR(s->ov_con_load.row(1)[j], m, 1e-9);
    EXPECT_EQ(s->soil_mass.planes[1][j][2], 0.0);
  }
  EXPECT_NEAR(s->ov_land_mass_init[1], 3 * m / 1000.0, 1e-12);
  EXPECT_NEAR(s->global_mass_init[1], (100.0 + 3 * m) / 1000.0, 1e-12);
}

TEST_F(constituent_init_test, layered_soil_without_mixing_depth_uses_its_first_layer) {
  s->layered_soil_on = 1;
  s->soil_constituents_on = 1;
  s->num_soil_con_layers = 2;
  alloc_ivector_named(&s->soiltype, 3, "soiltype");
  for (int j = 1; j <= 3; j++) s->soiltype[j] = 4;
  s->soil_layer_table[4].thickness[1] = 10.0;
  s->soil_layer_table[4].porosity[1] = 0.5;
  init_constituent_masses(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->soil_con_layer_thickness.count, 3);
  const double m = 2.0 * 0.1 * area * soil_solid_density * 0.5;
  EXPECT_NEAR(s->soil_mass.planes[1][2][1], m, 1e-9);
}

TEST_F(constituent_init_test, without_soil_constituents_the_load_is_kept_in_thousandths) {
  s->green_ampt_on = 1;
  s->mixing_layer_depth_cm = 5.0;
  init_constituent_masses(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->soil_con_layer_thickness.count, 1);
  EXPECT_NEAR(s->soil_con_layer_bottom[1], 0.05, 1e-12);
  EXPECT_NEAR(s->ov_con_load.row(1)[1], 2000.0, 1e-9);
  EXPECT_NEAR(s->ov_land_mass_init[1], 3 * 2.0, 1e-9);
  EXPECT_EQ(s->soil_mass.plane_count, 0);
}

TEST_F(constituent_init_test, nothing_happens_without_overland_transport) {
  s->ov_con_trans = 0;
  init_constituent_masses(*s);
  EXPECT_EQ(s->ov_con_mass, nullptr);
  EXPECT_NEAR(s->con_ov_decay.row(1)[1], 0.864, 1e-15);
}

}  // namespace
