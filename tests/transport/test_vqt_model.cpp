// The nutrient module objects: species and pool names, the water-soil
// partner map, the ammonium dissociation constant and un-ionised ammonia by
// hand, the nitrogen and phosphorus totals of cells, nodes and lakes with
// their floors, and the soil release.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "model/model_state.h"
#include "transport/transport.h"

namespace {

constexpr double ka_20 = 3.9578e-10;  // 10^-(0.09018 + 2729.92 / 293.15), by hand

TEST(vqt_names, WaterAndSoilLongNamesAndOutOfRange) {
  const struct {
    int index;
    bool soil;
    const char *name;
  } cases[] = {{0, false, "Nitrite (NO2-)"},
               {1, false, "Nitrate (NO3-)"},
               {2, false, "Ammonium (NH4+)"},
               {3, false, "Organic Nitrogen (Organic N)"},
               {4, false, "Organic Phosphorous (Organic P)"},
               {5, false, "Dissolved Phosphorous (Dissolved P)"},
               {6, false, "Algae"},
               {7, false, "Carbonaceous Biochemical Oxygen Demand"},
               {8, false, "Dissolved Oxygen (O2)"},
               {9, false, "Dissolved Org. Carbon"},
               {10, false, "Dissolved Org. Carbon, Fraction Org. C."},
               {11, false, "Dispersion coefficient"},
               {12, false, "unchanged"},
               {-1, false, "unchanged"},
               {0, true, "Organic Active Carbon"},
               {1, true, "Organic Stable Carbon"},
               {2, true, "Ammonium (NH4+)"},
               {3, true, "Nitrate (NO3-)"},
               {4, true, "Organic Active Nitrogen"},
               {5, true, "Organic Fresh Nitrogen"},
               {6, true, "Organic Stable Nitrogen"},
               {7, true, "Mineral Active Phosphorus"},
               {8, true, "Mineral Solution Phosphorus"},
               {9, true, "Mineral Stable Phosphorus"},
               {10, true, "Organic Active Phosphorus"},
               {11, true, "Organic Fresh Phosphorus"},
               {12, true, "Organic Stable Phosphorus"},
               {13, true, "unchanged"}};
  for (const auto &c : cases) {
    char buffer[64] = "unchanged";
    vqt_species_long_name(buffer, c.index, c.soil);
    EXPECT_STREQ(buffer, c.name) << c.index << (c.soil ? " soil" : " water");
  }
}

TEST(vqt_partner, BothTablesInFullAndIndicesOutsideTheItems) {
  constexpr int f = 5;  // first nutrient constituent
  const int to_water[14] = {-1, -1, 2, 1, 3, -1, -1, -1, 5, -1, 4, -1, -1, 0};
  const int to_soil[14] = {-1, 3, 2, 4, 10, 8, -1, -1, -1, -1, -1, -1, -1, 0};
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(vqt_partner_index(f, f + k, false), to_water[k] < 0 ? -1 : f + to_water[k]) << k;
    EXPECT_EQ(vqt_partner_index(f, f + k, true), to_soil[k] < 0 ? -1 : f + to_soil[k]) << k;
  }
  // The five coupled pairs map onto each other both ways.
  for (int water : {1, 2, 3, 4, 5})
    EXPECT_EQ(vqt_partner_index(f, vqt_partner_index(f, f + water, true), false), f + water);
  EXPECT_EQ(vqt_partner_index(f, f + 0, true), -1);  // NO2 has no soil pool
  for (int c : {1, 4, f + 13, f + 20}) {
    EXPECT_EQ(vqt_partner_index(f, c, true), c);
    EXPECT_EQ(vqt_partner_index(f, c, false), c);
  }
}

TEST(vqt_chemistry, DissociationConstantAt20C) {
  EXPECT_NEAR(vqt_ammonium_ka(20.0), ka_20, 1e-13);
  // Warmer water holds more of its ammonium as ammonia.
  EXPECT_GT(vqt_ammonium_ka(25.0), vqt_ammonium_ka(20.0));
}

// One part of each kind with the given water and species masses (g).
class vqt_totals_test : public ::testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override {
    free_matrix(&area_);
    global_error = error_record{};
  }
  static void set_masses(vqt_species *sp, int e, const double (&m)[9]) {
    for (int k = 0; k < vqt_species_count; ++k) sp[k].mass[e] = m[k];
  }
  vqt_model model_;
  double **area_ = nullptr;
};

