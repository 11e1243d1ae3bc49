// The precipitation event start: when it reads, its notices, the event it
// picks in host-driven and START_DATE runs, the end of the file, the long
// period warning and the date check against the hourly weather data.
#include <string>

#include "meteo/meteo.h"
#include "meteo_fixture.h"
#include "output/output.h"

namespace {

using meteo_test::clear_errors;
using meteo_test::explained_stop;
using meteo_test::jd;

// Three one-gauge events of two GAGES lines an hour apart, on days 1, 2 and 3.
std::string three_events() {
  std::string text;
  // The first line of each event is 0 at hour 0 and the second is the day number at hour 1, so the
  // rate in mm/h equals the day: 3 mm in one hour gives 3.0 and shows that the third event was
  // read.
  for (int day = 1; day <= 3; day++)
    text += "EVENT day" + std::to_string(day) + "\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2004 6 " +
            std::to_string(day) + " 0 0 0\nGAGES 2004 6 " + std::to_string(day) + " 1 0 " +
            std::to_string(day) + "\n";
  return text;
}

// Holds a one-cell model, rebuilt for every test. Tests that loop over cases replace it with a new
// grid and must repeat the settings they need, because those made in SetUp go with the old one.
class precip_events_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    clear_errors();
    s = meteo_test::make_grid(1, 1, 10.0);
    s->precip_idw = 1;
  }
  std::string begin() {
    testing::internal::CaptureStdout();
    begin_precip_event(*s);
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model_state> s;
};

TEST_F(precip_events_test, ActsOnlyWhenWaitingAndDue) {
  meteo_test::use_event_file(*s, three_events(), jd(2004, 6, 1, 0, 0));
  s->sim_time -= 0.02 / meteo_test::day_seconds;  // 0.02 s before the start
  begin();
  EXPECT_EQ(s->precip_event_state, 0);
  s->sim_time = jd(2004, 6, 1, 0, 0);
  const std::string out = begin();
  EXPECT_EQ(out, "reading precip data from file: rain.gag\n\n\n");
  EXPECT_EQ(s->precip_event_state, 1);
  EXPECT_EQ(s->raining, 1);
  EXPECT_EQ(s->event_active, 1);
  EXPECT_DOUBLE_EQ(s->gauge_period_rates.row(1)[1], 1.0);  // 1 mm in one hour
  // Already reading an event: nothing more is read.
  s->event_time_table[0] = s->sim_time;
  // With more events to come and a start time already due, only the state of 1 can hold the second
  // read back, which is what the unchanged event number shows.
  s->num_events = 3;
  begin();
  EXPECT_EQ(s->event_number, 1);
}

TEST_F(precip_events_test, EventFoundLateStartsNow) {
  meteo_test::use_event_file(*s, three_events(), jd(2004, 6, 1, 0, 0));
  s->sim_time = jd(2004, 6, 1, 0, 5);
  begin();
  EXPECT_EQ(s->precip_event_state, 1);
  // The event is found five minutes late: its due time moves up to 00:05, while the period clock
  // below keeps the 00:00 date of the file.
  EXPECT_DOUBLE_EQ(s->event_due_time, s->sim_time);
  EXPECT_DOUBLE_EQ(s->precip_next_period_time, jd(2004, 6, 1, 0, 0));
}

TEST_F(precip_events_test, HostAndStartDateRunsReadTheEventAskedFor) {
  // The first case asks for event 2 by its own number. The second leaves that mode off and has
  // event_number at 2, so the next one, event 3, is read. The third has neither and gets event 1.
  struct pick {
    int zvn_mode, zvn_number, start_mode, event_number, expected_day;
  } cases[] = {{1, 2, 0, 0, 2}, {0, 0, 1, 2, 3}, {0, 0, 0, 0, 1}};
  for (const pick &c : cases) {
    clear_errors();
    // The previous case leaves an event in progress, and a read happens only in the waiting state,
    // so each case needs a new grid.
    s = meteo_test::make_grid(1, 1, 10.0);
    s->precip_idw = 1;
    meteo_test::use_event_file(*s, three_events(), jd(2004, 6, 1, 0, 0), 3);
    // The table is indexed by the event number before the read, so slot 0 holds the start of event
    // 1.
    s->event_time_table[c.event_number] = s->sim_time;
    s->zvn_event_mode = c.zvn_mode;
    s->zvn_event_number = c.zvn_number;
    s->hmet_start_mode = c.start_mode;
    s->event_number = c.event_number;
    const std::string out = begin();
    if (c.zvn_mode) {
      EXPECT_EQ(out, "Searching through precip input file for ZVN event 2\n");
    }
    EXPECT_EQ(s->event_start_date.day, c.expected_day);
    EXPECT_EQ(s->event_number, c.expected_day);
    EXPECT_DOUBLE_EQ(s->gauge_period_rates.row(1)[1], c.expected_day);
  }
}

