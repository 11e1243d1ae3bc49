// Partitioning of sediment-bound constituents: a partition coefficient of 0
// leaves everything dissolved, sand carries no attached mass, one fine class
// splits as computed by hand, and a parent soil without fine classes gives
// its eroded sediment no attached mass.
#include <cmath>

#include "con_fixture.h"
#include "sediment_fixture.h"
#include "transport/sed_contam.h"

namespace {

constexpr double density = 2.65 * 998.2 * 1000.0;  // g/m3 of sediment

TEST(sed_partition, SplitsTheTotalBetweenWaterAndFineSediment) {
  struct split_case {
    const char *what;
    double kd;
    double fine, sand;  // suspended volumes, m3, in 1 m3 of water
    double fd;
  } cases[] = {
      {"no partition", 0.0, 1e-3, 1e-3, 1.0},
      {"only sand", 100.0, 0.0, 1e-3, 1.0},
      // Css = 1e-3 x density mg/L; P = Kd 1e-6 Css; fd = 1 / (1 + P).
      {"one fine class", 100.0, 1e-3, 0.0, 1.0 / (1.0 + 100.0 * 1e-6 * 1e-3 * density)},
      {"fine and sand", 100.0, 1e-3, 5e-3, 1.0 / (1.0 + 100.0 * 1e-6 * 1e-3 * density)},
  };
  const int sand[3] = {0, 0, 1};
  const double dens[3] = {0.0, density, density};
  for (const split_case &c : cases) {
    SCOPED_TRACE(c.what);
    const double S[3] = {0.0, c.fine, c.sand};
    double f[3], q[3], css[3];
    const double total = 50.0;  // g
    const double fd = split_attached(c.kd, 1.0, S, total, 2, sand, dens, f, q, css);
    EXPECT_NEAR(fd, c.fd, 1e-12);
    EXPECT_NEAR(f[1], 1.0 - c.fd, 1e-12);
    EXPECT_DOUBLE_EQ(f[2], 0.0);  // sand never binds
    EXPECT_DOUBLE_EQ(q[2], 0.0);
    EXPECT_NEAR(css[1], c.fine * density, 1e-9);
    EXPECT_NEAR(css[0], c.fine * density, 1e-9);  // the fine classes' sum
    // Attached concentration: the class's share of the total over its volume.
    EXPECT_NEAR(q[1], c.fine > 0.0 ? (1.0 - c.fd) * total / c.fine : 0.0, 1e-9);
  }
}

class eroded_conc_test : public con_test::con_test_base {};

TEST_F(eroded_conc_test, ErodedSoilCarriesTheTopLayersUndissolvedMass) {
  struct eroded_case {
    const char *what;
    double clay_share;  // parent-soil share of the one fine class
    double conc;        // g per m3 of fine sediment
  } cases[] = {
      {"no fine classes in the soil", 0.0, 0.0},
      // Land mass 100 g, fd = 0.3 / (0.55 x 5 x 2.65 + 0.3); fine solids of the
      // 10 cm mixing layer: 0.4 x 10 m3 x 0.55.
      {"four tenths clay", 0.4,
       100.0 * (1.0 - 0.3 / (0.55 * 5.0 * 2.65 + 0.3)) / (0.4 * 10.0 * 0.55)},
  };
  for (const eroded_case &c : cases) {
    SCOPED_TRACE(c.what);
    make_cells(1, 1, 0.1, 60.0);
    model_state &s = *state;
    sed_test::add_sediment(s, {0.002, 0.5}, {c.clay_share, 1.0 - c.clay_share});
    s.mixing_layer_depth_cm = 10.0;
    for (double **p : {&s.soil_porosity, &s.theta_init}) alloc_vector_named(p, 1, "cells");
    s.soil_porosity[1] = 0.45;
    s.theta_init[1] = 0.3;
    s.water_soil_partition_coef[1] = 5.0;
    s.con.ov_con_land_mass[1][1] = 100.0;
    const double conc = eroded_attached_conc(s, 1, 1);
    EXPECT_TRUE(std::isfinite(conc));
    EXPECT_NEAR(conc, c.conc, 1e-9 * (c.conc + 1.0));
  }
}

}  // namespace
