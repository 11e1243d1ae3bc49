// Overland erosion, transport and deposition over whole grids: every class
// balances on a plane that drains only through its outlet, one and four
// threads give the same volumes, a face carries up to the capacity of its
// source's load as the faces before it left it, a face that can carry more
// than the load empties its source, lakes on links take the sediment that reaches them
// (the sand on their cells, the fines into the lake) and give back no more
// than they hold, and a cell without water lets its whole load settle.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "overland/overland_fixture.h"
#include "sediment_fixture.h"

namespace {

using overland_test::plane_case;

constexpr double mm_h = 1.0 / 3.6e6;  // m/s per mm/h

class overland_sediment_test : public sed_test::sediment_test {
 protected:
  void TearDown() override {
    omp_set_num_threads(threads_);
    sed_test::sediment_test::TearDown();
  }
  // A tilted plane with clay, silt and sand in its soil, rain of `rain`
  // mm/h on every cell.
  std::unique_ptr<model_state> plane(const plane_case &p, double rain) {
    auto s = overland_test::make_plane(p);
    sed_test::add_sediment(*s, {0.002, 0.03, 0.5}, {0.3, 0.5, 0.2});
    alloc_vector_named(&s->cell_rain_rate, s->num_cells, "cell_rain_rate");
    for (int i = 1; i <= s->num_cells; ++i) s->cell_rain_rate[i] = rain;
    return s;
  }
  // Two cells side by side, 10 m wide, 2 cm of water, the face between them
  // carrying q (m3/s, positive to the right).
  std::unique_ptr<model_state> pair(double q) {
    plane_case p;
    p.rows = 1;
    p.cols = 2;
    auto s = plane(p, 0.0);
    s->chan_routing_on = 1;  // no outlet face of the overland's own
    for (int i = 1; i <= 2; ++i) s->ov_depth[i] = 0.02;
    s->ov_qx[1] = q;
    // The flow hardly lifts the soil: only the load placed here moves.
    for (int i = 1; i <= 2; ++i) s->detach_coef[i] = 1e-30;
    return s;
  }
  int threads_ = omp_get_max_threads();
};

TEST_F(overland_sediment_test, EveryClassBalancesOnAPlaneDrainingThroughItsOutlet) {
  plane_case p;
  p.rows = 6;
  p.cols = 6;
  p.slope = 0.02;
  auto s = plane(p, 60.0);
  alloc_vector_named(&s->ov_net_sed, s->num_cells, "ov_net_sed");  // the net-volume map
  // An hour of 60 mm/h, then half an hour without rain.
  for (int step = 0; step < 540; ++step) {
    if (step == 360)
      for (int i = 1; i <= s->num_cells; ++i) s->cell_rain_rate[i] = 0.0;
    overland_test::time_step(*s, step < 360 ? 60.0 * mm_h : 0.0);
    ASSERT_FALSE(failed());
  }
  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    const double eroded = -sed_test::slot_sum(*s, c, 1);
    const double kept = sed_test::slot_sum(*s, c, 2) + sed_test::slot_sum(*s, c, 3);
    const double out = s->vol_sed[s->outlet_cell][c][4];
    EXPECT_GT(eroded, 0.0);
    EXPECT_GT(out, 0.0);
    EXPECT_NEAR(kept + out, eroded, 1e-9 * eroded);
    // The run's net deposit is the deposit made less the soil lifted: all
    // but what is still afloat or left the grid.
    double net = 0.0;
    for (int i = 1; i <= s->num_cells; ++i) net += s->ov_sed->ov_qsvol[i][c];
    EXPECT_NEAR(net, -out - sed_test::slot_sum(*s, c, 2), 1e-9 * eroded);
  }
  for (int i = 1; i <= s->num_cells; ++i) EXPECT_EQ(s->ov_net_sed[i], s->ov_sed->ov_qsvol[i][0]);
  EXPECT_NEAR(s->vol_sed[s->outlet_cell][0][4],
              s->vol_sed[s->outlet_cell][1][4] + s->vol_sed[s->outlet_cell][2][4] +
                  s->vol_sed[s->outlet_cell][3][4],
              1e-12);
}

