// Co-run map exchange at an event end: the maps and the day file for QUIB in
// their formats, the date arithmetic of the day file, the maps read back and
// held inside the soil's range, the end of a ZVN event call, the jump of the
// clock to the next event, and a map that cannot be written; runs of the
// program under ZVN: an event call ends after its event, a whole run jumps
// over the time between events.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "output_fixture.h"
#include "plane_project.h"

namespace {

using output_test::output_test_base;
using std::string;

class exchange_maps_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 1, 2, {}, 0.0, 0.0, 10.0);
    model_state &m = *s;
    for (double **v : {&m.cum_infil, &m.dist_rough, &m.sat_hyd_cond, &m.soil_porosity,
                       &m.theta_init, &m.theta_resid})
      alloc_vector_named(v, 2, "cells");
    for (int i = 1; i <= 2; ++i) {
      m.cum_infil[i] = 0.01 * i;
      m.dist_rough[i] = 0.05;
      m.sat_hyd_cond[i] = 1e-6 * i;
      m.soil_porosity[i] = 0.45;
      m.theta_resid[i] = 0.05;
    }
    m.zvn_on = m.quib_on = 1;
    m.moist_to_quib_on = m.rough_to_quib_on = m.ksat_to_quib_on = m.poros_to_quib_on = 1;
    copy_text(m.quib_day_file_path, "exchange/day.txt");
    copy_text(m.quib_moist_out_path, "exchange/moist.out");
    copy_text(m.quib_rough_out_path, "exchange/rough.out");
    copy_text(m.quib_ksat_out_path, "exchange/ksat.out");
    copy_text(m.quib_poros_out_path, "exchange/poros.out");
    copy_text(m.quib_moist_in_path, "exchange/moist.in");
    copy_text(m.quib_rough_in_path, "exchange/rough.in");
    copy_text(m.quib_ksat_in_path, "exchange/ksat.in");
    // Two events; the first one, begun 1 February 2001 at 06:00, has ended
    // at 12:00. The second begins on 3 February at 06:00.
    m.num_events = 2;
    alloc_vector_named(&m.event_time_table, 2, "event_time_table");
    m.event_time_table[0] = julian_date(2001, 2, 1, 6, 0, 0.0);
    m.event_time_table[1] = julian_date(2001, 2, 3, 6, 0, 0.0);
    m.event_number = 1;
    m.dt_seconds = 60.0;
    m.dt_days = 60.0 / 86400.0;
    m.sim_start_time = m.event_time_table[0];
    m.step_count = 360;
    m.sim_time = m.sim_start_time + m.step_count * m.dt_days;
    m.cal_year = 2001;
    m.event_end = 1;
    m.keep_running = 1;
    m.inf_redist_on = 1;  // the soil keeps changing between events: no jump
    std::filesystem::create_directories("exchange");  // the host framework's folder
  }
  void TearDown() override {
    if (s) free_vector(&s->event_time_table);
    output_test_base::TearDown();
  }
  void write_maps_from_quib(const string &moisture) {
    const string header = "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n";
    tolva_test::write_file("exchange/moist.in", header + moisture + "\n");
    tolva_test::write_file("exchange/rough.in", header + "0 0.08\n");
    tolva_test::write_file("exchange/ksat.in", header + "3.6 0.36\n");
  }
  void exchange() {
    testing::internal::CaptureStdout();
    exchange_maps(*s);
    out = testing::internal::GetCapturedStdout();
  }
  string out;
};

const char *const grass_header =
    "north:     10.00\nsouth:      0.00\neast:     20.00\nwest:      0.00\nrows:     1\ncols:     "
    "2\n";

