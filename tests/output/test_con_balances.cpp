// Constituent and sediment balance sections of the event and run blocks
// against hand-built accounts: each balance line (soil, overland, channel,
// lake, global) shows the error of its inputs and outputs, a balance with
// nothing to divide by shows 0, never nan or inf, and the sediment class
// balance of an event without erosion reads 0 and counts what the pipe
// network took.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "output/balance_text.h"
#include "output/con_balance.h"
#include "transport/con_fixture.h"
#include "transport/sediment_fixture.h"

namespace {

namespace a = con_acct;

using balance_text::value_of;
using balance_text::written;

// Each test fills a one-cell model state by hand, lets the writers print it to text and reads
// single lines back by their label. The overland accounts are arrays of the model state itself,
// while the channel, soil and lake accounts are rows of con.acct. Both count constituents from 1,
// so index 1 is the one contaminant here.
class con_balance_test : public con_test::con_test_base {
 protected:
  // One cell and one contaminant with channels on; the event's overland
  // and channel accounts as a hand-made event leaves them (kg).
  void make_event() {
    make_cells(1, 1, 0.1, 60.0);
    model_state &s = *state;
    s.chan_con_trans = 1;
    s.chan_routing_on = 1;
    // The amounts are chosen so that neither account closes: overland keeps 12 - 11 = 1 kg
    // unexplained and the channel 6 - 5.5 = 0.5 kg. An error line that always showed 0 would
    // therefore fail.
    s.event_ov_mass_init[1] = 2.0;
    s.event_ov_precip_mass[1] = 10.0;
    s.event_ov_infil_mass[1] = 4.0;
    s.event_ov_qlat_mass[1] = 5.0;
    s.event_ov_decay_mass[1] = 0.5;
    s.ov_mass_final[1] = 1.5;
    double **acct = s.con.acct;
    acct[a::event_chan_mass_init][1] = 1.0;
    acct[a::event_chan_ov_mass][1] = 5.0;
    acct[a::event_chan_out_mass][1] = 4.5;
    acct[a::event_chan_mass_final][1] = 0.8;
    acct[a::event_chan_decay_mass][1] = 0.2;
  }
};

TEST_F(con_balance_test, EventLinesShowEachBalancesError) {
  make_event();
  model_state &s = *state;
  const std::string text = written([&](std::FILE *f) { write_event_constituent_balances(s, f); });
  // The heading offsets tell value_of where to start looking, because sections share labels. The
  // wording also differs between blocks: the event block calls the overland error "Dissolved" and
  // the channel error "Contam", and the run block has them the other way round.
  const std::size_t ov = text.find("Overland Contaminant Transport Summary");
  const std::size_t chan = text.find("Channel Contaminant Transport Summary");
  ASSERT_NE(ov, std::string::npos) << text;
  ASSERT_NE(chan, std::string::npos) << text;
  EXPECT_DOUBLE_EQ(value_of(text, "Precipitation gain", ov), 10.0);
  EXPECT_DOUBLE_EQ(value_of(text, "Lateral flow to streams", ov), 5.0);
  // Overland: in 2 + 10, out 4 + 5 + 0.5 + 1.5; channel: in 1 + 5, out 4.5 + 0.8 + 0.2.
  EXPECT_NEAR(value_of(text, "Dissolved mass balance error", ov), 100.0 / 12.0, 1e-4);
  EXPECT_NEAR(value_of(text, "Contam mass balance error", chan), 0.5 / 6.0 * 100.0, 1e-4);
  // The writer also stores the percentages it prints, so calling it changes the state. The stored
  // values are held to 1e-9, the printed ones only to 1e-4 because printing rounds them.
  EXPECT_NEAR(s.ov_mass_error[1], 100.0 / 12.0, 1e-9);
  EXPECT_NEAR(s.con.acct[a::event_chan_mass_error][1], 0.5 / 6.0 * 100.0, 1e-9);
}

// Checks the division helper on its own first, then whole blocks printed from accounts that were
// never filled.
TEST_F(con_balance_test, NothingToDivideByShowsZero) {
  // An infinite input would give inf / inf, which is NaN, and 1e-17 lies below the 1e-16 passed as
  // the smallest input worth dividing by. EXPECT_EQ also catches a NaN result, since NaN equals
  // nothing, not even itself.
  struct zero_case {
    double in, out;
  } cases[] = {{0.0, 0.0}, {0.0, 3.0}, {std::nan(""), 1.0}, {HUGE_VAL, 1.0}, {1e-17, 1.0}};
  for (const zero_case &c : cases) EXPECT_EQ(con_balance_error(c.in, c.out, 1e-16), 0.0);
  make_cells(1, 1, 0.0, 60.0);
  model_state &s = *state;
  s.chan_con_trans = 1;
  s.soil_constituents_on = 1;
  const std::string event = written([&](std::FILE *f) { write_event_constituent_balances(s, f); });
  const std::string run = written([&](std::FILE *f) { write_run_constituent_balances(s, f); });
  for (const std::string *text : {&event, &run}) {
    // The text is compared word by word because a plain search for "inf" would also hit ordinary
    // words such as "infiltrated".
    std::istringstream words(*text);
    for (std::string w; words >> w;)
      EXPECT_TRUE(w != "nan" && w != "-nan" && w != "inf" && w != "-inf") << *text;
    std::size_t at = 0;
    int lines = 0;
    // Visits each balance line in turn: value_of reads from the match just found, and the step of
    // 13, the length of "balance error", moves the next search past it.
    while ((at = text->find("balance error", at)) != std::string::npos) {
      EXPECT_EQ(value_of(*text, "balance error", at), 0.0);
      at += 13;
      ++lines;
    }
    // Without a lower bound on the count, the loop above would pass on a text that holds no
    // balance line at all.
    EXPECT_GE(lines, 3);  // soil, overland, channel (and global)
  }
}

TEST_F(con_balance_test, RunLinesShowEachBalancesError) {
  // The event's channel rows stay filled but must not leak into the run block. With the event's
  // initial 1 kg added, the channel error would be 1.3 / 6, about 21.7 percent, instead of the 6
  // percent expected below.
  make_event();
  model_state &s = *state;
  s.ov_mass_init[1] = 2.0;
  s.ov_precip_mass[1] = 10.0;
  s.ov_infil_mass[1] = 4.0;
  s.ov_qlat_mass[1] = 5.0;
  s.ov_mass_decay[1] = 0.5;
  // The run block takes the final overland mass from what lies on the cells, in grams, so 1500 has
  // to print as 1.5 kg.
  s.ov_con_mass[1][1] = 1500.0;  // g left on the cell: the final 1.5 kg
  double **acct = s.con.acct;
  acct[a::run_chan_ov_mass][1] = 5.0;
  acct[a::run_chan_out_mass][1] = 4.5;
  acct[a::run_chan_decay_mass][1] = 0.2;
  acct[a::run_precip_mass][1] = 10.0;
  s.global_mass_init[1] = 3.0;
  s.global_mass_out[1] = 4.5;
  s.global_mass_decay[1] = 0.7;
  const std::string text = written([&](std::FILE *f) { write_run_constituent_balances(s, f); });
  const std::size_t ov = text.find("Overland Transport Summaries");
  const std::size_t chan = text.find("Channel Transport Summaries");
  const std::size_t global = text.find("Global Transport Summaries");
  ASSERT_NE(global, std::string::npos) << text;
  EXPECT_DOUBLE_EQ(value_of(text, "Final Dissolved mass on ov", ov), 1.5);
  EXPECT_NEAR(value_of(text, "Contam mass balance error", ov), 100.0 / 12.0, 1e-4);
  // The channels held nothing at the end: in 5, out 4.5 + 0.2.
  EXPECT_NEAR(value_of(text, "Dissolved mass balance error", chan), 6.0, 1e-4);
  // Global: in 3 + 10; out 4.5 + 4 infiltrated (no soil constituents) + 1.5 + 0.7.
  EXPECT_NEAR(value_of(text, "Total mass out of system", global), 8.5, 1e-9);
  EXPECT_NEAR(value_of(text, "Contam mass balance error", global), (13.0 - 10.7) / 13.0 * 100.0,
              1e-4);
  // In is 13 kg and out is 10.7 kg, which leaves 2.3 / 13, about 17.69 percent. As in the event
  // block, the error is stored as well as printed.
  EXPECT_NEAR(s.global_mass_con_error[1], (13.0 - 10.7) / 13.0 * 100.0, 1e-9);
}

TEST_F(con_balance_test, SoilAndLakeLinesShowTheirErrors) {
  make_cells(1, 1, 0.1, 60.0, 10.0, 1);
  model_state &s = *state;
  s.chan_con_trans = 1;
  s.lakes_on = 1;
  s.con.lakes = 1;
  // The test allocates the lake tables itself, and this has to come before the masses are set
  // through them.
  for (double ***m : {&s.chan_con.lake_mass, &s.chan_con.lake_conc})
    alloc_matrix_named(1, 1, m, "lake table");
  alloc_vector_named(&s.chan_con.chan_lake_mass_init, 1, "chan_lake_mass_init");
  s.chan_con.lake_mass[1][1] = 2000.0;  // g: the lake's final 2 kg
  s.chan_con.chan_lake_mass_init[1] = 1.0;
  s.soil_mass.planes[1][1][1] = 6000.0;  // g: the soil's final 6 kg
  double **acct = s.con.acct;
  // Event soil: in 5 + 2, out 6 + 0.5 + 0.2; event lake: in 1 + 0.5 + 2, out 1 + 2 + 0.1.
  for (auto [row, kg] : {std::pair{a::event_soil_mass_init, 5.0},
                         {a::event_soil_infil_mass, 2.0},
                         {a::event_soil_mass_final, 6.0},
                         {a::event_soil_seep_out_mass, 0.5},
                         {a::event_soil_decay_mass, 0.2},
                         {a::event_lake_mass_init, 1.0},
                         {a::event_lake_precip_mass, 0.5},
                         {a::event_lake_inflow_mass, 2.0},
                         {a::event_lake_outflow_mass, 1.0},
                         {a::event_lake_mass_final, 2.0},
                         {a::event_lake_decay_mass, 0.1}})
    acct[row][1] = kg;
  const std::string event = written([&](std::FILE *f) { write_event_constituent_balances(s, f); });
  const std::size_t soil = event.find("Soil Contaminant Transport Summary");
  const std::size_t lake = event.find("Lake Contaminant Transport Summary");
  ASSERT_NE(soil, std::string::npos) << event;
  ASSERT_NE(lake, std::string::npos) << event;
  // Soil has 7 kg in and 6.7 kg out, about 4.29 percent; the lake has 3.5 kg in and 3.1 kg out,
  // about 11.43 percent.
  EXPECT_NEAR(value_of(event, "Soil mass balance error", soil), 0.3 / 7.0 * 100.0, 1e-4);
  EXPECT_NEAR(value_of(event, "Dissolved mass balance error", lake), 0.4 / 3.5 * 100.0, 1e-4);
  EXPECT_DOUBLE_EQ(value_of(event, "Precip", lake), 0.5);
  // Run soil: in 5 + 2, out 6 (the layers) + 0.5 + 0.2 + 0.1 taken up by the water;
  // run lake: in 1 + 2 + 0.5, out 1 + 2 (the lake) + 0.1.
  s.ov_land_mass_init[1] = 5.0;
  // Uptake counts as an output in the run's soil balance only. It brings the sum out to 6.8 kg, so
  // the run error is 0.2 / 7 where the event error was 0.3 / 7.
  s.ov_uptake_mass[1] = 0.1;
  // These rows hold fluxes only. The initial masses come from ov_land_mass_init and
  // chan_lake_mass_init, and the final ones from the soil planes and the lake table, converted
  // from grams to kilograms.
  for (auto [row, kg] : {std::pair{a::run_soil_infil_mass, 2.0},
                         {a::run_soil_seep_down_mass, 0.5},
                         {a::run_soil_decay_mass, 0.2},
                         {a::run_lake_inflow_mass, 2.0},
                         {a::run_lake_precip_mass, 0.5},
                         {a::run_lake_outflow_mass, 1.0},
                         {a::run_lake_decay_mass, 0.1}})
    acct[row][1] = kg;
  const std::string run = written([&](std::FILE *f) { write_run_constituent_balances(s, f); });
  const std::size_t run_soil = run.find("Soil Constituent Transport Summary");
  const std::size_t run_lake = run.find("Lake Contaminant Transport Summary");
  ASSERT_NE(run_soil, std::string::npos) << run;
  ASSERT_NE(run_lake, std::string::npos) << run;
  EXPECT_DOUBLE_EQ(value_of(run, "Final Mass in Soil Column", run_soil), 6.0);
  EXPECT_NEAR(value_of(run, "Soil mass balance error", run_soil), 0.2 / 7.0 * 100.0, 1e-4);
  EXPECT_DOUBLE_EQ(value_of(run, "Final Mass in Lakes", run_lake), 2.0);
  EXPECT_NEAR(value_of(run, "Contam mass balance error", run_lake), 0.4 / 3.5 * 100.0, 1e-4);
}

// In the second case 10 eroded less 3 + 5 + 1.5 accounted for leaves 0.5, or 5 percent. The third
// case sends that same 0.5 into the pipes, and the balance closes.
TEST_F(con_balance_test, SedimentClassBalanceOfTheOverland) {
  struct sed_case {
    double eroded, suspended, deposited, outlet, pipes, error;  // pipes < 0: no pipe network
  } cases[] = {{0.0, 0.0, 0.0, 0.0, -1.0, 0.0},
               {10.0, 3.0, 5.0, 1.5, -1.0, 5.0},
               {10.0, 3.0, 5.0, 1.5, 0.5, 0.0}};
  for (const sed_case &c : cases) {
    SCOPED_TRACE(c.pipes);
    make_cells(1, 1, 0.1, 60.0);
    model_state &s = *state;
    sed_test::add_sediment(s, {0.002}, {1.0});
    double *v = s.vol_sed[1][1];
    // Erosion is kept as a negative volume, but the printed total is expected to be positive.
    v[1] = -c.eroded;
    v[2] = c.suspended;
    v[3] = c.deposited;
    v[4] = c.outlet;
    if (c.pipes >= 0.0) {
      // Nothing in this loop turns superlink_on off again, so a case without pipes placed after
      // this one would rely on make_cells to do so.
      s.superlink_on = 1;
      alloc_vector_named(&s.superlink.sed_into_pipes_run, 1, "sed_into_pipes_run");
      s.superlink.sed_into_pipes_run[1] = c.pipes;
      s.superlink.sed_water_in_run = 40.0;
    }
    // Both writers are given the same volumes and have to print the same figures, so one set of
    // expectations serves the event and the run block.
    for (auto write : {write_event_sediment_balances, write_run_sediment_balances}) {
      const std::string text = written([&](std::FILE *f) { write(s, f); });
      EXPECT_EQ(text.find(" nan"), std::string::npos) << text;
      EXPECT_NEAR(value_of(text, "Mass balance error for sediment 1"), c.error, 1e-4) << text;
      EXPECT_DOUBLE_EQ(value_of(text, "Total sediment 1 eroded from surface:"), c.eroded);
      const double pipe_line = value_of(text, "Total sediment 1 put into the superlinks");
      const double water_line = value_of(text, "Total water carrying sediments to the superlinks");
      if (c.pipes >= 0.0) {
        EXPECT_DOUBLE_EQ(pipe_line, c.pipes) << text;
        EXPECT_DOUBLE_EQ(water_line, 40.0) << text;
      } else {
        // value_of gives NaN for a label it can't find. As the text was just shown to hold no "
        // nan", NaN here means that the pipe lines were not printed.
        EXPECT_TRUE(std::isnan(pipe_line) && std::isnan(water_line)) << text;
      }
    }
  }
}

}  // namespace
