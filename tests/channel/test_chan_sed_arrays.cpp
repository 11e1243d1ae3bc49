// Channel sediment and constituent arrays: which arrays are made, the
// starting bed of erodible trapezoid and break-point nodes, the starting
// concentrations, dispersion and decay of nodes and lakes, and the channel
// contaminant file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/channel.h"
#include "model/model_state.h"
#include "test_support.h"

namespace {

constexpr double phi = 0.4;  // bed porosity

// Link 1: erodible trapezoid (bottom 3 m, erosion depth 0.5 m) of 3 nodes;
// link 2: erodible break-point link of 2 nodes whose table is a 4 m wide
// rectangle 1 m high (5 rows of 0.2 m); link 3: a lake link (lake 1).
class chan_sed_arrays_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    error_log = nullptr;
    s = std::make_unique<model_state>();
    s->cell_size = 10.0;
    s->run_params.sed_porosity = phi;
    s->num_sed_classes = 3;
    s->num_fine_classes = 2;
    s->num_sand_classes = 1;
    make_network();
  }
  void TearDown() override {
    s.reset();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  double **node_matrix(const char *name) {
    double **m = nullptr;
    alloc_matrix_named(s->chan.maxnodes + 1, s->chan.links + 1, &m, name);
    return m;
  }
  void make_network() {
    channel_network &net = s->chan;
    net.links = 3;
    net.maxnodes = 3;
    net.node_stride = 4;
    net.link_stride = 4;
    net.network_size = 16;
    for (int **p : {&net.ltype, &net.nx, &net.nx1, &net.bplink, &net.lake2link})
      alloc_ivector_named(p, 3, "link table");
    alloc_vector_named(&net.dx, 3, "dx");
    net.ltype[1] = link_trapezoid | link_erodible;
    net.ltype[2] = link_breakpoint | link_erodible;
    net.ltype[3] = link_lake;
    net.nx[1] = 3;
    net.nx[2] = 2;
    net.nx[3] = 1;
    net.dx[1] = net.dx[2] = 100.0;
    net.bplink[2] = 1;
    net.lake2link[3] = 1;
    net.bel = node_matrix("bel");
    net.bottom = node_matrix("bottom");
    net.max_eros = node_matrix("max_eros");
    net.area = node_matrix("area");
    for (int k = 1; k <= 3; k++) {
      net.bel[k][1] = 100.0 - k;
      net.bel[k][2] = 90.0 - k;
      net.bottom[k][1] = 3.0;
      net.max_eros[k][1] = net.max_eros[k][2] = 0.5;
    }
    alloc_int_matrix_named(&net.table_num, 4, 4, "table_num");
    net.table_num[1][2] = net.table_num[2][2] = 1;
    net.num_bp_tables = 1;
    net.max_num_interp = 5;
    for (int **p : {&net.numpairs, &net.numhts}) alloc_ivector_named(p, 1, "bp table");
    alloc_vector_named(&net.ht_spc, 1, "ht_spc");
    net.numpairs[1] = 4;
    net.numhts[1] = 5;
    net.ht_spc[1] = 0.2;
    ASSERT_TRUE(alloc_bp_tables(net, 1, 0));
    ASSERT_TRUE(alloc_bp_table(net, 1, 5));
    for (int r = 0; r <= 5; r++) net.xarea[1][r] = 4.0 * 0.2 * r;
    alloc_cube_named(1, 3, 4, &net.xbp_lnn, "xbp_lnn");
    for (int k = 1; k <= 2; k++) {
      net.xbp_lnn[1][k][1] = net.xbp_lnn[1][k][2] = 10.0;
      net.xbp_lnn[1][k][3] = net.xbp_lnn[1][k][4] = 14.0;
    }
    alloc_matrix_named(1, 3, &net.ch_sand_vol0, "ch_sand_vol0");
  }
  void add_lake() {
    channel_network &net = s->chan;
    net.lakes_on = 1;
    net.num_lakes = 1;
    alloc_vector_named(&net.lake_volume, 1, "lake_volume");
    net.lake_volume[1] = 5000.0;
  }
  void constituents(int n) {
    s->chan_con_trans = 1;
    s->num_constituents = n;
    s->init_chan_conc = 2.5;
    s->chan_decay_coef = 0.864;  // per day
    s->chan_disp_coef = 0.7;
    s->global_mass_init.grow_fill(n, 0.0);
  }
  std::unique_ptr<model_state> s;
};

