// Card table and card handlers: every card word is recognised in any case,
// unknown words warn and are passed over, each card stores into its fields
// (defaults, missing values, choice words, several values, switches, a card
// given twice, quoted names), and the nutrient cards fill the module.
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/project_cards.h"
#include "project_fixture.h"
#include "transport/transport.h"

namespace {

using tolva_test::contains;
using tolva_test::write_file;

// Takes its argument by value, so the caller's word keeps its case, and has the signature that
// read_words expects for letter_case. The cast to unsigned char is needed because std::toupper is
// undefined for a negative char.
std::string upper(std::string s) {
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Raises the first letter only, so "ov_doc_foc" becomes "Ov_doc_foc". Together with upper this
// gives the card lookup two different spellings to fold.
std::string capitalised(std::string s) {
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Values for the cards that would end the reading, or act on the process,
// without a sound one; every other card is written without a value.
std::string card_value(const std::string &word) {
  // This name and the one for replace_vals must match the two files that read_words writes. A
  // replacement file that cannot be read ends the reading with an error.
  if (word == "replace_params") return " list.in";
  if (word == "replace_vals") return " values.in";
  // Row 1 is the only row that read_words puts into values.in.
  if (word == "replace_line") return " 1";
  // The choice words of the two calibration cards are matched in upper case: "daily" or "rmse"
  // ends the reading with code 103 or 104. So does calib_comp_data with no value.
  if (word == "calib_comp_data") return " EVENT";
  if (word == "calib_obj_func") return " HMLE";
  // A count of 0 is refused with an error message, so the card gets a small count that can be set.
  if (word == "num_threads") return " 2";
  // The word then stands alone on its line, which is accepted for the remaining cards: number
  // cards store 0 and text cards store an empty string.
  return "";
}

// Adds a way to run a whole list of card words through one reading. Tests that look at particular
// cards call read_cards directly with their own text.
class project_cards_test : public tolva_test::project_test {
 protected:
  // Reads a project of the given words, "nutrients" first and a summary card
  // last; gives the console text.
  std::string read_words(const std::vector<std::string> &words,
                         std::string (*letter_case)(std::string)) {
    // Both files must exist before the reading starts, because the replacement cards open them as
    // soon as they are met. The list declares one key, [V], read as an integer, and the values
    // file gives it 4. No card word contains [V], so the substitution leaves the project text
    // unchanged.
    write_file("list.in", "1\n[V] \"%d\"\n");
    write_file("values.in", "4\n");
    // Cards such as aq_env, ov_init_no2 or out_hyd_nh4 stop the reading with code 79 while there
    // is no nutrient module, so the module has to be made before any word of the list.
    std::string cards = "nutrients\n";
    // The letter case is applied to the word alone. With upper, "replace_params" becomes
    // "REPLACE_PARAMS list.in"; changing the value as well would alter file names and choice
    // words.
    for (const std::string &w : words) cards += letter_case(w) + card_value(w) + "\n";
    // The closing card is a marker: params.summary equals "last.sum" only if the reading got past
    // every word before it. It also overrides a "summary" card without a value inside the list,
    // since the later card wins.
    return read_cards(cards + "summary last.sum\n");
  }
};

// A list taken from the card tables by hand, so a word missing from the
// program's own table is caught; aliases and accepted words included.
const char *const words_from_the_tables =
    "units gridsize rows cols tot_time timestep st_time_step start_date end_time gmt "
    "qout_cfs watershed_mask elevation mapping_table st_mapping_table quiet pause "
    "flush_buffer project_folder project_path replace_folder output_folder ktz metric "
    "simulation_input hyd_freq map_type summary ktz_hydro fyssi gw_recharge_inc "
    "include_channel_depth overland_wse_location out_dep_location overtype reten_depth "
    "embankment dike_map ov_init_depth read_ov_hotstart lake lake_elev lakes_mask "
    "lakes_elevation fline chan_explic diffusive_wave chan_backwater max_courant_number "
    "explic_hotstart wat_surf_profile_out chan_velocity alpha max_nodes m_lake lake_pump "
    "superlink_node_flow precip_unif radar_intensity rain_thiessen radar_mm "
    "hmet_ascii_pet hmet_orog_gages interception snow_reynolds vert_snow_retention "
    "nwsrfs_plwhc init_swe_depth snow_temp inf_layered_soil richards_upper_option "
    "moisture unif_area_reduction aquifer_delta_z gw_flux_boundtable gw_fluxboundtable "
    "out_well_location sacramento_pars topo_index_cgs soil_erosion conservation_practice "
    "chan_sed_flux soil_contam soil_con_trans out_mass_location ntr_sum aq_env "
    "total_chan_kn soils_vqt_c ov_init_no2 ov_doc_foc ov_dispersion st_init_cbod "
    "out_ov_do out_st_alg out_hyd_nh4 no2_km dp_koc optimize_sed calib_obs_data "
    "analyzers zvn_event_num et_demand_from_quib q5_segment_fluxes xybdyoutput_mask "
    "xybdyinput_gwheadinterp hvcf_datasetgroup x_freq xbig";

// Splits at any white space. The literals of the list are joined by the compiler, so each piece
// but the last must end in a blank, or the words on either side of the join would merge into one.
std::vector<std::string> split_words(const char *text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Checks the table from both sides: its own words must all be handled by the reader, and the words
// listed by hand must all be in it. The first list is read in capitals and the second with only
// the first letter raised.
TEST_F(project_cards_test, EveryWordOfTheTableIsACardInAnyCase) {
  std::vector<std::string> table_words;
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < project_card_table_size; ++i) {
    table_words.emplace_back(project_card_table[i].word);
    // The set holds std::string, so words are compared by their characters and not by the
    // addresses of the table's literals.
    distinct.insert(project_card_table[i].word);
  }
  // A repeated word enters the set once but the vector twice: three entries with one repeat would
  // give 2 against 3.
  EXPECT_EQ(distinct.size(), table_words.size()) << "a word stands twice in the table";
  std::string out = read_words(table_words, upper);
  EXPECT_FALSE(contains(out, "Warning: unknown card")) << out;
  // The missing warning alone would not be enough, because a reading that stopped early would not
  // warn about the words it never reached.
  EXPECT_STREQ(r->params.summary, "last.sum");
  renew();
  const std::vector<std::string> hand_words = split_words(words_from_the_tables);
  out = read_words(hand_words, capitalised);
  EXPECT_FALSE(contains(out, "Warning: unknown card")) << out;
  EXPECT_STREQ(r->params.summary, "last.sum");
  // The reading above shows that a word is accepted; this loop names each word that the table
  // lacks, so a failure points at the entry to add.
  for (const std::string &w : hand_words)
    EXPECT_TRUE(distinct.count(w) == 1) << w << " is missing from the card table";
}

TEST_F(project_cards_test, AliasesShareTheirCard) {
  const char *pairs[][2] = {
      {"chan_explic", "Diffusive_Wave"},     {"project_path", "PROJECT_FOLDER"},
      {"output_folder", "replace_folder"},   {"dike_map", "embankment"},
      {"read_ov_hotstart", "ov_init_depth"}, {"sacramento", "sacramento_pars"},
      {"soil_con_trans", "soil_contam"},     {"gw_fluxboundtable", "gw_flux_boundtable"}};
  // project_card_id changes the text it is given, so each literal is copied into a writable buffer
  // first. strcpy does not check the length: the longest word here has 18 characters plus the
  // terminator, and a new pair must stay below 64.
  for (const auto &p : pairs) {
    char a[64], b[64];
    std::strcpy(a, p[0]);
    std::strcpy(b, p[1]);
    const project_card card = project_card_id(a, 0);
    // Without this check, a pair whose words both resolved to ignored_card would count as sharing
    // a card.
    EXPECT_NE(card, project_card::ignored_card) << p[0];
    EXPECT_EQ(project_card_id(b, 0), card) << p[1];
  }
  // Shows what the call does to the line: leading blanks are skipped, the tab ends the word, and
  // the word with its separator is removed, so that only the values are left for the card's
  // handler.
  char line[] = "  WATERSHED_MASK\tmask.asc rest";
  EXPECT_EQ(project_card_id(line, 0), project_card::watershed_mask);
  EXPECT_STREQ(line, "mask.asc rest");
  // A word can be in the table and still have no card of its own. It gives ignored_card, and the
  // reader passes over it without the unknown-card warning.
  char accepted[] = "Lakes_Elevation 3";
  EXPECT_EQ(project_card_id(accepted, 0), project_card::ignored_card);
}

TEST_F(project_cards_test, UnknownWordWarnsInLowerCaseAndTheReadingGoesOn) {
  // The word is a known card with one letter added, so a lookup that compared only the leading
  // characters would take it for watershed_mask and store m.asc.
  const std::string out = read_cards("Watershed_MaskX m.asc\nsummary s.sum\n");
  // The line end in the expected text also pins that the message stops after the word and does not
  // print its value.
  EXPECT_TRUE(contains(out, "Warning: unknown card found in the project file: watershed_maskx\n"));
  EXPECT_STREQ(r->params.watershed_mask, "");
  EXPECT_STREQ(r->params.summary, "s.sum");
  // Silent for the calibration toolbox and for processes other than 0.
  EXPECT_FALSE(contains(read_cards("bogus_card 1\n", 1), "Warning"));
  // The process index is global and outlives this test, so it is put back to 0 right after the
  // reading and before the result is checked. Left at 1, it would silence the warnings that later
  // tests look for.
  global_run_control.process_index = 1;
  const std::string quiet = read_cards("bogus_card 1\n");
  global_run_control.process_index = 0;
  EXPECT_FALSE(contains(quiet, "Warning"));
}

// One row of the table below: the card lines to read, the field to look at and the value it must
// hold. An empty cards string reads a project without cards, which shows the defaults.
struct number_case {
  const char *cards;
  // Returns double so that flags, counts and real values share one comparison; the small integers
  // used here convert exactly. A row may also combine two fields into one number.
  std::function<double(const tolva_test::card_records &)> field;
  double expected;
};

TEST_F(project_cards_test, CardsStoreIntoTheirFields) {
  using rec = tolva_test::card_records;
  // Two rows check a pair of fields at once. For "gmt -5" the sum is -5 + 10 * 1 = 5, while an
  // unset gmt_given would leave -5. For the two xybdyoutput cards it is 0 + 10 * 1 = 10: the
  // points card takes mask_switch from 1 back to 0. Other rows show that "DAILYX" counts as DAILY,
  // and that vanns_waves turns 0 into 2 but keeps 3.
  const number_case cases[] = {
      // Defaults after the reset.
      {"", [](const rec &x) { return x.params.m_river; }, 1.0},
      {"", [](const rec &x) { return x.params.m_lake; }, 10.0},
      {"", [](const rec &x) { return x.params.event_min_q; }, 0.1},
      {"", [](const rec &x) { return x.params.overtype; }, 2},
      {"", [](const rec &x) { return x.params.soil_moist_depth; }, 0.4},
      {"", [](const rec &x) { return x.params.richards_dtheta_max; }, 0.0025},
      {"", [](const rec &x) { return x.params.richards_k_option; }, 2},
      {"", [](const rec &x) { return x.params.richards_upper_option; }, 1},
      {"", [](const rec &x) { return x.params.aquifer_delta_z; }, -999.9},
      {"", [](const rec &x) { return x.params.max_courant_number; }, 0.04},
      {"", [](const rec &x) { return x.params.x_freq; }, -1},
      {"", [](const rec &x) { return x.params.xwin_height; }, 660},
      {"", [](const rec &x) { return x.params.gw_lsor_con; }, 0.00001},
      {"", [](const rec &x) { return x.params.single_unsat_sat; }, 0.75},
      {"", [](const rec &x) { return x.params.zvn_event_num; }, -1},
      {"", [](const rec &x) { return x.params.soil_erosion; }, 1},
      {"", [](const rec &x) { return x.params.calib_obj_func; }, 2},
      {"", [](const rec &x) { return x.params.chan_ph; }, 7.2},
      {"", [](const rec &x) { return x.params.soil_kinetics_timestep_factor; }, 0},
      {"", [](const rec &x) { return x.grid_time.latitude; }, 0},
      // A value card without its value stores 0 over its default.
      {"max_courant_number\n", [](const rec &x) { return x.params.max_courant_number; }, 0},
      {"soil_erosion\n", [](const rec &x) { return x.params.soil_erosion; }, 0},
      {"soil_erosion\n", [](const rec &x) { return x.params.soil_erosion_given; }, 1},
      {"rows x\n", [](const rec &x) { return x.grid_time.rows; }, 0},
      // Choice words.
      {"overtype explicit\n", [](const rec &x) { return x.params.overtype; }, 1},
      {"overtype ADE\n", [](const rec &x) { return x.params.overtype; }, 2},
      {"overtype ADE-PC\n", [](const rec &x) { return x.params.overtype; }, 3},
      {"overtype 7\n", [](const rec &x) { return x.params.overtype; }, 7},
      {"calib_comp_data DAILY\n", [](const rec &x) { return x.params.calib_comp_data; }, 0},
      {"calib_comp_data DAILYX\n", [](const rec &x) { return x.params.calib_comp_data; }, 0},
      {"calib_comp_data EVENT\n", [](const rec &x) { return x.params.calib_comp_data; }, 1},
      {"calib_obj_func RMSE\n", [](const rec &x) { return x.params.calib_obj_func; }, 0},
      {"calib_obj_func HMLE\n", [](const rec &x) { return x.params.calib_obj_func; }, 1},
      {"richards_k_option ARITHMETIC\n", [](const rec &x) { return x.params.richards_k_option; },
       1},
      {"richards_k_option geom\n", [](const rec &x) { return x.params.richards_k_option; }, 2},
      {"map_type 2\n", [](const rec &x) { return x.grid_time.map_type; }, 2},
      {"map_type 4\n", [](const rec &x) { return x.grid_time.map_type; }, 4},
      {"richards_c_option Havercamp\n", [](const rec &x) { return x.params.richards_c_option; }, 2},
      {"richards_c_option brooks\n", [](const rec &x) { return x.params.richards_c_option; }, 1},
      {"richards_upper_option linear\n",
       [](const rec &x) { return x.params.richards_upper_option; }, 0},
      {"richards_upper_option AVERAGE\n",
       [](const rec &x) { return x.params.richards_upper_option; }, 3},
      {"richards_upper_option green\n", [](const rec &x) { return x.params.richards_upper_option; },
       2},
      // Several values, left to right; missing ones are 0.
      {"start_date 2003 7 14\n", [](const rec &x) { return x.grid_time.start_month; }, 7},
      {"start_date 2003 7\n", [](const rec &x) { return x.grid_time.start_year; }, 2003},
      {"start_date 2003 7\n", [](const rec &x) { return x.grid_time.start_day; }, 0},
      {"start_time 12\n", [](const rec &x) { return x.grid_time.start_minute; }, 0},
      {"end_time 2004,1,2,3,45\n", [](const rec &x) { return x.grid_time.end_minute; }, 45},
      {"gmt -5\n", [](const rec &x) { return x.grid_time.gmt + 10 * x.grid_time.gmt_given; }, 5},
      // Switches, choices among cards and the cards with forms of their own.
      {"long_term\n", [](const rec &x) { return x.params.long_term; }, 1},
      {"chan_explic\n", [](const rec &x) { return x.grid_time.channel_routing; }, 3},
      {"diffusive_wave\n", [](const rec &x) { return x.params.non_ortho_channels; }, 1},
      {"chan_drain\n", [](const rec &x) { return x.grid_time.channel_routing; }, 2},
      {"inf_richards\n", [](const rec &x) { return x.grid_time.infiltration_model; }, 4},
      {"rain_thiessen\n", [](const rec &x) { return x.precip.rain_interpolation; }, 1},
      {"precip_file ev.dat\n", [](const rec &x) { return x.precip.precip_mode; }, 1},
      {"interception\n", [](const rec &x) { return x.params.storage_capacity_given; }, 1},
      {"interception\n", [](const rec &x) { return x.params.interception_coeff_given; }, 1},
      {"soils_vqt_n\n", [](const rec &x) { return x.params.soils_vqt_n; }, 2},
      {"vanns_waves 0\n", [](const rec &x) { return x.params.vanns_waves; }, 2},
      {"vanns_waves 3\n", [](const rec &x) { return x.params.vanns_waves; }, 3},
      {"snap_retention\n", [](const rec &x) { return x.params.vanns_waves; }, 2},
      {"hmet_orog_gages o.dat\n", [](const rec &x) { return x.params.orogvar_hmet; }, 1},
      {"gw_boundfile\n", [](const rec &x) { return x.params.gw_boundfile_given; }, 0},
      {"gw_boundfile b.dat\n", [](const rec &x) { return x.params.gw_boundfile_given; }, 1},
      {"gw_flux_boundtable f\n", [](const rec &x) { return x.grid_time.gw_fluxboundtable_given; },
       1},
      {"moisture\n", [](const rec &x) { return x.params.moisture_given; }, 1},
      {"zvn_event_num\n", [](const rec &x) { return x.params.zvn_event_num; }, -1},
      {"zvn_event_num\n", [](const rec &x) { return x.params.zvn_event_num_given; }, 1},
      {"zvn_event_num 4\n", [](const rec &x) { return x.params.zvn_event_num; }, 4},
      {"reten_depth 2.5\n", [](const rec &x) { return x.params.retention; }, 2.5},
      {"reten_depth 2.5\n", [](const rec &x) { return x.params.retention_given; }, 1},
      {"reten_depth 2.5\n", [](const rec &x) { return x.params.reten_depth_given; }, 0},
      {"reten_depth\n", [](const rec &x) { return x.params.reten_depth_given; }, 1},
      {"init_swe_depth 0.25\n", [](const rec &x) { return x.params.init_swe_depth_value; }, 0.25},
      {"init_swe_depth 0.25\n", [](const rec &x) { return x.params.init_swe_depth_mode; }, 3},
      {"init_swe_depth swe.asc\n", [](const rec &x) { return x.params.init_swe_depth_mode; }, 1},
      {"m_lake 3\n", [](const rec &x) { return x.params.m_lake; }, 3},
      {"xybdyoutput_mask m.asc\n", [](const rec &x) { return x.params.xy_output.mask_switch; }, 1},
      // A card given twice: the later value wins, switches stay set.
      {"m_river 2\nm_river 3\n", [](const rec &x) { return x.params.m_river; }, 3},
      {"chan_preiss\nchan_explic\n", [](const rec &x) { return x.grid_time.channel_routing; }, 3},
      {"hmet_samson a\nhmet_zan b\n", [](const rec &x) { return x.params.hmet_samson; }, 1},
      {"hmet_samson a\nhmet_zan b\n", [](const rec &x) { return x.params.hmet_zan; }, 1},
      {"xybdyoutput_mask m\nxybdyoutput_pts p\n",
       [](const rec &x) { return x.params.xy_output.mask_switch + 10 * x.params.xy_output_on; },
       10},
  };
  for (const number_case &c : cases) {
    // Each row starts from renewed records, so a value stored by an earlier row cannot make a
    // later one pass.
    renew();
    read_cards(c.cards);
    EXPECT_DOUBLE_EQ(c.field(*r), c.expected) << "cards: " << c.cards;
  }
}

// A choice card whose word or code is none of its choices stops the reading
// with the card, the value and the choices; the cards after it are not read.
TEST_F(project_cards_test, ValueOutsideTheChoicesStopsTheReading) {
  // Some messages are given only up to the list of choices, because the check looks for them
  // inside the output. The row "OVERTYPE Kinematic" pins that the message shows the card word in
  // lower case but the value as it was written.
  struct choice_case {
    const char *card;
    const char *message;
  } cases[] = {
      {"overtype xyz",
       "Error: the value xyz of the project card overtype is none of its choices: explicit, ade "
       "or ade-pc, or the scheme number 1, 2 or 3 (project file p.prj).\n"},
      {"OVERTYPE Kinematic",
       "Error: the value Kinematic of the project card overtype is none of its choices"},
      {"richards_k_option linear",
       "Error: the value linear of the project card richards_k_option is none of its choices: "
       "geometric or arithmetic (project file p.prj).\n"},
      {"richards_c_option vangenuchten",
       "Error: the value vangenuchten of the project card richards_c_option is none of its "
       "choices: brooks or havercamp (project file p.prj).\n"},
      {"map_type 3",
       "Error: the value 3 of the project card map_type is none of its choices: 0 (a grid file "
       "per output time), 1 (ASCII map datasets) or 2 (binary map datasets) (project file "
       "p.prj).\n"},
      {"map_type -1", "Error: the value -1 of the project card map_type is none of its choices"},
  };
  for (const choice_case &c : cases) {
    // Adds the card text to any failure inside the loop, as the checks on the flag and the summary
    // do not name it themselves.
    SCOPED_TRACE(c.card);
    renew();
    const std::string out = read_cards(std::string(c.card) + "\nsummary after.sum\n");
    EXPECT_TRUE(contains(out, c.message)) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    // The summary card follows directly after the bad value, so an empty field shows that the stop
    // took effect at once.
    EXPECT_STREQ(r->params.summary, "");
    // The error record is global. If the flag stayed at 1, the next case would pass its flag check
    // without having raised an error, and the tests after this one would start with an error set.
    global_error = error_record{};
  }
}

// The text counterpart of number_case. The field function returns a pointer into the records, so
// the text must be compared before they are renewed for the next row.
struct text_case {
  const char *cards;
  std::function<const char *(const tolva_test::card_records &)> field;
  const char *expected;
};

TEST_F(project_cards_test, TextCardsKeepTheWholeToken) {
  using rec = tolva_test::card_records;
  // The rows pin how a token is cut: quotes are dropped, blanks and commas inside them stay, and
  // text after the token is ignored. Backslashes in the mask path are stored unchanged.
  // "2010_swe.asc" is kept as a file name although it starts with digits, and reten_depth keeps
  // the text "2.5" besides the number it stores. explic_backwater and write_chan_hotstart share
  // one field, so the later name remains.
  const text_case cases[] = {
      {"summary \"my run.sum\" ignored\n", [](const rec &x) { return x.params.summary; },
       "my run.sum"},
      {"watershed_mask \"C:\\my data\\mask, 2.asc\"\n",
       [](const rec &x) { return x.params.watershed_mask; }, "C:\\my data\\mask, 2.asc"},
      {"fyssi\n", [](const rec &x) { return x.params.fyssi; }, ""},
      {"summary a\nsummary\n", [](const rec &x) { return x.params.summary; }, ""},
      {"hmet_samson a\nhmet_zan b\n", [](const rec &x) { return x.params.hmet_file; }, "b"},
      {"reten_depth 2.5\n", [](const rec &x) { return x.params.reten_depth; }, "2.5"},
      {"reten_depth r.asc\n", [](const rec &x) { return x.params.reten_depth; }, "r.asc"},
      {"init_swe_depth 2010_swe.asc\n", [](const rec &x) { return x.params.init_swe_depth; },
       "2010_swe.asc"},
      {"explic_backwater out\nwrite_chan_hotstart out2\n",
       [](const rec &x) { return x.params.chan_hotstart_out; }, "out2"},
      {"embankment d.asc\n", [](const rec &x) { return x.params.dike_map; }, "d.asc"},
      {"xybdyoutput_mask m\nxybdyoutput_pts p\n",
       [](const rec &x) { return x.params.xy_output.points_file; }, "p"},
      {"precip_file \"rain events.dat\"\n", [](const rec &x) { return x.precip.precip_file; },
       "rain events.dat"},
  };
  for (const text_case &c : cases) {
    renew();
    read_cards(c.cards);
    // Compares the characters; comparing the two pointers would always fail, since the record
    // holds its own copy.
    EXPECT_STREQ(c.field(*r), c.expected) << "cards: " << c.cards;
  }
}

TEST_F(project_cards_test, ChannelCardsPrintTheirValueOnly) {
  // Real values are printed with six decimals, so 0.5 appears as 0.500000, and whole numbers
  // without any. The units card both prints its value and stores it, which the last check covers.
  const std::string out = read_cards("alpha 0.5\nn_links 12\nunits 1\n");
  EXPECT_TRUE(contains(out, "Alpha = 0.500000\n"));
  EXPECT_TRUE(contains(out, "Number of links = 12\n"));
  EXPECT_TRUE(contains(out, "Units flag = 1\n"));
  EXPECT_EQ(r->grid_time.units, 1);
}

TEST_F(project_cards_test, NutrientCardsFillTheModule) {
  read_cards("summary s\n");
  // Without a nutrient card both pointers stay null, so code that uses them has to test for that
  // first.
  EXPECT_EQ(r->params.nutrient_model, nullptr);
  EXPECT_EQ(r->params.nutrient_km_koc, nullptr);
  renew();
  // no3_koc stands above the first "nutrients" card on purpose: its value is kept outside the
  // module, so it needs no module and survives the making of the second one.
  read_cards(
      "no3_koc 4.5\nnutrients\naq_env \"aq env.txt\"\nov_init_no3 1.5\nov_init_alg algae.asc\n"
      "ov_dispersion\nst_init_do\nout_hyd_nh4 nh4.out\nout_st_cbod c\nout_ov_do d\n"
      "nutrients\nov_init_on 2\n");
  // Must be an ASSERT, which leaves the test on failure, because the pointer is dereferenced
  // below.
  ASSERT_NE(r->params.nutrient_model, nullptr);
  // A switch and not a counter: two "nutrients" cards still give 1.
  EXPECT_EQ(r->params.nutrients, 1);
  const vqt_model &m = *r->params.nutrient_model;
  // The second "nutrients" card made a new module: only the card below it counts.
  EXPECT_EQ(m.ov_init_mode[1], vqt_init_none);
  // The position in the array follows from the end of the card word: no3 is 1, on is 3, alg is 6
  // and dispersion is 11.
  EXPECT_EQ(m.ov_init_mode[3], vqt_init_uniform);
  EXPECT_DOUBLE_EQ(m.ov_init_value[3], 2.0);
  EXPECT_STREQ(m.aquatic_env.aq_env_file, "");
  // The array has 12 entries and its own order: no3_koc goes to entry 7, although no3 is entry 1
  // in the module. Entries without a card must be zero.
  for (int s = 0; s < 12; ++s) EXPECT_DOUBLE_EQ(r->params.nutrient_km_koc[s], s == 7 ? 4.5 : 0.0);
  renew();
  // The same cards as in the first module above, but with no second "nutrients" card after them,
  // so this time their values must remain.
  read_cards(
      "nutrients\naq_env \"aq env.txt\"\nov_init_no3 1.5\nov_init_alg algae.asc\n"
      "ov_dispersion\nst_init_do\nout_hyd_nh4 nh4.out\nout_st_cbod c\nout_ov_do d\n");
  const vqt_model &n = *r->params.nutrient_model;
  EXPECT_STREQ(n.aquatic_env.aq_env_file, "aq env.txt");
  // The form of the value chooses the mode: a number such as 1.5 is a uniform value, a name such
  // as algae.asc is a map, and no value at all means the table.
  EXPECT_EQ(n.ov_init_mode[1], vqt_init_uniform);
  EXPECT_DOUBLE_EQ(n.ov_init_value[1], 1.5);
  EXPECT_EQ(n.ov_init_mode[6], vqt_init_map);
  EXPECT_STREQ(n.ov_init_name[6], "algae.asc");
  EXPECT_EQ(n.ov_init_mode[11], vqt_init_table);
  // Stream cards follow the same rule as the overland ones: st_init_do has no value, so entry 8
  // takes the table mode.
  EXPECT_EQ(n.st_init_mode[8], vqt_init_table);
  // The output groups number the substances alike: nh4 is 2, cbod is 7 and do is 8, whether the
  // card is for hydrographs, streams or overland maps.
  EXPECT_EQ(n.hydrograph_files.out_hyd_given[2], 1);
  EXPECT_STREQ(n.hydrograph_files.out_hyd_name[2], "nh4.out");
  EXPECT_EQ(n.linknode_outputs.out_st_given[7], 1);
  EXPECT_EQ(n.map_outputs.out_ov_given[8], 1);
  // No card asked for entry 0, so its flag must still be clear; this would catch a handler that
  // sets more than its own entry.
  EXPECT_EQ(n.map_outputs.out_ov_given[0], 0);
  // A nutrient card met without a module would have left code 79 here.
  EXPECT_EQ(global_error.code, 0);
}

}  // namespace