TEST_F(exchange_maps_test, maps_and_day_file_go_to_quib_and_its_maps_come_back) {
  s->moist_from_quib_on = s->rough_from_quib_on = s->ksat_from_quib_on = 1;
  write_maps_from_quib("0.05 0.6");
  exchange();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  EXPECT_EQ(tolva_test::read_file("exchange/moist.out"),
            string(grass_header) + "0.010000 0.020000 \n");
  EXPECT_EQ(tolva_test::read_file("exchange/rough.out"),
            string(grass_header) + "0.050000 0.050000 \n");
  // m/s to cm/h.
  EXPECT_EQ(tolva_test::read_file("exchange/ksat.out"),
            string(grass_header) + "0.360000 0.720000 \n");
  EXPECT_EQ(tolva_test::read_file("exchange/poros.out"),
            string(grass_header) + "0.450000 0.450000 \n");
  // Days since 31 December 2000 01:00: 32 d 11 h now, 34 d 5 h to the next start.
  EXPECT_EQ(tolva_test::read_file("exchange/day.txt"), " 32  34\n");
  EXPECT_NE(out.find("reading QUIB exchange maps\n"), string::npos);
  // An event run holds the moisture inside 0.1 .. 0.99 porosity; a roughness
  // of 0 becomes 0.04; cm/h back to m/s.
  EXPECT_DOUBLE_EQ(s->theta_init[1], 0.1);
  EXPECT_DOUBLE_EQ(s->theta_init[2], 0.99 * 0.45);
  EXPECT_DOUBLE_EQ(s->dist_rough[1], 0.04);
  EXPECT_DOUBLE_EQ(s->dist_rough[2], 0.08);
  EXPECT_NEAR(s->sat_hyd_cond[1], 1e-5, 1e-18);
  EXPECT_EQ(s->event_end, 0);
  EXPECT_EQ(s->event_finished, 1);
}

TEST_F(exchange_maps_test, long_term_moisture_stays_above_the_residual_and_below_porosity) {
  s->long_term = 1;
  s->moist_from_quib_on = 1;
  write_maps_from_quib("0.05 0.5");
  exchange();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  EXPECT_DOUBLE_EQ(s->theta_init[1], 0.05 + 0.01 * (0.45 - 0.05));
  EXPECT_DOUBLE_EQ(s->theta_init[2], 0.99 * (0.45 - 0.05) + 0.05);
}

TEST_F(exchange_maps_test, the_day_file_counts_days_from_the_end_of_last_year) {
  struct day_case {
    int month, day, hour;
    const char *text;
  };
  // At 12:00 on 1 February the count is 32 from 31 December 01:00.
  const day_case cases[] = {
      {2, 1, 12, " 32  34\n"}, {1, 1, 0, "  0  34\n"}, {1, 1, 1, "  1  34\n"}};
  s->poros_to_quib_on = s->ksat_to_quib_on = s->rough_to_quib_on = s->moist_to_quib_on = 0;
  s->zvn_event_mode = 1;  // nothing is read back
  for (const day_case &c : cases) {
    SCOPED_TRACE(c.text);
    s->event_end = 1;
    s->sim_time = julian_date(2001, c.month, c.day, c.hour, 0, 0.0);
    exchange();
    EXPECT_EQ(tolva_test::read_file("exchange/day.txt"), c.text);
  }
}

TEST_F(exchange_maps_test, after_the_last_event_no_map_is_read) {
  s->event_number = 2;
  s->moist_from_quib_on = 1;  // the file does not exist: reading it would fail
  exchange();
  EXPECT_EQ(global_error.error_flag, 0) << out;
  EXPECT_EQ(tolva_test::read_file("exchange/day.txt"), "999 999\n");
  EXPECT_EQ(out.find("reading QUIB exchange maps"), string::npos);
}

TEST_F(exchange_maps_test, a_zvn_event_call_ends_after_its_event) {
  s->zvn_event_mode = 1;
  s->moist_from_quib_on = 1;
  exchange();
  EXPECT_EQ(global_error.error_flag, 0) << out;
  EXPECT_NE(out.find("End of ZVN event 1\n"), string::npos);
  EXPECT_EQ(s->keep_running, 0);
  EXPECT_EQ(out.find("reading QUIB exchange maps"), string::npos);
  EXPECT_EQ(s->event_finished, 1);
}