TEST_F(vqt_totals_test, UnionisedAmmoniaAtPh7AndTheTotalsOfACellByHand) {
  // Cell 1: 0.1 m of water on 100 m2 holding 180.39 g NH4 (1 mol/m3).
  // Cell 2: dry. Cell 3: 5e-8 mol/m3, below the cells' floor.
  std::vector<double> depth = {0.0, 0.1, 0.0, 0.1};
  vqt_overland &ov = model_.overland;
  ASSERT_TRUE(ov.allocate(3, depth.data(), 10.0, 20.0, vqt_km_koc{}));
  ASSERT_TRUE(ov.setup(1, 10.0, &model_, 7.0));
  set_masses(ov.sp, 1, {1.0, 2.0, 180.39, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0});
  set_masses(ov.sp, 2, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.0, 0.0, 0.0});
  set_masses(ov.sp, 3, {0.0, 0.0, 5e-8 * 18.039 * 10.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  const double *nh3 = ov.unionized_ammonia();
  // c x Ka / [H+] x 17.031 x V = 1 x 3.9578e-10 / 1e-7 x 17.031 x 10
  EXPECT_NEAR(nh3[1], 0.67405, 1e-5);
  EXPECT_EQ(nh3[2], 0.0);
  EXPECT_EQ(nh3[3], 0.0);
  const double *tn = ov.total_nitrogen();
  EXPECT_NEAR(tn[1], 1.0 + 2.0 + 180.39 + 4.0 + nh3[1], 1e-9);
  EXPECT_DOUBLE_EQ(tn[2], 10.0);  // a dry cell: the four nitrogen species only
  const double *tp = ov.total_phosphorus();
  EXPECT_DOUBLE_EQ(tp[1], 11.0);
}

TEST_F(vqt_totals_test, ChannelNodesKeepAmmoniaBetweenTheTwoFloorsAndTnLessTknIsNitrite) {
  // One link of two nodes, 2 m2 of flow area over 5 m: 10 m3 per node.
  constexpr int links = 1, maxnodes = 2;
  alloc_matrix_named(maxnodes + 1, links, &area_, "area");
  area_[1][1] = area_[2][1] = 2.0;
  const double dx[2] = {0.0, 5.0};
  const int types[2] = {0, 4}, nodes[2] = {0, 2};
  vqt_streams &st = model_.streams;
  ASSERT_TRUE(st.allocate(links, maxnodes, area_, dx, 20.0, types, nullptr, vqt_km_koc{}));
  ASSERT_TRUE(st.setup(maxnodes + 1, nodes, types, 1, nullptr, &model_, 7.0));
  // Node 1: 5e-8 mol/m3 of ammonium, between the node floor and the cell floor.
  set_masses(st.sp, st.at(1, 1), {0.3, 0.7, 5e-8 * 18.039 * 10.0, 2.0, 1.0, 0.5, 0, 0, 0});
  set_masses(st.sp, st.at(1, 2), {0.3, 0.7, 18.039, 2.0, 1.0, 0.5, 0, 0, 0});
  double *const *nh3 = st.unionized_ammonia();
  EXPECT_GT(nh3[1][1], 0.0);
  EXPECT_NEAR(nh3[2][1], 0.1 * ka_20 / 1e-7 * 17.031 * 10.0, 1e-6);
  double *const *tn = st.total_nitrogen();
  double *const *tkn = st.tkn_total();
  double *const *tp = st.total_phosphorus();
  for (int n = 1; n <= 2; ++n) {
    EXPECT_NEAR(tn[n][1] - tkn[n][1], 0.3 + 0.7, 1e-12) << n;
    EXPECT_DOUBLE_EQ(tp[n][1], 1.5);
  }

  // The same concentration in a lake of 10 m3 is below the lakes' floor.
  const double volume[3] = {0.0, 10.0, 5e-5};
  vqt_lakes &lk = model_.lakes;
  ASSERT_TRUE(lk.allocate(2, volume, 20.0, vqt_km_koc{}));
  ASSERT_TRUE(lk.setup(nullptr, 1, &model_, 7.0));
  set_masses(lk.sp, 1, {0.3, 0.7, 5e-8 * 18.039 * 10.0, 2.0, 1.0, 0.5, 0, 0, 0});
  set_masses(lk.sp, 2, {0.0, 0.0, 1000.0, 0.0, 0.0, 0.0, 0, 0, 0});  // too little water
  const double *lake_nh3 = lk.unionized_ammonia();
  EXPECT_EQ(lake_nh3[1], 0.0);
  EXPECT_EQ(lake_nh3[2], 0.0);
  EXPECT_NEAR(lk.total_nitrogen()[1] - lk.tkn_total()[1], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(lk.total_phosphorus()[1], 1.5);
}

// The soil release of n cells into two accumulators, on `threads` threads.
struct release_case {
  vqt_model model;
  std::unique_ptr<model_state> owned = std::make_unique<model_state>();  // too big for the stack
  model_state &state = *owned;
  std::vector<double> depth;
  double **water = nullptr, **soil = nullptr;

  release_case(int n, double amount) : depth(static_cast<std::size_t>(n) + 1, 0.01) {
    state.num_cells = n;
    model.overland.allocate(n, depth.data(), 10.0, 20.0, vqt_km_koc{});
    model.overland.setup(1, 10.0, &model, 7.0);
    model.soils.allocate(n, 1, &model, state);
    model.overland.soils = &model.soils;
    alloc_matrix_named(vqt_soil_pool_count, n, &water, "water");
    alloc_matrix_named(vqt_soil_pool_count, n, &soil, "soil");
    model.overland.release_water = water;
    model.overland.release_soil = soil;
    for (int p = 0; p < vqt_soil_pool_count; ++p)
      for (int j = 1; j <= n; ++j) model.soils.pool(p)[j][1] = amount * (1.0 + j % 7) + p;
    depth[2] = 0.0;  // a dry cell takes nothing
  }
  ~release_case() {
    free_matrix(&water);
    free_matrix(&soil);
  }
};

TEST(vqt_soil_release, CoupledPoolsReleaseIntoPondedWaterOnly) {
  release_case r(4, 2.0);
  r.model.overland.soil_release(r.state, 2.0 * 86400.0);  // longer than the release time
  const int pairs[5][2] = {{2, 2}, {3, 1}, {4, 3}, {8, 5}, {10, 4}};  // (pool, water species)
  for (const auto &p : pairs) {
    const double whole = r.model.soils.pool(p[0])[1][1];
    EXPECT_DOUBLE_EQ(r.water[1 + p[1]][1], whole) << p[0];  // the whole first-layer amount
    EXPECT_DOUBLE_EQ(r.soil[1 + p[0]][1], whole) << p[0];
    EXPECT_EQ(r.water[1 + p[1]][2], 0.0);
  }
  // Uncoupled pools and species take nothing; the pools themselves stay.
  for (int k : {0, 6, 7, 8}) EXPECT_EQ(r.water[1 + k][1], 0.0) << k;
  for (int p : {0, 1, 5, 6, 7, 9, 11, 12}) EXPECT_EQ(r.soil[1 + p][1], 0.0) << p;
  EXPECT_DOUBLE_EQ(r.model.soils.pool(2)[1][1], 2.0 * 2.0 + 2.0);
  // Half a release time gives half the amount.
  release_case half(4, 2.0);
  half.model.overland.soil_release(half.state, 43200.0);
  EXPECT_DOUBLE_EQ(half.water[1 + 2][3], 0.5 * half.model.soils.pool(2)[3][1]);
}

TEST(vqt_soil_release, OneAndManyThreadsGiveTheSameAccumulators) {
  constexpr int n = 20000;
  const int saved = omp_get_max_threads();
  release_case one(n, 0.3), many(n, 0.3);
  omp_set_num_threads(1);
  one.model.overland.soil_release(one.state, 600.0);
  omp_set_num_threads(4);
  many.model.overland.soil_release(many.state, 600.0);
  omp_set_num_threads(saved);
  for (int k = 1; k <= vqt_soil_pool_count; ++k) {
    EXPECT_EQ(std::memcmp(one.water[k] + 1, many.water[k] + 1, n * sizeof(double)), 0) << k;
    EXPECT_EQ(std::memcmp(one.soil[k] + 1, many.soil[k] + 1, n * sizeof(double)), 0) << k;
  }
}

}  // namespace
