// Initial values of the nutrient items: the overland species and extra items
// by their three modes with the masses they imply, the numbered refusals,
// and the stream species, which skip lake and structure links and go on
// after a failing species.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/spatial_readers.h"
#include "model/model_state.h"
#include "test_support.h"
#include "transport/transport.h"

namespace {

// A wet cell holds 10 x 0.2 x 10 = 20 m3, so a concentration of 2.5 implies a mass of 50.
constexpr double dx = 10.0;    // m
constexpr double depth = 0.2;  // m of water on the wet cells

// Builds a state with a 2 x 2 grid, three wet cells and one dry one, and an empty nutrient model.
// A test fills in the modes and values of the items it wants and then calls assign(), which reads
// them, so anything set after that call has no effect on the result.
class vqt_setup_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    global_error = error_record{};
    // A new state for each SetUp lets a test rebuild the whole fixture between its cases.
    s_ = std::make_unique<model_state>();
    model_state &s = *s_;
    s.quiet = s.super_quiet = 1;
    s.optimiser_mode = 1;
    s.num_cells = 4;
    s.grid_rows = s.grid_cols = 2;
    s.mask_rows = s.mask_cols = 2;
    s.cell_size = dx;
    s.mask = alloc_int_matrix(2, 2);
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 2; ++c) s.mask[r][c] = 1;
    alloc_vector_named(&s.ov_depth, 4, "ov_depth");
    for (int j = 1; j <= 3; ++j) s.ov_depth[j] = depth;  // cell 4 is dry
    s.run_params.water_temp = 20.0;
    s.run_params.chan_ph = 7.0;
    s.vqt = new vqt_model();
  }
  void TearDown() override {
    // The mask is reached through the state, so it has to be freed before the state is reset.
    free_matrix(&s_->mask);
    s_.reset();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // The overland part and the nutrient constituents, then the assignment.
  int assign() {
    model_state &s = *s_;
    testing::internal::CaptureStdout();
    // The order matters. Sharing makes the constituent rows and the species arrays one storage, so
    // both must be allocated first, and the assignment comes last so that its values are seen
    // through either.
    vqt_allocate_overland(s);
    alloc_constituent_arrays(s, 9, s.num_cells, true);
    vqt_share_constituent_arrays(s);
    assign_ov_constituents(s.vqt, s);
    out_ = testing::internal::GetCapturedStdout();
    return global_error.code;
  }
  vqt_model &m() { return *s_->vqt; }
  std::unique_ptr<model_state> s_;
  std::string out_;
};

TEST_F(vqt_setup_test, UniformValuesGiveConcentrationAndMassDepthAreaConc) {
  m().ov_init_mode[vqt_sp::no3] = vqt_init_uniform;
  m().ov_init_value[vqt_sp::no3] = 2.5;
  // Dispersion and organic carbon use the same mode and value slots as the species, but their
  // values land in arrays of their own.
  m().ov_init_mode[vqt_sp::dispersion] = vqt_init_uniform;
  m().ov_init_value[vqt_sp::dispersion] = 0.3;
  m().ov_init_mode[vqt_sp::doc] = vqt_init_uniform;
  m().ov_init_value[vqt_sp::doc] = 5.0;
  ASSERT_EQ(assign(), 0);
  EXPECT_NE(out_.find("Assigning spatially uniform parameters for the Nitrate (NO3-) constituent"),
            std::string::npos)
      << out_;
  const vqt_overland &ov = m().overland;
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(ov.sp[vqt_sp::no3].conc[j], 2.5);
    // The dry cell keeps the concentration of 2.5 but has no water to hold any mass, so its mass
    // is 0.
    EXPECT_DOUBLE_EQ(ov.sp[vqt_sp::no3].mass[j], j <= 3 ? dx * depth * dx * 2.5 : 0.0);
    EXPECT_EQ(ov.dispersion[j], 0.3);
    EXPECT_EQ(ov.doc[j], 5.0);
    EXPECT_EQ(ov.doc_foc[j], 0.0);  // its own slot was not given
    EXPECT_EQ(ov.sp[vqt_sp::nh4].conc[j], 0.0);
  }
  // The constituent arrays are the species' storage: constituent 2 is NO3.
  const model_state &s = *s_;
  // Species count from 0 and constituents from 1, so with the first nutrient item at 1, species k
  // is constituent 1 + k.
  ASSERT_EQ(s.first_nutrient_item, 1);
  EXPECT_EQ(s.num_constituents, 9);
  // Compares the pointers and not the values, since a copy with equal numbers would go stale at
  // the next change.
  EXPECT_EQ(s.ov_con_conc[2], ov.sp[vqt_sp::no3].conc.data);
  // This is an exact comparison, so the factors stand in the order dx, depth, dx; regrouping them
  // could change the last bit.
  EXPECT_EQ(s.ov_con_mass[2][1], dx * depth * dx * 2.5);
}