TEST_F(overland_sediment_test, OneAndFourThreadsGiveTheSameVolumes) {
  plane_case p;
  p.rows = 60;
  p.cols = 60;  // above the size that turns the threads on
  std::vector<double> volumes[2];
  for (int run = 0; run < 2; ++run) {
    omp_set_num_threads(run == 0 ? 1 : 4);
    auto s = plane(p, 80.0);
    for (int step = 0; step < 40; ++step) overland_test::time_step(*s, 80.0 * mm_h);
    for (int i = 0; i <= s->num_cells; ++i)
      for (int c = 0; c <= 3; ++c)
        for (int slot = 1; slot <= 4; ++slot) volumes[run].push_back(s->vol_sed[i][c][slot]);
  }
  ASSERT_EQ(volumes[0].size(), volumes[1].size());
  EXPECT_TRUE(volumes[0] == volumes[1]);
  double total = 0.0;
  for (double v : volumes[0]) total += std::fabs(v);
  EXPECT_GT(total, 0.0);
}

TEST_F(overland_sediment_test, AFaceThatCanCarryMoreEmptiesItsSource) {
  auto s = pair(0.05);
  s->vol_sed[1][1][2] = 1e-6;
  s->vol_sed[1][3][2] = 3e-6;
  // The flux and suspended-volume maps are asked for.
  s->run_params.max_sed_flux_given = s->run_params.vol_sed_susp_given = 1;
  alloc_matrix_named(2, 3, &s->ov_qsmax, "ov_qsmax");
  alloc_matrix_named(2, 3, &s->ov_qsconc, "ov_qsconc");
  alloc_vector_named(&s->ov_conc, 2, "ov_conc");
  overland_sediment_transport(*s, 10.0);
  EXPECT_NEAR(s->ov_qsmax[1][3], 3e-6 / 10.0, 1e-18);
  EXPECT_NEAR(s->ov_qsmax[1][0], 4e-6 / 10.0, 1e-18);
  EXPECT_DOUBLE_EQ(s->ov_qsconc[2][3], s->vol_sed[2][3][2]);
  EXPECT_DOUBLE_EQ(s->ov_conc[2], s->vol_sed[2][1][2] + s->vol_sed[2][2][2] + s->vol_sed[2][3][2]);
  EXPECT_EQ(s->vol_sed[1][1][2], 0.0);
  EXPECT_EQ(s->vol_sed[1][3][2], 0.0);
  EXPECT_DOUBLE_EQ(s->sed_fract[1][1][2], 0.25);  // the load's fractions stay behind
  EXPECT_DOUBLE_EQ(s->sed_fract[1][3][2], 0.75);
  EXPECT_GT(s->qsx[1], 4e-6);
  // Nothing lost: what left cell 1 is in cell 2, suspended or settled.
  for (int c = 1; c <= 3; ++c) {
    const double moved = c == 1 ? 1e-6 : c == 3 ? 3e-6 : 0.0;
    const double detached = -sed_test::slot_sum(*s, c, 1);
    EXPECT_NEAR(sed_test::slot_sum(*s, c, 2) + sed_test::slot_sum(*s, c, 3), moved + detached,
                1e-15);
  }
}

// Engelund-Hansen capacity (m3 in dt) of a face of width dx for flow of unit
// discharge q (m2/s) at depth h on slope S, for a load whose suspended
// fractions are f over classes of diameter d (mm) and specific gravity 2.65.
double engelund_hansen(const std::vector<double> &f, const std::vector<double> &d, double q,
                       double h, double S, double dx, double dt) {
  const double V = q / h;
  double cap = 0.0;
  for (std::size_t c = 0; c < f.size(); ++c)
    cap += f[c] * 0.05 * dx * V * V * std::pow(h * S, 1.5) /
           (1.65 * 1.65 * (d[c] / 1000.0) * std::sqrt(9.81));
  return cap * dt;
}

