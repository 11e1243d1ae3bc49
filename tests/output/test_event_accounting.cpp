// Tests of the event-end accounting: the event's volumes and water balance,
// the calibration lines of flow and of sediment, and the runs of the plane
// project (with pumps, a head-boundary cell and an overland lake that grows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "exe_support.h"
#include "output_fixture.h"
#include "plane_project.h"

namespace {

using output_test::output_test_base;

class event_accounting_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 2, 2, {}, 0.0, 0.0, 10.0);
    s->super_quiet = 1;
    s->summary_file.open("run.sum", "w");
  }
  std::string summary() {
    s->summary_file.close();
    return tolva_test::read_file("run.sum");
  }
};

double number_after(const std::string &text, const std::string &label, std::size_t from = 0) {
  const std::size_t at = text.find(label, from);
  if (at == std::string::npos) return -1e300;
  return std::stod(text.substr(at + label.size()));
}

TEST_F(event_accounting_test, acts_only_on_a_finished_event) {
  s->event_number = 1;
  finish_event(*s);
  EXPECT_EQ(s->events_finished, 0);
  s->event_finished = 1;
  finish_event(*s);
  EXPECT_EQ(s->event_finished, 0);
  EXPECT_EQ(s->events_finished, 1);
  EXPECT_EQ(s->event_number, 1);                // raised when the next event begins, not here
  EXPECT_DOUBLE_EQ(s->event_mass_error, -1.0);  // nothing came in
}

TEST_F(event_accounting_test, infiltration_is_the_events_own) {
  s->long_term = 1;
  const double infiltrated[] = {30.0, 12.0};  // run total grows by these per event
  for (const double v : infiltrated) {
    ++s->event_number;  // raised as each event begins
    s->event_rain_volume = 100.0;
    s->infil_volume_total += v;
    s->event_finished = 1;
    finish_event(*s);
    EXPECT_DOUBLE_EQ(s->event_vol_infil, v);
  }
  const std::string text = summary();
  // Both events have their blocks, the second after the separator.
  const std::size_t second = text.find(std::string(78, '-'));
  ASSERT_NE(second, std::string::npos);
  EXPECT_DOUBLE_EQ(number_after(text, "volume of infiltrated water:"), 30.0);
  EXPECT_DOUBLE_EQ(number_after(text, "volume of infiltrated water:", second), 12.0);
  EXPECT_DOUBLE_EQ(number_after(text, "mass conservation error:", second), 88.0);
}

// The run starts from its first event's storages; overland-lake water is
// a storage of its own.
TEST_F(event_accounting_test, run_storages_start_with_the_first_event) {
  const double surface[] = {30.0, 50.0}, channels[] = {7.0, 9.0};
  for (int e = 0; e < 2; ++e) {
    s->initial_ov_volume = surface[e];
    s->event_initial_olake = 10.0;
    s->event_initial_channel = channels[e];
    s->event_finished = 1;
    finish_event(*s);
    EXPECT_DOUBLE_EQ(s->run_vol_surface_init, 20.0);
    EXPECT_DOUBLE_EQ(s->run_vol_chan_init, 7.0);
  }
}

// Pumped water is an output of the event, its own share of the run's total.
TEST_F(event_accounting_test, pumped_water_is_the_events_own_output) {
  s->ov_pump_on = 1;
  const double pumped[] = {10.0, 4.0};  // run total grows by these per event
  for (const double v : pumped) {
    s->event_rain_volume = 100.0;
    s->ov_pump_volume += v;
    s->event_finished = 1;
    finish_event(*s);
    EXPECT_DOUBLE_EQ(s->event_vol_ov_pump, v);
    EXPECT_DOUBLE_EQ(s->event_mass_out, v);
    EXPECT_DOUBLE_EQ(s->event_mass_error, (100.0 - v) / 100.0);
  }
  EXPECT_NE(summary().find("volume pumped from overland cells:                4.0\n"),
            std::string::npos);
}

