// Water content of the soil-constituent layers from the soil stores.
#include <gtest/gtest.h>

#include "soil/soil.h"

namespace {

TEST(soil_layer_theta, RedistributionStoreWithAndWithoutAWaterTable) {
  const double t[4] = {0.0, 0.05, 0.05, 0.30};  // m
  struct row {
    int j, n;
    double elevgw;  // m, ground at 0
    int table;
    double expected;
  };
  // Store: 3 cm in the first 10 cm, 6 cm in the 30 cm below; porosity 0.4.
  const row rows[] = {
      {1, 3, 0.0, 0, 3.0 / 10.0},                             // no table: first store layer
      {3, 3, 0.0, 0, 6.0 / 30.0},                             // no table: second store layer
      {2, 3, 0.0, 1, 0.4},                                    // table at the ground
      {1, 3, -1.0, 1, (5.0 / 10.0 * 0.03) / 0.05},            // table deep below
      {3, 3, -0.25, 1, (0.06 + (0.40 - 0.25) * 0.4) / 0.30},  // table inside layer 3
      {2, 3, -0.03, 1, 0.4},                                  // table in layer 1: layer 2 saturated
      {2, 3, -0.07, 1, (0.015 + 0.03 * 0.4) / 0.05},          // table in layer 2
  };
  for (const row &r : rows)
    EXPECT_NEAR(
        redist_layer_theta(r.j, r.n, 3.0, 6.0, 10.0, 0.4, 40.0, 5.0, r.elevgw, 0.0, t, r.table),
        r.expected, 1e-12)
        << r.j << " " << r.elevgw;
}

TEST(soil_layer_theta, MultiLayerStoreFillsBelowTheWaterTable) {
  soil_layer_record soil;
  soil.porosity[1] = 0.45;
  soil.porosity[2] = 0.40;
  soil.thickness[1] = 10.0;
  soil.thickness[2] = 20.0;
  const double t[4] = {0.0, 0.1, 0.2, 0.3};
  double theta[4] = {};
  double sat[4] = {};
  multi_layer_theta(3.0, 5.0, -0.2, 0.0, t, 1, soil, 2, theta, sat);  // table 20 cm down
  EXPECT_NEAR(theta[1], 3.0 / 10.0, 1e-12);
  EXPECT_NEAR(theta[2], ((30.0 - 20.0) * 0.40 + 5.0) / 20.0, 1e-12);
  EXPECT_EQ(sat[1], 0.45);
  EXPECT_EQ(sat[2], 0.40);
  multi_layer_theta(3.0, 5.0, 0.0, 0.0, t, 1, soil, 3, theta, sat);  // table at the ground
  EXPECT_EQ(theta[1], 0.45);
  EXPECT_EQ(theta[2], 0.45);
  EXPECT_EQ(theta[3], 0.40);
}

}  // namespace