TEST_F(chan_sed_arrays_test, NothingIsMadeWithoutChannelSedimentOrConstituents) {
  alloc_channel_sediment_arrays(*s);
  alloc_channel_contaminant_arrays(*s);
  EXPECT_EQ(s->chan_sed.ch_sand_vol, nullptr);
  EXPECT_EQ(s->chan_sed.qsmax, nullptr);
  EXPECT_EQ(s->chan_con.chan_decay_coef, nullptr);
  EXPECT_EQ(s->chan_node_conc, nullptr);
  EXPECT_FALSE(s->con_output_file.is_open());
}

TEST_F(chan_sed_arrays_test, ErodibleNodesStartWithTheirBedVolume) {
  s->chan_in.sediment_on = 1;
  alloc_channel_sediment_arrays(*s);
  ASSERT_EQ(global_error.code, 0);
  const chan_sed_arrays &a = s->chan_sed;
  ASSERT_NE(a.ch_sand_vol, nullptr);
  // Trapezoid: (1 - phi) x erosion depth x bottom x node length (100 m, not
  // the 10 m cell); the rectangular break-point section: only its erosion
  // layer, (1 - phi) w e dx.
  const struct {
    int link, node;
    double volume;
  } cases[] = {{1, 1, 0.6 * 0.5 * 3.0 * 100.0},
               {1, 3, 0.6 * 0.5 * 3.0 * 100.0},
               {2, 1, 0.6 * 4.0 * 0.5 * 100.0},
               {2, 2, 0.6 * 4.0 * 0.5 * 100.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.link * 10 + c.node);
    EXPECT_NEAR(a.ch_sand_vol[c.node][c.link][0], c.volume, 1e-9);
    EXPECT_NEAR(a.ch_sand_vol[c.node][c.link][2], c.volume, 1e-9);  // the bed position
    EXPECT_DOUBLE_EQ(a.ch_sand_vol[c.node][c.link][1], 0.0);
    EXPECT_DOUBLE_EQ(a.org_bel[c.node][c.link], s->chan.bel[c.node][c.link]);
    EXPECT_DOUBLE_EQ(a.new_bel[c.node][c.link], s->chan.bel[c.node][c.link]);
  }
  EXPECT_NEAR(a.bed_volume_init, 3 * 90.0 + 2 * 120.0, 1e-9);
  EXPECT_NEAR(s->chan.ch_sand_vol0[1][2], 120.0, 1e-9);
  // Node rows reach the last node of the last link; no lake arrays without lakes.
  EXPECT_NE(a.qsmax[node_address(s->chan, 3, 3)], nullptr);
  EXPECT_EQ(a.SS_vol_lake, nullptr);
  EXPECT_EQ(a.qlat_lake, nullptr);
}

TEST_F(chan_sed_arrays_test, LakesGetTheirSedimentArrays) {
  add_lake();
  s->num_cells = 4;
  s->chan_in.sediment_on = 1;
  alloc_ivector_named(&s->sed_sand, 3, "sand");
  s->sed_sand[3] = 1;
  alloc_channel_sediment_arrays(*s);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_NE(s->chan_sed.SS_vol_lake, nullptr);
  EXPECT_NE(s->chan_sed.GLOBAL_SS_vol_lake_settled, nullptr);
  EXPECT_NE(s->chan_sed.qlat_lake, nullptr);
  EXPECT_NE(s->chan_sed.num_lake_cells, nullptr);
  // What the land gives a lake of the sand stays in its cells' records.
  const int flags[4] = {0, 0, 0, 1};
  for (int c = 1; c <= 3; c++) EXPECT_EQ(s->chan_sed.lake_class_flag[c], flags[c]);
}