// Cell 2 was taken by the overland lake during the run (it is not on the
// lake map): it counts its lake level, not its depth.
TEST_F(event_accounting_test, surface_water_of_a_cell_in_two_lakes_counts_once) {
  s->ov_depth[1] = 0.5;
  s->ov_depth[2] = 0.0;
  s->lakes_on = 1;
  s->chan.lake_mask = output_test::ivec(4, "lake_mask");
  s->chan.lake_mask[1] = 1;  // under a lake on a link: held by the lake volume
  s->olake_on = 1;
  s->num_olakes = 1;
  s->olake_records.grow(1);
  s->olake_records[1].wse = 10.3;
  s->oland_lake_mask = output_test::ivec(4, "oland_lake_mask");
  s->oland_lake_mask[1] = 1;
  s->oland_lake_new = output_test::ivec(4, "oland_lake_new");
  s->oland_lake_new[1] = s->oland_lake_new[2] = 1;
  s->ground_elev[2] = 10.0;
  s->event_finished = 1;
  testing::internal::CaptureStdout();
  finish_event(*s);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(s->event_surface_left, 0.3 * 100.0, 1e-9);
  std::size_t warnings = 0;
  for (std::size_t at = console.find("perennial lakes"); at != std::string::npos;
       at = console.find("perennial lakes", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u);
}

TEST_F(event_accounting_test, calibration_line_in_cubic_feet) {
  std::snprintf(s->optimize_path, sizeof s->optimize_path, "%s", "opt.out");
  s->optim_output_file.open("opt.out", "w");
  s->qout_cfs = 1;
  s->event_peak_q = 10.0;
  s->outlet_volume_event = 1000.0;
  s->event_number = 1;
  s->event_finished = 1;
  finish_event(*s);
  s->optim_output_file.close();
  EXPECT_EQ(tolva_test::read_file("opt.out"), "1   353.20       35320.0\n");
}

TEST_F(event_accounting_test, calibration_line_with_a_location_and_stored_results) {
  std::snprintf(s->optimize_path, sizeof s->optimize_path, "%s", "opt.out");
  s->optim_output_file.open("opt.out", "w");
  s->in_hyd_location_out = 1;
  s->chan.num_hyd_locations = 1;
  s->optim_peaks = output_test::vec(100, "optim_peaks");
  s->optim_volumes = output_test::vec(100, "optim_volumes");
  s->optim_peaks[1] = 2.5;
  s->optim_volumes[1] = 40.0;
  double peaks[5] = {}, volumes[5] = {};
  calib_results c{2, 2, peaks, volumes, nullptr, nullptr};
  s->calib = &c;
  s->event_peak_q = 1.25;
  s->outlet_volume_event = 300.0;
  s->event_number = 2;  // the second event
  s->event_finished = 1;
  finish_event(*s);
  s->calib = nullptr;
  s->optim_output_file.close();
  EXPECT_EQ(tolva_test::read_file("opt.out"), "2     1.250         300.0    2.500          40.0\n");
  EXPECT_EQ(peaks[3], 1.25);
  EXPECT_EQ(volumes[3], 300.0);
  EXPECT_EQ(peaks[4], 2.5);
  EXPECT_EQ(volumes[4], 40.0);
}

TEST_F(event_accounting_test, sediment_calibration_line_with_a_location_and_stored_results) {
  std::snprintf(s->optimize_path, sizeof s->optimize_path, "%s", "opt.out");
  s->optim_output_file.open("opt.out", "w");
  s->calib_sediment = 1;
  s->run_params.in_sed_loc_given = 1;
  s->chan.num_sed_locations = 1;
  s->optim_peaks = output_test::vec(100, "optim_peaks");
  s->optim_volumes = output_test::vec(100, "optim_volumes");
  s->optim_peaks[1] = 0.002;
  s->optim_volumes[1] = 12.0;
  s->chan_sed.event_wash_rate_max = 0.0125;
  s->chan_sed.event_wash_outlet = output_test::vec(2, "event_wash_outlet");
  s->chan_sed.event_wash_outlet[0] = 1234.5;
  double peaks[5] = {}, volumes[5] = {};
  calib_results c{2, 2, peaks, volumes, nullptr, nullptr};
  s->calib = &c;
  s->event_number = 2;
  s->event_finished = 1;
  finish_event(*s);
  s->calib = nullptr;
  s->optim_output_file.close();
  EXPECT_EQ(tolva_test::read_file("opt.out"), "2  0.012500      1234.500 0.002000        12.000\n");
  EXPECT_EQ(peaks[3], 0.0125);
  EXPECT_EQ(volumes[3], 1234.5);
  EXPECT_EQ(peaks[4], 0.002);
  EXPECT_EQ(volumes[4], 12.0);
}

class plane_run_test : public tolva_test::temp_dir_test {};

TEST_F(plane_run_test, uniform_rain_volume_and_printed_balance) {
  tolva_test::write_plane_project(tolva_test::plane_cards());
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  const std::string text = tolva_test::read_file("run.sum");
  // 25 cells of 10 m x 10 m, 20 mm/h for 60 minutes.
  EXPECT_NEAR(number_after(text, "volume of rainfall to overland:"), 25 * 100.0 * 0.02 * 1.0, 0.05);
  const double in = number_after(text, "Mass input + original mass:");
  const double out = number_after(text, "Mass output + final mass:");
  ASSERT_GT(in, 0.0);
  EXPECT_NEAR(number_after(text, "mass conservation error:"), (in - out) / in * 100.0, 1e-5);
}

TEST_F(plane_run_test, equilibrium_and_recession_balance_closely) {
  std::string cards = tolva_test::plane_cards();
  for (const char *card : {"tot_time", "rain_duration", "manning_n"})
    cards = tolva_test::without_card(cards, card);
  cards += "tot_time 900\nrain_duration 400\nmanning_n 0.02\n";
  tolva_test::write_plane_project(cards);
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  const std::string text = tolva_test::read_file("run.sum");
  ASSERT_NE(text.find("SIMULATION TOTALS"), std::string::npos);
  const double error = number_after(text, "Overall mass balance error =");
  EXPECT_LT(std::abs(error), 0.01);
}

// A 5 x 5 grid in the form of the plane's maps, one row of values a line.
std::string plane_map(const std::vector<std::string> &rows) {
  std::string map = "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n";
  for (const std::string &row : rows) map += row + "\n";
  return map;
}

// Water that leaves by a way of its own, or a storage that changes shape,
// still closes the event and run balances of the plane:
// - two pumps at a steady rate take a third of the rain off their cells;
// - the highest cell holds a head (below its ground) and so loses its rain
//   to it, one 25th of the rain;
// - an overland lake in a pit floods the low shelf beside it, whose water
//   the lake then holds.
TEST_F(plane_run_test, pumps_head_cells_and_growing_lakes_close_the_balances) {
  const std::string mapping_row = "%-6d%-80s%s\n";
  char rows[256];
  std::snprintf(rows, sizeof rows, mapping_row.c_str(), 1, "plain", "0 0");
  std::string table = rows;
  std::snprintf(rows, sizeof rows, mapping_row.c_str(), 2, "head", "2 0");
  table += rows;
  struct run_case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string cards;
    std::function<void(const std::string &)> check;
  };
  const std::vector<run_case> cases = {
      {"pumps",
       {{"pump.ts", "TOLVA_TS\nwell\nRELATIVE\n0 0 0 0 0 0.002\n0 0 10 0 0 0.002\nEND_TS\n"},
        {"pumps.txt", "OVERLAND_PUMPS\nPUMP 3 3 1 well\nPUMP 5 4 1 well\n"}},
       "time_series_file pump.ts\nov_pump pumps.txt\n",
       [](const std::string &text) {
         const double event = number_after(text, "volume pumped from overland cells:   ");
         EXPECT_GT(event, 10.0);
         EXPECT_NEAR(number_after(text, "Total overland pumping=                         "), event,
                     0.05);
       }},
      {"head cell",
       {{"bnd.idx", plane_map({"2 1 1 1 1", "1 1 1 1 1", "1 1 1 1 1", "1 1 1 1 1", "1 1 1 1 1"})},
        {"tables.cmt",
         "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP bnd.idx Bnd\nOVERLAND_BOUNDARY Bnd\n"
         "NUM_IDS 2\nID    DESCRIPTION" +
             std::string(69, ' ') + "VALUES\n" + table}},
       "mapping_table tables.cmt\nov_boundary\n",
       [](const std::string &text) {
         EXPECT_NEAR(number_after(text, "Volume to specified head (out):"), 2.0, 0.05);
         EXPECT_NEAR(number_after(text, "Volume lost to specified head boundary:"), 2.0, 0.005);
       }},
      {"growing lake",
       {{"elev.asc",
         plane_map({"10.0 9.9 9.8 9.7 9.6", "9.9 9.8 9.7 9.6 9.5", "9.8 9.7 9.0 9.15 9.4",
                    "9.7 9.6 9.5 9.4 9.3", "9.6 9.5 9.4 9.3 9.2"})},
        {"lake.asc", plane_map({"0 0 0 0 0", "0 0 0 0 0", "0 0 1 0 0", "0 0 0 0 0", "0 0 0 0 0"})},
        {"lake.txt", "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 9.1 10\n"}},
       "overland_lake_map lake.asc\noverland_lake_file lake.txt\n",
       [](const std::string &text) {
         EXPECT_NEAR(number_after(text, "Overland lake mass bal error m^3:"), 0.0, 0.005);
       }},
  };
  for (const run_case &c : cases) {
    SCOPED_TRACE(c.name);
    tolva_test::write_plane_project(tolva_test::plane_cards() + c.cards);
    for (const auto &[name, content] : c.files) tolva_test::write_file(name, content);
    ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
    const std::string text = tolva_test::read_file("run.sum");
    EXPECT_LT(std::abs(number_after(text, "mass conservation error:")), 0.01);
    EXPECT_LT(std::abs(number_after(text, "Overall mass balance error =")), 0.01);
    EXPECT_LT(std::abs(number_after(text, "Mass balance error of surface components =")), 0.01);
    const bool pumps = c.cards.find("ov_pump") != std::string::npos;
    EXPECT_EQ(text.find("volume pumped from overland cells:") != std::string::npos, pumps);
    EXPECT_EQ(text.find("Total overland pumping=") != std::string::npos, pumps);
    c.check(text);
  }
}

