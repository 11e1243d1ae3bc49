// Tests of the precipitation and hourly weather set-up: counting the events
// of an event file in event and long-term runs, a file that ends inside an
// event, the host framework's event summary and its missing-event stop, the
// optimisation output of calibrating runs with its per-location vectors, and
// the first read of the hourly weather file: its dates, the orographic
// header and the weather a run cannot use.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "input/input.h"
#include "input_test_support.h"
#include "model/model_state.h"

namespace {

// One GAGES event of one gauge starting on 2004-06-<day> at 06:00.
std::string gage_event(int day) {
  // NRPDS 2 promises two GAGES lines, at 06:00 and 07:00, and the text must keep the two in step.
  // Events of different days differ in the day number alone.
  const std::string d = std::to_string(day);
  return "EVENT \"day " + d + "\"\nNRGAG 1\nNRPDS 2\nCOORD 5.0 5.0 g\n" + "GAGES 2004 6 " + d +
         " 6 0 2.0\n" + "GAGES 2004 6 " + d + " 7 0 0.0\n";
}

// Holds a model state with a small grid built by hand. A test sets the switches, attaches its
// files to that state and then calls run(), which returns what was printed to standard output.
class precip_setup_test : public input_test::input_fixture {
 protected:
  std::unique_ptr<model_state> s;

  void SetUp() override {
    input_fixture::SetUp();
    fresh_state();
  }

  // A new model state with the two-cell grid of these tests.
  void fresh_state() {
    s = std::make_unique<model_state>();
    // One row of two active cells is enough here, since the tests look at dates, events and
    // messages.
    s->mask_rows = s->map_rows = 1;
    s->mask_cols = s->map_cols = 2;
    s->cell_size = 10.0;
    s->map_north = 10.0;
    s->num_cells = 2;
    // Cells and mask are indexed from 1, so each dimension has one more place than the 1 by 2 grid
    // needs.
    alloc_int_matrix_named(&s->mask, 2, 3, "mask");
    s->mask[1][1] = 1;
    s->mask[1][2] = 2;
    alloc_vector_named(&s->cell_rain_rate, 2, "cell_rain_rate");
    // Rain comes from a file unless a test changes this; those with uniform rain turn it off or
    // build their own state.
    s->precip_from_file = 1;
  }

  // Must follow fresh_state(), because the open file belongs to the state. The path is stored as
  // well, for the messages that name the file.
  void use_file(const std::string &text) {
    tolva_test::write_file("rain.gag", text);
    copy_text(s->precip_path, "rain.gag");
    ASSERT_TRUE(s->raingage_file.open("rain.gag", "r"));
  }

  // Catches standard output alone; a test that expects text on standard error has to capture that
  // itself.
  std::string run() {
    testing::internal::CaptureStdout();
    setup_precip_input(*s);
    return testing::internal::GetCapturedStdout();
  }
};

// An hmet_ZAN line of 29.92 inHg, 50 %, 40 % sky, 4 knots, 50 F and no sun.
std::string zan_line(int year, int month, int day, int hour) {
  return std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) + " " +
         std::to_string(hour) + " 29.92 50 40 4 50 0.0 0.0\n";
}

// Makes `text` the state's open hmet_ZAN weather file.
void use_weather(model_state &s, const std::string &text) {
  tolva_test::write_file("hmet.txt", text);
  copy_text(s.hmet_file_path, "hmet.txt");
  s.hmet_zan_on = 1;
  // Any file already open is closed first. The state passed in must be the one that is run
  // afterwards.
  s.hmet_input_file.close();
  ASSERT_TRUE(s.hmet_input_file.open("hmet.txt", "r"));
}

// Julian date of the first GAGES line of gage_event(day), 06:00, which is the time the event table
// should hold.
double start_of(int day) {
  return julian_date(2004, 6, day, 6, 0, 0.0);
}