TEST_F(chan_sed_arrays_test, NodesAndLakesStartWithTheChannelValues) {
  add_lake();
  constituents(2);
  copy_text(s->con_output_name, "con_output");
  alloc_channel_contaminant_arrays(*s);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_TRUE(s->con_output_file.is_open());
  const chan_con_arrays &c = s->chan_con;
  const channel_network &net = s->chan;
  for (int k = 1; k <= 2; k++) {
    for (int link = 1; link <= 2; link++)
      for (int node = 1; node <= net.nx[link]; node++) {
        const int a = node_address(net, link, node);
        EXPECT_DOUBLE_EQ(s->chan_node_conc[k][a], 2.5);
        EXPECT_DOUBLE_EQ(c.chan_disp[k][a], 0.7);
        EXPECT_DOUBLE_EQ(c.chan_decay_coef[k][a], 0.864 / 86400.0);
      }
    // The lake link's node rows keep 0; the lake takes the values.
    EXPECT_DOUBLE_EQ(s->chan_node_conc[k][node_address(net, 3, 1)], 0.0);
    EXPECT_DOUBLE_EQ(c.lake_conc[k][1], 2.5);
    EXPECT_DOUBLE_EQ(c.lake_mass[k][1], 2.5 * 5000.0);
    EXPECT_DOUBLE_EQ(c.lake_decay_coef[k][1], 0.864 / 86400.0);
    EXPECT_DOUBLE_EQ(c.chan_lake_mass_init[k], 12.5);
    EXPECT_DOUBLE_EQ(s->global_mass_init[k], 12.5);
  }
  EXPECT_EQ(c.chan_tot_node_mass, nullptr);  // no sediment-bound contaminants
}

TEST_F(chan_sed_arrays_test, SedimentBoundContaminantsStartHalfPartitioned) {
  constituents(1);
  s->sed_contam_option = 1;
  alloc_channel_contaminant_arrays(*s);
  ASSERT_EQ(global_error.code, 0);
  ASSERT_NE(s->chan_con.chan_soil_water_partition, nullptr);
  EXPECT_DOUBLE_EQ(s->chan_con.chan_soil_water_partition[1], 0.5);
  ASSERT_NE(s->chan_con.chan_sed_fract_attached, nullptr);
  EXPECT_NE(s->attached_chan_flux, nullptr);
  EXPECT_EQ(s->chan_con.lake_tot_mass, nullptr);  // no lakes
  // Every class of every node starts with a third of the attached mass.
  for (int c = 1; c <= 3; c++)
    EXPECT_DOUBLE_EQ(s->chan_con.chan_sed_fract_attached[1][node_address(s->chan, 2, 2)][c], 0.33);
}

TEST_F(chan_sed_arrays_test, ContaminantFileNameDecidesTheOpening) {
  constituents(1);
  s->con_output_name[0] = '\0';
  alloc_channel_contaminant_arrays(*s);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_FALSE(s->con_output_file.is_open());
  EXPECT_NE(s->chan_node_conc, nullptr);

  s = std::make_unique<model_state>();
  make_network();
  constituents(1);
  copy_text(s->con_output_name, "no_such_folder/con_output");
  testing::internal::CaptureStdout();
  alloc_channel_contaminant_arrays(*s);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can't open no_such_folder/con_output to write channel contam data \n"),
            std::string::npos)
      << out;
  EXPECT_NE(global_error.error_flag, 0);
  EXPECT_EQ(s->chan_con.lake_conc, nullptr);
}

}  // namespace