// A 5 x 5 grid of one value, in the form of the plane's maps.
std::string uniform_map(const std::string &value) {
  std::string map = "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n";
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) map += (c == 0 ? "" : " ") + value;
    map += "\n";
  }
  return map;
}

// Plane cards for an hour of rain in 10 s steps, ending as the rain ends.
std::string plane_with(const std::string &extra) {
  std::string cards = tolva_test::plane_cards();
  for (const char *card : {"timestep", "tot_time", "rain_intensity"})
    cards = tolva_test::without_card(cards, card);
  return cards + "timestep 10\ntot_time 60\n" + extra;
}

// Cumulative Green-Ampt infiltration (m) after t hours of rain i (m/h) on a
// soil of conductivity k (m/h) and suction-deficit product p (m), with its
// ponding time.
double green_ampt_depth(double k, double p, double i, double t) {
  const double fp = p * k / (i - k);
  const double tp = fp / i;
  double f = fp + k * (t - tp);
  for (int n = 0; n < 50; ++n) {
    const double r = f - fp - p * std::log((p + f) / (p + fp)) - k * (t - tp);
    f -= r / (1.0 - p / (p + f));
  }
  return f;
}

TEST_F(plane_run_test, green_ampt_volume_matches_the_closed_form) {
  // An hour of rain at a few times the conductivity, in 10 s steps: ponded
  // within minutes, then infiltrating at capacity for the rest of the hour.
  struct soil {
    const char *name;
    double ks_cm_h, suction_cm, porosity, initial, rain_mm_h;
  };
  for (const soil &c :
       {soil{"sand", 11.78, 4.95, 0.437, 0.10, 300.0}, soil{"loam", 0.34, 8.89, 0.434, 0.10, 50.0},
        soil{"silt loam", 0.65, 16.68, 0.486, 0.10, 50.0}}) {
    SCOPED_TRACE(c.name);
    for (const auto &[name, value] :
         {std::pair{"ks.asc", c.ks_cm_h}, std::pair{"hc.asc", c.suction_cm},
          std::pair{"phi.asc", c.porosity}, std::pair{"th.asc", c.initial}})
      tolva_test::write_file(name, uniform_map(std::to_string(value)));
    tolva_test::write_plane_project(
        plane_with("rain_intensity " + std::to_string(c.rain_mm_h) +
                   "\ngreen_ampt\nconductivity ks.asc\ncapillary hc.asc\n"
                   "porosity phi.asc\nmoisture th.asc\n"));
    ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
    const std::string text = tolva_test::read_file("run.sum");
    const double expected =
        25 * 100.0 *
        green_ampt_depth(c.ks_cm_h / 100.0, c.suction_cm / 100.0 * (c.porosity - c.initial),
                         c.rain_mm_h / 1000.0, 1.0);
    EXPECT_NEAR(number_after(text, "volume of infiltrated water:"), expected, 0.005 * expected);
    EXPECT_NEAR(number_after(text, "Total amount of infiltration="), expected, 0.005 * expected);
  }
}