TEST_F(vqt_setup_test, ContinuousMapFileGivesEachCellItsValue) {
  tolva_test::write_file(dir_ / "no3.asc",
                         "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 2\ncols: 2\n1 2\n3 4\n");
  m().ov_init_mode[vqt_sp::no3] = vqt_init_map;
  std::snprintf(m().ov_init_name[vqt_sp::no3], file_name_size, "no3.asc");
  ASSERT_EQ(assign(), 0);
  for (int j = 1; j <= 4; ++j) {
    // The map holds 1 to 4 in row order, so each cell's value equals its own number. Cell 3 then
    // has a mass of 20 x 3 = 60, while dry cell 4 has concentration 4 and mass 0.
    EXPECT_EQ(m().overland.sp[vqt_sp::no3].conc[j], j);
    EXPECT_DOUBLE_EQ(m().overland.sp[vqt_sp::no3].mass[j], j <= 3 ? dx * depth * dx * j : 0.0);
  }
}

TEST_F(vqt_setup_test, RefusalsNameTheFileOrTheSpecies) {
  const struct {
    int slot, mode;
    const char *file;
    int code;
    // Just one of the two is filled in each case: a missing map file is reported by its file name,
    // a table mode without a table by the long name of the item.
    const char *what, *name;
  } cases[] = {{vqt_sp::no3, vqt_init_map, "absent.asc", 80, "", "absent.asc"},
               {vqt_sp::alg, vqt_init_table, "", 119, "Algae", ""},
               {vqt_sp::dispersion, vqt_init_table, "", 119, "Dispersion coefficient", ""}};
  for (const auto &c : cases) {
    // Each case needs a fresh model and error record, or the slot set by the previous case would
    // fail again. Tearing down first also leaves one live fixture for the framework's own
    // TearDown.
    TearDown();
    SetUp();
    m().ov_init_mode[c.slot] = c.mode;
    std::snprintf(m().ov_init_name[c.slot], file_name_size, "%s", c.file);
    EXPECT_EQ(assign(), c.code) << c.slot;
    EXPECT_STREQ(global_error.what, c.what) << c.slot;
    EXPECT_STREQ(global_error.name, c.name) << c.slot;
  }
}

TEST_F(vqt_setup_test, SoilKineticsFactorDefaultsToOne) {
  for (double card : {0.0, 3.0}) {
    s_->run_params.soil_kinetics_timestep_factor = card;
    // A value that neither case expects, so a setup that left the factor alone would be noticed. A
    // card of 0 must give 1 and a card of 3 must give 3.
    s_->con.soil_kinetics_factor = -7.0;
    vqt_setup_overland(*s_);
    EXPECT_EQ(s_->con.soil_kinetics_factor, card > 0.0 ? card : 1.0);
  }
}