TEST_F(overland_sediment_test, AFaceCarriesWhatItsSourceHoldsAfterTheFacesBeforeIt) {
  // Three cells in a row, 2 cm of water falling 0.01 per metre: 0.01 m3/s
  // from the first into the second, 0.001 m3/s on into the third. The first
  // holds sand, the second clay; the sand the first face brings makes the
  // second's load coarser before its own face carries it on.
  plane_case p;
  p.rows = 1;
  p.cols = 3;
  auto s = plane(p, 0.0);
  s->chan_routing_on = 1;
  for (int i = 1; i <= 3; ++i) {
    s->ov_depth[i] = 0.02;
    s->ground_elev[i] = 1.0 - 0.1 * (i - 1);
    s->detach_coef[i] = 1e-30;  // the flow hardly lifts the soil
  }
  s->ov_qx[1] = 0.01;
  s->ov_qx[2] = 0.001;
  s->vol_sed[1][3][2] = 1e-5;  // sand
  s->vol_sed[2][1][2] = 1e-5;  // clay
  const std::vector<double> d = {0.002, 0.03, 0.5};
  const double dt = 10.0, dx = 10.0, h = 0.02, S = 0.01;
  const double first = engelund_hansen({0, 0, 1}, d, 0.001, h, S, dx, dt);
  ASSERT_LT(first, 1e-5);  // the first face cannot take all the sand
  const double sand = first, clay = 1e-5;
  const double load = sand + clay;
  const double second = engelund_hansen({clay / load, 0, sand / load}, d, 1e-4, h, S, dx, dt);
  ASSERT_LT(second, load);  // nor the second all of the mixed load
  overland_sediment_transport(*s, dt);
  EXPECT_NEAR(s->qsx[1], first, 1e-9 * first);
  EXPECT_NEAR(s->qsx[2], second, 1e-9 * second);
  // The third cell, without outflow, lets all it received settle.
  EXPECT_NEAR(s->vol_sed[3][3][2] + s->vol_sed[3][3][3], second * sand / load, 1e-9 * second);
  EXPECT_NEAR(s->vol_sed[3][1][2] + s->vol_sed[3][1][3], second * clay / load, 1e-9 * second);
}

