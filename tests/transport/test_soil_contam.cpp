// Soil-column constituents on one cell of a single-layer soil: the dissolved
// fraction and the decay removal come out as computed by hand, static
// concentrations keep the mass while the decay total grows, a nutrient item
// is not decayed, and drainage carries the pore water's concentration down
// only where the layer holds water. Under the multi-layer model each layer
// takes its own water content and porosity. On a grid of several blocks of cells
// with two contaminants, each one's mass balances against its accounts, and
// one and four threads give the same cells and accounts to the last bit.
#include <omp.h>

#include <cmath>
#include <vector>

#include "con_fixture.h"

namespace {

using con_test::con_test_base;

class soil_con_test : public con_test_base {
 protected:
  // One cell, one layer 0.1 m thick of porosity 0.45 at water content theta,
  // partition coefficient kd, decay k (1/s), holding 100 g.
  void make_soil(double theta, double kd, double k) {
    make_cells(1, 1, 0.0, 60.0, 10.0, 1);
    model_state &s = *state;
    s.theta_init[1] = theta;
    s.con_soil_partition.row(1)[1] = kd;
    s.soil_con_rate_table.row(1)[1] = k;
    s.soil_mass.planes[1][1][1] = 100.0;
  }
  void soil_step() {
    model_state &s = *state;
    s.sim_time += s.dt_days;
    soil_contam_step(s);
  }
  double mass() const { return state->soil_mass.planes[1][1][1]; }
};

TEST_F(soil_con_test, DissolvedFractionAndDecayAsComputedByHand) {
  struct soil_case {
    const char *what;
    int kind;
    int static_conc;
    double fd;       // dissolved fraction theta / ((1 - n) Kd 2.65 + theta)
    double removed;  // min(fd M, fd M k g), g
    double left;     // mass after the step, g
  } cases[] = {
      {"contaminant", con_contaminant, 0, 0.25 / (0.55 * 2.0 * 2.65 + 0.25),
       100.0 * 0.25 / 3.165 * 1e-5 * 60.0, 100.0 - 100.0 * 0.25 / 3.165 * 1e-5 * 60.0},
      {"static concentrations", con_contaminant, 1, 0.25 / 3.165,
       100.0 * 0.25 / 3.165 * 1e-5 * 60.0, 100.0},
      {"nutrient item", con_nutrient, 0, 1.0, 0.0, 100.0},
  };
  for (const soil_case &c : cases) {
    SCOPED_TRACE(c.what);
    make_soil(0.25, 2.0, 1e-5);
    model_state &s = *state;
    s.constituent_type[1] = c.kind;
    s.soil_static_conc_on = c.static_conc;
    soil_step();
    ASSERT_FALSE(failed());
    EXPECT_NEAR(s.con.soil_fd[1][1][1], c.fd, 1e-12);
    // The interval comes from Julian dates, good to about 1e-6 of a minute.
    EXPECT_NEAR(s.con.acct[con_acct::event_soil_decay_mass][1] * 1000.0, c.removed,
                1e-6 * c.removed + 1e-15);
    EXPECT_NEAR(mass(), c.left, 1e-6 * (100.0 - c.left) + 1e-12);
    // mg per kg of the layer's dry soil: (1 - n) x 0.1 m x 2.65 t/m3 x 100 m2.
    EXPECT_NEAR(s.soil_conc.planes[1][1][1], mass() / 14.575, 1e-9);
    EXPECT_NEAR(s.con.ov_con_land_mass[1][1], mass(), 1e-12);
  }
}

TEST_F(soil_con_test, DrainageCarriesThePoreWaterOnlyWhereTheLayerHoldsWater) {
  struct drain_case {
    double theta;
    double carried;  // fd M / (water depth) x drained depth, g
  } cases[] = {{0.25, 100.0 * (0.25 / 3.165) / 0.025 * 0.005}, {0.0, 0.0}};
  for (const drain_case &c : cases) {
    SCOPED_TRACE(c.theta);
    make_soil(c.theta, 2.0, 0.0);
    model_state &s = *state;
    alloc_vector_named(&s.soil_drain_bottom, 1, "soil_drain_bottom");
    s.soil_drain_bottom[1] = 0.5;  // cm out of the layer's bottom
    soil_step();
    EXPECT_NEAR(mass(), 100.0 - c.carried, 1e-9);
    EXPECT_NEAR(s.con.acct[con_acct::event_soil_seep_out_mass][1] * 1000.0, c.carried, 1e-9);
    EXPECT_NEAR(s.global_mass_out[1] * 1000.0, c.carried, 1e-9);
    EXPECT_DOUBLE_EQ(s.soil_drain_bottom[1], 0.0);  // the accumulator was read
  }
}

TEST_F(soil_con_test, MultiLayerLayersTakeTheirOwnWaterAndPorosity) {
  // Two layers of 30 and 50 cm of porosities 0.4 and 0.3 holding 6 and 5 cm
  // of water (water contents 0.2 and 0.1), 100 and 50 g, Kd 2, no decay.
  make_cells(1, 1, 0.0, 60.0, 10.0, 2);
  model_state &s = *state;
  s.layered_soil_on = 1;
  for (double **p : {&s.soil_layer1_water, &s.soil_layer2_water})
    alloc_vector_named(p, 1, "layer water");
  alloc_ivector_named(&s.soiltype, 1, "soiltype");
  s.soiltype[1] = 1;
  soil_layer_record &soil = s.soil_layer_table[1];
  soil.porosity[1] = 0.4;
  soil.porosity[2] = 0.3;
  soil.thickness[1] = 30.0;
  soil.thickness[2] = 50.0;
  s.soil_layer1_water[1] = 6.0;
  s.soil_layer2_water[1] = 5.0;
  s.con_soil_partition.row(1)[1] = 2.0;
  s.soil_mass.planes[1][1][1] = 100.0;
  s.soil_mass.planes[1][1][2] = 50.0;
  soil_step();
  ASSERT_FALSE(failed());
  struct layer_case {
    double fd;    // theta / ((1 - n) Kd 2.65 + theta)
    double conc;  // mg/kg: M / ((1 - n) x thickness x 2.65 t/m3 x 100 m2)
  } layers[] = {{0.2 / (0.6 * 2.0 * 2.65 + 0.2), 100.0 / (0.6 * 0.3 * 2.65 * 100.0)},
                {0.1 / (0.7 * 2.0 * 2.65 + 0.1), 50.0 / (0.7 * 0.5 * 2.65 * 100.0)}};
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(s.con.soil_fd[1][1][k], layers[k - 1].fd, 1e-12);
    EXPECT_NEAR(s.soil_conc.planes[1][1][k], layers[k - 1].conc, 1e-9);
  }
  EXPECT_NEAR(s.soil_con_store.theta[1][1], 0.2, 1e-12);
  EXPECT_NEAR(s.soil_con_store.theta[1][2], 0.1, 1e-12);
}