// A network of a trapezoid link (3 nodes), a lake link and a structure link.
class vqt_stream_test : public vqt_setup_test {
 protected:
  // The base SetUp has to run first because it creates the state that holds the network.
  void SetUp() override {
    vqt_setup_test::SetUp();
    channel_network &net = s_->chan;
    net.links = 3;
    net.maxnodes = 3;
    // Nodes and links count from 1, so the stride is maxnodes + 1 = 4 and the whole network takes
    // 4 x (3 + 1) = 16 places.
    net.node_stride = 4;
    net.network_size = 16;
    alloc_ivector_named(&net.nx1, 3, "nx1");
    alloc_ivector_named(&net.ltype, 3, "ltype");
    alloc_vector_named(&net.dx, 3, "dx");
    alloc_matrix_named(4, 3, &net.area, "area");
    const int types[3] = {0x4, 0x20, 0x40};
    for (int l = 1; l <= 3; ++l) {
      // The lake and structure links get the same nodes, length and flow area as the channel link,
      // so zeros found there later must come from their type and not from missing geometry.
      net.nx1[l] = 3;
      net.ltype[l] = types[l - 1];
      net.dx[l] = 50.0;
      for (int n = 1; n <= 3; ++n) net.area[n][l] = 2.0;
    }
    testing::internal::CaptureStdout();
    // Comes after the network is filled in, since the stream arrays are sized and built from it.
    vqt_allocate_channel_parts(*s_);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    // These arrays hang on the state, which the base TearDown destroys, so they are freed before
    // it runs.
    channel_network &net = s_->chan;
    free_vector(&net.nx1);
    free_vector(&net.ltype);
    free_vector(&net.dx);
    free_matrix(&net.area);
    vqt_setup_test::TearDown();
  }
};

TEST_F(vqt_stream_test, UniformValueSkipsLakeAndStructureLinks) {
  vqt_streams &st = m().streams;
  m().st_init_mode[vqt_sp::o2] = vqt_init_uniform;
  m().st_init_value[vqt_sp::o2] = 8.0;
  testing::internal::CaptureStdout();
  assign_stream_constituents(&m(), *s_);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.code, 0);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(st.sp[vqt_sp::o2].conc[st.at(1, n)], 8.0);
    // Each node stands for 50 m x 2 m2 = 100 m3 of water, so a concentration of 8 gives a mass of
    // 800.
    EXPECT_DOUBLE_EQ(st.sp[vqt_sp::o2].mass[st.at(1, n)], 50.0 * 2.0 * 8.0);
    for (int l : {2, 3}) {
      EXPECT_EQ(st.sp[vqt_sp::o2].conc[st.at(l, n)], 0.0);
      EXPECT_EQ(st.sp[vqt_sp::o2].mass[st.at(l, n)], 0.0);
    }
  }
}