TEST_F(precip_setup_test, event_run_counts_three_events_and_simulates_the_first) {
  use_file(gage_event(1) + gage_event(2) + gage_event(3));
  const std::string out = run();
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(out,
            "using precipitation data from file: rain.gag\n"
            "End of precipitation input file reached.\n"
            "Precip. file contains 3 events, simulating first event only\n"
            "because LONG_TERM project file card not set in project file.\n");
  // All three events are read to count them, but without a long-term run the number is cut back to
  // the one that is simulated.
  EXPECT_EQ(s->num_events, 1);
  EXPECT_DOUBLE_EQ(s->event_time_table[0], start_of(1));
  EXPECT_EQ(s->event_start_date.day, 3);  // the last event read
  // Counting reads to the end of the file, so it must be rewound before the simulation reads the
  // first event again.
  EXPECT_EQ(std::ftell(s->raingage_file.file), 0L);
  EXPECT_EQ(s->event_number, 0);
}

// The file notice reaches the console unless the run is quiet, and the
// summary always; uniform rain has no file to name.
TEST_F(precip_setup_test, file_notice_follows_the_quiet_card) {
  const std::string notice = "using precipitation data from file: rain.gag\n";
  // The last two fields say where the notice is expected. Quiet removes it from the console but
  // not from the summary; uniform rain removes it from both.
  struct row {
    int quiet, uniform;
    bool console, summary;
  };
  for (const row &r : {row{0, 0, true, true}, row{1, 0, false, true}, row{0, 1, false, false}}) {
    SCOPED_TRACE(r.quiet * 10 + r.uniform);
    // Each row starts from a new state, and the switches and files must be set after this call or
    // they would be lost with the old one.
    fresh_state();
    s->quiet = r.quiet;
    s->uniform_rain = r.uniform;
    s->precip_from_file = !r.uniform;
    use_file(gage_event(1));
    ASSERT_TRUE(s->summary_file.open("run.sum", "w"));
    const std::string out = run();
    // Closed before it is read back, so that text still held in the buffer reaches the disk.
    s->summary_file.close();
    EXPECT_EQ(out.find(notice) != std::string::npos, r.console) << out;
    EXPECT_EQ(tolva_test::read_file("run.sum").find(notice) != std::string::npos, r.summary);
  }
}

TEST_F(precip_setup_test, long_term_run_keeps_every_event_start) {
  s->long_term = 1;
  // The weather runs from 1 May to 1 July and so covers all three June events.
  use_weather(*s, zan_line(2004, 5, 1, 0) + zan_line(2004, 7, 1, 0));
  use_file(gage_event(1) + gage_event(2) + gage_event(3));
  const std::string out = run();
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_NE(out.find("Precip. file contains 3 events\n"), std::string::npos) << out;
  ASSERT_EQ(s->num_events, 3);
  for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(s->event_time_table[k], start_of(k + 1));
  // The first and last weather hours fall in the same year, 2004.
  EXPECT_EQ(s->one_year_data, 1);
}

TEST_F(precip_setup_test, file_ending_inside_an_event_stops) {
  // The second event promises three periods and has one GAGES line. The message counts it as event
  // 2 and dates it by the last complete event, 1 June.
  const std::string cut = "EVENT \"cut\"\nNRGAG 1\nNRPDS 3\nCOORD 5 5\nGAGES 2004 6 2 6 0 1.0\n";
  use_file(gage_event(1) + cut);
  const std::string out = run();
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("Unexpected end of file in rain gage data file.\n"
                     "Check the format of the data file.\nProgram terminated."
                     "Check rain event 2, event after 2004 6 1 \n"),
            std::string::npos)
      << out;
}

TEST_F(precip_setup_test, file_without_events_stops) {
  use_file("# nothing here\n");
  const std::string out = run();
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("Error: the precipitation file rain.gag holds no event.\n"), std::string::npos)
      << out;
}

TEST_F(precip_setup_test, host_summary_is_written_and_the_run_stops) {
  s->zvn_on = s->zvn_event_mode = 1;
  // Event number 0 asks for the list of events instead of a simulation; the two tests that follow
  // ask for events 5 and 2.
  s->zvn_event_number = 0;
  // The summary goes into this directory, so it is made before the run.
  std::filesystem::create_directories("exchange");
  use_file(gage_event(1) + gage_event(2));
  const std::string out = run();
  // The flag is set although nothing went wrong: it is what ends the run once the summary is
  // written.
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("Precip. file contains 2 events.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TOLVA wrote precipitation data event summary to file: "
                     "exchange/ZVN_PRECIP.SUM\nNo simulations performed.  TOLVA terminated.\n\n"),
            std::string::npos)
      << out;
  // The first line is the number of events, followed by one line per event with year, month, day,
  // hour and minute of its start.
  EXPECT_EQ(tolva_test::read_file("exchange/ZVN_PRECIP.SUM"),
            "2\n2004  6  1  6  0\n2004  6  2  6  0\n");
}

