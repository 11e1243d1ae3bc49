// A long-term project run by the tolva program: with its hourly weather
// file, latitude, longitude and GMT offset it runs and reports the dates of
// its weather; each missing one, a bad weather line, and a start or an event
// outside the weather data stop it with their message before the time loop
// or at the event; a START_DATE 100 hours into the weather starts every run
// of a batch at its own record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include "exe_support.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::without_card;

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Three days of hours from 1 March 2000 at 50 F.
std::string three_days() {
  std::string text;
  for (int d = 1; d <= 3; d++)
    for (int h = 0; h < 24; h++)
      text += "2000 3 " + std::to_string(d) + " " + std::to_string(h) + " 29.92 50 40 4 50 0 0\n";
  return text;
}

// The plane project as a long-term run of two hours from noon on 1 March,
// on redistribution soils with Deardorff evapotranspiration.
std::string long_term_cards() {
  return tolva_test::plane_cards() +
         "end_time 2000 3 1 14 0\nlong_term\ninf_redist\net_calc_deardorff\nalbedo albedo.asc\n"
         "conductivity ks.asc\ncapillary hc.asc\nporosity por.asc\npore_index pore.asc\n"
         "residual_sat res.asc\nmoisture moist.asc\n"
         "hmet_zan hmet.txt\nlatitude 40\nlongitude 105\ngmt -7\n";
}

class long_term_project_test : public tolva_test::temp_dir_test {
 protected:
  tolva_test::exe_result run(const std::string &cards, const std::string &weather = three_days(),
                             const std::string &args = "p.prj") {
    tolva_test::write_plane_project(cards);
    // Uniform maps: albedo; conductivity, m/s; capillary head, m; porosity,
    // pore index, residual and initial water content.
    const std::pair<const char *, const char *> maps[] = {
        {"albedo.asc", "0.2"}, {"ks.asc", "1e-6"},  {"hc.asc", "0.1"},   {"por.asc", "0.4"},
        {"pore.asc", "0.3"},   {"res.asc", "0.05"}, {"moist.asc", "0.2"}};
    for (const auto &[name, value] : maps) {
      std::string map = "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n";
      for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) map += std::string(value) + (c == 4 ? "\n" : " ");
      tolva_test::write_file(name, map);
    }
    tolva_test::write_file("hmet.txt", weather);
    return tolva_test::run_tolva(args);
  }
};

TEST_F(long_term_project_test, runs_with_its_weather_and_reports_its_dates) {
  const auto result = run(long_term_cards());
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(contains(result.out, "End of hmet_ZAN file encountered after 72 lines\n"));
  EXPECT_TRUE(contains(result.out, "Running....\n"));
  const std::string summary = read_file("run.sum");
  EXPECT_TRUE(contains(summary, "TOLVA LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT 1")) << summary;
  EXPECT_TRUE(contains(summary,
                       "Hydrometeorology data began on: 03/01/2000 at  0:00\n"
                       "and ended on:                   03/03/2000 at 23:00\n"
                       "The following number of hydromet. data points were repaired:0\n"))
      << summary;
}

TEST_F(long_term_project_test, each_missing_or_bad_input_stops_with_its_message) {
  const struct {
    const char *what;
    std::string cards;
    std::string weather;
    std::string message;
  } cases[] = {
      {"no latitude", without_card(long_term_cards(), "latitude"), three_days(),
       "Error: Latitude and longitude of basin centroid required for long-term simulations.\n"},
      {"no longitude", without_card(long_term_cards(), "longitude"), three_days(),
       "Error: Latitude and longitude of basin centroid required for long-term simulations.\n"},
      {"no gmt", without_card(long_term_cards(), "gmt"), three_days(),
       "Error: GMT time offset required for long-term simulations.\n"},
      {"no weather file", without_card(long_term_cards(), "hmet_zan"), three_days(),
       "Error: Unable to open hydromet data file.\n"},
      {"a bad weather line", long_term_cards(), three_days() + "2000 3 4 0 29.92 50 40 4\n",
       "Error: Problem encountered in hmet_ZAN file, line 73, near parameter 9\n"},
      {"a start after the weather data",
       without_card(long_term_cards(), "start_date") + "start_date 2000 3 5\n", three_days(),
       "\nRaingage data starts on day 5 of month 3 in year 2000\n"
       "while the hmet data ends on day 3 of month 3 in year 2000\n"
       "Program terminating.  Check your dates.\n"
       "Error: TOLVA failed on date check for the START_DATE 3/5/2000 12:00\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = run(c.cards, c.weather);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.out, c.message)) << result.out;
    EXPECT_FALSE(contains(result.out, "Running....")) << result.out;
  }
}

TEST_F(long_term_project_test, an_event_outside_the_weather_data_stops_at_its_start) {
  std::string cards = without_card(long_term_cards(), "precip_unif");
  for (const char *card :
       {"rain_intensity", "rain_duration", "start_date", "start_time", "end_time"})
    cards = without_card(cards, card);
  // The event starts before the weather data; it is due at the first step.
  tolva_test::write_file("rain.gag",
                         "EVENT \"early\"\nNRGAG 1\nNRPDS 2\nCOORD 25.0 25.0 g\n"
                         "GAGES 2000 2 28 6 0 2.0\nGAGES 2000 2 28 7 0 0.0\n");
  const auto result = run(cards + "precip_file rain.gag\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.out,
                       "\nRaingage Data starts in month 2 of 2000 while hmet data starts in\n"
                       "month 3 of 2000\n"
                       "Program terminating.  Check your dates.\n"
                       "Error: TOLVA failed on date check for precip event 1\n"))
      << result.out;
}

