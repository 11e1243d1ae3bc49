// The snow set-up: the temperature-index parameters from their cards and
// defaults, the elevation-band file setting the cells strictly inside each
// band (later bands winning, cards keeping their value), and every bad
// value of the file or a card refused with the file and line it stands on.
#include <gtest/gtest.h>

#include <string>

#include "hmet_fixture.h"
#include "snow_fixture.h"

namespace {

// Tests put a grid in `s`, run init_nwsrfs_snow_params on it, then read either the cells'
// parameters or the text kept in `console`. The error record is global and outlives a test, so it
// is cleared before and after each one; otherwise a refusal provoked in one test would count in
// the next.
class snow_setup_test : public tolva_test::temp_dir_test {
 protected:
  std::unique_ptr<model_state> s;
  std::string console;

  void SetUp() override {
    temp_dir_test::SetUp();
    meteo_test::clear_errors();
  }
  void TearDown() override {
    // The grid goes first, while the temporary folder still exists and before the errors are
    // cleared, so nothing its destruction records can reach the next test.
    s.reset();
    meteo_test::clear_errors();
    temp_dir_test::TearDown();
  }
  // Four cells at 100, 200, 300 and 400 m with the band file `text`.
  void set_up_with(const std::string &text, double mf_max_card = -1.0) {
    // A new grid replaces the old one on every call, so a test may call this repeatedly; flags and
    // cards do not carry over and are set again below.
    s = meteo_test::make_grid(1, 4, 100.0);
    s->long_term = 1;
    // A negative argument stands for no card, which leaves 0 usable as a card value.
    if (mf_max_card >= 0.0) {
      s->nwsrfs_mf_max_on = 1;
      s->run_params.nwsrfs_mf_max = mf_max_card;
    }
    s->nwsrfs_snow_on = 1;
    alloc_vector_named(&s->ground_elev, 4, "ground_elev");
    for (int i = 1; i <= 4; i++) s->ground_elev[i] = 100.0 * i;
    tolva_test::write_file("bands.txt", text);
    s->nwsrfs_elev_snow_on = 1;
    copy_text(s->nwsrfs_elev_snow_path, "bands.txt");
    // Only the set-up call is captured, and `console` is overwritten, so the text belongs to the
    // latest call alone.
    testing::internal::CaptureStdout();
    init_nwsrfs_snow_params(*s);
    console = testing::internal::GetCapturedStdout();
  }
};

const std::string header =
    "Number_Bands: 2\n"
    "Lower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n";

TEST_F(snow_setup_test, bands_set_their_cells_and_cards_keep_their_values) {
  const std::string file = header +
                           "0 250 0.1 1.5 1.1 0.2 0.3 0.25 0.1 0.04\n"
                           "150 300 0.2 1.8 1.2 0.3 0.4 0.35 0.2 0.06\n";
  set_up_with(file);
  ASSERT_FALSE(global_error.error_flag) << console;
  snow_cells &c = s->snow;
  // Cell 1 (100 m) only in band 1, cell 2 (200 m) in both: band 2 wins;
  // cell 3 stands on band 2's upper edge and cell 4 above: the defaults.
  const double mf_min[5] = {0, 0.1, 0.2, 0.0, 0.0}, scf[5] = {0, 1.1, 1.2, 1.0, 1.0};
  // Element 0 is a filler, because cells count from 1.
  const double plwhc[5] = {0, 0.04, 0.06, 0.05, 0.05}, tipm[5] = {0, 0.3, 0.4, 0.2, 0.2};
  for (int i = 1; i <= 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(c.MF_Min[i], mf_min[i]);
    EXPECT_DOUBLE_EQ(s->scf[i], scf[i]);
    EXPECT_DOUBLE_EQ(c.PLWHC[i], plwhc[i]);
    EXPECT_DOUBLE_EQ(c.TIPM[i], tipm[i]);
  }

  // A card keeps its value in every band.
  meteo_test::clear_errors();
  // The bands give MF_Max 1.5 and 1.8, yet all four cells must show 0.9, including cells 3 and 4
  // that no band reaches. MF_Min has no card, so cell 2 still takes 0.2 from band 2.
  set_up_with(file, 0.9);
  for (int i = 1; i <= 4; i++) EXPECT_DOUBLE_EQ(s->snow.MF_Max[i], 0.9);
  EXPECT_DOUBLE_EQ(s->snow.MF_Min[2], 0.2);
}

TEST_F(snow_setup_test, every_bad_value_is_refused_with_its_file_and_line) {
  const std::string row = "0 250 0.1 1.5 1.1 0.2 0.3 0.25 0.1 0.04\n";
  const struct bad_file {
    const char *what;
    std::string text;
    std::string message;
  } cases[] = {
      {"first word", "Bands: 2\n", "The Elevation based NWSRFS input file should have the"},
      {"header word", "Number_Bands: 1\nLower_Elevation Upper MF_Min\n",
       "Error reading elevation based NWSRFS snow input parameter file: bands.txt\n"},
      {"count not whole", "Number_Bands: 1.5\n", "bands.txt, line 1: the band count \"1.5\""},
      {"not a number", header + "0 250 0.1 1.5x 1.1 0.2 0.3 0.25 0.1 0.04\n",
       "bands.txt, line 3: the MF_Max value \"1.5x\" of band 1"},
      {"not finite", header + row + "250 500 nan 1.5 1.1 0.2 0.3 0.25 0.1 0.04\n",
       "bands.txt, line 4: the MF_Min value \"nan\" of band 2"},
      {"correction factor 0", header + "0 250 0.1 1.5 0 0.2 0.3 0.25 0.1 0.04\n",
       "line 3: the SCF value \"0\" of band 1 is not a number above 0"},
      {"fraction above 1", header + "0 250 0.1 1.5 1 1.2 0.3 0.25 0.1 0.04\n",
       "line 3: the FR_USE value \"1.2\""},
      {"band upside down", header + "250 0 0.1 1.5 1 0.2 0.3 0.25 0.1 0.04\n",
       "line 3: band 1 has its lower elevation 250 not below its upper elevation 0"},
      {"file too short", header + row + "250 500 0.1\n",
       "bands.txt ends in band 2 before its MF_Max value"},
  };
  // Errors are cleared per case, so explained_stop answers for this file and not for an earlier
  // one. The message is searched for as a fragment, which leaves the text around it free.
  for (const bad_file &c : cases) {
    SCOPED_TRACE(c.what);
    meteo_test::clear_errors();
    set_up_with(c.text);
    EXPECT_TRUE(meteo_test::explained_stop());
    EXPECT_NE(console.find(c.message), std::string::npos) << console;
  }
  // set_up_with always writes bands.txt, so the absent file needs a set-up of its own, with a name
  // nothing writes.
  meteo_test::clear_errors();
  s = meteo_test::make_grid(1, 4, 100.0);
  s->long_term = s->nwsrfs_elev_snow_on = 1;
  copy_text(s->nwsrfs_elev_snow_path, "missing.txt");
  testing::internal::CaptureStdout();
  init_nwsrfs_snow_params(*s);
  console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(meteo_test::explained_stop());
  EXPECT_NE(console.find("Cannot open elevation based NWSRFS snow input parameter file: "
                         "missing.txt\n"),
            std::string::npos);
}

TEST_F(snow_setup_test, cards_set_every_cell_and_a_bad_card_stops_the_set_up) {
  s = meteo_test::make_grid(1, 3, 100.0);
  s->long_term = 1;
  // A card is a flag together with a value. Only two cards are given here, so the MF_Max, NMF and
  // fua checked below are defaults.
  s->run_params.snow_temp_base_given = 1;
  s->run_params.snow_temp_base = 0.5;
  s->nwsrfs_scf_on = 1;
  s->run_params.nwsrfs_scf = 1.3;
  init_nwsrfs_snow_params(*s);
  EXPECT_DOUBLE_EQ(s->snow_threshold, 0.5);
  for (int i = 1; i <= 3; i++) {
    EXPECT_DOUBLE_EQ(s->scf[i], 1.3);
    EXPECT_DOUBLE_EQ(s->snow.MF_Max[i], 1.2);
    EXPECT_DOUBLE_EQ(s->snow.NMF[i], 0.2);
    EXPECT_DOUBLE_EQ(s->snow.fua[i], 0.18);
  }
  // A correction factor of 0 divides the precipitation.
  s = meteo_test::make_grid(1, 3, 100.0);
  s->long_term = 1;
  s->nwsrfs_scf_on = 1;
  s->run_params.nwsrfs_scf = 0.0;
  testing::internal::CaptureStdout();
  init_nwsrfs_snow_params(*s);
  console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(meteo_test::explained_stop());
  EXPECT_NE(console.find("the card nwsrfs_scf gives 0"), std::string::npos) << console;
}

}  // namespace