TEST_F(precip_setup_test, host_event_beyond_the_file_stops) {
  s->zvn_on = s->zvn_event_mode = 1;
  // One more than the four events in the file, so the request cannot be met.
  s->zvn_event_number = 5;
  s->long_term = 1;
  use_weather(*s, zan_line(2004, 5, 1, 0));
  use_file(gage_event(1) + gage_event(2) + gage_event(3) + gage_event(4));
  const std::string out = run();
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("\n\nZVN has requested that TOLVA run event 5.\n"
                     "The precip file specified in the project file: rain.gag\n"
                     "contains only 4 events.  PROGRAM TERMINATED.\n\n"),
            std::string::npos)
      << out;
}

TEST_F(precip_setup_test, host_driven_runs_are_event_runs) {
  s->zvn_on = s->zvn_event_mode = 1;
  s->zvn_event_number = 2;
  // Long-term is asked for and must be switched off by the host's event mode. The count still
  // covers both events, not just the first as in a plain event run.
  s->long_term = 1;
  use_weather(*s, zan_line(2004, 5, 1, 0));
  use_file(gage_event(1) + gage_event(2));
  run();
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->num_events, 2);
  EXPECT_EQ(s->long_term, 0);
}

TEST_F(precip_setup_test, calibrating_run_opens_the_optimisation_file) {
  s->uniform_rain = 1;
  s->precip_from_file = 0;
  s->calib_run = 1;
  // The notice about the optimisation file goes to standard error, which run() does not catch.
  testing::internal::CaptureStderr();
  run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "writing output for optimization to file tolva_optim.out\n");
  EXPECT_TRUE(s->optim_output_file.is_open());
  ASSERT_NE(s->optim_peaks, nullptr);
  ASSERT_NE(s->optim_volumes, nullptr);
  // No hydrograph locations were set, yet slot 100 must exist and be zero.
  EXPECT_EQ(s->optim_peaks[100], 0.0);
}

TEST_F(precip_setup_test, optimisation_vectors_hold_every_hydrograph_location) {
  s->uniform_rain = 1;
  s->precip_from_file = 0;
  s->calib_run = 1;
  // More locations than the 100 slots checked above, so the vectors have to grow with this number.
  s->chan.num_hyd_locations = 150;
  testing::internal::CaptureStderr();
  run();
  testing::internal::GetCapturedStderr();
  ASSERT_NE(s->optim_peaks, nullptr);
  ASSERT_NE(s->optim_volumes, nullptr);
  // The routing writes slot 150; the sanitizer build sees any slot too few.
  for (double *v : {s->optim_peaks, s->optim_volumes}) {
    EXPECT_EQ(v[150], 0.0);
    v[150] = 1.0;
  }
}

