// Tests of the re-layering of a Richards column under a moving water table:
// the column and the aquifer together keep their water (before = after +
// release), the rebuilt nodes reach down to the table, a table at the ground
// or within the first node leaves one surface node, a table rising through
// nodes hands their water to the aquifer, and the specific yield of the band
// the table crossed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gw_fixture.h"
#include "soil/groundwater_solver.h"
#include "soil_fixture.h"

namespace {

// Layers of 10, 20 and 30 cm with nodes of 2, 4 and 5 cm over an aquifer of
// 10 cm nodes; ground at 100 m, aquifer bottom at 98 m.
constexpr double ground = 100.0;
constexpr const double (&spacing)[4] = gw_test::layer_spacing;
constexpr double porosity[4] = {0.0, 0.45, 0.42, 0.40};

class relayer_test : public soil_test::soil_state_test {
 protected:
  void SetUp() override {
    soil_state_test::SetUp();
    s = soil_test::make_state(1, 10.0);
    gw_test::layered_soil(s->soil_layer_table[1], porosity);
    s->soiltype[1] = 1;
    s->ground_elev[1] = ground;
    s->richards_on = 1;
    s->water_table_on = 1;
    s->richards.richards_c_option = 1;
    s->richards.aquifer_dz = 0.1;
    alloc_vector_named(&s->elevgw, 1, "elevgw");
    alloc_vector_named(&s->bottom_elev, 1, "bottom_elev");
    alloc_vector_named(&s->gw_porosity, 1, "gw_porosity");
    alloc_ivector_named(&s->gwbound, 1, "gwbound");
    alloc_ivector_named(&s->yes_exfil, 1, "yes_exfil");
    s->elevgw[1] = ground - 0.4;
    s->bottom_elev[1] = 98.0;
    setup_infiltration(*s);
    ASSERT_TRUE(alloc_richards_counts(*s));
    richards_columns &rc = s->richards;
    rc.num1[1] = 5;
    rc.num2[1] = 10;
    rc.num3[1] = 16;
    rc.numcells[1] = 16 + 14 + 9;  // soil, aquifer nodes to the bottom, spare nodes
    ASSERT_TRUE(alloc_richards_columns(*s, rc.numcells[1] + 2));
    init_richards_columns(*s);
    ASSERT_EQ(global_error.error_flag, 0);
    s->gw.relayer_size = rc.richards_max_nodes + 2;
    alloc_vector_named(&s->gw.wt_release, 1, "wt_release");
    alloc_vector_named(&s->gw.substep_start_head, 1, "substep_start_head");
    alloc_vector_named(&s->gw.relayer_dz, s->gw.relayer_size, "relayer_dz");
    alloc_vector_named(&s->gw.relayer_theta, s->gw.relayer_size, "relayer_theta");
  }

  // Water above the table, cm.
  double water() const {
    const richards_columns &rc = s->richards;
    double w = 0.0;
    for (int k = 1; k < rc.numcells[1]; ++k) w += rc.THETA[1][k] * rc.DZ[1][k];
    return w;
  }
  double thickness_above_table() const {
    const richards_columns &rc = s->richards;
    double t = 0.0;
    for (int k = 1; k < rc.numcells[1]; ++k) t += rc.DZ[1][k];
    return t;
  }
  // Moves the table to `depth` m below the ground and re-layers; gives the release, cm.
  double move_to(double depth) {
    s->elevgw[1] = ground - depth;
    gw_detail::relayer_soil_column(*s, 1);
    return s->gw.wt_release[1];
  }