TEST_F(overland_sediment_test, RowsSideBySideGiveCellOrdersVolumesWhicheverWayTheFacesRun) {
  // Faces running both ways at random on a 48 x 50 grid with loads of every
  // class, under rain: a reversed face's source is the cell to the right or
  // below, whose load the face above it has already changed. One thread
  // takes the faces in cell order, four threads take bands of rows side by
  // side, and four threads with lakes on (none holding a cell) take the
  // faces in cell order on one thread: all three give the same volumes,
  // capacities, fluxes and suspended loads to the last bit.
  plane_case p;
  p.rows = 48;
  p.cols = 50;  // above the size that turns the threads on
  constexpr int forms = 3;
  std::vector<double> volumes[forms];
  for (int run = 0; run < forms; ++run) {
    omp_set_num_threads(run == 0 ? 1 : 4);
    auto s = plane(p, 20.0);
    const int n = s->num_cells;
    s->chan_routing_on = 1;
    s->cell_row.grow_fill(n, 0);
    s->cell_col.grow_fill(n, 0);
    for (int i = 1; i <= n; ++i) {
      s->cell_row[i] = (i - 1) / p.cols + 1;
      s->cell_col[i] = (i - 1) % p.cols + 1;
    }
    s->run_params.max_sed_flux_given = 1;
    s->run_params.vol_sed_susp_given = 1;
    alloc_matrix_named(n, 3, &s->ov_qsmax, "ov_qsmax");
    alloc_matrix_named(n, 3, &s->ov_qsconc, "ov_qsconc");
    alloc_vector_named(&s->ov_conc, n, "ov_conc");
    if (run == 2) {
      s->lakes_on = 1;
      s->chan.num_lakes = 1;
      alloc_ivector_named(&s->chan.lake_mask, n, "lake_mask");
      alloc_vector_named(&s->chan.lake_elev, 1, "lake_elev");
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 1; i <= n; ++i) {
      s->ov_depth[i] = 0.005 + 0.05 * unit(random);
      s->ground_elev[i] = unit(random);
      s->ov_qx[i] = s->rightcon[i] > 0 ? 0.02 * (unit(random) - 0.5) : 0.0;
      s->ov_qy[i] = s->belowcon[i] > 0 ? 0.02 * (unit(random) - 0.5) : 0.0;
      for (int c = 1; c <= 3; ++c) s->vol_sed[i][c][2] = 1e-4 * unit(random);
      for (int c = 1; c <= 3; ++c) s->vol_sed[i][c][3] = 1e-4 * unit(random);
    }
    overland_sediment_transport(*s, 10.0);
    EXPECT_EQ(s->ov_sed->face_bands, 3);  // 48 rows in bands of 16
    double moved = 0.0;
    for (int i = 1; i <= n; ++i) {
      volumes[run].push_back(s->qsx[i]);
      volumes[run].push_back(s->qsy[i]);
      volumes[run].push_back(s->ov_conc[i]);
      for (int c = 0; c <= 3; ++c) {
        volumes[run].push_back(s->ov_qsmax[i][c]);
        volumes[run].push_back(s->ov_qsconc[i][c]);
        volumes[run].push_back(s->ov_sed->ov_sed_vol_eroded[i][c]);
        volumes[run].push_back(s->ov_sed->ov_sed_vol_deposited[i][c]);
        for (int slot = 1; slot <= 3; ++slot) {
          volumes[run].push_back(s->vol_sed[i][c][slot]);
          volumes[run].push_back(s->sed_fract[i][c][slot]);
        }
      }
      moved += s->ov_qsmax[i][0];
    }
    EXPECT_GT(moved, 0.0);
  }
  for (int run = 1; run < forms; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(volumes[0].size(), volumes[run].size());
    EXPECT_TRUE(volumes[0] == volumes[run]);
  }
}

TEST_F(overland_sediment_test, WithoutWaterTheWholeLoadSettles) {
  plane_case p;
  p.rows = 1;
  p.cols = 2;
  auto s = plane(p, 30.0);
  s->chan_routing_on = 1;
  overland_sediment_transport(*s, 10.0);
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(s->vol_sed[1][c][2], 0.0);
    EXPECT_GT(s->vol_sed[1][c][3], 0.0);
    EXPECT_NEAR(s->vol_sed[1][c][3], -s->vol_sed[1][c][1], 1e-18);
  }
  // Everything the rain lifted settled in the same step.
  EXPECT_DOUBLE_EQ(s->ov_sed->ov_sed_vol_deposited[1][0], s->ov_sed->ov_sed_vol_eroded[1][0]);
}

TEST_F(overland_sediment_test, TableZerosTakeTheDefaultErosionProperties) {
  std::vector<double> volumes[2];
  for (int run = 0; run < 2; ++run) {
    plane_case p;
    p.rows = 3;
    p.cols = 3;
    auto s = plane(p, 40.0);
    if (run == 1)
      for (int i = 1; i <= s->num_cells; ++i) {
        s->splash_K[i] = 60.0;
        s->detach_coef[i] = 2e-5;
        s->detach_exp[i] = 1.0;
      }
    for (int step = 0; step < 30; ++step) overland_test::time_step(*s, 40.0 * mm_h);
    for (int i = 1; i <= s->num_cells; ++i)
      for (int c = 1; c <= 3; ++c) volumes[run].push_back(s->vol_sed[i][c][1]);
  }
  EXPECT_TRUE(volumes[0] == volumes[1]);
}

