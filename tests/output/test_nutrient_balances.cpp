// The nutrient items' lines of the constituent balance sections against
// hand-built accounts: nine water species (kind 2) and four further soil
// items (kind 3) with soil constituents, a water table and channels. The
// soil sections carry the pools' names and the exfiltration of their water
// partners, the further items write no overland or channel lines of the
// event, and a species' global gain/loss line is its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "input/spatial_readers.h"
#include "model/model_state.h"
#include "output/balance_text.h"
#include "output/con_balance.h"

namespace {

namespace a = con_acct;

using balance_text::value_of;
using balance_text::written;

std::size_t count(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

class nutrient_balance_test : public ::testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    s_ = std::make_unique<model_state>();
    model_state &s = *s_;
    s.num_cells = 1;
    s.cell_size = 10.0;
    alloc_vector_named(&s.ov_depth, 1, "ov_depth");
    s.vqt = new vqt_model();
    s.soil_constituents_on = 1;
    s.ov_con_trans = s.chan_con_trans = s.chan_routing_on = 1;
    s.water_table_on = 1;
    alloc_constituent_arrays(s, 9, 1, true);
    setup_constituent_transport(s);
    ASSERT_EQ(s.num_constituents, 13);
    ASSERT_EQ(s.con.ready, 1);
  }
  void TearDown() override {
    s_.reset();
    global_error = error_record{};
  }
  std::unique_ptr<model_state> s_;
};

TEST_F(nutrient_balance_test, EventSoilLinesAndTheFurtherItemsSilentOnLandAndInChannels) {
  model_state &s = *s_;
  for (int k = 1; k <= 13; ++k) s.event_ov_exfil_mass[k] = 10.0 * k;
  double **acct = s.con.acct;
  // Pool 2 (soil ammonium, constituent 3): 1 + 2 in by infiltration and 0.5
  // from the water; 2.5 left, 1 released to the water.
  acct[a::event_soil_mass_init][3] = 1.0;
  acct[a::event_soil_infil_mass][3] = 2.0;
  acct[a::event_soil_exch_in_mass][3] = 0.5;
  acct[a::event_soil_exch_out_mass][3] = 1.0;
  acct[a::event_soil_mass_final][3] = 2.5 - 30.0;  // the partner's exfiltration (30) leaves too
  s.ov_mass_error[13] = 7.0;
  const std::string text = written([&](std::FILE *f) { write_event_constituent_balances(s, f); });
  const std::size_t nh4 = text.find("Soil Contaminant Transport Summary for Ammonium (NH4+)");
  ASSERT_NE(nh4, std::string::npos) << text;
  EXPECT_DOUBLE_EQ(value_of(text, "VQT surface water exchange from soil", nh4), 1.0);
  EXPECT_DOUBLE_EQ(value_of(text, "VQT surface water exchange to soil", nh4), 0.5);
  EXPECT_NEAR(value_of(text, "Soil mass balance error", nh4), 0.0, 1e-4);
  // Exfiltration of a pool is its water partner's: active organic P
  // (constituent 11) takes organic P's (constituent 5); active carbon none.
  const std::size_t op = text.find("Summary for Organic Active Phosphorus");
  const std::size_t carbon = text.find("Summary for Organic Active Carbon");
  ASSERT_NE(op, std::string::npos);
  ASSERT_NE(carbon, std::string::npos);
  EXPECT_DOUBLE_EQ(value_of(text, "Exfiltration mass loss", op), 50.0);
  EXPECT_DOUBLE_EQ(value_of(text, "Exfiltration mass loss", carbon), 0.0);
  EXPECT_NE(text.find("Summary for Organic Stable Phosphorus"), std::string::npos);
  // The further items: no overland or channel lines, overland error 0.
  EXPECT_EQ(count(text, "Overland Contaminant Transport Summary for"), 9u);
  EXPECT_EQ(count(text, "Channel Contaminant Transport Summary for"), 9u);
  EXPECT_NE(text.find("Overland Contaminant Transport Summary for Dissolved Oxygen (O2)"),
            std::string::npos);
  EXPECT_EQ(s.ov_mass_error[13], 0.0);
  EXPECT_EQ(text.find("Soil decay mass"), std::string::npos);  // contaminants only
}

TEST_F(nutrient_balance_test, RunSectionsKindsAndOwnGainsAndLosses) {
  model_state &s = *s_;
  alloc_matrix_named(13, 1, &s.chan_con.chan_vqt_source, "chan_vqt_source");
  double **acct = s.con.acct;
  acct[a::run_ov_vqt_in_mass][2] = 3.0;
  acct[a::run_ov_vqt_out_mass][2] = 1.0;
  acct[a::run_chan_vqt_in_mass][2] = 0.5;
  acct[a::run_ov_vqt_in_mass][1] = 0.25;
  s.global_mass_init[2] = 4.0;
  s.global_mass_out[2] = 6.5;
  const std::string text = written([&](std::FILE *f) { write_run_constituent_balances(s, f); });
  const std::size_t global = text.find("Global Transport Summaries");
  ASSERT_NE(global, std::string::npos) << text;
  const std::size_t no3 = text.find("Global Summary for Nitrate (NO3-)", global);
  const std::size_t no2 = text.find("Global Summary for Nitrite (NO2-)", global);
  ASSERT_NE(no3, std::string::npos);
  EXPECT_DOUBLE_EQ(value_of(text, "VQT gain/loss", no3), 2.5);
  EXPECT_DOUBLE_EQ(value_of(text, "VQT gain/loss", no2), 0.25);
  // In 4 + 3 + 0.5, out 6.5 + 1.
  EXPECT_NEAR(value_of(text, "Contam mass balance error", no3), 0.0, 1e-4);
  // Soil sections of every item with its pool's name; untitled channel and
  // global sections for the further items; the module's totals at the end.
  EXPECT_NE(text.find("Soil Constituent Transport Summary for Organic Stable Phosphorus"),
            std::string::npos);
  EXPECT_EQ(count(text, "Overland Constituent Transport Summary for"), 9u);
  EXPECT_EQ(count(text, "Channel Contaminant Transport Summary for"), 9u);
  EXPECT_EQ(count(text, "Contaminant Transport Global Summary for"), 9u);
  EXPECT_EQ(count(text, "Initial Mass in Channels"), 13u);
  EXPECT_EQ(text.find("for Contaminant"), std::string::npos);
  EXPECT_DOUBLE_EQ(value_of(text, "Total dm/dt in:"), 3.75);
  EXPECT_DOUBLE_EQ(value_of(text, "Total dm/dt out:"), 1.0);
}

}  // namespace