TEST_F(precip_setup_test, weather_dates_roll_hour_24_and_mark_years) {
  struct dates_case {
    int first[4];
    int last[4];
    int start_day[3];  // first record after the roll
    int one_year;
  };
  // Hour 24 becomes hour 0 of the next day, over the end of a month, a leap day or a year. In the
  // third case 2003-12-31 24 rolls to 2004-01-01, so the file counts as one year; the fourth
  // starts in 2003 without a roll and does not.
  const dates_case cases[] = {
      {{2004, 1, 1, 24}, {2004, 1, 5, 12}, {2004, 1, 2}, 1},
      {{2004, 2, 29, 24}, {2004, 3, 2, 0}, {2004, 3, 1}, 1},
      {{2003, 12, 31, 24}, {2004, 1, 9, 0}, {2004, 1, 1}, 1},
      {{2003, 12, 1, 0}, {2004, 1, 9, 0}, {2003, 12, 1}, 0},
  };
  for (const dates_case &c : cases) {
    // No grid is built, as uniform rain and the weather dates do not need one.
    s = std::make_unique<model_state>();
    s->long_term = s->uniform_rain = 1;
    use_weather(*s, zan_line(c.first[0], c.first[1], c.first[2], c.first[3]) +
                        zan_line(c.last[0], c.last[1], c.last[2], c.last[3]));
    run();
    SCOPED_TRACE(std::to_string(c.first[0]) + "-" + std::to_string(c.first[2]));
    EXPECT_EQ(global_error.error_flag, 0);
    EXPECT_EQ(s->hmet_year, c.start_day[0]);
    EXPECT_EQ(s->hmet_month, c.start_day[1]);
    EXPECT_EQ(s->hmet_day, c.start_day[2]);
    EXPECT_EQ(s->hmet_hour, c.first[3] == 24 ? 0 : c.first[3]);
    EXPECT_EQ(s->one_year_data, c.one_year);
    // The start time keeps the hour as written in the file: hour 24 gives 2400 here, although
    // hmet_hour has become 0.
    EXPECT_EQ(s->start_hhmm, c.first[3] * 100);
    EXPECT_EQ(s->hmet_hourly_history.row_count, 2);
    EXPECT_EQ(s->hmet_call_count, 2);
  }
}

TEST_F(precip_setup_test, long_term_set_up_reads_the_weather_file_and_its_orographic_header) {
  s->long_term = s->uniform_rain = 1;
  use_weather(*s, zan_line(2004, 5, 1, 6) + zan_line(2004, 5, 1, 7));
  // The numbers on the second line are the elevations of the base and of the station; a line of
  // column titles follows.
  tolva_test::write_file("orog.txt", "Orographic data\nBase 1250.5 Station 2100\nY M D H T\n");
  ASSERT_TRUE(s->orog_temp_file.open("orog.txt", "r"));
  s->hmet_orog_on = 1;
  const std::string out = run();
  EXPECT_EQ(global_error.error_flag, 0) << out;
  EXPECT_EQ(out, "End of hmet_ZAN file encountered after 2 lines\n");
  // The base elevation goes to hmet_gauge_elev and that of the station to hmet_orog_elev;
  // exchanging the two would turn the difference in height round.
  EXPECT_DOUBLE_EQ(s->hmet_gauge_elev, 1250.5);
  EXPECT_DOUBLE_EQ(s->hmet_orog_elev, 2100.0);
  EXPECT_EQ(s->hmet_record_count, 2);
  EXPECT_EQ(s->hmet_first_date.hour, 6);
  EXPECT_EQ(s->hmet_end_hour, 7);
  // Year, month and day are packed into one number: 2004 * 10000 + 5 * 100 + 1 = 20040501.
  EXPECT_EQ(s->start_yyyymmdd, 20040501);
  EXPECT_EQ(std::ftell(s->hmet_input_file.file), 0L) << "rewound for the hourly step";
}

TEST_F(precip_setup_test, long_term_set_up_refuses_weather_it_cannot_use) {
  const struct {
    const char *what;
    std::string weather, orographic, message;
  } cases[] = {
      {"no hour", "", "", "Error: the hourly weather file hmet.txt holds no hour.\n"},
      {"one elevation", zan_line(2004, 5, 1, 6), "Orographic data\nBase 1000 Station 1000\nY\n",
       "gives its station the elevation of the base\nstation (1000 m)"},
      {"a bad line", zan_line(2004, 5, 1, 6) + "2004 5 1 7 29.92\n", "",
       "Error: Problem encountered in hmet_ZAN file, line 2, near parameter 6\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    s = std::make_unique<model_state>();
    s->long_term = s->uniform_rain = 1;
    use_weather(*s, c.weather);
    // The orographic file is attached just for the case that has one; the others must fail on the
    // weather file itself.
    if (!c.orographic.empty()) {
      tolva_test::write_file("orog.txt", c.orographic);
      ASSERT_TRUE(s->orog_temp_file.open("orog.txt", "r"));
      s->hmet_orog_on = 1;
    }
    const std::string out = run();
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

}  // namespace
