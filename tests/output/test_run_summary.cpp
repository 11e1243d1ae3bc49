// Tests of the run section of the summary file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;

// Tests set run totals and cell storages directly, then let section() write the summary and hand
// back its text. They compare printed lines, spacing included, and check the error percentages
// that write_run_summary stores in the state. The volumes are chosen so that each balance can be
// worked out by hand.
class run_summary_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    // Four active cells of 10 m x 10 m give 400 m2, the area behind the volumes in the tests
    // below: 1 cm of water on all cells is 4 m3.
    output_test::make_grid(*s, 2, 2, {}, 0.0, 0.0, 10.0);
    s->summary_file.open("run.sum", "w");
  }
  // The summary file is closed here so that its text is complete when read; a test that wants a
  // second section must open the file again first.
  std::string section() {
    write_run_summary(*s);
    s->summary_file.close();
    return tolva_test::read_file("run.sum");
  }
};

// With nothing stored and nothing coming in, the balances have a zero divisor. The errors must
// then be 0, because 0 / 0 would print as nan.
TEST_F(run_summary_test, run_without_storage_or_input_prints_zero_errors) {
  const std::string text = section();
  EXPECT_EQ(s->run_mass_error, 0.0);
  EXPECT_NE(text.find("\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \n"),
            std::string::npos);
  EXPECT_NE(text.find("Overall mass balance error =                              0.000000 "
                      "percent\n \n"),
            std::string::npos);
  EXPECT_NE(text.find("Mass balance error of surface components =                0.000000 "
                      "percent\n\n"),
            std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST_F(run_summary_test, storages_and_fluxes_close_the_overall_balance) {
  for (int i = 1; i <= 4; ++i) s->ov_depth[i] = 0.01;  // 4 m3 left on 400 m2
  s->run_vol_surface_init = 2.0;
  s->run_rain_volume = 100.0;
  s->outlet_volume_run = 90.0;
  s->infil_volume_total = 7.0;  // 102 in, 101 out
  const std::string text = section();
  // The error is taken relative to the initial storage plus the rain: 2 + 100 = 102 in, 90 + 7 + 4
  // = 101 out, so 1 / 102 = 0.980392 percent.
  EXPECT_NEAR(s->run_mass_error, 1.0 * 100.0 / 102.0, 1e-12);
  for (const char *line : {"Initial volume on surface=                                2.00 \n",
                           "Final volume on surface=                                  4.00\n",
                           "Total amount of precip=                                 100.00\n",
                           "Total amount of discharge=                               90.00\n",
                           "Overall mass balance error =                              0.980392 "
                           "percent\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(run_summary_test, a_pipe_solver_correction_shows_as_the_drains_error) {
  // 100 m3 of rain taken by the inlets, 60 m3 out through an outlet off the
  // model, 38 m3 held: the 2 m3 the solver removed are an error of the
  // drains and of the whole run, not a balance term.
  s->superlink_on = 1;
  s->run_rain_volume = 100.0;
  s->run_vol_ov_to_drain = 100.0;
  s->run_vol_drain_outside = 60.0;
  s->drain_vol_remaining = 38.0;
  // The correction is negative when the solver removes water. It prints as -2.0000 m3 and -2
  // percent of the 100 m3 taken in, while the balance error has the opposite sign: 100 - 60 - 38 =
  // 2 m3.
  s->run_vol_drain_cleanup = -2.0;
  const std::string text = section();
  EXPECT_NEAR(s->run_mass_error, 2.0, 1e-12);
  for (const char *line : {"Error of the subsurface drain solver m^3=              -2.0000\n",
                           "Error of the subsurface drain solver percent=        -2.000000\n",
                           "Subsurface drain mass bal error m^3=                      2.00\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST_F(run_summary_test, two_events_sum_into_the_run_totals) {
  s->super_quiet = 1;
  s->long_term = 1;
  for (const double rain : {30.0, 50.0}) {
    ++s->event_number;  // the precipitation events raise it as each event begins
    s->event_rain_volume = rain;
    // The run total is already complete before finish_event is called. If that call added the
    // event's rain again, the summary would show 160.00 instead of 80.00.
    s->run_rain_volume += rain;  // the rain step keeps both totals
    s->event_finished = 1;
    finish_event(*s);
  }
  const std::string text = section();
  EXPECT_NE(text.find("EVENT 2\n"), std::string::npos);
  EXPECT_NE(text.find("Total amount of precip=                                  80.00\n"),
            std::string::npos);
}

// The start of 80 m3 plus 16 m3 of inputs should give 96 m3, but the cells hold 100 m3. The
// surplus of 4 m3 is divided by the starting storage, 4 / 80 = 5 percent, and is positive when the
// end holds more than expected.
TEST_F(run_summary_test, groundwater_section_and_its_balance) {
  s->gw_simulation_on = 1;
  s->elevgw = output_test::vec(4, "elevgw");
  s->bottom_elev = output_test::vec(4, "bottom_elev");
  s->gw_porosity = output_test::vec(4, "gw_porosity");
  s->gw_porosity_copy = output_test::vec(4, "gw_porosity_copy");
  for (int i = 1; i <= 4; ++i) {
    s->elevgw[i] = 9.0;
    s->bottom_elev[i] = 8.0;
    s->gw_porosity_copy[i] = 0.25;  // 4 x 100 m2 x 1 m x 0.25 = 100 m3 at the end
    // Using this value instead of the copy would give an end volume of 400 m3, so the printed
    // 100.00 tells the two arrays apart.
    s->gw_porosity[i] = 1.0;        // the solver's last storage coefficient does not count
  }
  s->initial_gw_storage = 80.0;
  s->run_vol_gw_inputs = 16.0;  // 4 m3 unaccounted: 5 percent of the start
  const std::string text = section();
  EXPECT_NEAR(s->gw_mass_error, 5.0, 1e-12);
  for (const char *line :
       {"GROUNDWATER CALCULATIONS \n\n", "GW volume end =                          100.00 \n",
        "Mass Balance error =                       5.00 %  \n",
        "Total recharge inputs to groundwater=", "Total pumping from groundwater="})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(run_summary_test, sacramento_replaces_the_soil_and_aquifer_lines) {
  s->sacramento_on = 1;
  // The area turns depths in mm into volumes: the 25 mm in the one filled zone are 10 m3, printed
  // as the final volume in soils, and half of the zone's 50 mm capacity.
  s->sac.area = 400.0;
  s->sac.capacity[sac_zone::uztw] = 50.0;
  s->sac.content[sac_zone::uztw] = 25.0;
  s->sac.recharge_deep = 10.0;  // mm over 400 m2: 4 m3
  const std::string text = section();
  for (const char *line :
       {"uztwc:      25.000 mm,    50.00%\n",
        "Total recharge to deep g.w.=                              4.00\n",
        "*overall mass balance error will not be zero when using the Sacramento\n",
        "Final volume in soils=                                   10.00\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // These labels belong to the ordinary soil and aquifer accounting, which must not appear beside
  // the Sacramento lines.
  for (const char *label :
       {"Total amount of exfiltration=", "Total downward flux from unsaturated"})
    EXPECT_EQ(text.find(label), std::string::npos) << label;
}

// Stores are kept in cm per cell, so the final volume comes from 0.05 m x 400 m2 = 20 m3. No
// groundwater is simulated, and the balance is 15 + 5 - 20 = 0.
TEST_F(run_summary_test, soil_stores_without_groundwater_show_the_simple_balance) {
  s->soil_et_withdrawal = 1;
  s->soil_zone_water = output_test::vec(4, "soil_zone_water");
  for (int i = 1; i <= 4; ++i) s->soil_zone_water[i] = 5.0;  // 5 cm: 20 m3 in all
  s->initial_soil_water = s->initial_richards_water = 15.0;
  s->infil_volume_total = 5.0;  // 15 + 5 = 20: closes
  const std::string text = section();
  for (const char *line : {"Initial volume in soil over simple soil depth            15.00 \n",
                           "Final volume in soil over simple soil depth              20.00\n",
                           "Simple soil moisture mass balance =                        0.000000 "
                           "percent \n\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(run_summary_test, evaporation_still_in_the_cells_at_the_run_end_is_in_the_totals) {
  // A long-term run on soil stores: 0.5 cm evaporated from each cell's
  // ponded water since the last event end, 2 m3 over the 400 m2.
  s->long_term = 1;
  s->soil_et_withdrawal = 1;
  s->surface_et = output_test::vec(4, "surface_et");
  // No event is finished in this test, so write_run_summary itself has to add this pending water
  // to the totals. Left out, it would show as 100 - 98 = 2 m3 missing from the surface balance.
  for (int i = 1; i <= 4; ++i) s->surface_et[i] = 0.5;
  s->run_rain_volume = 100.0;
  s->outlet_volume_run = 90.0;
  s->infil_volume_total = 8.0;  // 100 in: 90 + 8 + 2 out
  const std::string text = section();
  for (const char *line : {"Total direct evaporation=                                 2.00\n",
                           "Mass balance error of surface components =                0.000000 "
                           "percent\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_NEAR(s->run_surface_error, 0.0, 1e-12);
}

TEST_F(run_summary_test, overtopped_dike_cells_are_listed) {
  s->run_params.dike_map_given = s->run_params.lowspot_file_given = 1;
  const std::string heading = "Check the 'maskmap' to see the location of these cells \n";
  // This first call comes before low_spot_flow_cell is set up, so the section must cope without
  // the array and print the heading alone.
  EXPECT_NE(section().find(heading + "\n"), std::string::npos);  // nothing overtopped
  // The first section() closed the file. Opening it with "w" also empties it, so the next check
  // sees the second section alone.
  s->summary_file.open("run.sum", "w");
  s->low_spot_flow_cell = output_test::ivec(4, "low_spot_flow_cell");
  s->low_spot_flow_cell[3] = 1;
  EXPECT_NE(section().find(heading + "Dike Overtopped in cell:  3 \n\n"), std::string::npos);
}

}  // namespace