TEST_F(exchange_maps_test, without_soil_state_the_clock_jumps_to_the_next_event) {
  s->inf_redist_on = 0;
  s->chan_routing_on = 1;
  exchange();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  const double start = s->event_time_table[1];
  EXPECT_NEAR(s->sim_time, start - s->dt_days, 1e-9);
  // The loop's next step lands on the start: the step count moved with it.
  EXPECT_NEAR(s->sim_start_time + (s->step_count + 1) * s->dt_days, start, 1e-9);
  for (double next : {s->ov_next_time, s->inf_next_time, s->chan_next_time})
    EXPECT_NEAR(next, start, 1e-9);
  for (double last : {s->ov_last_time, s->inf_last_time, s->chan_last_time})
    EXPECT_NEAR(last, start - s->dt_days, 1e-9);
  EXPECT_EQ(s->keep_running, 1);
}

TEST_F(exchange_maps_test, a_map_that_cannot_be_written_stops_the_run) {
  std::filesystem::create_directories("exchange/rough.out");  // no file opens under its name
  exchange();
  EXPECT_NE(out.find("Can't open roughness exchange file exchange/rough.out for writing\n"),
            string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(s->event_end, 1);
  EXPECT_EQ(s->event_finished, 0);
}

}  // namespace

namespace {

class zvn_run_test : public tolva_test::temp_dir_test {
 protected:
  // The plane under two half-hour storms a day apart, run by the host
  // framework with QUIB; `event_call` asks for the first event alone.
  tolva_test::exe_result run(bool event_call) {
    std::filesystem::create_directories("exchange");
    tolva_test::write_file("rain.gag",
                           "EVENT \"first\"\nNRGAG 1\nNRPDS 2\nCOORD 25 25 \"g\"\n"
                           "RATES 2000 3 1 12 00 20.0\nRATES 2000 3 1 12 30 0.0\n"
                           "EVENT \"second\"\nNRGAG 1\nNRPDS 2\nCOORD 25 25 \"g\"\n"
                           "RATES 2000 3 2 12 00 20.0\nRATES 2000 3 2 12 30 0.0\n");
    std::string cards = tolva_test::without_card(tolva_test::plane_cards(), "precip_unif");
    for (const char *word : {"rain_intensity", "rain_duration", "tot_time"})
      cards = tolva_test::without_card(cards, word);
    cards += "tot_time 3000\nprecip_file rain.gag\nzvn\nquib day.txt\n";
    if (event_call) cards += "zvn_event_num 1\n";
    tolva_test::write_plane_project(cards);
    return tolva_test::run_tolva("p.prj");
  }
  // Times of the outlet hydrograph rows, min.
  std::vector<double> row_times() {
    std::istringstream in(tolva_test::read_file("run.otl"));
    std::vector<double> t;
    double minutes = 0.0, q = 0.0;
    while (in >> minutes >> q) t.push_back(minutes);
    return t;
  }
  static int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
};

TEST_F(zvn_run_test, an_event_call_ends_after_its_event) {
  const tolva_test::exe_result r = run(true);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("End of ZVN event 1\n"), std::string::npos);
  EXPECT_EQ(count(tolva_test::read_file("run.sum"), "TOLVA EVENT RUNOFF SIMULATION SUMMARY"), 1);
  EXPECT_LT(row_times().back(), 60.0);
  // Day 61 now, day 62 for the next event.
  EXPECT_EQ(tolva_test::read_file("exchange/day.txt"), " 61  62\n");
}

TEST_F(zvn_run_test, between_events_the_clock_jumps_to_the_next_one) {
  const tolva_test::exe_result r = run(false);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count(tolva_test::read_file("run.sum"), "TOLVA EVENT RUNOFF SIMULATION SUMMARY"), 2);
  const std::vector<double> t = row_times();
  for (double minutes : t) EXPECT_TRUE(minutes < 60.0 || minutes >= 1440.0) << minutes;
  EXPECT_GE(t.back(), 1440.0);
  EXPECT_EQ(tolva_test::read_file("exchange/day.txt"), "999 999\n");
}

}  // namespace