TEST_F(precip_events_test, EndOfFileInLongTermRun) {
  for (int quiet : {0, 1}) {
    clear_errors();
    s = meteo_test::make_grid(1, 1, 10.0);
    // A lone blank line is a file that opens but holds no event.
    meteo_test::use_event_file(*s, "\n", jd(2004, 6, 1, 0, 0));
    s->long_term = 1;
    s->quiet = quiet;
    const std::string out = begin();
    EXPECT_EQ(global_error.error_flag, 0);
    EXPECT_EQ(s->precip_event_state, 2);
    EXPECT_EQ(s->event_start_date.year, 1000);
    EXPECT_NE(out.find("Data was not correctly read from the rainfall input file.\n"),
              std::string::npos);
    // Both sides are truth values: the closing notice must appear when quiet is 0 and be absent
    // when it is 1. The other two messages are expected either way.
    EXPECT_EQ(out.find("Precip data for event 1 was not found in file: rain.gag\n"
                       "TOLVA assumes this means all events have been simulated.\n"
                       "Program terminating normally.\n") != std::string::npos,
              quiet == 0);
    EXPECT_NE(out.find("reading precip. data for event   1 from file: rain.gag\n"),
              std::string::npos);
  }
}

TEST_F(precip_events_test, LongTermEventsFollowOneAnotherEachClosedOnce) {
  meteo_test::use_event_file(*s, three_events(), jd(2004, 6, 1, 0, 0), 3);
  for (int day = 1; day <= 3; day++) s->event_time_table[day - 1] = jd(2004, 6, day, 0, 0);
  s->long_term = 1;
  s->super_quiet = 1;
  // The weather data span all of 2004, so the date check of a long-term run passes for all three
  // events.
  s->hmet_year = 2004, s->hmet_month = 1, s->hmet_day = 1, s->hmet_hour = 0;
  s->hmet_end_year = 2004, s->hmet_end_month = 12, s->hmet_end_day = 31, s->hmet_end_hour = 23;
  for (int day = 1; day <= 3; day++) {
    s->precip_event_state = 0;  // the previous event's periods are over
    s->sim_time = s->event_time_table[day - 1];
    begin();
    ASSERT_EQ(global_error.error_flag, 0) << day;
    EXPECT_EQ(s->event_number, day);
    // The count trails the event number by one: 0 when event 1 begins, 2 when event 3 begins.
    EXPECT_EQ(s->events_finished, day - 1);  // the previous event closed as this one began
    EXPECT_DOUBLE_EQ(s->gauge_period_rates.row(1)[1], day);  // this event's own rain
  }
  // An event already closed by the run-end test is not closed again.
  s->event_finished = 1;
  finish_event(*s);
  s->precip_event_state = 0;
  begin();
  // The count was 2 after the loop and may rise only once for the third event, across both
  // finish_event and the begin that follows.
  EXPECT_EQ(s->events_finished, 3);
}

TEST_F(precip_events_test, LongPeriodWarnsOncePerGauge) {
  meteo_test::use_event_file(*s,
                             "EVENT t\nNRGAG 2\nNRPDS 2\nCOORD 0 0\nCOORD 100 100\n"
                             "GAGES 2004 4 30 0 0 0 0\nGAGES 2004 5 2 0 0 48 96\n",
                             jd(2004, 4, 30, 0, 0));
  const std::string out = begin();
  const std::string warning = "WARNING: you have a long delta t in your precip file\n";
  // The two lines are 48 hours apart across a month end, so 48 and 96 mm become 1.0 and 2.0 mm/h.
  // One warning for each of the two gauges, printed back to back, makes exactly two in a row.
  EXPECT_NE(out.find(warning + warning), std::string::npos);
  EXPECT_EQ(out.find(warning + warning + warning), std::string::npos);
  EXPECT_DOUBLE_EQ(s->gauge_period_rates.row(1)[1], 1.0);
  EXPECT_DOUBLE_EQ(s->gauge_period_rates.row(2)[1], 2.0);
}

TEST_F(precip_events_test, LongTermEventOutsideTheWeatherDataStops) {
  // Start of the weather data against an event beginning on 1 June 2004 at 00:00. An equal start
  // passes, one an hour later fails, and one in the year before passes. The end stays fixed at the
  // close of 2004.
  struct window {
    int year, month, day, hour;
    bool passes;
  } cases[] = {{2004, 6, 1, 0, true}, {2004, 6, 1, 1, false}, {2003, 1, 1, 0, true}};
  for (const window &c : cases) {
    clear_errors();
    s = meteo_test::make_grid(1, 1, 10.0);
    s->precip_idw = 1;
    meteo_test::use_event_file(*s, three_events(), jd(2004, 6, 1, 0, 0));
    s->long_term = 1;
    s->hmet_year = c.year, s->hmet_month = c.month, s->hmet_day = c.day, s->hmet_hour = c.hour;
    s->hmet_end_year = 2004, s->hmet_end_month = 12, s->hmet_end_day = 31, s->hmet_end_hour = 23;
    const std::string out = begin();
    EXPECT_EQ(explained_stop(), !c.passes);
    EXPECT_EQ(
        out.find("Error: TOLVA failed on date check for precip event 1\n") != std::string::npos,
        !c.passes);
  }
}

}  // namespace