class overland_lake_sediment_test : public overland_sediment_test {
 protected:
  // Cell 2 of the pair lies in lake 1; the lake accounts of the channel set-up.
  std::unique_ptr<model_state> lake_pair(double q) {
    auto s = pair(q);
    s->lakes_on = 1;
    channel_network &net = s->chan;
    net.num_lakes = 1;
    alloc_ivector_named(&net.lake_mask, 2, "lake_mask");
    alloc_vector_named(&net.lake_elev, 1, "lake_elev");
    net.lake_mask[2] = 1;
    net.lake_elev[1] = s->ground_elev[2] + 0.5;
    chan_sed_arrays &a = s->chan_sed;
    for (double ***m : {&a.sed_vol_overland_to_lake, &a.SS_vol_lake_to_overland,
                        &a.SS_conc_vol_lake, &a.SS_vol_lake, &a.sand_vol_deposited_lakebank})
      alloc_matrix_named(1, 3, m, "lake account");
    alloc_vector_named(&a.tot_lake_sand_in, 1, "tot_lake_sand_in");
    alloc_vector_named(&a.event_lake_sand_in, 1, "event_lake_sand_in");
    s->step_count = 5;
    return s;
  }
};

TEST_F(overland_lake_sediment_test, TheLakeTakesTheFinesAndItsCellsTheSand) {
  auto s = lake_pair(0.05);
  s->vol_sed[1][1][2] = 1e-6;  // clay
  s->vol_sed[1][3][2] = 3e-6;  // sand
  overland_sediment_transport(*s, 10.0);
  const chan_sed_arrays &a = s->chan_sed;
  EXPECT_NEAR(a.sed_vol_overland_to_lake[1][1], 1e-6, 1e-18);
  EXPECT_NEAR(a.sed_vol_overland_to_lake[1][3], 3e-6, 1e-18);
  EXPECT_EQ(s->vol_sed[2][1][2] + s->vol_sed[2][1][3], 0.0);  // no clay on the lake cell
  EXPECT_NEAR(s->vol_sed[2][3][3], 3e-6, 1e-18);              // the sand on its bed
  EXPECT_NEAR(a.event_lake_sand_in[1], 3e-6, 1e-18);
  EXPECT_NEAR(a.sand_vol_deposited_lakebank[1][3], 3e-6, 1e-18);
}

TEST_F(overland_lake_sediment_test, ALakeGivesTheLandNoMoreThanItHolds) {
  // Water leaving the lake onto cell 1 at a concentration of 1e-3: 0.05 m3/s
  // over 10 s would carry 5e-4 m3 of clay, but the lake holds 2e-4.
  auto s = lake_pair(-0.05);
  chan_sed_arrays &a = s->chan_sed;
  a.SS_conc_vol_lake[1][1] = 1e-3;
  a.SS_vol_lake[1][1] = 2e-4;
  const int clay_position = 1;  // clay is the first fine class
  ASSERT_EQ(s->sed_class[clay_position], 1);
  overland_sediment_transport(*s, 10.0);
  EXPECT_NEAR(a.SS_vol_lake_to_overland[1][clay_position], 2e-4, 1e-18);
  EXPECT_NEAR(a.sed_vol_overland_to_lake[1][1], -2e-4, 1e-18);
  EXPECT_NEAR(s->vol_sed[1][1][2] + s->vol_sed[1][1][3] + s->vol_sed[1][1][1], 2e-4, 1e-15);
  // Before the first step the lake has no concentration yet: nothing moves.
  auto first = lake_pair(-0.05);
  first->step_count = 0;
  first->chan_sed.SS_conc_vol_lake[1][1] = 1e-3;
  first->chan_sed.SS_vol_lake[1][1] = 2e-4;
  overland_sediment_transport(*first, 10.0);
  EXPECT_EQ(first->chan_sed.SS_vol_lake_to_overland[1][1], 0.0);
}

}  // namespace