TEST_F(soil_con_test, ManyCellsBalanceAndGiveTheSameOnOneAndFourThreads) {
  constexpr int rows = 96, cols = 100, cells = rows * cols;  // three blocks of the step's sums
  constexpr int nc = 2, steps = 3;
  static_assert(cells > 2 * 4096, "the cells must make several blocks");
  struct result {
    std::vector<double> cell;  // masses, concentrations, dissolved fractions, land masses
    std::vector<double> acct;  // every event and run account of both contaminants
  };
  const int saved = omp_get_max_threads();
  result runs[2];
  for (int run = 0; run < 2; ++run) {
    omp_set_num_threads(run == 0 ? 1 : 4);
    make_cells(rows, cols, 0.0, 60.0, 10.0, 1, nc);
    model_state &s = *state;
    for (double **p : {&s.soil_drain_bottom, &s.soil_exfil_volume})
      alloc_vector_named(p, cells, "soil water");
    double held[nc + 1] = {};
    for (int i = 1; i <= nc; ++i)
      for (int j = 1; j <= cells; ++j) {
        s.theta_init[j] = j % 9 == 0 ? 0.0 : 0.1 + 0.02 * (j % 11);
        s.con_soil_partition.row(i)[j] = 0.5 * i + 0.01 * (j % 7);
        s.soil_con_rate_table.row(i)[j] = 1e-6 * (j % 5) * i;
        s.soil_mass.planes[i][j][1] = 50.0 + j % 13 + i;
        held[i] += s.soil_mass.planes[i][j][1];
      }
    double in[nc + 1] = {}, out[nc + 1] = {};  // booked in and out over the steps, g
    for (int n = 0; n < steps; ++n) {
      for (int j = 1; j <= cells; ++j) {
        s.soil_drain_bottom[j] = j % 4 == 0 ? 0.0 : 0.1 * (j % 3);  // cm
        s.soil_exfil_volume[j] = j % 17 == 0 ? 0.2 : 0.0;           // m3 up to the surface
        for (int i = 1; i <= nc; ++i) {
          s.con.soil_infil_input[i][j] = 0.01 * (j % 6);
          s.con.soil_exch_output[i][j] = 0.005 * ((j % 5) - 2);
        }
      }
      s.sim_time += s.dt_days;
      soil_contam_step(s);
      ASSERT_FALSE(failed());
    }
    for (int i = 1; i <= nc; ++i) {
      SCOPED_TRACE(i);
      namespace a = con_acct;
      const double *const *acct = s.con.acct;
      double now = 0.0;
      for (int j = 1; j <= cells; ++j) {
        now += s.soil_mass.planes[i][j][1];
        runs[run].cell.push_back(s.soil_mass.planes[i][j][1]);
        runs[run].cell.push_back(s.soil_conc.planes[i][j][1]);
        runs[run].cell.push_back(s.con.soil_fd[i][j][1]);
        runs[run].cell.push_back(s.con.ov_con_land_mass[i][j]);
      }
      // kg in the accounts, g in the soil.
      in[i] = 1000.0 * (acct[a::event_soil_infil_mass][i] + acct[a::event_soil_exch_in_mass][i] +
                        acct[a::event_soil_seep_in_mass][i]);
      out[i] = 1000.0 * (acct[a::event_soil_exch_out_mass][i] + acct[a::event_soil_decay_mass][i] +
                         acct[a::event_soil_seep_out_mass][i] + acct[a::run_soil_exfil_mass][i]);
      EXPECT_GT(acct[a::event_soil_decay_mass][i], 0.0);
      EXPECT_GT(acct[a::event_soil_seep_out_mass][i], 0.0);
      EXPECT_GT(acct[a::run_soil_exfil_mass][i], 0.0);
      EXPECT_NEAR(now, held[i] + in[i] - out[i], 1e-9 * held[i]);
      for (int k = 0; k < a::event_count; ++k) runs[run].acct.push_back(acct[k][i]);
      for (int k = a::run_soil_infil_mass; k <= a::run_soil_sed_mass; ++k)
        runs[run].acct.push_back(acct[k][i]);
    }
  }
  omp_set_num_threads(saved);
  EXPECT_TRUE(runs[0].cell == runs[1].cell);
  EXPECT_TRUE(runs[0].acct == runs[1].acct);
}

}  // namespace