// An end time between two events: the first event's block stands once, as
// it was closed, and the run's balance holds the time after it.
TEST_F(long_term_project_test, an_end_time_between_events_leaves_the_closed_event_as_it_was) {
  std::string cards = long_term_cards();
  for (const char *card : {"precip_unif", "rain_intensity", "rain_duration", "end_time"})
    cards = without_card(cards, card);
  tolva_test::write_file("rain.gag",
                         "EVENT \"first\"\nNRGAG 1\nNRPDS 3\nCOORD 25.0 25.0 g\n"
                         "GAGES 2000 3 1 13 0 0.0\nGAGES 2000 3 1 14 0 20.0\n"
                         "GAGES 2000 3 1 15 0 0.0\n\n"
                         "EVENT \"second\"\nNRGAG 1\nNRPDS 3\nCOORD 25.0 25.0 g\n"
                         "GAGES 2000 3 2 13 0 0.0\nGAGES 2000 3 2 14 0 20.0\n"
                         "GAGES 2000 3 2 15 0 0.0\n");
  const auto result = run(cards + "precip_file rain.gag\nend_time 2000 3 2 6 0\n");
  ASSERT_EQ(result.status, 0) << result.out;
  const std::string summary = read_file("run.sum");
  const std::string title = "LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT ";
  const auto first = summary.find(title + "1");
  ASSERT_NE(first, std::string::npos) << summary;
  EXPECT_EQ(summary.find(title, first + 1), std::string::npos) << summary;
  // Each balance the summary prints holds.
  int balances = 0;
  for (const char *label : {"mass conservation error:", "Overall mass balance error ="}) {
    const auto at = summary.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    const double percent = std::stod(summary.substr(at + std::string(label).size()));
    EXPECT_LT(std::abs(percent), 0.01) << label;
    ++balances;
  }
  EXPECT_EQ(balances, 2);
}

TEST_F(long_term_project_test, every_run_of_a_batch_starts_at_the_record_of_its_start_date) {
  // Six days of hours whose temperatures (F) repeat every 60 hours.
  std::string weather;
  for (int k = 0; k < 144; k++)
    weather += "2000 3 " + std::to_string(1 + k / 24) + " " + std::to_string(k % 24) +
               " 29.92 50 40 4 " + std::to_string(20 + k % 60) + " 0 0\n";
  std::string cards = long_term_cards();
  for (const char *card : {"start_date", "start_time", "end_time"})
    cards = without_card(cards, card);
  cards += "start_date 2000 3 5\nstart_time 4 0\nend_time 2000 3 5 7 0\n";
  const auto result = run(cards, weather, "-b2 p.prj");
  ASSERT_EQ(result.status, 0) << result.out;
  for (const char *name : {"0000_evap_out", "0001_evap_out"}) {
    SCOPED_TRACE(name);
    std::istringstream lines(read_file(name));
    std::string line;
    std::getline(lines, line);  // the header
    // Hours 100 to 103 of the data: 60, 61, 62 and 63 F.
    for (int k = 0; k < 4; k++) {
      ASSERT_TRUE(std::getline(lines, line));
      char date[32];
      std::snprintf(date, sizeof date, "2000/3/5  %2d:00 ", 4 + k);
      EXPECT_EQ(line.rfind(date, 0), 0u) << line;
      std::istringstream fields(line.substr(std::string(date).size()));
      double v[7];
      for (double &x : v) fields >> x;
      EXPECT_NEAR(v[6], (60 + k - 32) / 1.8, 1e-6) << line;
    }
  }
}

}  // namespace