  std::unique_ptr<model_state> s;
};

TEST_F(relayer_test, rising_and_falling_tables_keep_the_water_of_the_column) {
  // Depths in m, each move from where the last one left the table: within
  // layer 3, up into layer 2 and layer 1, down into the aquifer and back.
  for (const double depth : {0.37, 0.33, 0.21, 0.07, 0.12, 0.55, 0.95, 1.43, 0.61, 0.299, 0.9}) {
    SCOPED_TRACE(depth);
    const double before = water();
    const double release = move_to(depth);
    const double after = water();
    EXPECT_NEAR(before, after + release, 1e-9 * before);
    const richards_columns &rc = s->richards;
    const int n = rc.numcells[1];
    ASSERT_GE(n, 2);
    ASSERT_LE(n, rc.richards_max_nodes);
    EXPECT_NEAR(thickness_above_table(), depth * 100.0, 1e-9);
    for (int k = 1; k < n; ++k) {
      EXPECT_GT(rc.DZ[1][k], 0.0) << "node " << k;
      EXPECT_GT(rc.THETA[1][k], 0.0) << "node " << k;
      EXPECT_LE(rc.THETA[1][k], rc.THETAS[1][k]) << "node " << k;
    }
    EXPECT_EQ(s->yes_exfil[1], 0);
  }
}

// A table deeper than the column's node slots reach: the last node stretches
// down to the table and nothing is written past the column.
TEST_F(relayer_test, a_table_below_the_column_slots_stays_inside_the_column) {
  s->bottom_elev[1] = 90.0;
  const double before = water();
  const double release = move_to(6.0);
  const richards_columns &rc = s->richards;
  EXPECT_EQ(rc.numcells[1], rc.richards_max_nodes);
  EXPECT_NEAR(thickness_above_table(), 600.0, 1e-9);
  EXPECT_NEAR(before, water() + release, 1e-9 * before);
}

TEST_F(relayer_test, a_table_at_or_near_the_ground_leaves_one_surface_node) {
  struct surface_case {
    const char *name;
    double depth;  // m below the ground; negative above it
    double head;   // cm, of the surface node
  };
  for (const surface_case &c : {surface_case{"ponded 3 cm", -0.03, 3.0 + spacing[1] / 2.0},
                                surface_case{"at the ground", 0.0, spacing[1] / 2.0},
                                surface_case{"1 cm below", 0.01, -1.0 + spacing[1] / 2.0}}) {
    SCOPED_TRACE(c.name);
    move_to(0.4);
    const double before = water();
    const double release = move_to(c.depth);
    const richards_columns &rc = s->richards;
    EXPECT_EQ(rc.numcells[1], 1);
    EXPECT_EQ(s->yes_exfil[1], 1);
    EXPECT_DOUBLE_EQ(rc.DZ[1][1], spacing[1]);
    EXPECT_NEAR(rc.PHEAD[1][1], c.head, 1e-9);
    EXPECT_EQ(rc.THETA[1][1], rc.THETAS[1][1]);
    EXPECT_NEAR(release, before, 1e-12);
  }
}

TEST_F(relayer_test, a_table_rising_through_two_nodes_hands_their_water_to_the_aquifer) {
  move_to(0.55);  // layer 3: nodes of 5 cm from 30 cm down
  const richards_columns &rc = s->richards;
  const int n = rc.numcells[1];
  const double two_nodes =
      rc.THETA[1][n - 1] * rc.DZ[1][n - 1] + rc.THETA[1][n - 2] * rc.DZ[1][n - 2];
  const double release = move_to(0.45);
  EXPECT_EQ(rc.numcells[1], n - 2);
  EXPECT_NEAR(release, two_nodes, 1e-9);
  EXPECT_GT(release, 0.0);
}

TEST_F(relayer_test, specific_yield_of_the_band_the_table_crossed) {
  move_to(0.32);  // the last unsaturated node is the 2 cm of layer 3 above the table
  richards_columns &rc = s->richards;
  const int last = rc.numcells[1] - 1;
  // Rising 6 cm: the 2 cm node and the last 4 cm node of layer 2.
  s->gw.substep_start_head[1] = ground - 0.32;
  s->elevgw[1] = ground - 0.26;
  gw_detail::water_table_layer_average(*s, 1);
  const double expected =
      (rc.THETAS[1][last] * rc.DZ[1][last] + rc.THETAS[1][last - 1] * rc.DZ[1][last - 1]) /
      (rc.DZ[1][last] + rc.DZ[1][last - 1]);
  EXPECT_NEAR(s->gw_porosity[1], expected, 1e-12);
  // Falling 35 cm walks through the stored nodes below the table and ends.
  s->elevgw[1] = ground - 0.67;
  gw_detail::water_table_layer_average(*s, 1);
  EXPECT_GT(s->gw_porosity[1], 0.0);
  EXPECT_LE(s->gw_porosity[1], 1.0);
}

}  // namespace