TEST_F(plane_run_test, richards_balance_line_is_small) {
  tolva_test::write_file("soils.idx", uniform_map("1"));
  const std::string blanks(80, ' ');
  tolva_test::write_file(
      "tables.cmt",
      "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\nRICHARDS_EQN_INFILTRATION_BROOKS Soils\n"
      "NUM_IDS 1\nNUM_SOIL_LAYERS 3\nID    DESCRIPTION" +
          blanks +
          "KS POROSITY RESID INIT WILT FC THICK LAMBDA AIR_ENTRY SPACING\n"
          "1     Sandy_loam" +
          std::string(73, ' ') + "1.5 0.45 0.05 0.20 0.10 0.25 10 0.40 -20 2\n" +
          std::string(87, ' ') + "1.0 0.44 0.05 0.20 0.10 0.25 20 0.35 25 2\n" +
          std::string(87, ' ') + "0.5 0.43 0.05 0.20 0.10 0.25 30 0.30 30 5\n");
  tolva_test::write_plane_project(
      plane_with("rain_intensity 20\nmapping_table tables.cmt\ninf_richards\n"
                 "richards_c_option brooks\n"));
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  const std::string text = tolva_test::read_file("run.sum");
  const std::string label = "Richard equation mass balance error";
  ASSERT_NE(text.find(label), std::string::npos);
  EXPECT_LT(std::abs(number_after(text, label)), 0.5);
  EXPECT_GT(number_after(text, "net vol infiltrated to soil (cu. m.):"), 1.0);
  EXPECT_LT(std::abs(number_after(text, "Overall mass balance error =")), 0.01);
  // Start and end count the same soil nodes, so the two volumes compare like with like.
  EXPECT_EQ(number_after(text, "Number of cells at start of event"),
            number_after(text, "Number of cells at end of event"));
}

}  // namespace