TEST_F(vqt_stream_test, AssignmentGoesOnAfterAFailingSpeciesAndKeepsTheLastCode) {
  vqt_streams &st = m().streams;
  // Failing and working species alternate: NO2 fails, NO3 works, organic N fails, algae work.
  // Stopping at the first failure would leave both working ones at 0.
  m().st_init_mode[vqt_sp::no2] = vqt_init_map;
  std::snprintf(m().st_init_name[vqt_sp::no2], file_name_size, "absent.map");
  m().st_init_mode[vqt_sp::no3] = vqt_init_uniform;
  m().st_init_value[vqt_sp::no3] = 1.5;
  m().st_init_mode[vqt_sp::on] = vqt_init_table;  // no stream mapping table
  m().st_init_mode[vqt_sp::alg] = vqt_init_uniform;
  m().st_init_value[vqt_sp::alg] = 0.25;
  testing::internal::CaptureStdout();
  assign_stream_constituents(&m(), *s_);
  const std::string out = testing::internal::GetCapturedStdout();
  // The record holds one error, and the later failure of organic N replaces that of NO2, which can
  // then be found just in the printed text.
  EXPECT_EQ(global_error.code, 120);
  EXPECT_STREQ(global_error.what, "Organic Nitrogen (Organic N)");
  EXPECT_NE(out.find("for the stream Nitrite (NO2-) constituent. \nGiven filename: absent.map"),
            std::string::npos)
      << out;
  EXPECT_EQ(st.sp[vqt_sp::no3].conc[st.at(1, 2)], 1.5);
  EXPECT_EQ(st.sp[vqt_sp::alg].conc[st.at(1, 2)], 0.25);

  // A stream map file gives each link's value to all its nodes.
  global_error = error_record{};
  tolva_test::write_file(dir_ / "on.map", "STREAM_MAP\nLINKS 3\n0.7 9 9\n");
  testing::internal::CaptureStdout();
  // Calls the routine for a single species with the map mode. The 9s in the file belong to the
  // lake and structure links, and the zero mass on link 2 shows that its value was skipped.
  EXPECT_TRUE(assign_stream_constituent(vqt_init_map, "ON", 3, 3, s_->chan.nx1, s_->chan.ltype,
                                        st.sp[vqt_sp::on].conc.data, st.sp[vqt_sp::on].mass.data,
                                        0.0, s_->chan.area, s_->chan.dx, false, "on.map"));
  testing::internal::GetCapturedStdout();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(st.sp[vqt_sp::on].conc[st.at(1, n)], 0.7);
    EXPECT_DOUBLE_EQ(st.sp[vqt_sp::on].mass[st.at(1, n)], 50.0 * 2.0 * 0.7);
    EXPECT_EQ(st.sp[vqt_sp::on].mass[st.at(2, n)], 0.0);
  }
}

TEST_F(vqt_stream_test, ChannelAndLakeConstituentRowsAreTheSpeciesStorage) {
  model_state &s = *s_;
  channel_network &net = s.chan;
  net.lakes_on = 1;
  net.num_lakes = 1;
  alloc_vector_named(&net.lake_volume, 1, "lake_volume");
  net.lake_volume[1] = 500.0;
  // Set by hand because this test does not go through assign(), where the constituent arrays are
  // allocated.
  s.num_constituents = 9;
  s.first_nutrient_item = 1;
  s.chan_con_trans = 1;
  // The lake tables get nine rows of their own here, and the setup must leave each row pointing at
  // the species' storage instead.
  for (double ***m : {&s.chan_con.lake_conc, &s.chan_con.lake_mass})
    alloc_matrix_named(9, 1, m, "lake rows");
  tolva_test::write_file(dir_ / "links.map", "STREAM_MAP\nLINKS 3\n2 5 5\n");
  std::snprintf(m().aquatic_env.st_map, file_name_size, "links.map");
  m().st_init_mode[vqt_sp::dp] = vqt_init_uniform;
  m().st_init_value[vqt_sp::dp] = 0.4;
  testing::internal::CaptureStdout();
  // The fixture already allocated the channel parts, but before lakes were switched on, so they
  // are allocated again with the lake included.
  vqt_allocate_channel_parts(s);
  vqt_setup_channel_parts(s);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(global_error.code, 0);
  for (int k = 0; k < vqt_species_count; ++k) {
    EXPECT_EQ(s.chan_node_conc[1 + k], m().streams.sp[k].conc.data) << k;
    EXPECT_EQ(s.chan_node_mass[1 + k], m().streams.sp[k].mass.data) << k;
    EXPECT_EQ(s.chan_con.lake_conc[1 + k], m().lakes.sp[k].conc.data) << k;
    EXPECT_EQ(s.chan_con.lake_mass[1 + k], m().lakes.sp[k].mass.data) << k;
  }
  EXPECT_EQ(s.chan_node_conc[1 + vqt_sp::dp][m().streams.at(1, 2)], 0.4);
  EXPECT_EQ(m().lakes.num_lakes, 1);
  // Link 2 is the lake link. Unlike the initial concentrations, the parameter IDs of the stream
  // map are given to its nodes as well.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(m().aquatic_env.st_ids[n][2], 5);
  free_vector(&net.lake_volume);
}

}  // namespace
